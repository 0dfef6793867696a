// Parser items texts that a host sends ("SET-ITEMS", the module parameter
// "ParserItems"): any text reads into items, the items write as a text that
// reads back to the same items, and access by index extends the items.
//
// The text form has no escape: an attribute is the rest of its line, so one
// that ends in "|" loses that "|" when written and read again (a final "|"
// adds no field). Everything else survives the round trip.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "plugin/parser_items.h"

namespace {

using namespace zv;

bool HasBreakOrBar(std::string_view text) { return text.find_first_of("|\r\n") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<ParserItem> items = ReadParserItems(text);
  if (items.size() > SplitLines(text).size()) __builtin_trap();
  for (const ParserItem& item : items) {
    if (HasBreakOrBar(item.Description) || HasBreakOrBar(item.Name)) __builtin_trap();
    if (item.Attribute.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    if (item.DataType > kParserItemNoType) __builtin_trap();
  }

  const std::string written = WriteParserItems(items);
  const std::vector<ParserItem> again = ReadParserItems(written);
  if (again.size() != items.size()) __builtin_trap();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ParserItem& a = items[i];
    const ParserItem& b = again[i];
    if (a.Description != b.Description || a.Name != b.Name || a.DataType != b.DataType) __builtin_trap();
    const bool final_bar = !a.Attribute.empty() && a.Attribute.back() == '|';
    if (b.Attribute != (final_bar ? a.Attribute.substr(0, a.Attribute.size() - 1) : a.Attribute)) __builtin_trap();
  }

  // Access by index, as the module parameters do, at an index the input picks.
  const std::size_t count = items.size();
  const std::size_t index = size % 64;
  ParserItem& item = ParserItemAt(items, index);
  if (items.size() != (index < count ? count : index + 1)) __builtin_trap();
  if (index >= count && (!item.Name.empty() || item.DataType != 0)) __builtin_trap();
  return 0;
}
