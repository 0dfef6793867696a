/*
 * Turns 8-bit texts into one printable-ASCII line through UTF-8 and percent escapes, and turns
 * such a line back into 8-bit text.
 */
#include "settings/value_codec.h"

#include <cstdint>

#include "base/codepage.h"

namespace zv {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Bytes from 0x20 to 0x7F pass as they are, except the two escape characters.
bool IsSafe(unsigned char byte) { return byte >= 0x20 && byte <= 0x7F && byte != '%' && byte != '+'; }

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeValue(std::string_view text) {
  const std::string bytes = AnsiToUtf8(text);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  bool only_spaces = true;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // Traced for "a  b%": the first space is followed by a space and becomes "+", the second is
    // followed by "b" and stays, and "%" doubles, giving "a+ b%%".
    if (byte == ' ') {
      const bool space_follows = i + 1 < bytes.size() && bytes[i + 1] == ' ';
      out.push_back(only_spaces || space_follows ? '+' : ' ');
      continue;
    }
    only_spaces = false;
    if (IsSafe(byte)) {
      out.push_back(static_cast<char>(byte));
    } else if (byte == '%') {
      out.append("%%");
    } else {
      out.push_back('%');
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0x0F]);
    }
  }
  return out;
}

std::string DecodeValue(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  bool had_high_bytes = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    // A byte from 0x80 on anywhere in the input means it is already 8-bit text, so no UTF-8
    // conversion is done.
    if (static_cast<unsigned char>(ch) >= 0x80) had_high_bytes = true;
    if (ch == '+') {
      bytes.push_back(' ');
    } else if (ch == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      bytes.push_back('%');
      ++i;
    } else if (ch == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexValue(text[i + 1]) << 4 | HexValue(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(ch);
    }
  }
  if (had_high_bytes || !IsValidUtf8(bytes)) return bytes;
  std::string converted = Utf8ToAnsi(bytes);
  // An empty conversion falls back to the decoded bytes.
  return converted.empty() ? bytes : converted;
}

}  // namespace zv
