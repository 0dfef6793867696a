/*
 * Tests reading and writing the text form description. ReadForm builds nested components owned by
 * the root, resolves references to components declared later, and binds handlers by name. A bad
 * input raises EFormError naming the line and leaves the form as it was. "inherited" objects
 * update existing components. WriteForm output reads back to the same text, and output written
 * against an ancestor holds only the differences.
 */
#include <gtest/gtest.h>

#include <string>

#include "../expect_error.h"
#include "component/form_reader.h"
#include "component/form_text.h"
#include "component/form_writer.h"
#include "component/properties.h"
#include "test_classes.h"

namespace zv {
namespace {

using testing::TAlign;
using testing::TTestColumn;
using testing::TTestForm;
using testing::TTestWidget;

// Each test registers the test classes first, because reading resolves class names through the
// registry; registering twice changes nothing.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTestClasses(); }
};

// Covers quote doubling, #13#10 character codes, "+" continuation, a nested object, a forward
// reference to lblLater, dotted sub-properties, a string list and a collection.
constexpr const char* kSample = R"(object frmTest: TTestForm
  Caption = 'It''s a'#13#10'test' +
    ' form'
  OnShow = FormShow
  object panTop: TTestWidget
    Count = -5
    Tag = 9999
    object btnAdd: TTestWidget
      Caption = 'Add'
      Buddy = lblLater
      OnClick = WidgetClick
      OnCount = CountIt
      Font.Size = 10
      Font.Style = [fsBold, fsUnderline]
      Secret = 42
    end
  end
  object lblLater: TTestWidget
    Big = $10000000000
    Ratio = 2.5E-3
    Single = 4
    Letter = #9
    Align = alClient
    Enabled = False
    Style = []
    Value = 'v'
    Lines.Strings = (
      'first'
      ''
      'third')
    Columns = <
      item
        Caption = 'Action'
        Width = 100
      end
      item
      end>
  end
end
)";

TEST_F(FormTest, ReadsPropertiesHandlersComponentsAndNesting) {
  TTestForm form;
  ReadForm(form, kSample);
  EXPECT_EQ(form.Name(), "frmTest");
  // 'It''s a'#13#10'test' + ' form' joins into one string: a doubled quote is one quote, and
  // #13#10 is CR LF.
  EXPECT_EQ(form.caption, "It's a\r\ntest form");
  ASSERT_TRUE(form.OnShow);
  // The bound FormShow handler is called once here, so shows is 1.
  form.OnShow(&form);
  EXPECT_EQ(form.shows, 1);

  ASSERT_EQ(form.ComponentCount(), 3u) << "nested objects are owned by the root, in reading order";
  auto* top = form.FindComponentAs<TTestWidget>("panTop");
  auto* add = form.FindComponentAs<TTestWidget>("btnAdd");
  auto* later = form.FindComponentAs<TTestWidget>("lblLater");
  ASSERT_TRUE(top && add && later);
  // btnAdd is read inside panTop, yet it is the root's second component; the nesting shows only
  // through the parent component.
  EXPECT_EQ(form.Components(1), add);
  EXPECT_EQ(top->GetParentComponent(), &form);
  EXPECT_EQ(add->GetParentComponent(), top);
  EXPECT_EQ(top->Count(), -5);
  EXPECT_EQ(top->Tag(), 9999);

  EXPECT_EQ(add->Buddy(), later) << "a reference to a component read later";
  add->OnClick(add);
  EXPECT_EQ(form.last_clicked, add);
  int count = 0;
  add->OnCount(add, count);
  // Reading bound OnCount to CountIt, which adds 10 to the counter.
  EXPECT_EQ(count, 10);
  EXPECT_EQ(add->font.size, 10);
  // [fsBold, fsUnderline] is 1 + 4 = 5; Font.Name was not in the text, so the font keeps its
  // default, Tahoma.
  EXPECT_EQ(add->font.style, 5u);
  EXPECT_EQ(add->font.name, "Tahoma");
  EXPECT_EQ(add->secret, 42);

  // $10000000000 is hex for 2^40.
  EXPECT_EQ(later->big, std::int64_t{1} << 40);
  EXPECT_DOUBLE_EQ(later->ratio, 0.0025);
  EXPECT_EQ(later->single, 4.0f) << "an integer reads into a float property";
  EXPECT_EQ(later->letter, '\t');
  EXPECT_EQ(later->align, TAlign::alClient);
  EXPECT_FALSE(later->enabled);
  EXPECT_EQ(later->value.ToString(), "v");
  EXPECT_EQ(later->lines.Text(), "first\r\n\r\nthird\r\n");
  ASSERT_EQ(later->columns.Count(), 2u);
  const auto& first = static_cast<TTestColumn&>(later->columns.Items(0));
  EXPECT_EQ(first.caption, "Action");
  EXPECT_EQ(first.width, 100);
  // The second item had no properties, so its width is the column's default of 50.
  EXPECT_EQ(static_cast<TTestColumn&>(later->columns.Items(1)).width, 50);

  // Each component's Loaded ran once, and its loading state is cleared afterwards.
  EXPECT_FALSE(later->IsLoading());
  EXPECT_EQ(later->loaded_calls, 1);
}

