/*
 * Tests TqelStrHolder, a component whose string list and key are streamed through form
 * descriptions. The tests cover the static item codec, round trips through WriteForm and ReadForm,
 * data with no version or no lines, the ancestor comparison that decides whether an inherited
 * holder writes anything, and assignment and error cases. THolderForm exists only to give ReadForm
 * a registered root class that owns the holder. The fixture registers TqelStrHolder before each
 * test, so form text that names it can be resolved.
 */
#include "settings/str_holder.h"

#include <gtest/gtest.h>

#include <string>

#include "component/class_builder.h"
#include "component/form_reader.h"
#include "component/form_writer.h"

namespace zv {
namespace {

// A root for reading holders from form descriptions.
class THolderForm : public Component {
 public:
  explicit THolderForm(Component* owner = nullptr) : Component(owner) {}
  // The class description is built once, on first use, and is then shared by every instance.
  static const ClassDesc& StaticClass() {
    static const ClassDesc desc = ClassBuilder<THolderForm>("THolderForm", Component::StaticClass()).Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
};

class StrHolderTest : public ::testing::Test {
 protected:
  // Without this registration ReadForm could not create an object from the class name
  // "TqelStrHolder".
  void SetUp() override { RegisterClass(TqelStrHolder::StaticClass()); }

  // Reads one holder described by `body` (its property lines).
  TqelStrHolder& Read(const std::string& body) {
    // The body lines must carry their own four-space indent and end in a newline, because they are
    // spliced between the object header and "  end".
    ReadForm(form_, "object F: THolderForm\n  object H: TqelStrHolder\n" + body + "  end\nend\n");
    // The holder is owned by form_, so the returned reference lasts only as long as the fixture.
    return *form_.FindComponentAs<TqelStrHolder>("H");
  }

  THolderForm form_;
};

TEST(StrHolderCodec, ItemsOfEveryVersion) {
  // Each case gives the stream version, the key, an item as stored, and the line it must decode
  // to.
  static const struct {
    int version;
    const char* key;
    std::string item;
    std::string line;
  } kCases[] = {
      {2, "", "4c6566742c4c656674", "Left,Left"},
      {2, "", "4C6566742C4C656674", "Left,Left"},  // upper-case digits
      {2, "", "636166c3a9", "caf\xE9"},            // UTF-8 to the 8-bit code page
      {2, "", "", ""},
      {2, "", "4c6", "L"},                         // an odd last digit is dropped
      {2, "k", "2a", "A"},                         // 0x41 ^ 'k' (0x6B) = 0x2A
      {3, "", "4c", "L"},                          // later versions decode as 2
      {1, "", "4czz65", "L e"},                    // a pair that is no hexadecimal number: a space
      {1, "\xE9", "ac", "E"},                      // 8-bit key: 0xAC ^ 0xE9 = 0x45
      {0, "", "plain text", "plain text"},
      {0, "\x01", "ab", "`c"},                     // each character XORed with the key
      {-1, "", "x", "x"},
      {0, "", std::string(300, 'a'), std::string(255, 'a')},  // short strings
  };
  // The failure message names the version and the item, so a failing case in the table can be
  // identified.
  for (const auto& c : kCases) {
    EXPECT_EQ(TqelStrHolder::DecodeStrItem(c.version, c.key, c.item), c.line)
        << "version " << c.version << " item " << c.item;
  }
  // Encoding writes lower-case hexadecimal digits of the UTF-8 form of the 8-bit text, so "\xE9"
  // becomes "c3a9".
  EXPECT_EQ(TqelStrHolder::EncodeStrItem("", "Left,Left"), "4c6566742c4c656674");
  EXPECT_EQ(TqelStrHolder::EncodeStrItem("", "caf\xE9"), "636166c3a9");
  // 'A' is 0x41, and 0x41 XOR 'k' (0x6B) is 0x2A.
  EXPECT_EQ(TqelStrHolder::EncodeStrItem("k", "A"), "2a");
  const std::string key = "s\xE9kret";
  // An 8-bit key and 8-bit text, including the empty line, must come back unchanged through
  // version 2.
  for (const std::string line : {"", "lstTasks.Strings,Tasks", "\xC4rger \xFC" "ber Stra\xDF" "e"}) {
    EXPECT_EQ(TqelStrHolder::DecodeStrItem(2, key, TqelStrHolder::EncodeStrItem(key, line)), line);
  }
}

TEST_F(StrHolderTest, WritesVersionTwoAndReadsBackTheLinesAndKey) {
  auto* holder = new TqelStrHolder(&form_);
  holder->SetName("lstModes");
  holder->SetTag(9999);
  holder->SetCapacity(12);
  holder->SetKeyString("key");
  holder->Strings().SetText("HOURLY\r\n\r\nM\xFC" "de\r\n");
  const std::string text = WriteForm(form_);
  // Capacity and InternalVer precede StrData, and the key is the first entry of the StrData list.
  // The indent and "\r\n" must match exactly.
  EXPECT_NE(text.find("    Capacity = 12\r\n    InternalVer = 2\r\n    StrData = (\r\n      'key'\r\n"),
            std::string::npos)
      << text;
  // The key is written only inside StrData, never as a property of its own.
  EXPECT_EQ(text.find("KeyString"), std::string::npos);

  THolderForm copy;
  ReadForm(copy, text);
  auto* read = copy.FindComponentAs<TqelStrHolder>("lstModes");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Strings().Text(), holder->Strings().Text());
  EXPECT_EQ(read->KeyString(), "key");
  EXPECT_EQ(read->Capacity(), 12);
  EXPECT_EQ(read->Tag(), 9999);
  EXPECT_EQ(read->StreamVersion(), 2);
  // Writing the copy again gives byte-identical text, so reading loses nothing that writing needs.
  EXPECT_EQ(WriteForm(copy), text);
}

TEST_F(StrHolderTest, ReadsEmptyDataOldVersionsAndNotifiesOnlyAfterReading) {
  TqelStrHolder& empty = Read("    InternalVer = 2\n    StrData = ()\n");
  EXPECT_EQ(empty.Strings().Count(), 0u);
  EXPECT_EQ(empty.KeyString(), "");
  // With no lines and an empty key, StrData is left out entirely.
  EXPECT_EQ(WriteForm(form_).find("StrData"), std::string::npos) << "no lines and no key: nothing to store";

  THolderForm old_form;
  // With no InternalVer the version is 0, so the items are plain text; the first entry, '', is the
  // key.
  ReadForm(old_form, "object F: THolderForm\n  object H: TqelStrHolder\n    StrData = ( '' 'Left,Left' )\n  end\nend\n");
  auto* old = old_form.FindComponentAs<TqelStrHolder>("H");
  EXPECT_EQ(old->StreamVersion(), 0);
  EXPECT_EQ(old->Strings()[0], "Left,Left") << "written before the version property: no hexadecimal";

  int changes = 0, changings = 0;
  THolderForm watched;
  auto* holder = new TqelStrHolder(&watched);
  holder->SetName("H");
  holder->OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, holder);
    ++changes;
  };
  holder->OnChanging = [&](TObject*) { ++changings; };
  // "inherited H" reads into the holder already created above rather than making a new one. Sorted
  // = True puts "62", "61" (that is b, a) into the order a, b.
  ReadForm(watched, "object F: THolderForm\n  inherited H: TqelStrHolder\n    Sorted = True\n"
                    "    InternalVer = 2\n    StrData = ( '' '62' '61' )\n  end\nend\n");
  // Neither OnChange nor OnChanging fires while the holder is being read.
  EXPECT_EQ(changes + changings, 0) << "no notification while the holder is read";
  EXPECT_EQ(holder->Strings().Text(), "a\r\nb\r\n");
  // After reading, one change fires each handler exactly once.
  holder->Strings().Add("c");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changings, 1);
}

