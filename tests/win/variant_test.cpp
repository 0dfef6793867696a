/*
 * Tests the Variant wrapper around OLE VARIANT and the reference-counted QelStr text blocks.
 * Variant cases feed text, integers, booleans, empty and null values through the Try conversions,
 * where an empty optional means the conversion is refused. Other cases check the round trip of
 * text through a BSTR in the ANSI code page, deep copies, moves, by-reference values, and handing
 * a raw VARIANT out with Detach and back with Adopt. The QelStr tests read the TqelStrRec header
 * that sits just before the characters to watch RefCount and Length. A header with RefCount -1 is
 * left unchanged by AddRef and Release.
 */
#include "platform/variant_win.h"

#include <gtest/gtest.h>

#include "zorvane/plugin_abi.h"

namespace zv::win {
namespace {

TEST(Variant, ConvertsTheWayHostParametersArrive) {
  // Raw VARIANTs are built by hand, as a host passes them: an unsigned value above 2^31 and a
  // negative 16-bit one.
  VARIANT ui4;
  VariantInit(&ui4);
  ui4.vt = VT_UI4;
  ui4.ulVal = 0xFFFFFFF0u;
  VARIANT i2;
  VariantInit(&i2);
  i2.vt = VT_I2;
  i2.iVal = -7;

  // Each row holds the expected result of each Try conversion; nullopt means that conversion is
  // refused.
  const struct {
    const char* what;
    Variant value;
    std::optional<std::string> text;
    std::optional<std::int32_t> integer;
    std::optional<std::uint32_t> unsigned32;
    std::optional<bool> boolean;
  } cases[] = {
      {"text", Variant::FromText("LOAD"), "LOAD", std::nullopt, std::nullopt, std::nullopt},
      {"number text", Variant::FromText("42"), "42", 42, 42u, true},
      {"hex text", Variant::FromText("$FF"), "$FF", 255, 255u, std::nullopt},
      {"int", Variant(5), "5", 5, 5u, true},
      {"negative int", Variant(-1), "-1", -1, 0xFFFFFFFFu, true},
      {"handle above 2^31", Variant(ui4), "4294967280", std::nullopt, 0xFFFFFFF0u, true},
      {"smallint", Variant(i2), "-7", -7, static_cast<std::uint32_t>(-7), true},
      {"true", Variant(true), "True", -1, 0xFFFFFFFFu, true},
      {"false", Variant(false), "False", 0, 0u, false},
      {"empty", Variant(), "", 0, 0u, false},
      {"null", Variant::Null(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.TryToText(), c.text) << c.what;
    EXPECT_EQ(c.value.TryToInt(), c.integer) << c.what;
    EXPECT_EQ(c.value.TryToUInt32(), c.unsigned32) << c.what;
    EXPECT_EQ(c.value.TryToBool(), c.boolean) << c.what;
  }
  // Where a Try conversion is refused, ToText gives "" and ToInt gives 0.
  EXPECT_EQ(Variant::Null().ToText(), "");
  EXPECT_EQ(Variant::FromText("x").ToInt(), 0);
}

TEST(Variant, TextTravelsAsAnOleStringInTheAnsiCodePage) {
  const std::string ansi = "caf\xE9 \x80";  // representable in Windows-1252
  // The expected UTF-16 units depend on the ANSI code page, so the test runs only under 1252.
  if (GetACP() != 1252) GTEST_SKIP() << "the check needs the Windows-1252 ANSI code page, not " << GetACP();
  const Variant value = Variant::FromText(ansi);
  ASSERT_EQ(value.Type(), VT_BSTR);
  // Six input bytes become six UTF-16 units, one per byte.
  EXPECT_EQ(SysStringLen(value.Get().bstrVal), 6u);
  EXPECT_EQ(value.Get().bstrVal[3], L'\x00E9');
  EXPECT_EQ(value.Get().bstrVal[5], L'\x20AC');  // the euro sign
  EXPECT_EQ(value.ToText(), ansi);
  // The length is carried along, so an embedded NUL survives the round trip.
  EXPECT_EQ(Variant::FromText(std::string("a\0b", 3)).ToText(), std::string("a\0b", 3));
}

TEST(Variant, CopiesAreDeepAndReferencesAreFollowed) {
  Variant text = Variant::FromText("abc");
  Variant copy = text;
  // Different BSTR pointers show that the copy owns its own string.
  EXPECT_NE(copy.Get().bstrVal, text.Get().bstrVal);
  Variant moved = std::move(text);
  EXPECT_TRUE(text.IsEmpty());  // NOLINT(bugprone-use-after-move): moved-from state is specified
  EXPECT_EQ(moved.ToText(), "abc");

  LONG target = 17;
  VARIANT by_ref;
  VariantInit(&by_ref);
  by_ref.vt = VT_BYREF | VT_I4;
  by_ref.plVal = &target;
  // The referenced value is read at construction, so changing target afterwards does not change
  // followed.
  const Variant followed(by_ref);
  EXPECT_EQ(followed.Type(), VT_I4);
  target = 18;
  EXPECT_EQ(followed.ToInt(), 17);

  // Detach empties the wrapper; the raw VARIANT it returns is given to Adopt, which still yields
  // the text.
  VARIANT raw = moved.Detach();
  EXPECT_TRUE(moved.IsEmpty());
  const Variant adopted = Variant::Adopt(raw);
  EXPECT_EQ(adopted.ToText(), "abc");
}

TEST(QelStr, CountsReferencesAndFreesWithTheLast) {
  char* text = NewQelStr("Name");
  ASSERT_NE(text, nullptr);
  // The characters start right after a TqelStrRec header, so the header is read by stepping back
  // one header's size.
  const auto* header = reinterpret_cast<const TqelStrRec*>(text - sizeof(TqelStrRec));
  EXPECT_EQ(header->RefCount, 1);
  EXPECT_EQ(header->Length, 4);
  EXPECT_EQ(text[4], '\0');
  // The block comes from the process heap.
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, header));
  {
    // Share and copying each add one reference; leaving the block drops both, back to 1.
    const QelStr shared = QelStr::Share(text);
    EXPECT_EQ(header->RefCount, 2);
    const QelStr copy = shared;
    EXPECT_EQ(copy.View(), "Name");
    EXPECT_EQ(header->RefCount, 3);
  }
  EXPECT_EQ(header->RefCount, 1);
  // The last release frees the block, so header must not be read after this.
  QelStrRelease(text);  // the block is gone now

  // Empty text gives no block at all; QelStrView reads nullptr as "".
  EXPECT_EQ(NewQelStr(""), nullptr);
  EXPECT_EQ(QelStrView(nullptr), "");
  EXPECT_EQ(QelStr(std::string("a\0b", 3)).View(), std::string_view("a\0b", 3));
}

TEST(QelStr, LeavesConstantTextsAlone) {
  // A header with RefCount -1 lives on the stack here. AddRef and both Releases must leave it at
  // -1 and never free it.
  struct {
    TqelStrRec header;
    char chars[4];
  } constant = {{-1, 3}, "abc"};
  char* text = constant.chars;
  QelStrAddRef(text);
  QelStrRelease(text);
  QelStrRelease(text);
  EXPECT_EQ(constant.header.RefCount, -1);
  EXPECT_EQ(QelStrView(text), "abc");
}

}  // namespace
}  // namespace zv::win
