// The settings store over a registry held in memory and INI files in a
// temporary folder (the Windows tests repeat the registry cases with the
// real registry).

#include "settings/wregistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "../component/test_classes.h"
#include "component/class_builder.h"
#include "settings/cfg_options.h"
#include "settings/custom_props.h"
#include "settings/settings_ops.h"
#include "settings/value_codec.h"
#include "settings_test_support.h"

namespace zv {
namespace {

using testing::MemoryRegistry;
using testing::TAlign;
using testing::TempFolder;
using testing::TTestForm;
using testing::TTestWidget;

constexpr TRegistryRoot kMachine = TRegistryRoot::rrHKEY_LOCAL_MACHINE;
constexpr TRegistryRoot kUser = TRegistryRoot::rrHKEY_CURRENT_USER;
// Written without backslashes. The store is given the path with a leading and a trailing
// backslash, and the values are found under this bare path.
const std::string kKey = "Software\\Zorvane Tests\\Store";

// A combo box as the "ItemIndex" handler sees one.
class TTestCombo : public Component, public ComboBoxItemIndex {
 public:
  explicit TTestCombo(Component* owner = nullptr) : Component(owner) {}
  static const ClassDesc& StaticClass() {
    static const ClassDesc desc = ClassBuilder<TTestCombo>("TTestCombo", Component::StaticClass()).Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  // This override and the next let the "*ItemIndex" handler read and set the selection through the
  // ComboBoxItemIndex interface.
  int ItemIndex() const override { return index; }
  void SetItemIndex(int value) override { index = value; }
  int index = -1;
};

// A reference whose name says it belongs to docking.
class TDockable : public Component {
 public:
  explicit TDockable(Component* owner = nullptr) : Component(owner) {}
  static const ClassDesc& StaticClass() {
    // A reference property with "Dock" in its name. The test expects the null marker to leave such
    // a reference alone.
    static const ClassDesc desc = ClassBuilder<TDockable>("TDockable", Component::StaticClass())
                                      .Reference("HostDockSite", &TDockable::dock_site)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  Component* dock_site = nullptr;
};

// A form with a widget of every property kind and a reference target.
struct WidgetForm {
  WidgetForm() {
    // References are stored as the owner's name, a dot, then the component's name, so target
    // becomes "frmStore.target".
    form.SetName("frmStore");
    widget = new TTestWidget(&form);
    widget->SetName("w");
    target = new TTestWidget(&form);
    target->SetName("target");
  }
  // Gives every property a non-default value, so that a load that reads nothing shows up.
  void Fill() {
    widget->SetCount(-42);
    // 2^33 + 7 = 8589934599. Only the low 32 bits, which are 7, survive storage.
    widget->big = (std::int64_t{1} << 33) + 7;
    widget->ratio = 2.718281828459045;
    // A leading space, a double space, "%", an 8-bit letter and a trailing space each exercise one
    // rule of the value encoding.
    widget->caption = " Caption with  spaces, 100% and \xFC ";
    // Stored as its unsigned byte value in decimal, "233".
    widget->letter = '\xE9';
    widget->align = TAlign::alClient;
    widget->enabled = false;
    // Style is a set. Sets have no stored form, so loading leaves it at 0.
    widget->style = 5;
    widget->value = Variant("variant text");
    widget->lines.SetText("first line\r\nsecond  line \xC4\r\n");
    widget->SetBuddy(target);
    widget->font.size = 14;
  }
  TTestForm form;
  TTestWidget* widget;
  TTestWidget* target;
};

// Each line is "component.property,stored name". A backslash in the stored name puts the value in
// a subkey of the registry key, or in a section of its own in an INI file.
const char* const kWidgetList =
    "w.Count,Count\n"
    "w.Big,Big\n"
    "w.Ratio,Ratio\n"
    "w.Caption,Caption\n"
    "w.Letter,Letter\n"
    "w.Align,Align\n"
    "w.Enabled,Enabled\n"
    "w.Style,Style\n"
    "w.Value,Value\n"
    "w.Lines,Lines\n"
    "w.Buddy,Buddy\n"
    "w.Font.Size,Look\\FontSize\n";

class SettingsStore : public ::testing::Test {
 protected:
  // Each call builds a fresh TWreg. Nothing carries over from a save to a load except what the
  // registry or the file holds. It uses the current user's root with no second root, and uses an
  // INI file only when one is given.
  std::unique_ptr<TWreg> Store(const std::string& list, const std::string& ini = "") {
    auto store = std::make_unique<TWreg>();
    store->RegistryRoot = kUser;
    store->SecondRegistryRoot = TRegistryRoot::rrNone;
    store->RegistryPath = "\\" + kKey + "\\";
    store->INIFile = ini;
    store->Components().SetText(list);
    // The store keeps a pointer to registry_, which must outlive it.
    store->SetRegistry(&registry_);
    return store;
  }

