/*
 * Provides ASCII-only text helpers: trimming, splitting at line breaks or separators, case mapping
 * and comparison, and integer parsing and printing. The integer parsers all go through
 * ParseInteger. It accepts a sign, a "$" or "0x" hexadecimal prefix and digits, and it checks the
 * range while reading, so no intermediate value overflows.
 */
#include "base/text.h"

#include <limits>

#include "base/errors.h"

namespace zv {
namespace {

// Every control character counts as blank, as well as the space.
bool IsBlank(char ch) { return static_cast<unsigned char>(ch) <= 32; }

char LowerChar(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch; }

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Reads the magnitude; `hex_bits` > 0 allows hexadecimal up to that width.
bool ParseInteger(std::string_view text, std::int64_t min, std::int64_t max, int hex_bits, std::int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (!text.empty() && text[0] == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;

  std::uint64_t magnitude = 0;
  if (hex) {
    const std::uint64_t limit = hex_bits >= 64 ? std::numeric_limits<std::uint64_t>::max()
                                               : (std::uint64_t{1} << hex_bits) - 1;
    for (const char ch : text) {
      const int digit = HexDigit(ch);
      // The limit is all ones in hex_bits bits, and a digit that would carry past that width is
      // refused. With 32 bits, "$100000000" fails at its last digit because 0x10000000 exceeds
      // 0x0FFFFFFF.
      if (digit < 0 || magnitude > (limit >> 4)) return false;
      magnitude = magnitude << 4 | static_cast<unsigned>(digit);
    }
    // Hexadecimal fills the whole width: the top bit is the sign.
    std::int64_t signed_value = 0;
    if (hex_bits >= 64) {
      signed_value = static_cast<std::int64_t>(magnitude);
    } else if (magnitude > static_cast<std::uint64_t>(max)) {
      signed_value = static_cast<std::int64_t>(magnitude) - (std::int64_t{1} << hex_bits);
    } else {
      signed_value = static_cast<std::int64_t>(magnitude);
    }
    value = negative ? -signed_value : signed_value;
    return value >= min && value <= max;
  }

  // For a negative number the limit is |min|, computed as -(min+1)+1 so the negation cannot
  // overflow; for 32 bits it is 2147483648.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const auto digit = static_cast<std::uint64_t>(ch - '0');
    // Testing against (limit - digit) / 10 before multiplying keeps magnitude*10+digit within the
    // limit. For a 32-bit "2147483648" the last step finds 214748364 > 214748363 and fails, while
    // "-2147483648" passes.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

}  // namespace

std::string_view TrimLeft(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

std::string_view TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::vector<std::string> SplitLines(std::string_view text) {
  // Everything from the first NUL character on is dropped.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  return SplitAtLineBreaks(text);
}

std::vector<std::string> SplitAtLineBreaks(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text.substr(start, end - start));
    // CR, LF and CRLF each end one line. "\n\r" counts as two breaks, so "a\n\rb" gives "a", ""
    // and "b"; a final break adds no empty last line.
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    start = end;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // Two extra bytes per line, for the CRLF that follows every line, the last included.
  for (const auto& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> items;
  if (separator.empty()) {
    items.emplace_back(text);
    return items;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    items.emplace_back(text.substr(start, at - start));
    // Matches do not overlap, and the piece after the last separator is always kept, so n
    // separators give n+1 items and empty text gives one empty item.
    start = at + separator.size();
  }
  items.emplace_back(text.substr(start));
  return items;
}

char UpperChar(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - ('a' - 'A')) : ch; }

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& ch : result) ch = UpperChar(ch);
  return result;
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& ch : result) ch = LowerChar(ch);
  return result;
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(UpperChar(a[i]));
    const auto cb = static_cast<unsigned char>(UpperChar(b[i]));
    // Upper-cased unsigned bytes are compared, so letters ignore case and other bytes order by
    // value; a text that is a prefix of the other sorts first.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Unequal lengths are settled before any character is compared.
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

bool TryStrToInt(std::string_view text, std::int32_t& value) {
  std::int64_t wide = 0;
  if (!ParseInteger(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 32,
                    wide)) {
    return false;
  }
  value = static_cast<std::int32_t>(wide);
  return true;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  return ParseInteger(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 64,
                      value);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value) {
  std::int32_t value = 0;
  return TryStrToInt(text, value) ? value : default_value;
}

std::int32_t StrToInt(std::string_view text) {
  std::int32_t value = 0;
  if (!TryStrToInt(text, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string IntToHex(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  do {
    result.insert(result.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  // `digits` is a minimum width: a longer number is never cut, and 0 gives "0".
  if (static_cast<int>(result.size()) < digits) result.insert(0, static_cast<std::size_t>(digits) - result.size(), '0');
  return result;
}

}  // namespace zv
