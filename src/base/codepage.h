#pragma once
// Conversions between the system's 8-bit code page ("ANSI"), UTF-8 and
// UTF-16. Invalid UTF-8 becomes U+FFFD; characters the 8-bit code page lacks
// become "?".

#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);
// From a named Windows code page (1250, 932, ...; 0: the system's) to UTF-16,
// for texts that say which code page they are written in.
std::u16string CodePageToUtf16(std::string_view text, std::uint32_t code_page);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

}  // namespace zv
