// The translator's walk over a component tree, with a language file
// written by the test.
#include "settings/translator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "component/class_builder.h"
#include "component/string_list.h"
#include "settings_test_support.h"

namespace zv {
namespace {

using testing::FileText;
using testing::TempFolder;

// Stand-ins for the controls of the dialogs: what the walk sees of them is
// their class name and published properties.
class TestControl : public Component {
 public:
  explicit TestControl(Component* owner) : Component(owner) {}
  static const ClassDesc& StaticClass() {
    // Published under the name "TLabel", so the translator treats it as that class rather than as
    // its C++ type.
    static const ClassDesc desc = ClassBuilder<TestControl>("TLabel", Component::StaticClass())
                                      .Text("Caption", &TestControl::Caption)
                                      .Text("Hint", &TestControl::Hint)
                                      .Integer("HelpContext", &TestControl::HelpContext)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  std::string Caption;
  std::string Hint;
  int HelpContext = 0;
};

class TestCombo : public Component {
 public:
  explicit TestCombo(Component* owner) : Component(owner) {}
  static const ClassDesc& StaticClass() {
    // Published as "TComboBox", with an Items list, ItemIndex and Text, so the walk sees a combo
    // box. The test checks that ItemIndex survives the replacement of the items.
    static const ClassDesc desc =
        ClassBuilder<TestCombo>("TComboBox", Component::StaticClass())
            .StringList("Items", [](TestCombo& c) -> TStringList& { return c.items; })
            .Integer("ItemIndex", &TestCombo::ItemIndex)
            .Text("Text", &TestCombo::Text)
            .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  TStringList items;
  int ItemIndex = -1;
  std::string Text;
};

// A [Languages] section lists the languages as "$code=name" entries and names the default. Each
// text follows as a block of "code:>text" lines ended by a blank line. The English "Add" entry is
// what translates the caption "&Add".
const char kGermanFile[] =
    "[Languages]\n$EN=English\n$DE=Deutsch\nDefault=DE\n\n"
    "EN:>Add\nDE:>&Hinzufuegen\n\n"
    "EN:>Tasks\nDE:>Aufgaben\n\n"
    "EN:>Adds a task\nDE:>Fuegt eine Aufgabe hinzu\n\n"
    "EN:>Hourly\nDE:>Stuendlich\n\n"
    "EN:>Daily\nDE:>Taeglich\n\n";

// One control for each rule of the walk. Every control is owned by root except inner, which is
// owned by not_walked_into and so sits one level deeper.
struct Tree {
  Component root{nullptr};
  TestControl* add;
  TestControl* untouched;
  TestControl* panel_marked;
  TestControl* help_none;
  TestControl* caption_excluded;
  TestControl* not_walked_into;
  TestControl* inner;
  TestCombo* combo;

  Tree() {
    add = Make("btnAdd", "&Add", "Adds a task");
    untouched = Make("comboAction", "Add", "");
    // Tag 9999 keeps the whole control from being translated.
    untouched->SetTag(9999);
    // A name starting with "__" keeps the control untranslated.
    panel_marked = Make("__pBot", "Add", "");
    help_none = Make("lblHelpless", "Add", "");
    // Help context 9999 keeps the control untranslated.
    help_none->HelpContext = 9999;
    caption_excluded = Make("lblExcluded", "Add", "Adds a task");
    // Tag 10002 keeps the caption, but the hint is still translated.
    caption_excluded->SetTag(10002);
    // A name starting with "_" has its own caption translated, but its children are skipped.
    not_walked_into = Make("_group", "Tasks", "");
    inner = new TestControl(not_walked_into);
    inner->SetName("lblInner");
    inner->Caption = "Tasks";
    combo = new TestCombo(&root);
    combo->SetName("comboMode");
    combo->items.SetText("Hourly\nDaily\n");
    // Selecting the second item checks that replacing the items keeps the selection.
    combo->ItemIndex = 1;
  }

