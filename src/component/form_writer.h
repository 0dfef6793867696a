#pragma once
// Writing components as form descriptions (the reverse of form_reader.h):
// the root, then its components nested as their parent components say, in
// creation order. A property is written when it is stored and its value is
// not the default (ordinal kinds without a default are always written;
// texts, floats and variants when not empty or zero; string lists and
// collections when not empty, or for a string list with a StoredIf
// predicate whenever it says so; references and event bindings when set).
//
// With an ancestor (the same root as its parent form describes it), the
// components that the ancestor has are written as `inherited` and only the
// properties whose values differ from the ancestor's are written.

#include <string>

#include "component/component.h"
#include "component/form_value.h"

namespace zv {

FormObject WriteFormObject(const Component& root, const Component* ancestor = nullptr);
std::string WriteForm(const Component& root, const Component* ancestor = nullptr);

}  // namespace zv
