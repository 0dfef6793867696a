/*
 * Tests the helpers that turn module settings into names and paths. FileNameSafe replaces
 * characters not allowed in file names and prefixes device names. AppDataPath and ModuleDataPath
 * build folder paths from a registry path, a config identifier and a description. ModuleConfigId
 * takes an identifier from braces in a section prefix. The two Parse functions split parameter
 * names into a field and an index, and DecimalOrMinusOne reads a plain decimal number or gives -1.
 */
#include "plugin/module_params.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(ModuleParams, FileNameSafeReplacesTheNineCharactersAndAvoidsDeviceNames) {
  const struct {
    const char* text;
    char replacement;
    const char* expected;
  } cases[] = {
      {"Plain name", '-', "Plain name"},
      {"a\"b*c/d:e<f>g?h\\i|j", '-', "a-b-c-d-e-f-g-h-i-j"},
      {"x:y", ' ', "x y"},
      {"", '-', ""},
      {"con", '-', "_con"},
      {"AUX", '-', "_AUX"},
      {"Prn", '-', "_Prn"},
      {"nul", '-', "_nul"},
      {"CONFIG", '-', "CONFIG"},          // only exactly CON
      {"com1", '-', "_com1"},             // COM and LPT as a start
      {"Company", '-', "_Company"},
      {"lpt", '-', "_lpt"},
      {"my com", '-', "my com"},
      {"nul?", '-', "nul-"},              // checked after replacing
      {"\xE9t\xE9", '-', "\xE9t\xE9"},    // other 8-bit characters stay
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameSafe(c.text, c.replacement), c.expected) << c.text;
}

TEST(ModuleParams, AppDataPathTakesTheFourthFieldOfTheRegistryPath) {
  const struct {
    const char* common;
    const char* registry_path;
    const char* expected;
  } cases[] = {
      {"C:\\ProgramData", "Software\\Vendor\\Suite\\ Station A \\Modules", "C:\\ProgramData\\Station A\\"},
      {"C:\\ProgramData\\", "Software\\Vendor\\Suite\\Lab:1", "C:\\ProgramData\\Lab 1\\"},
      {"C:\\ProgramData", "Software\\Vendor\\Suite", "C:\\ProgramData\\"},  // no fourth field
      {"C:\\ProgramData", "", "C:\\ProgramData\\"},
      {"C:\\ProgramData", "\\Software\\Vendor\\Suite", "C:\\ProgramData\\Suite\\"},  // a leading "\" is a field
      {"C:\\ProgramData", "a\\b\\c\\CON", "C:\\ProgramData\\_CON\\"},
  };
  // The registry path is split at "\", and the fourth field is trimmed, made safe with a space
  // replacement and added as a folder: "Lab:1" becomes "Lab 1". With fewer than four fields, only
  // the common folder with one final "\" remains. A leading "\" makes an empty first field, so
  // "Suite" becomes the fourth field.
  for (const auto& c : cases) EXPECT_EQ(AppDataPath(c.common, c.registry_path), c.expected) << c.registry_path;
}

TEST(ModuleParams, ModuleConfigIdComesFromTheBracesOfTheSectionPrefix) {
  const struct {
    const char* prefix;
    const char* expected;
  } cases[] = {
      {"Zorvane/", ""},                            // no "{"
      {"{ABC}", "ABC"},
      {"Cfg{ Line 1 }/Zorvane", "Line 1"},
      {"{id:Name:rest}", "Name"},                  // between the first two ":"
      {"{id: Name }", "Name"},
      {"{id:}", "id:"},                            // empty after ":": the whole piece
      {"{id: :x}", "id: :x"},
      {"{a{b}", "a"},                              // up to the next "{"
      {"}{late}", ""},                             // the "{" after the first "}" does not count
      {"{open", "open"},                           // no "}": the whole text
      {"", ""},
  };
  // Takes the text after the first "{" up to the next "}" or "{", trimmed. If there is a ":" and
  // the text after it, up to a second ":", trims to something non-empty, that text is the result;
  // otherwise the whole trimmed piece is. So "{id: :x}" keeps "id: :x".
  for (const auto& c : cases) EXPECT_EQ(ModuleConfigId(c.prefix), c.expected) << c.prefix;
}

