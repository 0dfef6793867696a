/*
 * Checks the text helpers used on task lines: trimming, CR/LF line splitting and joining, "||"
 * field splitting, ASCII-only case handling, and integer parsing. The parser accepts decimal, "$"
 * and "0x" hex forms and checks the 32-bit range.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include "../expect_error.h"
#include "base/errors.h"

namespace zv {
namespace {

using Lines = std::vector<std::string>;

TEST(Text, TrimRemovesControlCharactersAndSpaces) {
  EXPECT_EQ(Trim(std::string_view("\t\r\n a b \x01\x1f", 11)), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  EXPECT_EQ(Trim("\xa0x\xa0"), "\xa0x\xa0");  // only codes 0..32
}

TEST(Text, SplitLinesFollowsTheBreakRules) {
  static const struct {
    std::string_view text;
    Lines lines;
  } kCases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {std::string_view("a\nb\0c\nd", 7), {"a", "b"}},
  };
  // A lone CR, a lone LF and CR LF each end a line, "\n\r" counts as two breaks, a final break
  // adds no empty line, and a zero byte ends the text.
  for (const auto& c : kCases) EXPECT_EQ(SplitLines(c.text), c.lines) << "text: " << c.text;
  EXPECT_EQ(JoinLines({"a", "b"}), "a\r\nb\r\n");
  EXPECT_EQ(JoinLines({}), "");
}

TEST(Text, SplitTextKeepsEmptyItems) {
  // A trailing separator yields a final empty field, so a line ending in "||" still has every
  // field.
  EXPECT_EQ(SplitText("id||OPEN||DAILY||08:30||", "||"), (Lines{"id", "OPEN", "DAILY", "08:30", ""}));
  // Matching goes left to right, so in "a|||b" the first two bars are the separator and the third
  // stays in "|b".
  EXPECT_EQ(SplitText("a|||b", "||"), (Lines{"a", "|b"}));
  EXPECT_EQ(SplitText("", "||"), (Lines{""}));
}

TEST(Text, CaseHelpersAreAsciiOnly) {
  // \xe9 lies above ASCII and is left unchanged.
  EXPECT_EQ(UpperCase("abc-Z\xe9"), "ABC-Z\xe9");
  EXPECT_EQ(LowerCase("ABC-z"), "abc-z");
  EXPECT_TRUE(SameText("Command", "COMMAND"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
}

TEST(Text, IntegerParsing) {
  static const struct {
    std::string_view text;
    bool ok;
    std::int32_t value;
  } kCases[] = {
      {"0", true, 0},          {"42", true, 42},
      {"-17", true, -17},      {"+5", true, 5},
      {"$1F", true, 31},       {"0x1f", true, 31},
      {"0X10", true, 16},      {"$FFFFFFFF", true, -1},
      {"-$10", true, -16},     {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0}, {"$100000000", false, 0},
      {"", false, 0},          {"-", false, 0},
      {"$", false, 0},         {"0x", false, 0},
      {" 1", false, 0},        {"1 ", false, 0},
      {"1.5", false, 0},       {"12a", false, 0},
  };
  // value is compared only when parsing succeeds. "$FFFFFFFF" is accepted as the bit pattern -1,
  // while "2147483648" and "$100000000" overflow 32 bits and fail, as does any surrounding space.
  for (const auto& c : kCases) {
    std::int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << "text: '" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(value, c.value) << "text: '" << c.text << "'";
    }
  }
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  EXPECT_TRUE(test::Raises<EConvertError>([] { StrToInt("1x"); }, "'1x' is not a valid integer value"));
  std::int64_t wide = 0;
  EXPECT_TRUE(TryStrToInt64("9000000000", wide));
  EXPECT_EQ(wide, 9000000000LL);
}

TEST(Text, IntToHexPads) {
  EXPECT_EQ(IntToHex(0x4B, 4), "004B");
  EXPECT_EQ(IntToHex(0x340BC6D9, 8), "340BC6D9");
  // The digit count is a minimum: 0x12345 needs five digits, so a width of 2 does not truncate it.
  EXPECT_EQ(IntToHex(0x12345, 2), "12345");
}

}  // namespace
}  // namespace zv
