// Property-list lines, key and section names, the lock name and the short
// list.

#include "settings/property_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zv {
namespace {

// Each case pairs a line with the item it should give, or nullopt where it gives none. The stored
// name is trimmed, then cut at a ";", then split at its last backslash into subkey and value name.
// For "Left, ;Top" the name trims to ";Top", the cut leaves nothing, and so there is no item.
TEST(PropertyList, SplitsLines) {
  struct Expected {
    std::string path, subkey, value_name;
  };
  const struct {
    std::string line;
    std::optional<Expected> item;
  } cases[] = {
      {"Left,Left", Expected{"Left", "", "Left"}},
      {"  lstTasks.Strings , Tasks \t", Expected{"lstTasks.Strings", "", "Tasks"}},
      {"Left;Top", Expected{"Left", "", "Top"}},          // ";" separates when there is no ","
      {"a;b,c", Expected{"a;b", "", "c"}},                // the first "," wins over an earlier ";"
      {"Left,Top;comment", Expected{"Left", "", "Top"}},
      {"Left, Top ;comment", Expected{"Left", "", "Top "}},  // not trimmed again after the cut
      {"X,Sub\\\\Name", Expected{"X", "Sub", "Name"}},    // a doubled backslash counts once
      {"X,\\Name", Expected{"X", "", "Name"}},            // one leading backslash dropped
      {"X,\\\\Name", Expected{"X", "", "Name"}},
      {"X,A\\B\\C", Expected{"X", "A\\B", "C"}},          // the subkey keeps its backslashes
      {";---short---", std::nullopt},
      {"   ; Left,Left", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"Left", std::nullopt},                             // no stored name
      {",Left", std::nullopt},
      {"Left,", std::nullopt},
      {"Left, ;Top", std::nullopt},
      {"X,Sub\\", std::nullopt},                          // names no value
      {"X,\\", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<PropertyItem> item = ParsePropertyLine(c.line);
    // ASSERT ends the test on a presence mismatch, since the field checks below dereference both
    // optionals.
    ASSERT_EQ(item.has_value(), c.item.has_value()) << c.line;
    if (!item) continue;
    EXPECT_EQ(item->path, c.item->path) << c.line;
    EXPECT_EQ(item->subkey, c.item->subkey) << c.line;
    EXPECT_EQ(item->value_name, c.item->value_name) << c.line;
  }
}

// Separators in the prefix and subkey become dots. An empty subkey adds Common only when the
// prefix does not end in a separator: "Plugins" gives Plugins.Common, while "Plugins\\" gives just
// Plugins. A lone "\\" gives an empty name.
TEST(PropertyList, NamesSectionsAndKeys) {
  const struct {
    std::string prefix, subkey, section;
  } sections[] = {
      {"Plugins", "", "Plugins.Common"},
      {"Plugins\\", "", "Plugins"},
      {"Plugins/", "", "Plugins"},
      {"", "", "Common"},
      {"Plugins", "Sub", "Plugins.Sub"},
      {"Plugins\\", "Sub", "Plugins.Sub"},
      {"", "Sub", "Sub"},
      {"A\\B", "C\\D", "A.B.C.D"},
      {"\\", "", ""},
  };
  for (const auto& c : sections) {
    EXPECT_EQ(IniSectionName(c.prefix, c.subkey), c.section) << c.prefix << " + " << c.subkey;
  }

  // Leading and trailing backslashes are dropped, and a subkey is joined with one backslash. An
  // empty prefix leaves the subkey alone.
  EXPECT_EQ(RegistryKeyPath("\\Software\\Vendor\\App\\", ""), "Software\\Vendor\\App");
  EXPECT_EQ(RegistryKeyPath("Software\\Vendor\\App", "Sub"), "Software\\Vendor\\App\\Sub");
  EXPECT_EQ(RegistryKeyPath("", "Sub"), "Sub");
}

// Letters are lowered and every other character becomes "_". In the second path, the slash, the
// non-ASCII byte and the dot after "1" each give one underscore, hence three.
TEST(PropertyList, LockNameKeepsOnlyDigitsAndLowerCaseLetters) {
  EXPECT_EQ(SettingsLockName("C:\\Users\\Me\\Zorvane Settings.INI"), "c__users_me_zorvane_settings_ini");
  EXPECT_EQ(SettingsLockName("/tmp/x-1/\xFC.ini"), "_tmp_x_1___ini");
}

TEST(PropertyList, ShortListEndsBeforeTheMarker) {
  TStringList list;
  list.SetText("Left,Left\nTop,Top\nHeight,Height\nWidth,Width\n;---short---\nlstTasks.Strings,Tasks\n");
  TStringList short_list;
  // CutShortList copies the lines before the marker into the second list, without the marker
  // itself. Text() joins them with CRLF.
  CutShortList(list, short_list);
  EXPECT_EQ(short_list.Text(), "Left,Left\r\nTop,Top\r\nHeight,Height\r\nWidth,Width\r\n");

  list.SetText("Left,Left\nlstTasks.Strings,Tasks\n");
  // The second call replaces what the first call left, so the count is 2.
  CutShortList(list, short_list);
  EXPECT_EQ(short_list.Count(), 2u) << "without a marker the whole list";
}

}  // namespace
}  // namespace zv