  MemoryRegistry registry_;
  TempFolder folder_;
};

TEST_F(SettingsStore, EveryKindRoundTripsThroughRegistryAndIni) {
  // The same assertions run once against the memory registry and once against an INI file.
  for (const bool ini : {false, true}) {
    SCOPED_TRACE(ini ? "INI file" : "registry");
    const std::string file = ini ? folder_.File("round.ini") : "";
    WidgetForm saved;
    saved.Fill();
    ASSERT_TRUE(Store(kWidgetList, file)->SaveProperties(saved.form));

    WidgetForm loaded;
    ASSERT_TRUE(Store(kWidgetList, file)->LoadProperties(loaded.form));
    const TTestWidget& w = *loaded.widget;
    EXPECT_EQ(w.Count(), -42);
    EXPECT_EQ(w.big, 7) << "64-bit integers are stored in 32 bits";
    // INI files keep 15 significant digits.
    EXPECT_NEAR(w.ratio, 2.718281828459045, ini ? 1e-14 : 0.0);
    EXPECT_EQ(w.caption, saved.widget->caption);
    EXPECT_EQ(w.letter, '\xE9');
    EXPECT_EQ(w.align, TAlign::alClient);
    EXPECT_FALSE(w.enabled);
    EXPECT_EQ(w.style, 0u) << "sets have no stored form";
    EXPECT_EQ(w.value, Variant("variant text"));
    EXPECT_EQ(w.lines.Text(), saved.widget->lines.Text());
    EXPECT_EQ(w.Buddy(), loaded.target);
    EXPECT_EQ(w.font.size, 14);
  }
}

TEST_F(SettingsStore, StoredFormsByKind) {
  WidgetForm form;
  form.Fill();
  // A stale value under Style checks that saving a kind with no stored form deletes what was
  // there.
  registry_.Put(kUser, kKey, "Style", RegValue::String("stale"));
  ASSERT_TRUE(Store(kWidgetList)->SaveProperties(form.form));

  auto value = [&](const std::string& name) { return registry_.Find(kUser, kKey, name); };
  ASSERT_NE(value("Count"), nullptr);
  EXPECT_EQ(value("Count")->type, RegDataType::kInteger);
  // The DWORD is reinterpreted as a signed 32-bit value: 0xFFFFFFD6 is -42.
  EXPECT_EQ(static_cast<std::int32_t>(value("Count")->dword), -42);
  ASSERT_EQ(value("Ratio")->type, RegDataType::kBinary);
  ASSERT_EQ(value("Ratio")->bytes.size(), 8u);
  double ratio = 0;
  // Copying the 8 bytes back reconstructs the double bit for bit.
  std::memcpy(&ratio, value("Ratio")->bytes.data(), 8);
  EXPECT_EQ(ratio, 2.718281828459045);
  // The leading space becomes "+", the double space "+ ", "%" becomes "%%" and "\xFC" becomes
  // "%C3%BC". The single trailing space stays a space in the registry.
  EXPECT_EQ(value("Caption")->text, "+Caption with+ spaces, 100%% and %C3%BC ");
  EXPECT_EQ(value("Letter")->text, "233");
  EXPECT_EQ(value("Align")->text, "alClient");
  EXPECT_EQ(value("Enabled")->text, "False");
  EXPECT_EQ(value("Value")->text, "variant text");
  EXPECT_EQ(value("Lines")->text, "first line%0D%0Asecond+ line %C3%84%0D%0A");
  EXPECT_EQ(value("Buddy")->text, "frmStore.target");
  EXPECT_EQ(value("Style"), nullptr) << "a kind without stored form deletes the value";
  // The value stored as "Look\FontSize" lands in the key's subkey "Look".
  const RegValue* font_size = registry_.Find(kUser, kKey + "\\Look", "FontSize");
  ASSERT_NE(font_size, nullptr) << "the subkey is a key below the settings key";
  EXPECT_EQ(font_size->dword, 14u);

  // The same in an INI file: one line per value, numbers as numbers.
  const std::string file = folder_.File("forms.ini");
  // The text from this store contains no Style line, because sets have no stored form.
  auto store = Store(kWidgetList, file);
  store->INIFileSectionPrefix = "Plugins";
  ASSERT_TRUE(store->SaveProperties(form.form));
  // Items without a subkey go to "[prefix.Common]" and "Look" goes to "[prefix.Look]". Lines end
  // in "\r\n" and each section is followed by a blank line. The double keeps 15 significant
  // digits: 2.71828182845905.
  EXPECT_EQ(testing::FileText(file),
            "[Plugins.Common]\r\n"
            "Count=-42\r\n"
            "Big=7\r\n"
            "Ratio=2.71828182845905\r\n"
            "Caption=+Caption with+ spaces, 100%% and %C3%BC+\r\n"  // the last space kept from trimming
            "Letter=233\r\n"
            "Align=alClient\r\n"
            "Enabled=False\r\n"
            "Value=variant text\r\n"
            "Lines=first line%0D%0Asecond+ line %C3%84%0D%0A\r\n"
            "Buddy=frmStore.target\r\n"
            "\r\n"
            "[Plugins.Look]\r\n"
            "FontSize=14\r\n"
            "\r\n");
}

TEST_F(SettingsStore, SectionsFollowThePrefix) {
  const struct {
    const char* prefix;
    const char* section;
  } cases[] = {{"Plugins", "[Plugins.Common]"}, {"Plugins\\", "[Plugins]"}, {"", "[Common]"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string file = folder_.File("prefix" + std::to_string(++n) + ".ini");
    WidgetForm form;
    // "Sub\\Name" here holds two backslashes and still yields the section "Sub"; after the prefix
    // "Plugins\" it is "Plugins.Sub".
    auto store = Store("w.Count,Count\nw.Caption,Sub\\\\Name", file);
    store->INIFileSectionPrefix = c.prefix;
    form.widget->caption = "x";
    ASSERT_TRUE(store->SaveProperties(form.form));
    const std::string text = testing::FileText(file);
    // rfind at position 0 checks that the file starts with this section.
    EXPECT_EQ(text.rfind(std::string(c.section) + "\r\nCount=0\r\n", 0), 0u) << c.prefix << "\n" << text;
    const std::string sub_section = std::string(c.prefix).empty() ? "[Sub]" : "[Plugins.Sub]";
    EXPECT_NE(text.find(sub_section + "\r\nName=x\r\n"), std::string::npos) << c.prefix << "\n" << text;
  }
}

TEST_F(SettingsStore, MissingIniFileLoadsTheRegistryAndTheNextSaveCreatesIt) {
  const std::string file = folder_.File("new.ini");
  registry_.Put(kUser, kKey, "Count", RegValue::Integer(7));
  WidgetForm form;
  // The INI file does not exist yet, so loading falls back to the registry value 7.
  ASSERT_TRUE(Store("w.Count,Count", file)->LoadProperties(form.form));
  EXPECT_EQ(form.widget->Count(), 7) << "read from the registry";
  EXPECT_EQ(folder_.FileCount(), 0u) << "loading creates no file";

  ASSERT_TRUE(Store("w.Count,Count", file)->SaveProperties(form.form));
  // The first save creates the file, holding only what this store's list names.
  EXPECT_EQ(testing::FileText(file), "[Common]\r\nCount=7\r\n\r\n");

  // From now on the file is the store.
  registry_.Put(kUser, kKey, "Count", RegValue::Integer(99));
  WidgetForm again;
  ASSERT_TRUE(Store("w.Count,Count", file)->LoadProperties(again.form));
  // The registry now holds 99, but the file is read and gives 7.
  EXPECT_EQ(again.widget->Count(), 7);
}

TEST_F(SettingsStore, EmptyValuesDeleteWhatIsStored) {
  const std::string file = folder_.File("empty.ini");
  // The first pass uses the registry (an empty file name) and the second uses the INI file.
  for (const std::string& ini : {std::string(), file}) {
    WidgetForm form;
    form.Fill();
    ASSERT_TRUE(Store(kWidgetList, ini)->SaveProperties(form.form));
    // An empty text, an empty list, a null reference and a null variant each count as empty, so
    // saving removes the stored value instead of writing an empty one.
    form.widget->caption.clear();
    form.widget->lines.Clear();
    form.widget->SetBuddy(nullptr);
    form.widget->value = Variant::Null();
    ASSERT_TRUE(Store(kWidgetList, ini)->SaveProperties(form.form));
    if (ini.empty()) {
      for (const char* name : {"Caption", "Lines", "Buddy", "Value"}) {
        EXPECT_EQ(registry_.Find(kUser, kKey, name), nullptr) << name;
      }
      EXPECT_NE(registry_.Find(kUser, kKey, "Count"), nullptr);
    } else {
      const std::string text = testing::FileText(file);
      for (const char* ident : {"Caption=", "Lines=", "Buddy=", "Value="}) {
        EXPECT_EQ(text.find(ident), std::string::npos) << ident;
      }
    }
  }
}

TEST_F(SettingsStore, ValueOfTheWrongTypeIsDeletedAndThePropertyKept) {
  // A string where an integer is expected is deleted, and the property keeps its value, 5.
  registry_.Put(kUser, kKey, "Count", RegValue::String("12"));
  // An integer where the double's binary form is expected is deleted.
  registry_.Put(kUser, kKey, "Ratio", RegValue::Integer(3));
  // An enumeration name the type lacks is deleted, and align keeps its value.
  registry_.Put(kUser, kKey, "Align", RegValue::String("alNowhere"));
  // A text property accepts an integer value. 0xFFFFFFFF is read as signed 32-bit -1, so the
  // caption becomes "-1" and the value is kept.
  registry_.Put(kUser, kKey, "Caption", RegValue::Integer(0xFFFFFFFF));  // texts read numbers
  registry_.Put(kUser, kKey, "Enabled", RegValue::String(""));           // leaves it unchanged
  WidgetForm form;
  form.widget->SetCount(5);
  form.widget->ratio = 0.5;
  ASSERT_TRUE(Store(kWidgetList)->LoadProperties(form.form));
  EXPECT_EQ(form.widget->Count(), 5);
  EXPECT_EQ(form.widget->ratio, 0.5);
  EXPECT_EQ(form.widget->align, TAlign::alNone);
  EXPECT_EQ(form.widget->caption, "-1");
  EXPECT_TRUE(form.widget->enabled);
  EXPECT_EQ(registry_.Find(kUser, kKey, "Count"), nullptr);
  EXPECT_EQ(registry_.Find(kUser, kKey, "Ratio"), nullptr);
  EXPECT_EQ(registry_.Find(kUser, kKey, "Align"), nullptr);
  EXPECT_NE(registry_.Find(kUser, kKey, "Caption"), nullptr);

  // A value that cannot be written leaves nothing behind.
  registry_.Put(kUser, kKey, "Caption", RegValue::String("old"));
  // Writing Caption now throws ERegistryError from the memory key.
  registry_.failing_writes.insert("Caption");
  form.widget->caption = "new";
  // The save still reports success: the failed value is deleted and the following lines are
  // processed.
  ASSERT_TRUE(Store(kWidgetList)->SaveProperties(form.form));
  EXPECT_EQ(registry_.Find(kUser, kKey, "Caption"), nullptr);
  EXPECT_NE(registry_.Find(kUser, kKey, "Count"), nullptr) << "the other lines went on";
}

TEST_F(SettingsStore, RefusedFirstRootFallsBackToTheSecond) {
  WidgetForm form;
  form.widget->SetCount(3);
  auto store = Store("w.Count,Count");
  store->RegistryRoot = kMachine;
  store->SecondRegistryRoot = kUser;
  registry_.refused.insert(kMachine);
  // The first root is refused, so the store saves under the second root and does not create the
  // key under the first.
  ASSERT_TRUE(store->SaveProperties(form.form));
  EXPECT_EQ(store->SelectedRegistryRoot(), kUser);
  EXPECT_NE(registry_.Find(kUser, kKey, "Count"), nullptr);
  EXPECT_FALSE(registry_.HasKey(kMachine, kKey));

  registry_.refused.erase(kMachine);
  ASSERT_TRUE(store->SaveProperties(form.form));
  // The same store object tries the first root again on the next save.
  EXPECT_EQ(store->SelectedRegistryRoot(), kMachine) << "the first root when it opens";

  // Loading never creates the key: a missing key under the first root
  // means the second.
  auto loader = Store("w.Count,Count");
  // Loading opens without creating, so the missing key under HKEY_USERS leads to the second root.
  loader->RegistryRoot = TRegistryRoot::rrHKEY_USERS;
  loader->SecondRegistryRoot = kUser;
  ASSERT_TRUE(loader->LoadProperties(form.form));
  EXPECT_EQ(loader->SelectedRegistryRoot(), kUser);
  EXPECT_FALSE(registry_.HasKey(TRegistryRoot::rrHKEY_USERS, kKey));

  // Neither root: nothing read or written.
  registry_.refused = {kMachine, kUser};
  form.widget->SetCount(77);
  // With both roots refused, save and load both return false, and the property keeps 77.
  EXPECT_FALSE(store->SaveProperties(form.form));
  EXPECT_FALSE(store->LoadProperties(form.form));
  EXPECT_EQ(form.widget->Count(), 77);

  auto no_registry = Store("w.Count,Count");
  // With no registry at all, loading fails.
  no_registry->SetRegistry(nullptr);
  EXPECT_FALSE(no_registry->LoadProperties(form.form));
}

TEST_F(SettingsStore, ItemIndexHandlerKeepsAComboBoxSelection) {
  TTestForm form;
  auto* combo = new TTestCombo(&form);
  combo->SetName("comboMode");
  combo->index = 4;
  // "comboMode.*ItemIndex" applies the handler to comboMode. The bare "*ItemIndex" applies to the
  // form itself, which is no combo box, so nothing is stored for it.
  const std::string list = "comboMode.*ItemIndex,Mode\n*ItemIndex,NotACombo";
  ASSERT_TRUE(Store(list)->SaveProperties(form));
  ASSERT_NE(registry_.Find(kUser, kKey, "Mode"), nullptr);
  EXPECT_EQ(registry_.Find(kUser, kKey, "Mode")->text, "4");
  EXPECT_EQ(registry_.Find(kUser, kKey, "NotACombo"), nullptr);

  combo->index = 0;
  ASSERT_TRUE(Store(list)->LoadProperties(form));
  EXPECT_EQ(combo->index, 4);

  // An empty text, a non-number and -2 each leave the selection at 4.
  for (const char* text : {"", "not a number", "-2"}) {
    registry_.Put(kUser, kKey, "Mode", RegValue::String(text));
    ASSERT_TRUE(Store(list)->LoadProperties(form));
    EXPECT_EQ(combo->index, 4) << "'" << text << "' leaves the selection";
  }

  // Through an INI file too.
  const std::string file = folder_.File("combo.ini");
  combo->index = 2;
  ASSERT_TRUE(Store(list, file)->SaveProperties(form));
  combo->index = 0;
  ASSERT_TRUE(Store(list, file)->LoadProperties(form));
  EXPECT_EQ(combo->index, 2);
}

// A handler registered by a test: saves a fixed text, remembers the last
// text loaded.
class TTestCounterProp : public TWregCustomProp {
 public:
  using TWregCustomProp::TWregCustomProp;
  // Gives "saved" when saving and "asked" otherwise.
  bool GetValue(Persistent*, const std::string&, bool saving, Variant& value) override {
    value = Variant(saving ? "saved" : "asked");
    return true;
  }
  // Records the loaded value as text.
  void SetValue(Persistent*, const std::string&, const Variant& value) override { last = value.ToString(); }
  // Static, so the last loaded text can be read after the store is gone. It is shared by every
  // instance and every later test.
  static inline std::string last;
};

TEST_F(SettingsStore, RegisteredHandlersAreAskedByName) {
  // Registration is global to the process, so the handler stays registered for every later test.
  RegisterCustomProp("ZvCounter", 7, CustomPropClass<TTestCounterProp>());
  // Lookup ignores case.
  ASSERT_EQ(FindCustomProps("zvcounter").size(), 1u);
  EXPECT_EQ(FindCustomProps("ZVCOUNTER")[0]->Kind(), 7);
  EXPECT_EQ(FindCustomProps("itemindex").size(), 1u) << "the module's own handler is there from the start";

  TTestForm form;
  // With no component before "*", the handler is applied to the form itself.
  ASSERT_TRUE(Store("*ZvCounter,Counted")->SaveProperties(form));
  EXPECT_EQ(registry_.Find(kUser, kKey, "Counted")->text, "saved");
  ASSERT_TRUE(Store("*ZvCounter,Counted")->LoadProperties(form));
  EXPECT_EQ(TTestCounterProp::last, "saved");
}

TEST_F(SettingsStore, VirtualItemsGoThroughTheHooks) {
  // "w.Buddy" holds no component: the items below it lead to no object.
  WidgetForm form;
  const std::string list = "w.Buddy.Caption,Remote\nw.Buddy.Count,NoHook\nw.Caption,Caption";
  std::string seen_names;
  auto store = Store(list);
  // Called for each list item with its name and its index in the list. is_virtual is already set
  // when the path leads to no object. Setting process and kind makes the store fetch the value
  // from GetValue and store it in that kind's form.
  store->BeforeProcessItem = [&](TObject*, const std::string& name, int index, bool& process, bool& is_virtual,
                                 WregValueKind& kind) {
    seen_names += name + "@" + std::to_string(index) + (is_virtual ? "v " : " ");
    if (name == "w.Buddy.Caption") {
      process = true;
      kind = WregValueKind::kString;
    }
  };
  // The value given here is stored encoded, as "two+ spaces".
  store->GetValue = [](TObject*, const std::string&, int, Variant& value) { value = Variant("two  spaces"); };
  form.widget->caption = "c";
  ASSERT_TRUE(store->SaveProperties(form.form));
  // The suffix "v" marks the items that arrived virtual. Both "w.Buddy" items are virtual, and the
  // last item is not.
  EXPECT_EQ(seen_names, "w.Buddy.Caption@0v w.Buddy.Count@1v w.Caption@2 ");
  EXPECT_EQ(registry_.Find(kUser, kKey, "Remote")->text, "two+ spaces");
  // The second virtual item was not marked for processing by the hook, so nothing is stored for
  // it.
  EXPECT_EQ(registry_.Find(kUser, kKey, "NoHook"), nullptr) << "an item without an object is skipped";
  EXPECT_NE(registry_.Find(kUser, kKey, "Caption"), nullptr);

  Variant loaded;
  // On load, only the processed virtual item reaches SetValue, with the decoded text.
  store->SetValue = [&](TObject*, const std::string& name, int, const Variant& value) {
    EXPECT_EQ(name, "w.Buddy.Caption");
    loaded = value;
  };
  ASSERT_TRUE(store->LoadProperties(form.form));
  EXPECT_EQ(loaded, Variant("two  spaces"));
}

// A virtual item of each kind (here a real property that the hook makes
// virtual): GetValue's value is stored in the kind's form and loading hands
// that form back to SetValue.
TEST_F(SettingsStore, VirtualItemsOfEveryKindKeepTheirStoredForm) {
  // Int64 is stored as a number and loads back as an integer. Char, Variant and Enumeration load
  // back as text. kOther has no stored form, so loaded stays an empty Variant.
  const struct {
    WregValueKind kind;
    Variant saved;         // what GetValue gives
    const char* ini_line;  // the stored form in an INI file; null: nothing stored
    Variant loaded;        // what SetValue gets
  } kCases[] = {
      {WregValueKind::kInteger, Variant(-42), "V=-42", Variant(-42)},
      {WregValueKind::kInt64, Variant("17"), "V=17", Variant(17)},
      {WregValueKind::kFloat, Variant(2.5), "V=2.5", Variant(2.5)},
      {WregValueKind::kString, Variant(" two  spaces "), "V=+two+ spaces+", Variant(" two  spaces ")},
      {WregValueKind::kChar, Variant(65), "V=65", Variant("65")},
      {WregValueKind::kEnumeration, Variant("alClient"), "V=alClient", Variant("alClient")},
      {WregValueKind::kVariant, Variant(true), "V=True", Variant("True")},
      {WregValueKind::kStringList, Variant("a\r\nb "), "V=a%0D%0Ab+", Variant("a\r\nb ")},
      {WregValueKind::kComponent, Variant("frmStore.target"), "V=frmStore.target", Variant("frmStore.target")},
      {WregValueKind::kOther, Variant("x"), nullptr, Variant()},
  };
  int n = 0;
  for (const auto& c : kCases) {
    for (const bool ini : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (ini ? " INI file" : " registry"));
      // Each INI case writes its own file, so lines from earlier cases cannot interfere.
      const std::string file = ini ? folder_.File("virtual" + std::to_string(++n) + ".ini") : "";
      // A stale value under V lets the kOther case show that saving deletes it.
      registry_.Put(kUser, kKey, "V", RegValue::String("stale"));
      auto store = Store("w.Value,V", file);
      // The hook marks the item virtual even though "w.Value" exists, so GetValue and SetValue
      // replace the property.
      store->BeforeProcessItem = [&](TObject*, const std::string&, int, bool&, bool& is_virtual, WregValueKind& kind) {
        is_virtual = true;
        kind = c.kind;
      };
      store->GetValue = [&](TObject*, const std::string&, int, Variant& value) { value = c.saved; };
      Variant loaded;
      store->SetValue = [&](TObject*, const std::string&, int, const Variant& value) { loaded = value; };
      WidgetForm form;
      ASSERT_TRUE(store->SaveProperties(form.form));
      if (ini) {
        const std::string text = testing::FileText(file);
        if (c.ini_line != nullptr) {
          EXPECT_NE(text.find(std::string(c.ini_line) + "\r\n"), std::string::npos) << text;
        } else {
          EXPECT_EQ(text.find("V="), std::string::npos) << text;
        }
      } else if (c.ini_line == nullptr) {
        EXPECT_EQ(registry_.Find(kUser, kKey, "V"), nullptr) << "a kind without stored form deletes the value";
      }
      ASSERT_TRUE(store->LoadProperties(form.form));
      EXPECT_EQ(loaded, c.loaded) << "'" << loaded.ToString() << "'";
    }
  }
}

TEST_F(SettingsStore, NullMarkerEmptiesListsAndClearsReferences) {
  WidgetForm form;
  form.Fill();
  auto* dockable = new TDockable(&form.form);
  dockable->SetName("dock");
  dockable->dock_site = form.target;
  for (const char* name : {"Lines", "Buddy", "DockSite"}) {
    // "[[Null]]" is the marker under test, placed under each of the three stored names.
    registry_.Put(kUser, kKey, name, RegValue::String("[[Null]]"));
  }
  ASSERT_TRUE(Store("w.Lines,Lines\nw.Buddy,Buddy\ndock.HostDockSite,DockSite")->LoadProperties(form.form));
  EXPECT_EQ(form.widget->lines.Count(), 0u);
  EXPECT_EQ(form.widget->Buddy(), nullptr);
  // The marker empties the list and clears Buddy, but the reference whose name mentions docking
  // keeps its target.
  EXPECT_EQ(dockable->dock_site, form.target) << "docking references stay";

  // A path to a component that is not there leaves the reference alone.
  form.widget->SetBuddy(form.target);
  // The path names a component the form lacks, so the reference keeps its current target.
  registry_.Put(kUser, kKey, "Buddy", RegValue::String("frmStore.gone"));
  ASSERT_TRUE(Store("w.Buddy,Buddy")->LoadProperties(form.form));
  EXPECT_EQ(form.widget->Buddy(), form.target);
}

TEST_F(SettingsStore, CustomStorageHandsValuesToTheStore) {
  // An INIFile of "$CUSTOM$" makes the store hand each value to WriteCustomValue and
  // ReadCustomValue, with the section built as for an INI file and the stored name as the
  // identifier.
  struct MapStore : TWreg {
    std::map<std::string, Variant> values;
    void WriteCustomValue(const std::string& section, const std::string& ident, const Variant& value) override {
      values[section + "/" + ident] = value;
    }
    bool ReadCustomValue(const std::string& section, const std::string& ident, Variant& value) override {
      const auto it = values.find(section + "/" + ident);
      if (it == values.end()) return false;
      value = it->second;
      return true;
    }
  };
  MapStore store;
  store.INIFile = "$CUSTOM$";
  store.INIFileSectionPrefix = "P";
  store.Components().SetText("w.Count,Count\nw.Caption,Sub\\Caption");
  WidgetForm form;
  form.widget->SetCount(9);
  form.widget->caption = "a b";
  ASSERT_TRUE(store.SaveProperties(form.form));
  // The section is the prefix followed by ".Common", and ".Sub" for the subkey; the integer
  // arrives as an integer Variant.
  EXPECT_EQ(store.values["P.Common/Count"], Variant(9));
  EXPECT_EQ(store.values["P.Sub/Caption"], Variant("a b"));

  WidgetForm loaded;
  ASSERT_TRUE(store.LoadProperties(loaded.form));
  EXPECT_EQ(loaded.widget->Count(), 9);
  EXPECT_EQ(loaded.widget->caption, "a b");

  // The store itself keeps nothing.
  TWreg plain;
  plain.INIFile = "$CUSTOM$";
  plain.Components().SetText("w.Count,Count");
  // The base hooks keep nothing, yet saving and loading still report success.
  EXPECT_TRUE(plain.SaveProperties(form.form));
  EXPECT_TRUE(plain.LoadProperties(loaded.form));
  EXPECT_EQ(folder_.FileCount(), 0u);
}

// A disk that fills up while the new file is written.
class FullDisk : public FileAccess {
 protected:
  // Writes half of the bytes and then throws as a full disk would, so the store meets a partly
  // written new file.
  void WriteNewFile(const std::string& path, std::string_view bytes) override {
    FileAccess::WriteNewFile(path, bytes.substr(0, bytes.size() / 2));
    throw EFileError("Cannot write the file \"" + path + "\": No space left on device");
  }
};

TEST_F(SettingsStore, FailedWriteKeepsTheOldFileAndIsReported) {
  const std::string file = folder_.File("full.ini");
  WidgetForm form;
  form.Fill();
  ASSERT_TRUE(Store(kWidgetList, file)->SaveProperties(form.form));
  const std::string before = testing::FileText(file);

  FullDisk full_disk;
  auto store = Store(kWidgetList, file);
  // The store refers to full_disk, which is declared before it and so outlives it.
  store->SetFileAccess(full_disk);
  form.widget->lines.SetText("a completely different list\r\n");
  // The failed write is reported by a false return, and the existing file keeps its earlier
  // contents.
  EXPECT_FALSE(store->SaveProperties(form.form));
  EXPECT_EQ(testing::FileText(file), before);
  EXPECT_EQ(folder_.FileCount(), 1u) << "no temporary file left behind";

  WidgetForm loaded;
  ASSERT_TRUE(Store(kWidgetList, file)->LoadProperties(loaded.form));
  // Loading after the failed save still gives the lines of the first save.
  EXPECT_EQ(loaded.widget->lines.Text(), "first line\r\nsecond  line \xC4\r\n");
}

// The module's own list and settings object.
const char* const kModuleList =
    "Left,Left\nTop,Top\nHeight,Height\nWidth,Width\n;---short---\nlstTasks.Strings,Tasks\n";

TEST_F(SettingsStore, ModuleSettingsObjectRoundTripsAndTheShortListKeepsTheTasks) {
  TStringList list;
  list.SetText(kModuleList);
  SettingsStoreLocation location;
  location.registry_root = kMachine;
  location.second_registry_root = kUser;
  location.registry_path = kKey;
  location.registry = &registry_;

  TDataSourceCfg defaults;
  // The defaults of the settings object are 1, 1, 456 and 691, against which the loaded values are
  // checked.
  EXPECT_EQ(defaults.Left, 1);
  EXPECT_EQ(defaults.Top, 1);
  EXPECT_EQ(defaults.Height, 456);
  EXPECT_EQ(defaults.Width, 691);

  // The first pass uses the registry (an empty file name) and the second uses module.ini.
  for (const std::string& ini : {std::string(), folder_.File("module.ini")}) {
    location.ini_file = ini;
    TDataSourceCfg saved;
    saved.Left = 10;
    saved.Top = 20;
    saved.Height = 300;
    saved.Width = 400;
    saved.lstTasks_Strings.SetText("1||OPEN||DAILY||08:30;NN;1;1||Line 1\r\n2||CLOSE||HOURLY||15;NN;1;1||x  %\r\n");
    ASSERT_TRUE(SaveSettings(location, list, saved));

    saved.Left = 11;
    saved.lstTasks_Strings.SetText("changed||but||not||saved\r\n");
    // The short save writes only the items above ";---short---". Left becomes 11, but the changed
    // task list is not written.
    SaveShortSettings(location, list, saved);

    TDataSourceCfg loaded;
    ASSERT_TRUE(LoadSettings(location, list, loaded));
    EXPECT_EQ(loaded.Left, 11);
    EXPECT_EQ(loaded.Top, 20);
    EXPECT_EQ(loaded.Height, 300);
    EXPECT_EQ(loaded.Width, 400);
    // The tasks loaded are those of the full save, because the short save did not touch them.
    EXPECT_EQ(loaded.lstTasks_Strings.Text(),
              "1||OPEN||DAILY||08:30;NN;1;1||Line 1\r\n2||CLOSE||HOURLY||15;NN;1;1||x  %\r\n");
  }
  // Four numbers and Tasks are stored under the machine root, which was not refused.
  EXPECT_EQ(registry_.KeyValues(kMachine, kKey).size(), 5u);
  EXPECT_NE(registry_.Find(kMachine, kKey, "Tasks"), nullptr);
}

}  // namespace
}  // namespace zv
