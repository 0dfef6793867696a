/*
 * Resolves dotted property paths against a root object, and maps components to dotted owner-chain
 * paths and back. ResolvePropertyPath may first move into an application component. Unless it has
 * reached a proxy settings object, it then moves into an owned component and along object
 * properties, reporting where the path stopped. FindComponentByPath walks back the names
 * ComponentPath joins, both anchored at the application object.
 */
#include "settings/property_path.h"

#include <vector>

#include "base/text.h"
#include "component/application.h"
#include "component/properties.h"
#include "settings/cfg_options.h"

namespace zv {
namespace {

constexpr std::string_view kApplicationName = "Application";

// Joins the parts from index `from` on, e.g. ("a", "b", "c") from 1 with '_' gives "b_c".
std::string JoinParts(const std::vector<std::string>& parts, std::size_t from, char separator) {
  std::string text;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) text.push_back(separator);
    text += parts[i];
  }
  return text;
}

}  // namespace

ResolvedProperty ResolvePropertyPath(Persistent& root, std::string_view path) {
  const std::vector<std::string> parts = SplitText(path, ".");
  std::size_t first = 0;
  Persistent* current = &root;
  // Two-part paths always start at the root, so "Font.Size" is never taken as a component of the
  // application.
  if (parts.size() >= 3 && !parts[0].empty()) {
    if (Component* form = Application().FindComponent(parts[0])) {
      current = form;
      first = 1;
    }
  }

  // A proxy object takes the remaining parts as one name: "lstTasks.Strings" on a proxy root reads
  // "lstTasks_Strings".
  if (current->InheritsFrom(TProxyCodeCustomObject::StaticClass())) {
    ResolvedProperty result{current, JoinParts(parts, first, '_'), nullptr};
    result.prop = FindPropInfo(*current, result.name);
    return result;
  }

  if (parts.size() - first > 1 && !parts[first].empty()) {
    if (auto* component = dynamic_cast<Component*>(current)) {
      if (Component* owned = component->FindComponent(parts[first])) {
        current = owned;
        ++first;
      }
    }
  }

  // Example "Font.Size": "Font" is an object property, so the walk moves into the font object and
  // returns "Size" with its property. A middle part that is not an object property ends the walk
  // with that part and no property.
  for (std::size_t i = first; i < parts.size(); ++i) {
    const PropInfo* prop = FindPropInfo(*current, parts[i]);
    if (prop == nullptr) return {current, parts[i], nullptr};
    if (i + 1 == parts.size()) return {current, parts[i], prop};
    if (prop->kind != PropKind::kObject) return {current, parts[i], nullptr};
    current = dynamic_cast<Persistent*>(GetObjectProp(*current, *prop));
    // The name reported is the path's last part, not the part where the object was missing.
    if (current == nullptr) return {nullptr, parts.back(), nullptr};
  }
  return {current, {}, nullptr};
}

std::string ComponentPath(const Component& component) {
  const Component& application = Application();
  if (&component == &application) return std::string(kApplicationName);
  std::string path = component.Name();
  // Example: "btnOK" owned by "frmMain" owned by the application gives
  // "Application.frmMain.btnOK"; a chain that never reaches the application gives its names alone.
  for (const Component* owner = component.Owner(); owner != nullptr; owner = owner->Owner()) {
    if (owner == &application) return std::string(kApplicationName) + "." + path;
    path = owner->Name() + "." + path;
  }
  return path;
}

Component* FindComponentByPath(std::string_view path, Persistent& root) {
  const std::vector<std::string> parts = SplitText(path, ".");
  // Unnamed components are never the target of a path.
  for (const std::string& part : parts) {
    if (part.empty()) return nullptr;
  }
  Component& application = Application();
  Component* current = nullptr;
  if (SameText(parts[0], kApplicationName)) {
    current = &application;
  } else {
    // Climbs from root to its outermost owner other than the application object; a root that is
    // not a component skips this.
    Component* top = dynamic_cast<Component*>(&root);
    while (top != nullptr && top->Owner() != nullptr && top->Owner() != &application) top = top->Owner();
    if (top != nullptr && SameText(top->Name(), parts[0])) {
      current = top;
    } else {
      current = application.FindComponent(parts[0]);
    }
  }
  for (std::size_t i = 1; current != nullptr && i < parts.size(); ++i) current = current->FindComponent(parts[i]);
  return current;
}

}  // namespace zv
