/*
 * Turns one parsed specifier and its argument into text. RenderFormatArg dispatches on the type
 * letter to an integer, float, pointer or text renderer, and then pads the result with spaces to
 * the width. Each renderer raises the format-invalid error when the argument holds a variant
 * alternative other than the one its type expects. Floats go through Decimal, which captures 18
 * significant digits once and rounds them in decimal, so the fixed, scientific and general layouts
 * only pick digits out of it by position.
 */
#include "base/format_render.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <variant>

namespace zv {
namespace {

constexpr int kDefaultFloatPrecision = 15;
constexpr int kMaxPrecision = 18;

// Each division prepends one digit, so the do-while still emits "0" for zero; base 16 uses
// upper-case letters.
std::string Digits(std::uint64_t value, unsigned base) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  do {
    result.insert(result.begin(), kDigits[value % base]);
    value /= base;
  } while (value != 0);
  return result;
}

// Inserts "," between groups of three digits of the integral part.
std::string GroupThousands(std::string number) {
  // A leading minus is skipped so no comma follows it: for "-1234567.89", start is 1 and end is 8,
  // and commas go in at 5 and then 2, giving "-1,234,567.89".
  const std::size_t start = !number.empty() && number[0] == '-' ? 1 : 0;
  std::size_t end = number.find('.');
  if (end == std::string::npos) end = number.size();
  for (std::size_t pos = end; pos > start + 3; pos -= 3) number.insert(pos - 3, ",");
  return number;
}

// A finite double as 18 significant decimal digits, d0.d1d2... x 10^exponent,
// rounded half away from zero from there on: the run-time library's rule,
// the same on every platform.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros unless the value is 0
  int exponent = 0;

  explicit Decimal(double value) {
    char buffer[64];
    // "%.17e" prints one digit before the point and 17 after, so digits holds 18 characters, and
    // the exponent is read from the text after "e".
    std::snprintf(buffer, sizeof buffer, "%.17e", value);
    const std::string text = buffer;
    std::size_t i = 0;
    if (text[i] == '-') {
      negative = true;
      ++i;
    }
    const std::size_t e = text.find('e');
    for (; i < e; ++i) {
      if (text[i] != '.') digits.push_back(text[i]);
    }
    exponent = std::stoi(text.substr(e + 1));
    // Zero keeps exponent 0 and loses its sign, so -0.0 renders like 0.0.
    if (digits.find_first_not_of('0') == std::string::npos) {
      negative = false;
      exponent = 0;
    }
  }

  bool IsZero() const { return digits.find_first_not_of('0') == std::string::npos; }

  // Keeps `count` significant digits (count may be 0 or negative).
  void Round(int count) {
    if (count >= static_cast<int>(digits.size())) return;
    // A count of 0 rounds on the leading digit itself, so 0.6 becomes "1" with the exponent raised
    // to 0; a negative count never rounds up and yields "0".
    const bool up = count >= 0 && digits[static_cast<std::size_t>(count)] >= '5';
    if (count <= 0) {
      digits = up ? "1" : "0";
      if (up) exponent += 1 - count;
      return;
    }
    digits.resize(static_cast<std::size_t>(count));
    if (!up) return;
    // The carry runs left through nines. When every kept digit was 9, the run becomes a 1 followed
    // by zeros and the exponent grows: 9.96 kept to 2 digits becomes "10" with exponent 1.
    int k = count - 1;
    for (; k >= 0 && digits[static_cast<std::size_t>(k)] == '9'; --k) digits[static_cast<std::size_t>(k)] = '0';
    if (k < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[static_cast<std::size_t>(k)];
    }
  }

  // Positions before the leading digit or past the kept digits read as '0', so callers may index
  // freely around the rounding point.
  char Digit(int position) const {  // position 0 is the leading digit
    return position >= 0 && position < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(position)]
                                                                        : '0';
  }
};

