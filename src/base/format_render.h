#pragma once
// Rendering one argument by its specifier: the type's text, then padding to
// the width.

#include <string>
#include <string_view>

#include "base/format_directive.h"

namespace zv {

// `format` is the whole format string, for the error text when the argument
// does not fit the type.
std::string RenderFormatArg(const FormatSpec& spec, const FormatArg& arg, std::string_view format);

}  // namespace zv
