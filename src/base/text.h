#pragma once
// Text helpers shared by every subsystem. Texts are 8-bit strings; casing and
// comparison here are ASCII-only on purpose (command and parameter names,
// identifiers), locale-aware work goes through the platform.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Removes characters with codes 0 to 32 from both ends (or one end).
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

// Lines of a text: a line ends at CR, LF or CR LF; a break at the very end
// adds no empty line; scanning stops at the first NUL.
std::vector<std::string> SplitLines(std::string_view text);
// The same breaks, but the whole text is read: NULs stay inside lines.
std::vector<std::string> SplitAtLineBreaks(std::string_view text);
// Every line followed by CR LF, the last one included.
std::string JoinLines(const std::vector<std::string>& lines);

// Splits at every occurrence of a (non-empty) separator, keeping empty items.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
char UpperChar(char ch);
// ASCII comparison without regard to letter case; <0, 0 or >0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Integers as the module reads them: decimal with an optional sign, or
// hexadecimal after "$" or "0x" (a sign may precede it). Hexadecimal takes
// the full 32 bits ("$FFFFFFFF" is -1). Anything else, the empty text
// included, fails.
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value);
// Raises EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal with at least `digits` digits.
std::string IntToHex(std::uint64_t value, int digits);

}  // namespace zv
