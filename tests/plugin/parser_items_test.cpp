/*
 * Tests the parser item list. Each text line is split at "|" into a description, a name, a type
 * name and an attribute. Writing joins items back with "\r\n" between lines and no final break.
 * Type names map to indices 0 to 16, anything unknown maps to kParserItemNoType, and ParserItemAt
 * grows the list on demand.
 */
#include "plugin/parser_items.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ParserItems, TypeNamesMapBothWays) {
  const char* names[] = {"String", "Memo",     "Bytes", "Blob",  "Boolean", "Float",    "Smallint", "Word",  "Integer",
                         "Date",   "Time",     "DateTime", "DWord", "Byte", "Shortint", "Int64",  "Currency"};
  for (std::uint8_t i = 0; i < 17; ++i) {
    EXPECT_EQ(ParserItemTypeName(i), names[i]);
    EXPECT_EQ(ParserItemTypeIndex(names[i]), i);
  }
  // The lookup ignores letter case but not surrounding spaces: "DATETIME" finds index 11.
  EXPECT_EQ(ParserItemTypeIndex("DATETIME"), 11);
  EXPECT_EQ(ParserItemTypeIndex(""), kParserItemNoType);
  EXPECT_EQ(ParserItemTypeIndex("nosuchtype"), kParserItemNoType);
  EXPECT_EQ(ParserItemTypeIndex(" Integer"), kParserItemNoType);  // fields are not trimmed
  // Indices past the table, 17 and up, have no name.
  EXPECT_EQ(ParserItemTypeName(17), "");
  EXPECT_EQ(ParserItemTypeName(200), "");
}

TEST(ParserItems, ReadAndWriteOneLine) {
  const struct {
    const char* text;
    const char* description;
    const char* name;
    std::uint8_t type;
    const char* attribute;
    const char* written;
  } cases[] = {
      {"Desc|NAME|integer|x", "Desc", "NAME", 8, "x", "Desc|NAME|Integer|x"},
      {"Desc|NAME|nosuchtype", "Desc", "NAME", 17, "", "Desc|NAME||"},
      {"Desc|NAME", "Desc", "NAME", 17, "", "Desc|NAME||"},
      {"Desc|NAME|", "Desc", "NAME", 17, "", "Desc|NAME||"},
      {"|N|String|", "", "N", 0, "", "|N|String|"},
      {" D | N |Word| a ", " D ", " N ", 7, " a ", " D | N |Word| a "},
      // An attribute holding "|" comes back whole.
      {"D|N|Blob|a|b|c", "D", "N", 3, "a|b|c", "D|N|Blob|a|b|c"},
  };
  for (const auto& c : cases) {
    // Everything after the third "|" is the attribute, "|" included. An unknown type reads as 17
    // and is written as an empty field. Every written line has four fields.
    const auto items = ReadParserItems(c.text);
    ASSERT_EQ(items.size(), 1u) << c.text;
    EXPECT_EQ(items[0].Description, c.description) << c.text;
    EXPECT_EQ(items[0].Name, c.name) << c.text;
    EXPECT_EQ(items[0].DataType, c.type) << c.text;
    EXPECT_EQ(items[0].Attribute, c.attribute) << c.text;
    EXPECT_EQ(WriteParserItems(items), c.written) << c.text;
  }
}

TEST(ParserItems, SkipsEmptyLinesAndStopsAtABrokenOne) {
  // Empty lines are skipped, but "broken", which has only one field, ends the reading, so
  // "C|c|Time" is never read.
  const auto items = ReadParserItems("A|a|Byte\r\n\r\n\nB|b|Date\r\nbroken\r\nC|c|Time");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Name, "a");
  EXPECT_EQ(items[1].Name, "b");
  EXPECT_EQ(WriteParserItems(items), "A|a|Byte|\r\nB|b|Date|");

  // A line of spaces is not empty: it has one field and ends the reading.
  EXPECT_EQ(ReadParserItems("A|a\r\n   \r\nB|b").size(), 1u);
  EXPECT_TRUE(ReadParserItems("").empty());
  EXPECT_EQ(WriteParserItems({}), "");
}

TEST(ParserItems, AccessByIndexExtendsWithEmptyItems) {
  auto items = ReadParserItems("A|a|Byte|x\r\nB|b|Date|y");
  // Index 5 past the end fills the gap with default items of type 0, "String", and returns a
  // reference to the new last item.
  ParserItem& item = ParserItemAt(items, 5);
  EXPECT_EQ(items.size(), 6u);
  EXPECT_EQ(item.Name, "");
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(items[i].DataType, 0) << i;
  EXPECT_EQ(ParserItemAt(items, 1).Name, "b");
  EXPECT_EQ(items.size(), 6u);
  EXPECT_EQ(WriteParserItems(items), "A|a|Byte|x\r\nB|b|Date|y\r\n||String|\r\n||String|\r\n||String|\r\n||String|");
}

}  // namespace
}  // namespace zv
