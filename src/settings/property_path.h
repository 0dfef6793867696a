#pragma once
// Finding the property that a property-list path names, and naming
// components by dotted paths, for the settings store. Names match without
// regard to letter case.
//
// A path resolves from the root object:
//   1. With three or more parts, a first part that names a component of
//      the application object starts there ("frmMain.Panel.Width").
//   2. A proxy settings object takes the whole path, "." turned into "_",
//      as the name of one of its properties ("lstTasks.Strings" ->
//      lstTasks_Strings).
//   3. Otherwise a first part that names an owned component (when more
//      parts follow) moves there; then every part but the last is an
//      object property to move into ("Font.Size"), and the last names the
//      property.

#include <string>
#include <string_view>

#include "component/class_desc.h"
#include "component/component.h"

namespace zv {

struct ResolvedProperty {
  // The object that owns the property; null when the path leads to no
  // object (an owned component that is missing, an object property that
  // holds none).
  Persistent* object = nullptr;
  // The property's name; when the path ends early, the part where it did.
  std::string name;
  // The published property; null when `name` is none of `object`'s (a
  // custom property such as "*ItemIndex", or a misspelt path).
  const PropInfo* prop = nullptr;
};

ResolvedProperty ResolvePropertyPath(Persistent& root, std::string_view path);

// The names of the component and its owners, outermost first, joined by
// "."; a component of the application object reads "Application.name",
// the application object itself "Application".
std::string ComponentPath(const Component& component);

// The component that ComponentPath gave `path`: from the application
// object, or from the outermost owner of `root` when that carries the first
// name, or from an application component of that name. Null when there is
// none.
Component* FindComponentByPath(std::string_view path, Persistent& root);

}  // namespace zv
