#pragma once
// The encoding of texts stored as settings values: one line of printable
// ASCII whatever the text holds, so that a list of task lines joined with
// CR LF is a single registry string or INI value ("%0D%0A" per line break).
//
//   EncodeValue("a  b%")     == "a+ b%%"
//   EncodeValue(" x")        == "+x"
//   EncodeValue("l1\r\nl2")  == "l1%0D%0Al2"
//
// Texts are 8-bit in the system's code page; the stored form carries their
// UTF-8 bytes, so it reads back the same on a system with another code page
// wherever that code page has the characters.

#include <string>
#include <string_view>

namespace zv {

// The text as UTF-8; the bytes 0x20..0x7F except "%" and "+" stay, "%" is
// doubled, every other byte is "%" and two upper-case hex digits. A space is
// "+" while only spaces precede it and whenever a space follows it.
std::string EncodeValue(std::string_view text);

// The reverse: "%%" is "%", "%" and two hex digits the byte, "+" a space, a
// "%" without two hex digits stays. When the input is plain ASCII the bytes
// are read as UTF-8 and converted to the system's code page (when they are
// no valid UTF-8 they are the result as they stand); input that already
// holds bytes from 0x80 on is taken as 8-bit text.
std::string DecodeValue(std::string_view text);

}  // namespace zv
