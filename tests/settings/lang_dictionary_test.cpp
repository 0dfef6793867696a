/*
 * Tests loading language files: blocks of prefixed source and target lines, header directives read
 * from the first lines, and lookups that match variants of a text, with UTF-8, named-charset and
 * system-code-page files giving the same results. The fixture writes each file into a fresh
 * folder. Collection is switched on by directive; after lookups the tests check the sorted
 * collected list and the .new or .unused file SaveCollected writes under each file mode.
 * ReadLanguages is checked on its list of codes and its default.
 */
#include "settings/lang_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

// Passed to Load as the system code page, used for files that name no charset.
constexpr std::uint32_t kCp1252 = 1252;

class LangDictionaryTest : public ::testing::Test {
 protected:
  // Each test works in its own random folder, so the .lng, .new and .unused files it writes can be
  // checked by name.
  void SetUp() override {
    std::random_device seed;
    folder_ = fs::temp_directory_path() / ("zv_lng_" + std::to_string(seed()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  // Stores the bytes unchanged and returns the full path for Load.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return PathOf(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& name) const { return fs::exists(folder_ / name); }

  fs::path folder_;
};

TEST_F(LangDictionaryTest, BlocksFollowTheLineRules) {
  // Blocks end at an empty line; "//" lines neither end nor join one; the
  // last matching line of a block wins; prefixes are case-sensitive; only
  // spaces are trimmed; LF and CR LF end lines, a lone CR does not.
  const std::string file = Write("app.lng",
                                 "// Encoding=utf-8\r\n[Languages]\r\n$EN = English\r\nDefault = DE\r\n\r\n"
                                 "EN:>Open\r\nDE:>Öffnen (alt)\r\n// a note inside the block\r\nDE:>Öffnen\r\n\r\n"
                                 "EN:>Close\nde:>schliessen\n\n"        // no target with the right case
                                 "  EN:>Save  \n  DE:>Sichern  \n\n"    // spaces around the lines go
                                 "EN:>\tTab\nDE:>Tabulator\n\n"         // a tab is part of the text
                                 "EN:>A\rB\nDE:>C\rD\n\n"               // a lone CR stays in the line
                                 "EN:>Copy\nDE:>Kopie\n\n"
                                 "EN:>Copy\nDE:>Kopieren\n\n"          // a repeated source replaces
                                 "EN:>Empty\nDE:>\n\n"                 // an empty translation adds nothing
                                 "EN:>Last\nDE:>Zuletzt");             // no empty line after it: lost
  LangDictionary dictionary;
  EXPECT_EQ(dictionary.Load(file, "EN", "DE", kCp1252), 6);
  EXPECT_EQ(dictionary.Count(), 6);
  // "Öffnen (alt)" is replaced by the later DE line of the same block even with a comment line
  // between them.
  EXPECT_EQ(dictionary.LookupText("Open"), u"Öffnen");
  EXPECT_EQ(dictionary.LookupText("Close"), std::nullopt);
  EXPECT_EQ(dictionary.LookupText("Save"), u"Sichern");
  // The source was stored with its tab, but the request is trimmed to "Tab" and so misses it.
  EXPECT_EQ(dictionary.LookupText("\tTab"), std::nullopt) << "the text is trimmed of control characters";
  EXPECT_EQ(dictionary.LookupText("A\rB"), u"C\rD");
  EXPECT_EQ(dictionary.LookupText("Copy"), u"Kopieren");
  EXPECT_EQ(dictionary.LookupText("Empty"), std::nullopt);
  EXPECT_EQ(dictionary.LookupText("Last"), std::nullopt);

  // Swapping the prefixes reads the DE lines as sources and the EN lines as targets of the same
  // blocks.
  EXPECT_EQ(dictionary.Load(file, "DE", "EN", kCp1252), 6) << "either language can be the source";
  EXPECT_EQ(dictionary.LookupText("Sichern"), u"Save");

  // -1 marks a file that cannot be read, unlike the 0 a readable file without pairs gives.
  EXPECT_EQ(dictionary.Load(PathOf("missing.lng"), "EN", "DE", kCp1252), -1);
  EXPECT_EQ(dictionary.Count(), 0);
  EXPECT_EQ(dictionary.LookupText("Open"), std::nullopt) << "a failed load leaves nothing of the last one";
}

TEST_F(LangDictionaryTest, DirectivesComeFromTheFirstNineteenLines) {
  struct Case {
    std::string lines;
    LngDirectives expected;
  };
  // Builds the expected directives from the defaults with one change applied.
  auto with = [](auto change) {
    LngDirectives d;
    change(d);
    return d;
  };
  // Values match without case and are stored lower-cased; unknown values and negative locales
  // leave the defaults; 0x0407 and $0407 both read as 4 * 256 + 7 = 1031; of several mode lines
  // the last wins. The 45 x's and a space put "Locale=1031" at characters 47 to 57, past the 50th.
  const std::vector<Case> cases = {
      {"", LngDirectives{}},
      {"Encoding=UTF-8", with([](LngDirectives& d) { d.encoding = "utf-8"; })},
      {"// Encoding= Unicode ", with([](LngDirectives& d) { d.encoding = "unicode"; })},
      {"BiDiMode=RightToLeft", with([](LngDirectives& d) { d.bidi_mode = "righttoleft"; })},
      {"BiDiMode=sideways", LngDirectives{}},
      {"Locale=0x0407", with([](LngDirectives& d) { d.locale = 1031; })},
      {"Locale=$0407", with([](LngDirectives& d) { d.locale = 1031; })},
      {"Locale=1049", with([](LngDirectives& d) { d.locale = 1049; })},
      {"Locale=-5", LngDirectives{}},
      {"Charset=windows-1251", with([](LngDirectives& d) { d.charset = 204, d.code_page = 1251; })},
      {"Charset=Shift-JIS", with([](LngDirectives& d) { d.charset = 128, d.code_page = 932; })},
      {"Charset=klingon", LngDirectives{}},
      {"//fileappend\n//saveuntrobj",
       with([](LngDirectives& d) { d.file_mode = LngFileMode::kAppend, d.collect_mode = LngCollectMode::kUntranslatedWithPath; })},
      {"//FileRewrite\n//saveunused\n//saveall",
       with([](LngDirectives& d) { d.file_mode = LngFileMode::kRewrite, d.collect_mode = LngCollectMode::kAll; })},
      // Past the 50th character of its line a directive is not seen.
      {std::string(45, 'x') + " Locale=1031", LngDirectives{}},
      // Nor below line 19.
      {std::string(18, '\n') + "Locale=1031", with([](LngDirectives& d) { d.locale = 1031; })},
      {std::string(19, '\n') + "Locale=1031", LngDirectives{}},
  };
  for (const Case& c : cases) {
    LangDictionary dictionary;
    // None of the cases holds a pair, so each Load returns 0.
    ASSERT_EQ(dictionary.Load(Write("d.lng", c.lines + "\n"), "EN", "DE", kCp1252), 0);
    const LngDirectives& d = dictionary.Directives();
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(d.encoding, c.expected.encoding);
    EXPECT_EQ(d.bidi_mode, c.expected.bidi_mode);
    EXPECT_EQ(d.locale, c.expected.locale);
    EXPECT_EQ(d.charset, c.expected.charset);
    EXPECT_EQ(d.code_page, c.expected.code_page);
    EXPECT_EQ(d.file_mode, c.expected.file_mode);
    EXPECT_EQ(d.collect_mode, c.expected.collect_mode);
  }
}

TEST_F(LangDictionaryTest, LookupFindsVariantsOfTheText) {
  // The same entries as UTF-8 and as Windows-1252 bytes: both must give the
  // same UTF-16 translations.
  const std::string entries =
      "EN:>Add\nDE:>&Hinzufügen\n\n"                      // found for "&Add", used as it is
      "EN:>Close\nDE:>&Schließen && weiter\n\n"          // for "Close": no mark, "&&" a plain "&"
      "EN:>Save && Exit\nDE:>Sichern && &Beenden\n\n"    // marks after "&&" stay in the variant
      "EN:>Delete ALL\nDE:>Alles löschen\n\n"            // found in lower case
      "EN:>Line one%0D%0ALine two\nDE:>Zeile eins%0D%0AZeile zwei\n\n"
      "EN:>Rate\nDE:>100%\n\n";
  struct Case {
    std::string text;
    std::optional<std::u16string> expected;
  };
  // A mark anywhere in the request still finds the unmarked source and returns the translation
  // with its mark; "Close" gets it without the mark and with "&&" as one "&"; spaces and line
  // breaks around the request are ignored; a mark after "&&" is not matched; %0D%0A in the file
  // matches a real CR LF while a lone % stays.
  const std::vector<Case> cases = {
      {"&Add", u"&Hinzufügen"},
      {"A&dd", u"&Hinzufügen"},
      {"Add", u"Hinzufügen"},
      {"  Add\r\n", u"Hinzufügen"},
      {"Close", u"Schließen & weiter"},
      {"Save && Exit", u"Sichern && &Beenden"},
      {"&Save && Exit", u"Sichern && &Beenden"},
      {"Save && E&xit", std::nullopt},
      {"delete all", u"Alles löschen"},
      {"DELETE ALL", u"Alles löschen"},
      {"Line one\r\nLine two", u"Zeile eins\r\nZeile zwei"},
      {"Rate", u"100%"},
      {"line one\r\nline two", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
  };
  // The same entries, encoded in Windows-1252 instead of UTF-8.
  const std::string cp1252 = "EN:>Add\nDE:>&Hinzuf\xFCgen\n\n"
                             "EN:>Close\nDE:>&Schlie\xDF" "en && weiter\n\n"
                             "EN:>Save && Exit\nDE:>Sichern && &Beenden\n\n"
                             "EN:>Delete ALL\nDE:>Alles l\xF6schen\n\n"
                             "EN:>Line one%0D%0ALine two\nDE:>Zeile eins%0D%0AZeile zwei\n\n"
                             "EN:>Rate\nDE:>100%\n\n";
  // cp.lng names its charset; system.lng names none and is decoded with the code page passed to
  // Load.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"utf8.lng", "Encoding=utf-8\n\n" + entries},
      {"cp.lng", "Charset=windows-1252\n\n" + cp1252},
      {"system.lng", cp1252},  // no charset: the system code page
  };
  // All three files must give six pairs and identical lookups.
  for (const auto& [name, bytes] : files) {
    LangDictionary dictionary;
    ASSERT_EQ(dictionary.Load(Write(name, bytes), "EN", "DE", kCp1252), 6) << name;
    for (const Case& c : cases) EXPECT_EQ(dictionary.LookupText(c.text), c.expected) << name << ": " << c.text;
  }
}

TEST_F(LangDictionaryTest, CharsetConvertsTheTranslations) {
  LangDictionary dictionary;
  // The bytes are decoded with the charset named in the file, not with the 1252 code page passed
  // in.
  ASSERT_EQ(dictionary.Load(Write("ru.lng", "Charset=windows-1251\n\nEN:>Open\nRU:>\xCE\xF2\xEA\xF0\xFB\xF2\xFC\n\n"),
                            "EN", "RU", kCp1252),
            1);
  EXPECT_EQ(dictionary.LookupText("Open"), u"Открыть");
}

TEST_F(LangDictionaryTest, CollectsUntranslatedTexts) {
  // "//saveuntr" turns on collecting the texts that are looked up but not found.
  const std::string file = Write("app.lng", "//saveuntr\n\nEN:>Open\nDE:>Öffnen\n\n");
  LangDictionary dictionary;
  ASSERT_EQ(dictionary.Load(file, "EN", "DE", kCp1252), 1);
  // Open is found; "12:30" and "-- ? --" have no letter; "zebra" repeats Zebra without regard to
  // case, so only the first spelling is kept; the CR LF text is stored as %0D%0A and &Apple keeps
  // its mark.
  for (const char* text : {"Open", "Zebra", "12:30", "-- ? --", "zebra", "Two\r\nlines", "&Apple", "\xE9t\xE9"}) {
    dictionary.LookupText(text);
  }
  // Found texts and texts without a letter stay out; the list is sorted and
  // holds each text once, without regard to case.
  EXPECT_EQ(dictionary.Collected(), (std::vector<std::string>{"&Apple", "Two%0D%0Alines", "Zebra", "\xE9t\xE9"}));

  // Written beside the source as app.lng.new: a [Languages] header naming both codes with Default
  // = DE, one block per collected text with an empty target line, and a final empty line.
  dictionary.SaveCollected(file, "DE", "EN");
  EXPECT_EQ(Read("app.lng.new"),
            "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n"
            "EN:>&Apple\r\nDE:>\r\n\r\n"
            "EN:>Two%0D%0Alines\r\nDE:>\r\n\r\n"
            "EN:>Zebra\r\nDE:>\r\n\r\n"
            "EN:>\xE9t\xE9\r\nDE:>\r\n\r\n"
            "\r\n");

  // In "//filenew" mode an existing file is kept: the next free number goes
  // before the last extension.
  dictionary.SaveCollected(file, "DE", "EN");
  dictionary.SaveCollected(file, "DE", "EN");
  // The first repeat wrote app.lng.1.new and the second app.lng.2.new, both with the same content
  // as the first.
  EXPECT_EQ(Read("app.lng.1.new"), Read("app.lng.new"));
  EXPECT_EQ(Read("app.lng.2.new"), Read("app.lng.new"));

  // Unloading the pairs keeps the collection for the final save.
  dictionary.Clear();
  EXPECT_EQ(dictionary.Count(), 0);
  EXPECT_EQ(dictionary.Collected().size(), 4u);
}

TEST_F(LangDictionaryTest, FileModesRewriteAndAppend) {
  // The header each new collection file begins with.
  const std::string header = "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n";
  {
    // "//filerewrite" overwrites the existing .new file, here holding "old", instead of choosing a
    // numbered name.
    const std::string file = Write("r.lng", "//saveuntr\n//filerewrite\n");
    Write("r.lng.new", "old");
    LangDictionary dictionary;
    dictionary.Load(file, "EN", "DE", kCp1252);
    dictionary.LookupText("Zebra");
    dictionary.SaveCollected(file, "DE", "EN");
    EXPECT_EQ(Read("r.lng.new"), header + "EN:>Zebra\r\nDE:>\r\n\r\n\r\n");
    EXPECT_FALSE(Exists("r.lng.1.new"));
  }
  {
    // "//fileappend" adds each save to the end of the same .new file.
    const std::string file = Write("a.lng", "//saveuntr\n//fileappend\n");
    LangDictionary dictionary;
    dictionary.Load(file, "EN", "DE", kCp1252);
    dictionary.LookupText("Zebra");
    dictionary.SaveCollected(file, "DE", "EN");
    dictionary.SaveCollected(file, "DE", "EN");
    EXPECT_EQ(Read("a.lng.new"), header + "EN:>Zebra\r\nDE:>\r\n\r\n\r\n" + "EN:>Zebra\r\nDE:>\r\n\r\n\r\n")
        << "an existing file gets no second header";
  }
  {
    // Collection on, nothing recorded: no file.
    const std::string file = Write("all.lng", "//saveall\n");
    LangDictionary dictionary;
    dictionary.Load(file, "EN", "DE", kCp1252);
    dictionary.LookupText("Zebra");
    // The lookup of Zebra records nothing in this mode, so the list stays empty and SaveCollected
    // writes no file.
    EXPECT_TRUE(dictionary.Collected().empty());
    dictionary.SaveCollected(file, "DE", "EN");
    EXPECT_FALSE(Exists("all.lng.new"));
  }
}

TEST_F(LangDictionaryTest, CollectsTextsWithTheirPath) {
  // "//saveuntrobj" records each missing text together with the path passed to LookupText.
  const std::string file = Write("o.lng", "//saveuntrobj\n\nEN:>Open\nDE:>Öffnen\n\n");
  LangDictionary dictionary;
  dictionary.Load(file, "EN", "DE", kCp1252);
  dictionary.LookupText("Open", "[TfrmOption]frmOption -> [TButton]btnOpen.Caption");
  dictionary.LookupText("&Add", "[TfrmOption]frmOption -> [TButton]btnAdd.Caption");
  dictionary.LookupText("&Add", "[TfrmOption]frmOption -> [TButton]btnAdd.Caption");
  dictionary.LookupText("&Add", "[TfrmOption]frmOption -> [TButton]btnMore.Caption");
  // Entries read path=text; the repeated btnAdd lookup is stored once, the same text under btnMore
  // is a separate entry, and the found Open is absent.
  EXPECT_EQ(dictionary.Collected(), (std::vector<std::string>{"[TfrmOption]frmOption -> [TButton]btnAdd.Caption=&Add",
                                                              "[TfrmOption]frmOption -> [TButton]btnMore.Caption=&Add"}));
}

TEST_F(LangDictionaryTest, CollectsUnusedTexts) {
  // "//saveunused" collects every loaded source at load time, and each lookup that finds a text
  // removes it from the list.
  const std::string file = Write("u.lng",
                                 "//saveunused\n\n"
                                 "EN:>Open\nDE:>Öffnen\n\nEN:>Close\nDE:>Schließen\n\n"
                                 "EN:>Two%0D%0Alines\nDE:>Zwei%0D%0AZeilen\n\nEN:>Save\nDE:>Sichern\n\n");
  LangDictionary dictionary;
  ASSERT_EQ(dictionary.Load(file, "EN", "DE", kCp1252), 4);
  EXPECT_EQ(dictionary.Collected(), (std::vector<std::string>{"Close", "Open", "Save", "Two%0D%0Alines"}));
  // Lower-case "open" still matches Open and the CR LF text matches its %0D%0A form; Unknown was
  // never loaded, so it neither removes nor adds anything.
  dictionary.LookupText("open");
  dictionary.LookupText("Two\r\nlines");
  dictionary.LookupText("Unknown");
  EXPECT_EQ(dictionary.Collected(), (std::vector<std::string>{"Close", "Save"}));

  // The pairs are dropped when idle and read again later: texts already
  // asked for do not come back.
  dictionary.Clear();
  // Reloading does not put back Open and the two-line text, since they were already asked for.
  ASSERT_EQ(dictionary.Load(file, "EN", "DE", kCp1252), 4);
  EXPECT_EQ(dictionary.Collected(), (std::vector<std::string>{"Close", "Save"}));

  // In this mode the save goes to u.lng.unused and no .new file is made.
  dictionary.SaveCollected(file, "DE", "EN");
  EXPECT_FALSE(Exists("u.lng.new"));
  EXPECT_EQ(Read("u.lng.unused"), "[Languages]\r\n$EN = #1\r\n$DE = #2 (Default)\r\nDefault = DE\r\n\r\n"
                                  "EN:>Close\r\nDE:>\r\n\r\nEN:>Save\r\nDE:>\r\n\r\n\r\n");
}

TEST_F(LangDictionaryTest, ReadLanguagesListsCodesAndNames) {
  // [Languages] holds a Default line and an unrelated Other line; a further code sits in a
  // separate [More] section.
  const std::string file = Write("l.lng",
                                 "Encoding=utf-8\r\n[Languages]\r\n$EN = English\r\n$DE = Deutsch\r\nDefault = DE\r\n"
                                 "Other = 1\r\n\r\n[More]\r\n$FR = Français\r\n\r\nEN:>Open\r\nDE:>Öffnen\r\n\r\n");
  std::vector<std::string> languages{"kept"};
  // Returns the Default value and appends "code,name" for each $ line of [Languages] after what
  // the vector already holds; the code in [More] is not listed.
  EXPECT_EQ(ReadLanguages(file, &languages), "DE");
  EXPECT_EQ(languages, (std::vector<std::string>{"kept", "EN,English", "DE,Deutsch"}));
  // A null list is accepted when only the default is wanted.
  EXPECT_EQ(ReadLanguages(file, nullptr), "DE");

  languages.clear();
  // A missing file gives an empty default and leaves the list untouched.
  EXPECT_EQ(ReadLanguages(PathOf("missing.lng"), &languages), "");
  EXPECT_TRUE(languages.empty());
  // Without a Default line the result is empty.
  EXPECT_EQ(ReadLanguages(Write("n.lng", "[Languages]\r\n$EN = English\r\n"), nullptr), "");
}

}  // namespace
}  // namespace zv
