// The language file shipped beside the module: it must read as a language
// file, and every text that the module's forms show must have its German
// translation.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/text.h"
#include "settings/lang_dictionary.h"

namespace zv {
namespace {

const std::string kResources = ZV_RESOURCES_DIR;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The texts that the translator looks up in a form description: captions,
// hints, the items of string lists under translated properties, and the
// message table's texts (field 1 of each entry).
std::vector<std::string> FormTexts(const std::string& form) {
  std::vector<std::string> texts;
  const std::regex property(R"(^\s*(Caption|Hint|MsgNoData|MsgWriteComplete|MsgWriteCompleteError) = '(.*)'\s*$)");
  const std::regex list_start(R"(^\s*(Items\.Strings|Columns\.Strings|MessagesArray\.Strings) = \(\s*$)");
  const std::regex list_item(R"(^\s*'(.*)'\)?\s*$)");
  bool in_list = false;
  bool messages = false;
  for (const std::string& line : SplitLines(form)) {
    std::smatch match;
    if (in_list && std::regex_match(line, match, list_item)) {
      std::string text = match[1];
      if (messages) {
        const std::vector<std::string> fields = SplitText(text, "||");
        text = fields.size() > 1 ? fields[1] : "";
      }
      if (!text.empty()) texts.push_back(text);
      if (Trim(line).back() == ')') in_list = false;
    } else if (std::regex_match(line, match, list_start)) {
      in_list = true;
      messages = match[1] == "MessagesArray.Strings";
    } else if (std::regex_match(line, match, property)) {
      texts.push_back(match[2]);
    }
  }
  return texts;
}

TEST(LanguageFile, TranslatesEveryTextOfTheForms) {
  const std::string file = kResources + "/zorvane.lng";
  std::vector<std::string> languages;
  EXPECT_EQ(ReadLanguages(file, &languages), "EN") << "a host that names no language gets English";
  EXPECT_EQ(languages, (std::vector<std::string>{"EN,English", "DE,Deutsch"}));

  LangDictionary dictionary;
  const int count = dictionary.Load(file, "EN", "DE", 1252);
  ASSERT_GT(count, 0);
  EXPECT_EQ(dictionary.Directives().encoding, "utf-8");

  std::size_t checked = 0;
  for (const char* form : {"/forms/task_editor.form", "/forms/plugin_dm.form"}) {
    for (const std::string& text : FormTexts(ReadText(kResources + form))) {
      // Not translated: the hint that names the OK/Cancel layout, and empty
      // texts or texts without a letter ("?").
      if (text.empty() || text == "OkCancel" || text == "?") continue;
      EXPECT_TRUE(dictionary.LookupText(text).has_value()) << form << ": \"" << text << "\" has no translation";
      ++checked;
    }
  }
  EXPECT_GT(checked, 50u);

  EXPECT_EQ(dictionary.LookupText("&Add"), u"&Hinzufügen");
  EXPECT_EQ(dictionary.LookupText("Execute"), u"Ausführung");
  EXPECT_EQ(dictionary.LookupText("Invalid argument "), u"Ungültiges Argument");

  // English to English reads every entry as itself.
  LangDictionary english;
  EXPECT_EQ(english.Load(file, "EN", "EN", 1252), count);
  EXPECT_EQ(english.LookupText("A&rguments"), u"A&rguments");
}

TEST(LanguageFile, TranslationsKeepFormatSpecifiersAndAccelerators) {
  // Read the pairs straight from the file: each German text has the same
  // format specifiers as its English one, and a mark exactly when it has.
  const std::vector<std::string> lines = SplitLines(ReadText(kResources + "/zorvane.lng"));
  const std::regex specifier(R"(%[-0-9.:]*[a-zA-Z])");
  auto specifiers = [&specifier](const std::string& text) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), specifier); it != std::sregex_iterator(); ++it) {
      found.push_back(it->str());
    }
    return found;
  };
  auto marks = [](const std::string& text) {
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '&' && (i + 1 == text.size() || text[i + 1] != '&')) ++count;
      if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
    }
    return count;
  };
  std::string english;
  int pairs = 0;
  for (const std::string& line : lines) {
    if (line.rfind("EN:>", 0) == 0) english = line.substr(4);
    if (line.rfind("DE:>", 0) != 0) continue;
    const std::string german = line.substr(4);
    EXPECT_TRUE(IsValidUtf8(german)) << german;
    EXPECT_EQ(specifiers(german), specifiers(english)) << english << " -> " << german;
    EXPECT_EQ(marks(german), marks(english)) << english << " -> " << german;
    ++pairs;
  }
  EXPECT_GT(pairs, 50);
}

}  // namespace
}  // namespace zv