TEST_F(StrHolderTest, InheritedHolderStoresDataOnlyWhenItDiffers) {
  THolderForm ancestor_form, derived_form;
  auto* ancestor = new TqelStrHolder(&ancestor_form);
  auto* derived = new TqelStrHolder(&derived_form);
  ancestor->SetName("H");
  derived->SetName("H");
  ancestor->Strings().SetText("Left,Left\r\nTop,Top\r\n");
  derived->Strings().SetText("LEFT,left\r\nTop,Top\r\n");

  // Passing the ancestor makes the writer store only what differs from it.
  std::string text = WriteForm(derived_form, &ancestor_form);
  EXPECT_EQ(text.find("InternalVer"), std::string::npos) << "an inherited holder has no version";
  // The lines differ from the ancestor's only in case, and that counts as equal.
  EXPECT_EQ(text.find("StrData"), std::string::npos) << "lines equal but for case:\n" << text;

  derived->Strings().Add("Width,Width");
  text = WriteForm(derived_form, &ancestor_form);
  EXPECT_NE(text.find("StrData"), std::string::npos);
  // Removing the added line makes the lines equal to the ancestor's again, so the new key alone is
  // what differs.
  derived->Strings().Delete(2);
  derived->SetKeyString("k");
  EXPECT_NE(WriteForm(derived_form, &ancestor_form).find("StrData"), std::string::npos) << "another key";
}

TEST_F(StrHolderTest, AssignCopiesLines) {
  TqelStrHolder a, b;
  a.Strings().SetText("x\r\ny\r\n");
  b.Assign(a);
  EXPECT_EQ(b.Strings().Text(), "x\r\ny\r\n");
  TStringList list;
  b.AssignTo(list);
  EXPECT_EQ(list.Count(), 2u);
  // Assigning a holder's own list to itself must leave the lines intact.
  b.SetStrings(b.Strings());  // its own list: nothing happens
  EXPECT_EQ(b.Strings().Count(), 2u);
  b.Clear();
  EXPECT_EQ(b.Strings().Count(), 0u);
  // A negative capacity is rejected with an exception.
  EXPECT_THROW(b.SetCapacity(-1), Exception);
  // A single quoted string where StrData expects a parenthesised list is a form error.
  EXPECT_THROW(Read("    StrData = 'text'\n"), EFormError) << "StrData must be a list of texts";
}

}  // namespace
}  // namespace zv
