#include "base/codepage.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(CodePage, Utf8RoundTripsThroughUtf16) {
  const std::string text = "Zeit \xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80";  // a-umlaut, euro, emoji
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"Zeit \u00e4 \u20ac \U0001F600");
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(CodePage, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("a\xff" "b"), u"a\ufffdb");
  EXPECT_EQ(Utf8ToUtf16("a\xc3"), u"a\ufffd");          // truncated sequence
  EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\ufffd");         // overlong
  EXPECT_EQ(Utf8ToUtf16("\xed\xa0\x80"), u"\ufffd");     // encoded surrogate
  EXPECT_EQ(Utf16ToUtf8(u"\xd800x"), "\xef\xbf\xbdx");  // unpaired surrogate
  EXPECT_TRUE(IsValidUtf8("a\xc3\xa4\xf0\x9f\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));
  EXPECT_FALSE(IsValidUtf8("a\xc3"));
}

TEST(CodePage, AnsiIsTheSystemCodePage) {
  // Western code pages (the native stand-in and Wine's default) agree on these.
  EXPECT_EQ(AnsiToUtf16("A\xe4"), u"A\u00e4");
  EXPECT_EQ(Utf16ToAnsi(u"A\u00e4"), "A\xe4");
  EXPECT_EQ(AnsiToUtf8("\xe4"), "\xc3\xa4");
  EXPECT_EQ(Utf8ToAnsi("\xc3\xa4"), "\xe4");
}

}  // namespace
}  // namespace zv