std::string Fixed(double value, int precision) {
  Decimal d(value);
  // Keeps the integral digits plus `precision` decimals: for 1234.5678 at precision 2 the exponent
  // is 3, so 6 digits survive as "123457", and the output is "1234.57".
  d.Round(d.exponent + 1 + precision);
  std::string text;
  // Rounding can leave zero (-0.001 at precision 2), and then no minus sign is printed.
  if (d.IsZero()) d.negative = false;
  if (d.negative) text.push_back('-');
  if (d.exponent < 0 || d.IsZero()) {
    text.push_back('0');
  } else {
    for (int i = 0; i <= d.exponent; ++i) text.push_back(d.Digit(i));
  }
  if (precision > 0) {
    text.push_back('.');
    // Below 1 the decimals start at negative positions that read as '0': 0.05 at precision 1
    // rounds to digits "1" with exponent -1 and prints "0.1".
    for (int i = 1; i <= precision; ++i) text.push_back(d.IsZero() ? '0' : d.Digit(d.exponent + i));
  }
  return text;
}

std::string ExponentText(int exponent, int min_digits, bool plus) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  // The zeros pad the magnitude before the sign goes on, so -7 with three digits gives "-007".
  if (static_cast<int>(digits.size()) < min_digits) digits.insert(0, static_cast<std::size_t>(min_digits) - digits.size(), '0');
  if (exponent < 0 || plus) digits.insert(digits.begin(), exponent < 0 ? '-' : '+');
  return digits;
}

// "-d.dddE+ddd": `precision` significant digits, an exponent of at least three.
std::string Scientific(double value, int precision) {
  // 1234.5 at precision 3 gives "1.23E+003".
  if (precision < 1) precision = 1;
  Decimal d(value);
  d.Round(precision);
  std::string text = d.negative ? "-" : "";
  text.push_back(d.Digit(0));
  if (precision > 1) {
    text.push_back('.');
    for (int i = 1; i < precision; ++i) text.push_back(d.Digit(i));
  }
  return text + "E" + ExponentText(d.exponent, 3, true);
}

// The shorter of fixed and scientific with `precision` significant digits,
// trailing zeros and a bare decimal point dropped.
std::string General(double value, int precision) {
  Decimal d(value);
  d.Round(precision);
  if (d.IsZero()) return "0";
  int significant = static_cast<int>(d.digits.find_last_not_of('0')) + 1;
  std::string text = d.negative ? "-" : "";
  // Scientific is chosen when the exponent reaches the precision or falls below -5. With precision
  // 15, 1e20 prints "1E20" and 0.0001234 prints "0.0001234".
  if (d.exponent >= precision || d.exponent < -5) {
    text.push_back(d.Digit(0));
    if (significant > 1) {
      text.push_back('.');
      for (int i = 1; i < significant; ++i) text.push_back(d.Digit(i));
    }
    return text + "E" + ExponentText(d.exponent, 0, false);
  }
  if (d.exponent < 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    for (int i = 0; i < significant; ++i) text.push_back(d.Digit(i));
    return text;
  }
  for (int i = 0; i <= d.exponent; ++i) text.push_back(d.Digit(i));
  if (significant > d.exponent + 1) {
    text.push_back('.');
    for (int i = d.exponent + 1; i < significant; ++i) text.push_back(d.Digit(i));
  }
  return text;
}

// d u x: decimal with a sign, or the bits of a 32-bit value read as
// unsigned; a precision pads the digits with zeros.
std::string RenderInteger(const FormatSpec& spec, const FormatArg& arg, std::string_view format) {
  const auto* v = std::get_if<std::int64_t>(&arg.value());
  if (!v) RaiseFormatInvalid(format);
  const std::int64_t n = *v;
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (spec.type == 'D') {
    negative = n < 0;
    // Negating in unsigned arithmetic also gives the magnitude of the most negative 64-bit value.
    magnitude = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  } else if (n < 0 && n >= std::numeric_limits<std::int32_t>::min()) {
    magnitude = static_cast<std::uint32_t>(n);  // a 32-bit value read as unsigned
  } else {
    magnitude = static_cast<std::uint64_t>(n);
  }
  std::string text = Digits(magnitude, spec.type == 'X' ? 16 : 10);
  // The zeros go between the sign and the digits: -5 at precision 3 gives "-005".
  if (spec.precision > 0 && static_cast<int>(text.size()) < spec.precision) {
    text.insert(0, static_cast<std::size_t>(spec.precision) - text.size(), '0');
  }
  if (negative) text.insert(0, "-");
  return text;
}