TEST(ModuleParams, ModuleDataPathAddsTheIdentifierAndTheDescriptionsFolder) {
  const struct {
    const char* config_id;
    const char* description;
    const char* expected;
  } cases[] = {
      {"", "Zorvane", "C:\\Data\\App\\Zorvane\\"},
      {"Line 1", "Zorvane", "C:\\Data\\App\\Line 1\\Zorvane\\"},
      {"Line 1\\", "Zorvane", "C:\\Data\\App\\Line 1\\Zorvane\\"},  // no second "\"
      {"", "Tasks: a/b\r\nsecond line", "C:\\Data\\App\\Tasks- a-b\\"},
      {"", "", "C:\\Data\\App\\zorvane\\"},       // the library's name instead
      {"", "\r\nsecond line", "C:\\Data\\App\\zorvane\\"},
      {"", "nul", "C:\\Data\\App\\_nul\\"},
  };
  for (const auto& c : cases) {
    // The config identifier becomes a folder with exactly one "\" after it. Next comes the
    // description's first line, made safe with "-", so "Tasks: a/b" gives "Tasks- a-b". An empty
    // first line falls back to the library name without its extension, lower-cased, so
    // "ZorVane.DLL" gives "zorvane".
    EXPECT_EQ(ModuleDataPath("C:\\Data\\App\\", c.config_id, c.description, "ZorVane.DLL"), c.expected)
        << c.config_id << " / " << c.description;
  }
  // A library name without a dot is used whole.
  EXPECT_EQ(ModuleDataPath("C:\\A\\", "", "", "noext"), "C:\\A\\noext\\");
}

TEST(ModuleParams, CustomNamesDropOneSeparatorAndShortOnesAreIndices) {
  const struct {
    const char* param;
    bool custom;
    const char* name;
    int index;
  } cases[] = {
      {"Custom_Speed", true, "Speed", -1},
      {"CustomSpeed", true, "Speed", -1},
      {"Custom:Speed", true, "Speed", -1},
      {"Custom Speed", true, "Speed", -1},
      {"Custom__x", true, "_x", -1},          // only one separator goes
      {"CustomCOUNT", true, "COUNT", -1},
      {"Custom_0", true, "0", 0},
      {"Custom12", true, "12", 12},
      {"Custom123", true, "123", -1},         // three characters: a name only
      {"Customab", true, "ab", -1},
      {"Custom_", false, "", -1},
      {"Custom", false, "", -1},
      {"custom_x", false, "", -1},            // the prefix's letter case counts
      {"Colour", false, "", -1},
  };
  for (const auto& c : cases) {
    // A name is custom only if it starts with exactly "Custom" and has something after one
    // optional "_", ":" or space. A rest of one or two decimal characters is also an index, so
    // "12" gives 12. Three characters give -1 even when they are all digits.
    const auto parsed = ParseCustomParamName(c.param);
    ASSERT_EQ(parsed.has_value(), c.custom) << c.param;
    if (!parsed) continue;
    EXPECT_EQ(parsed->name, c.name) << c.param;
    EXPECT_EQ(parsed->index, c.index) << c.param;
  }
}

TEST(ModuleParams, ParserItemNamesReadThreeCharactersAfterAnExactPrefix) {
  const struct {
    const char* param;
    bool matches;
    ParserItemField field;
    int index;
  } cases[] = {
      {"ParserItemName005", true, ParserItemField::Name, 5},
      {"ParserItemName5", true, ParserItemField::Name, 5},
      {"ParserItemDesc012x", true, ParserItemField::Description, 12},  // only three characters
      {"ParserItemType999", true, ParserItemField::Type, 999},
      {"ParserItemName", true, ParserItemField::Name, -1},
      {"ParserItemNameabc", true, ParserItemField::Name, -1},
      {"ParserItemName-02", true, ParserItemField::Name, -2},
      {"parseritemname005", false, ParserItemField::Name, 0},
      {"ParserItems", false, ParserItemField::Name, 0},
  };
  for (const auto& c : cases) {
    // After an exact, case-sensitive prefix, up to three following characters go through
    // DecimalOrMinusOne. So "012x" reads "012" as 12, an empty or non-numeric rest gives -1, and
    // "-02" gives -2.
    const auto parsed = ParseParserItemParamName(c.param);
    ASSERT_EQ(parsed.has_value(), c.matches) << c.param;
    if (!parsed) continue;
    EXPECT_EQ(parsed->field, c.field) << c.param;
    EXPECT_EQ(parsed->index, c.index) << c.param;
  }
}

TEST(ModuleParams, DecimalNumbersOnly) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 0}, {"007", 7}, {"-3", -3}, {"", -1}, {"-", -1}, {"$1", -1}, {"1a", -1}, {" 1", -1},
               {"99999999999", -1}};
  // Only an optional "-" followed by decimal digits is read. A lone "-", a "$" prefix, trailing
  // letters, a leading space or a value too big for int all give -1.
  for (const auto& c : cases) EXPECT_EQ(DecimalOrMinusOne(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace zv
