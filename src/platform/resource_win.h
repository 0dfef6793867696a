#pragma once
// Texts stored in the module's resources (form descriptions).

#include <string_view>

namespace zv::win {

// The bytes of an RCDATA resource of this module, or an empty view when
// there is none. The view lives as long as the module is loaded.
std::string_view ModuleResourceText(const wchar_t* name);

}  // namespace zv::win