// e f g n m: the precision is capped at the 18 digits a double carries.
std::string RenderFloat(const FormatSpec& spec, const FormatArg& arg, std::string_view format) {
  const auto* d = std::get_if<double>(&arg.value());
  if (!d) RaiseFormatInvalid(format);
  const double v = *d;
  // NaN and the infinities skip the digit layouts; RenderFormatArg still pads them to the width.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // Without a precision the default is 15 digits for E and G, and 2 decimals for F, N and M.
  const int precision = spec.precision > kMaxPrecision ? kMaxPrecision : spec.precision;
  switch (spec.type) {
    case 'E': return Scientific(v, precision < 0 ? kDefaultFloatPrecision : precision);
    case 'F': return Fixed(v, precision < 0 ? 2 : precision);
    case 'G': return General(v, precision < 0 ? kDefaultFloatPrecision : precision);
    case 'N': return GroupThousands(Fixed(v, precision < 0 ? 2 : precision));
    default: {  // 'M'
      // M groups the magnitude and puts the sign before the currency sign, so -1234.5 gives
      // "-$1,234.50".
      std::string text = GroupThousands(Fixed(std::fabs(v), precision < 0 ? 2 : precision));
      text.insert(0, v < 0 ? "-$" : "$");
      return text;
    }
  }
}

// p: every hexadecimal digit of the address.
std::string RenderPointer(const FormatArg& arg, std::string_view format) {
  const auto* p = std::get_if<const void*>(&arg.value());
  if (!p) RaiseFormatInvalid(format);
  std::string text = Digits(reinterpret_cast<std::uintptr_t>(*p), 16);
  // Zeros pad to two digits per byte of a pointer.
  text.insert(0, sizeof(void*) * 2 - text.size(), '0');
  return text;
}

// s: a precision keeps at most that many characters.
std::string RenderText(const FormatSpec& spec, const FormatArg& arg, std::string_view format) {
  const auto* s = std::get_if<std::string>(&arg.value());
  if (!s) RaiseFormatInvalid(format);
  std::string text = *s;
  // The cut counts bytes of the std::string.
  if (spec.precision >= 0 && static_cast<std::size_t>(spec.precision) < text.size()) {
    text.resize(static_cast<std::size_t>(spec.precision));
  }
  return text;
}

std::string RenderType(const FormatSpec& spec, const FormatArg& arg, std::string_view format) {
  switch (spec.type) {
    case 'D':
    case 'U':
    case 'X': return RenderInteger(spec, arg, format);
    case 'E':
    case 'F':
    case 'G':
    case 'N':
    case 'M': return RenderFloat(spec, arg, format);
    case 'P': return RenderPointer(arg, format);
    case 'S': return RenderText(spec, arg, format);
    default: RaiseFormatInvalid(format);
  }
}

}  // namespace

std::string RenderFormatArg(const FormatSpec& spec, const FormatArg& arg, std::string_view format) {
  std::string text = RenderType(spec, arg, format);
  // The width counts bytes. Text already as wide or wider is left whole, and a width of -1 or 0
  // adds nothing.
  if (spec.width > 0 && static_cast<int>(text.size()) < spec.width) {
    const std::string pad(static_cast<std::size_t>(spec.width) - text.size(), ' ');
    text = spec.left ? text + pad : pad + text;
  }
  return text;
}

}  // namespace zv
