/*
 * Converts text between the system code page, UTF-8 and UTF-16. Code-page conversions go to the
 * sys layer. UTF-8 is decoded here one sequence at a time by ReadUtf8, which both validation and
 * conversion use, so they agree on what is invalid. The ANSI and UTF-8 pair goes through UTF-16.
 */
#include "base/codepage.h"

#include "base/system.h"

namespace zv {

std::u16string AnsiToUtf16(std::string_view text) { return sys::AnsiToUtf16(text); }

std::string Utf16ToAnsi(std::u16string_view text) { return sys::Utf16ToAnsi(text); }

std::u16string CodePageToUtf16(std::string_view text, std::uint32_t code_page) {
  return sys::CodePageToUtf16(text, code_page);
}

namespace {

// Reads one UTF-8 sequence at `i`: the code point, or U+FFFD with `valid`
// false for an invalid or truncated one. Returns the bytes it consumed.
std::size_t ReadUtf8(std::string_view text, std::size_t i, char32_t& cp, bool& valid) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  valid = true;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    valid = false;  // a stray continuation or an invalid lead byte
    cp = 0xFFFD;
    return 1;
  }
  // Stops at the end of text or at the first byte that is not 10xxxxxx, so a truncated sequence
  // consumes fewer bytes and the next call starts at the byte that broke it.
  std::size_t k = 1;
  for (; k < length && i + k < text.size(); ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) break;
    cp = cp << 6 | (b & 0x3F);
  }
  // Example: C0 80 decodes to 0, below min 0x80, so an overlong NUL is rejected; ED A0 80 decodes
  // to D800, a surrogate, and is rejected too.
  if (k < length || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    valid = false;
    cp = 0xFFFD;
  }
  return k;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    bool valid = true;
    i += ReadUtf8(text, i, cp, valid);
    if (!valid) return false;
  }
  return true;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Reserving one unit per byte is enough: 1 to 3 bytes give one unit, 4 bytes give two, and a
  // rejected byte gives one FFFD.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    bool valid = true;
    i += ReadUtf8(text, i, cp, valid);
    // Invalid input arrives as FFFD, one per broken sequence. Example: U+1F600 minus 0x10000 is
    // F600; F600 >> 10 = 3D gives D83D and F600 & 3FF = 200 gives DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate is joined only when a low one follows; the ++i inside consumes that low
    // unit.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // an unpaired surrogate
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string AnsiToUtf8(std::string_view text) { return Utf16ToUtf8(AnsiToUtf16(text)); }

std::string Utf8ToAnsi(std::string_view text) { return Utf16ToAnsi(Utf8ToUtf16(text)); }

}  // namespace zv