TEST_F(FormTest, CreatesTheRootFromTheRegistry) {
  auto root = CreateFromForm("object W: TTestWidget\n  Caption = 'x'\nend\n");
  auto* widget = dynamic_cast<TTestWidget*>(root.get());
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->caption, "x");
  // An unregistered root class cannot be created and raises EFormError.
  EXPECT_THROW(CreateFromForm("object W: TUnknown\nend\n"), EFormError);
}

TEST_F(FormTest, BadInputNamesTheLineAndLeavesNoHalfReadComponents) {
  static const struct {
    const char* text;
    const char* expected;  // start of the message
  } kCases[] = {
      {"object F: TTestForm\n  object X: TNoSuchClass\n  end\nend\n", "Line 2: Class TNoSuchClass not found"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Colour = 1\n  end\nend\n",
       "Line 3: Property Colour does not exist"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Count = 'ten'\n  end\nend\n", "Line 3: Invalid value"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Count = 3000000000\n  end\nend\n", "Line 3: Value"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Align = alLeft\n  end\nend\n", "Line 3: Invalid"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Style = [fsBold, fsNone]\n  end\nend\n",
       "Line 3: Invalid set element fsNone"},
      {"object F: TTestForm\n  object X: TTestWidget\n    OnClick = Nowhere\n  end\nend\n",
       "Line 3: Method Nowhere not found"},
      {"object F: TTestForm\n  object X: TTestWidget\n    OnClick = CountIt\n  end\nend\n",
       "Line 3: Method CountIt does not match"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Buddy = Y\n  end\nend\n", "Line 3: Unknown component Y"},
      {"object F: TTestForm\n  object X: TTestWidget\n  end\n  object x: TTestWidget\n  end\nend\n",
       "Line 4: A component named x already exists"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Caption = 'open\n  end\nend\n", "Line 3: Unterminated"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Ratio = 1.\n  end\nend\n", "Line 3: Invalid number"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Count = 99999999999999999999\n  end\nend\n",
       "Line 3: Invalid number"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Caption = 'a'\n", "Line 4: 'end' expected for object X"},
      {"object F: TTestForm\nend\nend\n", "Line 3: end of text expected"},
      {"object F: TTestForm\n  Caption = \n", "Line 3: Property value expected"},
      {"object F: TTestForm\n  Caption = 'a' + 1\nend\n", "Line 2: Text expected after '+'"},
      {"object F: TTestForm\n  Caption = #70000\nend\n", "Line 2: Invalid character code"},
      {"object F: TTestForm\n  Caption ~ 'a'\nend\n", "Line 2: Invalid character #126"},
      {"object F: TTestWidget\nend\n", "Line 1: Class TTestWidget does not match TTestForm"},
      {"inherited F: TTestForm\n  inherited X: TTestWidget\n  end\nend\n", "Line 2: Component X not found"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Lines.Strings = ( 'a' 1 )\n  end\nend\n",
       "Line 3: Text value expected"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Font.Weight = 1\n  end\nend\n",
       "Line 3: Property Weight does not exist"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Buddy.Count = 1\n  end\nend\n",
       "Line 3: Property Buddy has no property Count"},
      {"object F: TTestForm\n  object X: TTestWidget\n    Columns = < item Width = 'w' end >\n  end\nend\n",
       "Line 3: Invalid value for property Width"},
      {"object F: TTestForm\n  object X: TTestWidget\n    ReadOnly = 1\n  end\nend\n", "Line 3: Property"},
      {"object F: TTestForm\n  object 9: TTestWidget\n  end\nend\n", "Line 2: Name expected"},
      {"object F: TTestForm\n  inherited Y1: TTestWidget\n    Buddy = X\n  end\n"
       "  object X: TTestWidget\n    Buddy = Missing\n  end\nend\n",
       "Line 6: Unknown component Missing"},
  };
  for (const auto& c : kCases) {
    // Each case reads into a fresh form that already holds Y1. The last case sets Y1's Buddy to X
    // before failing, so the Buddy check below shows that no reference to the freed X remains.
    TTestForm form;
    TTestWidget survivor(&form);
    survivor.SetName("Y1");
    EXPECT_TRUE(test::Raises<EFormError>([&] { ReadForm(form, c.text); }, c.expected, test::MessageIs::kStartingWith))
        << "for:\n" << c.text;
    EXPECT_EQ(form.ComponentCount(), 1u) << "components of a failed read are freed again:\n" << c.text;
    EXPECT_EQ(survivor.Buddy(), nullptr) << "no reference to a freed component survives";
    EXPECT_FALSE(form.IsLoading() || form.IsReading() || survivor.IsLoading());
  }
}

TEST_F(FormTest, InheritedObjectsReadIntoExistingComponents) {
  TTestForm form;
  ReadForm(form, "object F: TTestForm\n  object X: TTestWidget\n    Count = 1\n    Caption = 'a'\n  end\nend\n");
  // The second read changes only Count; Caption keeps 'a' and no second X is created.
  ReadForm(form, "inherited F: TTestForm\n  inherited X: TTestWidget\n    Count = 2\n  end\nend\n");
  auto* x = form.FindComponentAs<TTestWidget>("X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(form.ComponentCount(), 1u);
  EXPECT_EQ(x->Count(), 2);
  EXPECT_EQ(x->caption, "a");
}

TEST_F(FormTest, WrittenTreeReadsBackWithTheSameValues) {
  TTestForm original;
  ReadForm(original, kSample);
  auto* later = original.FindComponentAs<TTestWidget>("lblLater");
  // The changes cover a negative Int64 variant, a quote character, a high byte and a control byte
  // in a caption, and 0.1, which has no exact binary form.
  later->value = Variant(std::int64_t{-3});
  later->letter = '\'';
  later->caption = std::string("caf\xE9 \x01", 6);
  later->ratio = 0.1;
  const std::string text = WriteForm(original);

  TTestForm copy;
  ReadForm(copy, text);
  // Writing the copy reproduces the text exactly, so the written form stays stable across a round
  // trip.
  EXPECT_EQ(WriteForm(copy), text) << text;
  EXPECT_EQ(copy.caption, original.caption);
  auto* copy_later = copy.FindComponentAs<TTestWidget>("lblLater");
  auto* copy_add = copy.FindComponentAs<TTestWidget>("btnAdd");
  ASSERT_TRUE(copy_later && copy_add);
  EXPECT_EQ(copy_add->GetParentComponent(), copy.FindComponent("panTop"));
  EXPECT_EQ(copy_add->Buddy(), copy_later);
  EXPECT_EQ(copy_add->OnClick.HandlerName(), "WidgetClick");
  EXPECT_EQ(copy_add->secret, 42);
  EXPECT_EQ(copy_add->font.style, 5u);
  EXPECT_EQ(copy_later->caption, later->caption);
  EXPECT_EQ(copy_later->ratio, 0.1) << "floats are written so that they read back exactly";
  EXPECT_EQ(copy_later->value, Variant(std::int64_t{-3}));
  EXPECT_EQ(copy_later->letter, '\'');
  EXPECT_EQ(copy_later->lines.Text(), later->lines.Text());
  EXPECT_EQ(copy_later->columns.Count(), 2u);
  EXPECT_FALSE(copy_later->enabled);

  // Defaults and empty values are not written; the class's own property only
  // when it has data.
  EXPECT_EQ(text.find("Letter = 'A'"), std::string::npos);
  EXPECT_EQ(text.find("Enabled = True"), std::string::npos);
  EXPECT_EQ(text.find("ReadOnly"), std::string::npos);
  // Nested objects are indented two spaces per level, and lines end in CR LF.
  EXPECT_NE(text.find("    object btnAdd: TTestWidget\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Secret = 0"), std::string::npos);
}

TEST_F(FormTest, WritingAgainstAnAncestorWritesOnlyDifferences) {
  TTestForm ancestor, derived;
  const char* base = "object F: TTestForm\n  object X: TTestWidget\n    Count = 1\n    Caption = 'a'\n  end\nend\n";
  ReadForm(ancestor, base);
  ReadForm(derived, base);
  derived.FindComponentAs<TTestWidget>("X")->SetCount(5);
  auto* extra = new TTestWidget(&derived);
  extra->SetName("Extra");

  // Against the ancestor, X is written as inherited with only the changed Count, while Extra,
  // which the ancestor lacks, is written as a full object.
  const std::string text = WriteForm(derived, &ancestor);
  EXPECT_EQ(text,
            "inherited F: TTestForm\r\n"
            "  inherited X: TTestWidget\r\n"
            "    Count = 5\r\n"
            "  end\r\n"
            "  object Extra: TTestWidget\r\n"
            "  end\r\n"
            "end\r\n");
  TTestForm again;
  ReadForm(again, base);
  // Reading the base and then the differences rebuilds a form that writes the same text as
  // derived.
  ReadForm(again, text);
  EXPECT_EQ(WriteForm(again), WriteForm(derived));
}

TEST(FormText, QuotesTextsAndPrintsWhatItParses) {
  EXPECT_EQ(QuoteFormString(""), "''");
  EXPECT_EQ(QuoteFormString("It's"), "'It''s'");
  // Quotes are doubled, and control characters leave the quoted part as # codes, so "a\r\nb"
  // becomes 'a'#13#10'b' and a lone \x01 becomes just #1.
  EXPECT_EQ(QuoteFormString("a\r\nb"), "'a'#13#10'b'");
  EXPECT_EQ(QuoteFormString("\x01"), "#1");
  // #$41 is a character code in hex and #99 one in decimal; with 'b' between them, they form
  // "Abc".
  EXPECT_EQ(ParseForm("object F: T\n  S = #$41'b'#99\nend").properties[0].value.text, "Abc");
  EXPECT_EQ(ParseForm("object T\nend").class_name, "T") << "an object without a name";
  EXPECT_EQ(ParseForm("object F: T\r  N = -$FF\rend").properties[0].value.integer, -255) << "CR alone ends a line";

  const FormObject form = ParseForm(kSample);
  // Printing the parsed tree and parsing that text again gives the same printed text.
  EXPECT_EQ(PrintForm(ParseForm(PrintForm(form))), PrintForm(form));
}

}  // namespace
}  // namespace zv
