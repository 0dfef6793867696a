#include "base/format.h"

#include "base/format_render.h"
#include "base/format_directive.h"

namespace zv {

// Literal text is copied; each specifier is read (format_directive) and its
// argument rendered (format_render).
std::string Format(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  FormatArgCursor cursor(format, args);
  std::size_t i = 0;
  while (i < format.size()) {
    const char ch = format[i++];
    if (ch != '%') {
      out.push_back(ch);
      continue;
    }
    if (i >= format.size()) RaiseFormatInvalid(format);
    if (format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    const FormatSpec spec = ReadFormatSpec(format, i, cursor);
    out += RenderFormatArg(spec, cursor.Take(), format);
  }
  return out;
}

}  // namespace zv
