#pragma once
// The dictionary of a language file: English user-interface texts and their
// translations, read from the ".lng" file beside the module, and the texts
// that a translator still has to translate, collected while the module runs.
//
// A language file is an 8-bit text file read two ways. Its "[Languages]"
// section, read as an INI file (ReadLanguages), names the languages and the
// default one. Read as blocks, each run of non-empty lines ended by an empty
// line is one entry:
//
//   EN:>&Add
//   DE:>&Hinzufügen
//
// A few directives in the first lines say how the translations are encoded
// ("Encoding=", "Charset="), how forms are laid out ("BiDiMode=", "Locale=")
// and whether, and how, texts without translation are collected ("//saveuntr",
// "//filenew", ...).
//
// Not thread-safe: the translator that owns a dictionary serialises its use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "settings/file_access.h"

namespace zv {

// How the collected-texts file is written: a new numbered file each time, the
// same file rewritten, or appended to.
enum class LngFileMode : std::uint8_t { kNew, kRewrite, kAppend };

// What is collected: nothing; texts looked up without translation; those with
// the component and property they came from; the file's texts that were never
// looked up; or nothing although collection is on ("//saveall").
enum class LngCollectMode : std::uint8_t { kNone, kUntranslated, kUntranslatedWithPath, kUnused, kAll };

// The directives of a language file's first lines.
struct LngDirectives {
  std::string encoding;         // "utf-8", "utf-16", "unicode" or "" (the character set's code page)
  std::string bidi_mode;        // "righttoleft", "righttoleftnoalign", "righttoleftreadingonly" or "" (left to right)
  std::int32_t locale = 0;      // above 0 when the file sets one
  std::uint8_t charset = 1;     // font character set; DEFAULT_CHARSET when the file names none
  std::uint32_t code_page = 0;  // code page of the translations; 0: the system's
  LngFileMode file_mode = LngFileMode::kNew;
  LngCollectMode collect_mode = LngCollectMode::kNone;
};

class LangDictionary {
 public:
  explicit LangDictionary(FileAccess& access = DefaultFileAccess()) : access_(&access) {}

  // Reads the pairs `source` -> `target` from `file`, replacing what was
  // loaded before, and returns their number; -1 when the file is missing or
  // cannot be read. `system_code_page` converts the translations of a file
  // that names neither UTF-8 nor a character set. Collected texts stay.
  int Load(const std::string& file, const std::string& source, const std::string& target,
           std::uint32_t system_code_page);
  const LngDirectives& Directives() const { return directives_; }

  // The translation of a user-interface text, in UTF-16; none when the text
  // (trimmed) is empty or has no entry. A caption's accelerator mark and its
  // line breaks need not be in the file: "&Add" finds "Add", and a break
  // finds "%0D%0A". In a collection mode the text is recorded; `path` (the
  // component path, ".", the property) goes with it in the mode that
  // collects where texts come from.
  std::optional<std::u16string> LookupText(std::string_view text, std::string_view path = {});

  // The collected texts, sorted without regard to letter case.
  const std::vector<std::string>& Collected() const { return collected_; }
  // Writes the collected texts beside `language_file` for a translator to
  // fill in: "<file>.unused" for the unused texts, "<file>.new" otherwise (in
  // "//filenew" mode the first free one of "<file>.new", "<file>.1.new", ...).
  // Nothing is written when nothing was collected; failures are ignored.
  void SaveCollected(const std::string& language_file, const std::string& target, const std::string& source) const;
  // The number of pairs loaded.
  int Count() const { return count_; }
  // Drops the loaded pairs; the directives and the collected texts stay, so
  // that a dictionary unloaded while idle still saves what it collected.
  void Clear();

 private:
  void AddPair(const std::string& source, std::string_view translation);
  void Record(std::string_view text, std::string_view escaped, bool found, std::string_view path);
  bool InsertCollected(std::string text);

  FileAccess* access_;
  LngDirectives directives_;
  std::unordered_map<std::string, std::u16string> exact_;
  std::unordered_map<std::string, std::u16string> lower_;
  int count_ = 0;
  // Of the file being loaded: whether its translations are UTF-8, and the
  // code page that converts them otherwise.
  bool utf8_ = false;
  std::uint32_t load_code_page_ = 0;
  std::vector<std::string> collected_;
  // Texts looked up in the unused mode, in lower case: a reload of the file
  // does not bring them back into the collection.
  std::unordered_set<std::string> used_;
};

// The default language code of the language file's "[Languages]" section
// ("" when the file or the key is missing) and, when `languages` is given,
// one "code,name" entry per language ("$code = name") appended to it.
std::string ReadLanguages(const std::string& file, std::vector<std::string>* languages,
                          FileAccess& access = DefaultFileAccess());

}  // namespace zv
