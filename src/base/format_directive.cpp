#include "base/format_directive.h"

#include <cstdint>
#include <string>
#include <variant>

#include "base/errors.h"

namespace zv {

void RaiseFormatInvalid(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

void RaiseFormatNoArgument(std::string_view format) {
  throw EConvertError("No argument for format '" + std::string(format) + "'");
}

const FormatArg& FormatArgCursor::Take() {
  if (next_ >= args_.size()) RaiseFormatNoArgument(format_);
  return args_[next_++];
}

std::int64_t FormatArgCursor::TakeInt() {
  const auto* v = std::get_if<std::int64_t>(&Take().value());
  if (!v) RaiseFormatInvalid(format_);
  return *v;
}

namespace {

// Format strings come from language files that anyone may edit, and a
// width such as "%999999999d" would ask for a gigabyte of spaces (a
// precision of "d" for as many zeros). No message needs a field wider than
// a line: with at most kMaxFormatNumber per specifier, a format's output is
// bounded by a few hundred times its own length plus its arguments' texts.
// A larger number raises the usual format error rather than being clamped,
// so that a broken translation shows as one instead of as a quietly
// different text. The index shares the bound: no caller passes that many
// arguments.
void CheckNumber(std::string_view format, std::int64_t number) {
  if (number > kMaxFormatNumber) RaiseFormatInvalid(format);
}

// A number written out or "*" (the next argument); `target` is left alone
// when there is neither.
void ReadNumber(std::string_view format, std::size_t& pos, FormatArgCursor& args, int& target) {
  if (pos < format.size() && format[pos] == '*') {
    const std::int64_t number = args.TakeInt();
    CheckNumber(format, number);
    target = number < 0 ? -1 : static_cast<int>(number);
    ++pos;
    return;
  }
  if (pos >= format.size() || format[pos] < '0' || format[pos] > '9') return;
  int n = 0;
  while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
    n = n * 10 + (format[pos] - '0');
    CheckNumber(format, n);
    ++pos;
  }
  target = n;
}

}  // namespace

FormatSpec ReadFormatSpec(std::string_view format, std::size_t& pos, FormatArgCursor& args) {
  FormatSpec spec;
  // An index is a number or "*" followed by ":"; without the ":" the number
  // was the width, read again below (a "*" then takes its argument again).
  {
    const std::size_t save_pos = pos;
    const std::size_t save_arg = args.position();
    int number = -1;
    ReadNumber(format, pos, args, number);
    if (number >= 0 && pos < format.size() && format[pos] == ':') {
      args.MoveTo(static_cast<std::size_t>(number));
      ++pos;
    } else {
      pos = save_pos;
      args.MoveTo(save_arg);
    }
  }
  if (pos < format.size() && format[pos] == '-') {
    spec.left = true;
    ++pos;
  }
  ReadNumber(format, pos, args, spec.width);
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    spec.precision = 0;
    ReadNumber(format, pos, args, spec.precision);
  }
  if (pos >= format.size()) RaiseFormatInvalid(format);
  const char type = format[pos++];
  spec.type = static_cast<char>(type >= 'a' && type <= 'z' ? type - ('a' - 'A') : type);
  return spec;
}

}  // namespace zv