  TestControl* Make(const char* name, const char* caption, const char* hint) {
    // The root owns the control and frees it.
    auto* control = new TestControl(&root);
    control->SetName(name);
    control->Caption = caption;
    control->Hint = hint;
    return control;
  }
};

TEST(Translator, WalksTheTreeByTheRulesOfTagsNamesAndHelpContexts) {
  TempFolder folder;
  const std::string file = folder.File("zorvane.lng");
  // The temporary stream is flushed and closed at the end of the statement, before the translator
  // reads the file.
  std::ofstream(file, std::ios::binary) << kGermanFile;
  TWtransl translator;
  translator.LanguageFile = file;
  // ReadLanguages returns the file's Default entry.
  EXPECT_EQ(translator.ReadLanguages(), "DE");

  Tree tree;
  // The arguments are the target language, the tree to walk, and the language the tree is in now.
  ASSERT_TRUE(translator.Translate("DE", &tree.root, "EN"));
  EXPECT_EQ(tree.add->Caption, "&Hinzufuegen") << "the accelerator-free entry serves the caption";
  EXPECT_EQ(tree.add->Hint, "Fuegt eine Aufgabe hinzu");
  EXPECT_EQ(tree.untouched->Caption, "Add") << "tag 9999";
  EXPECT_EQ(tree.panel_marked->Caption, "Add") << "a \"__\" name";
  EXPECT_EQ(tree.help_none->Caption, "Add") << "help context 9999";
  EXPECT_EQ(tree.caption_excluded->Caption, "Add") << "exclusion bit 2";
  EXPECT_EQ(tree.caption_excluded->Hint, "Fuegt eine Aufgabe hinzu");
  EXPECT_EQ(tree.not_walked_into->Caption, "Aufgaben");
  EXPECT_EQ(tree.inner->Caption, "Tasks") << "a \"_\" name is not walked into";
  EXPECT_EQ(tree.combo->items.Text(), "Stuendlich\r\nTaeglich\r\n");
  EXPECT_EQ(tree.combo->ItemIndex, 1);

  // Back to English through the same file, as a change of language does.
  ASSERT_TRUE(translator.Translate("EN", &tree.root, "DE"));
  // The caption comes back as the English entry "Add", not as the original "&Add".
  EXPECT_EQ(tree.add->Caption, "Add");
  EXPECT_EQ(tree.combo->items.Text(), "Hourly\r\nDaily\r\n");
}

TEST(Translator, AUtf8FileTranslatesIntoAndBackOutOfLettersBeyondAscii) {
  TempFolder folder;
  const std::string file = folder.File("utf8.lng");
  // The "// Encoding=utf-8" first line makes the translator read the texts as UTF-8 and convert
  // them to the components' 8-bit code page, so "\xC3\xBC" arrives as "\xFC".
  std::ofstream(file, std::ios::binary) << "// Encoding=utf-8\n[Languages]\nDefault=DE\n\nEN:>Hourly\nDE:>St\xC3\xBCndlich\n\n";
  TWtransl translator;
  translator.LanguageFile = file;
  Tree tree;
  ASSERT_TRUE(translator.Translate("DE", &tree.root, "EN"));
  EXPECT_EQ(tree.combo->items[0], "St\xFCndlich") << "the components' 8-bit text";
  ASSERT_TRUE(translator.Translate("EN", &tree.root, "DE"));
  EXPECT_EQ(tree.combo->items[0], "Hourly");
}

TEST(Translator, WithoutAFileNothingChangesAndCollectedTextsAreSaved) {
  TempFolder folder;
  TWtransl missing;
  missing.LanguageFile = folder.File("none.lng");
  Tree tree;
  // A missing file makes Translate return false and leaves every text as it was.
  EXPECT_FALSE(missing.Translate("DE", &tree.root, "EN"));
  EXPECT_EQ(tree.add->Caption, "&Add");

  const std::string file = folder.File("collect.lng");
  // The "//saveuntr" header makes the translator collect source texts it finds no entry for, and
  // write them to the file name with ".new" added.
  std::ofstream(file, std::ios::binary) << "//saveuntr\n[Languages]\n$DE=Deutsch\nDefault=DE\n\nEN:>Tasks\nDE:>Aufgaben\n\n";
  {
    TWtransl collecting;
    collecting.LanguageFile = file;
    Tree other;
    EXPECT_TRUE(collecting.Translate("DE", &other.root, "EN"));
  }
  const std::string saved = FileText(file + ".new");
  EXPECT_NE(saved.find("EN:>Adds a task"), std::string::npos) << saved;
  // Texts that had an entry are left out of the collected file.
  EXPECT_EQ(saved.find("EN:>Tasks"), std::string::npos) << "found texts are not collected";
}

}  // namespace
}  // namespace zv
