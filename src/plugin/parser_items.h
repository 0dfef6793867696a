#pragma once
// Parser items: the named, typed fields a parsing module declares to the
// host. They travel as text, one line per item (lines joined by CR LF, no
// break after the last):
//
//   Description|Name|TypeName|Attribute
//
// TypeName is one of the type names below, compared without regard to
// letter case when read; an unknown or empty one reads as type 17 (none).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// Type names by index 0..16; index 17 is the empty name after the last "|".
inline constexpr std::string_view kParserItemTypeNames =
    "String|Memo|Bytes|Blob|Boolean|Float|Smallint|Word|Integer|Date|Time|DateTime|DWord|Byte|Shortint|Int64|"
    "Currency|";
inline constexpr std::uint8_t kParserItemNoType = 17;

// The name of a type index; empty for 17 and above.
std::string_view ParserItemTypeName(std::uint8_t data_type);
// The index of a type name (letter case ignored); 17 when it is not one.
std::uint8_t ParserItemTypeIndex(std::string_view type_name);

struct ParserItem {
  std::string Name;
  std::string Description;
  std::uint8_t DataType = 0;
  std::string Attribute;  // carried for the host, never interpreted
};

// The items of a parser items text. Empty lines are skipped (a line of
// spaces is not empty); a line with fewer than two fields ends the reading,
// keeping the items before it. Fields are taken as they are, untrimmed.
std::vector<ParserItem> ReadParserItems(std::string_view text);
// The items as text.
std::string WriteParserItems(const std::vector<ParserItem>& items);
// The item at `index`; an index at or beyond the count first extends the
// items with empty ones (empty texts, type 0) so that it exists.
ParserItem& ParserItemAt(std::vector<ParserItem>& items, std::size_t index);

}  // namespace zv
