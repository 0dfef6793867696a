/*
 * Converts parser items to and from their text form of one line per item. TypeNames splits
 * kParserItemTypeNames at every bar, and TypeNameTable keeps the result in a function-local
 * static, so lookups by index and by name use the same table. ReadParserItems splits the text into
 * lines and each line into fields. WriteParserItems writes the same fields back in the same order.
 */
#include "plugin/parser_items.h"

#include "base/text.h"

namespace zv {

namespace {

// Each of the 17 names is followed by a bar, so the split yields 18 entries, and the last one is
// empty.
std::vector<std::string_view> TypeNames() {
  std::vector<std::string_view> names;
  std::string_view rest = kParserItemTypeNames;
  for (;;) {
    const std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) break;
    names.push_back(rest.substr(0, bar));
    rest.remove_prefix(bar + 1);
  }
  names.push_back(rest);  // the empty name after the last "|": type 17
  return names;
}

const std::vector<std::string_view>& TypeNameTable() {
  // Built once on first use; C++ makes the initialization of a function-local static thread-safe.
  static const std::vector<std::string_view> names = TypeNames();
  return names;
}

}  // namespace

std::string_view ParserItemTypeName(std::uint8_t data_type) {
  const auto& names = TypeNameTable();
  // Index 17 gives its empty entry, and anything larger fails the bounds check and gives an empty
  // view.
  return data_type < names.size() ? Trim(names[data_type]) : std::string_view();
}

std::uint8_t ParserItemTypeIndex(std::string_view type_name) {
  const auto& names = TypeNameTable();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // An unknown name falls through to 17, and an empty one matches entry 17's empty name, so both
    // read as no type.
    if (SameText(names[i], type_name)) return static_cast<std::uint8_t>(i);
  }
  return kParserItemNoType;
}

ParserItem& ParserItemAt(std::vector<ParserItem>& items, std::size_t index) {
  // The items added are default-constructed: empty texts and DataType 0, the first name in the
  // table.
  if (index >= items.size()) items.resize(index + 1);
  return items[index];
}

std::vector<ParserItem> ReadParserItems(std::string_view text) {
  std::vector<ParserItem> items;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) continue;  // a line of spaces is not empty
    std::vector<std::string> fields = SplitText(line, "|");
    // Example: "a|b|" splits into a, b and an empty field. Dropping the empty one leaves two
    // fields, so DataType becomes 17.
    if (line.back() == '|') fields.pop_back();  // a final "|" adds no empty field
    // Items read before this line are returned; the lines after it are not read.
    if (fields.size() < 2) break;
    ParserItem item;
    item.Description = fields[0];
    item.Name = fields[1];
    item.DataType = fields.size() >= 3 ? ParserItemTypeIndex(fields[2]) : kParserItemNoType;
    // An attribute that itself holds "|" was written as several fields; they
    // are joined again so that the attribute survives a round trip.
    for (std::size_t i = 3; i < fields.size(); ++i) {
      // Example: "d|n|Integer|x|y" gives the Attribute "x|y".
      if (i > 3) item.Attribute += '|';
      item.Attribute += fields[i];
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::string WriteParserItems(const std::vector<ParserItem>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ParserItem& item = items[i];
    // CR LF goes only between items, never after the last one.
    if (i > 0) text += "\r\n";
    text += item.Description;
    text += '|';
    text += item.Name;
    text += '|';
    // An index of 17 or above writes an empty type field, which reads back as 17.
    text += ParserItemTypeName(item.DataType);
    text += '|';
    text += item.Attribute;
  }
  return text;
}

}  // namespace zv
