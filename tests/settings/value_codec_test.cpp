// The stored form of settings texts. The native build's 8-bit code page is
// Windows-1252 ("\xFC" is u-umlaut, "\x80" the euro sign), as is Wine's
// default one.

#include "settings/value_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"

namespace zv {
namespace {

TEST(ValueCodec, EncodesByTheRules) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"Left", "Left"},
      {"a b", "a b"},
      {"a  b", "a+ b"},          // all but the last space of a run
      {"a   b", "a++ b"},
      {" a", "+a"},              // leading spaces
      {"  a b", "++a b"},
      {"  ", "++"},
      {"a ", "a "},              // a single trailing space stays a space
      {"100%", "100%%"},
      {"a+b", "a%2Bb"},
      {"l1\r\nl2\r\n", "l1%0D%0Al2%0D%0A"},
      {"\t\x01", "%09%01"},
      {std::string(1, '\0'), "%00"},
      {"~\x7F", "~\x7F"},
      {"M\xFCller", "M%C3%BCller"},  // UTF-8 bytes of the ANSI text
      {"\x80", "%E2%82%AC"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeValue(c.text), c.encoded) << c.text;
}

TEST(ValueCodec, DecodesByTheRules) {
  const struct {
    std::string encoded;
    std::string text;
  } cases[] = {
      {"a+ b", "a  b"},
      {"+++", "   "},
      {"100%%", "100%"},
      {"%41%62", "Ab"},
      {"%e2%82%ac", "\x80"},          // lower-case digits too
      {"%", "%"},                     // a "%" without two hex digits stays
      {"%4", "%4"},
      {"%G1", "%G1"},
      {"%%%41", "%A"},
      {"%%41", "%41"},
      {"M%C3%BCller", "M\xFCller"},
      {"%FC", "\xFC"},                // no UTF-8: the bytes as they are
      {"%E2%82", "\xE2\x82"},
      {"M\xFCller%41", "M\xFCller" "A"},  // 8-bit input is taken as it stands
      {"%C3%BC\xFC", "\xC3\xBC\xFC"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeValue(c.encoded), c.text) << c.encoded;

  // Valid UTF-8 that the code page lacks converts to its replacement.
  const std::string emoji = DecodeValue("%F0%9F%98%80");
  EXPECT_FALSE(emoji.empty());
  EXPECT_EQ(emoji.find_first_not_of('?'), std::string::npos) << emoji;
}

TEST(ValueCodec, TaskListRoundTripsThroughOneSafeLine) {
  const std::vector<std::string> lines = {
      "1A2B3C4D||OPEN||DAILY||08:30;NN;1;1||Line-1",
      "5E6F7A8B||SEND||HOURLY||15;NN;1;1||AT  +CSQ 100% \xC4rger \xFC\x80",
      "  leading||EVENT||EVENT||PORT-OPEN||  two  spaces  ",
  };
  const std::string text = JoinLines(lines);
  const std::string encoded = EncodeValue(text);
  for (const char ch : encoded) {
    const auto byte = static_cast<unsigned char>(ch);
    ASSERT_TRUE(byte >= 0x20 && byte < 0x7F) << "unsafe byte " << int(byte) << " in " << encoded;
  }
  EXPECT_NE(encoded.find("%0D%0A"), std::string::npos);
  EXPECT_EQ(DecodeValue(encoded), text);
}

TEST(ValueCodec, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(DecodeValue(EncodeValue(all)), all);
  EXPECT_EQ(DecodeValue(EncodeValue("   ")), "   ");
}

}  // namespace
}  // namespace zv
