#pragma once
// Reading form descriptions into components.
//
// The description's outer object is the root: its class must be the root's
// class or one of its parents; its properties are set on the root. Every
// nested `object Name: TClass` creates a component of the registered class
// (RegisterClass), owned by the root and named Name, and nests it in the
// enclosing one (SetParentComponent); `inherited Name: TClass` reads into the
// root's existing component of that name. Property values are set by
// published name; a name that is no published property goes to the class's
// DefineProperties. Event properties are bound to the root class's handlers
// by name; component references are resolved when everything is read, by
// name among the root's components. Then Loaded() runs on the root and
// every component read, in reading order.
//
// Errors (unknown class, property or handler, a value of the wrong kind, a
// name taken twice, unbalanced object/end) raise EFormError naming the
// line; the components that the failed read created are freed again.

#include <memory>
#include <string_view>

#include "component/component.h"
#include "component/form_value.h"

namespace zv {

void ReadForm(Component& root, std::string_view text);
void ReadForm(Component& root, const FormObject& form);
// Creates the root from the registered class that the description names
// and reads the description into it.
std::unique_ptr<Component> CreateFromForm(std::string_view text);

}  // namespace zv
