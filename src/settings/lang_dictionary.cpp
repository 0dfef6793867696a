#include "settings/lang_dictionary.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/codepage.h"
#include "base/text.h"
#include "component/string_list.h"
#include "settings/ini_file.h"

namespace zv {
namespace {

// Directives count only near the top of the file, and only on the start of a
// line: a translation further down that happens to contain "Charset=" is
// text, not a directive.
constexpr std::size_t kDirectiveLines = 19;
constexpr std::size_t kDirectiveWidth = 50;
// Numbered names for the collected texts are tried up to this one; a folder
// full of them is not worth an endless search.
constexpr int kMaxNumberedNames = 10000;

struct CharsetEntry {
  std::string_view name;
  std::uint8_t charset;
  std::uint32_t code_page;
};

constexpr std::array<CharsetEntry, 15> kCharsets = {{
    {"windows-1250", 238, 1250},
    {"windows-1251", 204, 1251},
    {"windows-1252", 0, 1252},
    {"windows-1253", 161, 1253},
    {"windows-1254", 162, 1254},
    {"windows-1255", 177, 1255},
    {"windows-1256", 178, 1256},
    {"windows-1257", 186, 1257},
    {"windows-1258", 163, 1258},
    {"windows-874", 222, 874},
    {"shift-jis", 128, 932},
    {"hangeul", 129, 949},
    {"johab", 130, 1361},
    {"gb2312", 134, 936},
    {"chinesebig5", 136, 950},
}};

// Language files are hand-edited: only spaces around a line are noise; a tab
// may belong to the text.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Lines end at LF or CR LF; a lone CR is part of the line.
std::vector<std::string_view> SplitFileLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    std::string_view line = bytes.substr(start, end - start);
    if (end < bytes.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(TrimSpaces(line));
    start = end + 1;
  }
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The value of a "Name=value" directive: after the first "=", trimmed, in
// lower case.
std::string DirectiveValue(std::string_view head) {
  const std::size_t equals = head.find('=');
  return LowerCase(TrimSpaces(head.substr(equals + 1)));
}

void ReadDirective(std::string_view line, LngDirectives& directives) {
  const std::string_view head = TrimSpaces(line.substr(0, kDirectiveWidth));
  if (head.find("Encoding=") != std::string_view::npos) directives.encoding = DirectiveValue(head);
  if (head.find("BiDiMode=") != std::string_view::npos) {
    const std::string mode = DirectiveValue(head);
    if (mode == "righttoleft" || mode == "righttoleftnoalign" || mode == "righttoleftreadingonly") {
      directives.bidi_mode = mode;
    }
  }
  if (head.find("Locale=") != std::string_view::npos) {
    std::int32_t locale = 0;
    if (TryStrToInt(DirectiveValue(head), locale) && locale > 0) directives.locale = locale;
  }
  if (head.find("Charset=") != std::string_view::npos) {
    const std::string name = DirectiveValue(head);
    for (const CharsetEntry& entry : kCharsets) {
      if (entry.name == name) {
        directives.charset = entry.charset;
        directives.code_page = entry.code_page;
      }
    }
  }
  const std::string lower = LowerCase(head);
  if (lower == "//filenew") directives.file_mode = LngFileMode::kNew;
  if (lower == "//filerewrite") directives.file_mode = LngFileMode::kRewrite;
  if (lower == "//fileappend") directives.file_mode = LngFileMode::kAppend;
  if (lower == "//saveuntr") directives.collect_mode = LngCollectMode::kUntranslated;
  if (lower == "//saveuntrobj") directives.collect_mode = LngCollectMode::kUntranslatedWithPath;
  if (lower == "//saveunused") directives.collect_mode = LngCollectMode::kUnused;
  if (lower == "//saveall") directives.collect_mode = LngCollectMode::kAll;
}

// Control characters as "%" and two hexadecimal digits, so that a text with
// line breaks fits on one line of the file.
std::string Escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) < 32) {
      escaped += '%';
      escaped += IntToHex(static_cast<unsigned char>(ch), 2);
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

// The caption without its accelerator marks: single "&"s go; from the first
// "&&" on, the text stays as it is.
std::string WithoutAccelerators(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      result += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      result.append(text.substr(i));
      break;
    }
  }
  return result;
}

// A translation shown where the English text has no mark gets none either:
// single "&"s go and "&&" becomes a plain "&".
std::u16string StripAccelerators(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      result += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == u'&') {
      result += u'&';
      ++i;
    }
  }
  return result;
}

int HexDigit(char16_t ch) {
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
  if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
  return -1;
}

// "%XX" back to the character it stands for.
std::u16string Unescape(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      result += static_cast<char16_t>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

// Only texts with something to translate are collected: digits, signs and
// punctuation alone are not. Bytes above 127 count as letters.
bool HasLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return !(c <= 64 || (c >= 91 && c <= 96) || (c >= 123 && c <= 127));
  });
}

bool LessText(const std::string& a, const std::string& b) { return CompareText(a, b) < 0; }

// Whether something has the name: a file that exists but cannot be read
// counts, so that it is never written over.
bool Exists(FileAccess& access, const std::string& path) {
  try {
    std::string bytes;
    return access.ReadFile(path, bytes);
  } catch (...) {
    return true;
  }
}

}  // namespace

int LangDictionary::Load(const std::string& file, const std::string& source, const std::string& target,
                         std::uint32_t system_code_page) {
  exact_.clear();
  lower_.clear();
  count_ = 0;
  directives_ = LngDirectives{};
  std::string bytes;
  try {
    if (!access_->ReadFile(file, bytes)) return -1;
  } catch (const EFileError&) {
    return -1;
  }

  const std::vector<std::string_view> lines = SplitFileLines(bytes);
  for (std::size_t i = 0; i < lines.size() && i < kDirectiveLines; ++i) ReadDirective(lines[i], directives_);
  utf8_ = directives_.encoding == "utf-8";
  load_code_page_ = directives_.code_page != 0 ? directives_.code_page : system_code_page;

  const std::string source_prefix = source + ":>";
  const std::string target_prefix = target + ":>";
  std::string_view block_source;
  std::string_view block_target;
  bool in_block = false;
  for (const std::string_view line : lines) {
    if (StartsWith(line, "//")) continue;  // a comment or directive: neither text nor the end of a block
    if (line.empty()) {
      if (in_block && !block_source.empty() && !block_target.empty()) AddPair(std::string(block_source), block_target);
      in_block = false;
      block_source = {};
      block_target = {};
      continue;
    }
    in_block = true;
    if (StartsWith(line, source_prefix)) block_source = line.substr(source_prefix.size());
    if (StartsWith(line, target_prefix)) block_target = line.substr(target_prefix.size());
  }
  // A last block without the empty line after it is incomplete and adds nothing.

  if (directives_.collect_mode == LngCollectMode::kUnused) {
    std::stable_sort(collected_.begin(), collected_.end(), LessText);
    const auto end = std::unique(collected_.begin(), collected_.end(),
                                 [](const std::string& a, const std::string& b) { return CompareText(a, b) == 0; });
    collected_.erase(end, collected_.end());
  }
  return count_;
}

void LangDictionary::AddPair(const std::string& source, std::string_view translation) {
  std::u16string text = utf8_ ? Utf8ToUtf16(translation) : CodePageToUtf16(translation, load_code_page_);
  std::string lower = LowerCase(source);
  if (lower != source) lower_[std::move(lower)] = text;
  exact_[source] = std::move(text);
  ++count_;
  // Sorted once the whole file is read.
  if (directives_.collect_mode == LngCollectMode::kUnused && used_.count(LowerCase(source)) == 0) collected_.push_back(source);
}

std::optional<std::u16string> LangDictionary::LookupText(std::string_view text, std::string_view path) {
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return std::nullopt;
  const std::string key(trimmed);
  const std::string escaped = Escape(trimmed);
  const bool has_controls = escaped.size() != trimmed.size();

  const std::u16string* hit = nullptr;
  auto find = [&hit](const std::unordered_map<std::string, std::u16string>& map, const std::string& what) {
    if (hit != nullptr) return;
    const auto it = map.find(what);
    if (it != map.end()) hit = &it->second;
  };
  find(exact_, key);
  find(exact_, escaped);
  find(exact_, WithoutAccelerators(escaped));
  find(lower_, LowerCase(trimmed));

  std::optional<std::u16string> translation;
  if (hit != nullptr) {
    translation = key.find('&') == std::string::npos ? StripAccelerators(*hit) : *hit;
    if (has_controls) translation = Unescape(*translation);
  }
  if (directives_.collect_mode != LngCollectMode::kNone) Record(trimmed, escaped, hit != nullptr, path);
  return translation;
}

bool LangDictionary::InsertCollected(std::string text) {
  const auto it = std::lower_bound(collected_.begin(), collected_.end(), text, LessText);
  if (it != collected_.end() && CompareText(*it, text) == 0) return false;
  collected_.insert(it, std::move(text));
  return true;
}

void LangDictionary::Record(std::string_view text, std::string_view escaped, bool found, std::string_view path) {
  if (!HasLetter(text)) return;
  switch (directives_.collect_mode) {
    case LngCollectMode::kUntranslated:
      if (!found) InsertCollected(std::string(escaped));
      break;
    case LngCollectMode::kUntranslatedWithPath:
      if (!found) InsertCollected(path.empty() ? std::string(escaped) : std::string(path) + "=" + std::string(escaped));
      break;
    case LngCollectMode::kUnused: {
      std::string key(escaped);
      const auto it = std::lower_bound(collected_.begin(), collected_.end(), key, LessText);
      if (it != collected_.end() && CompareText(*it, key) == 0) collected_.erase(it);
      used_.insert(LowerCase(key));
      break;
    }
    case LngCollectMode::kNone:
    case LngCollectMode::kAll:
      break;
  }
}

void LangDictionary::SaveCollected(const std::string& language_file, const std::string& target,
                                   const std::string& source) const {
  const LngCollectMode mode = directives_.collect_mode;
  if (mode == LngCollectMode::kNone || mode == LngCollectMode::kAll || collected_.empty()) return;
  try {
    std::string name = language_file + (mode == LngCollectMode::kUnused ? ".unused" : ".new");
    if (directives_.file_mode == LngFileMode::kNew && Exists(*access_, name)) {
      // "app.lng.new" -> "app.lng.1.new", "app.lng.2.new", ...
      const std::size_t dot = name.rfind('.');
      bool free_name = false;
      for (int n = 1; n <= kMaxNumberedNames && !free_name; ++n) {
        const std::string numbered = name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
        if (!Exists(*access_, numbered)) {
          name = numbered;
          free_name = true;
        }
      }
      if (!free_name) return;
    }

    std::string content;
    bool append = false;
    if (directives_.file_mode == LngFileMode::kAppend) append = access_->ReadFile(name, content);
    if (!append) {
      content = "[Languages]\r\n$" + source + " = #1\r\n$" + target + " = #2 (Default)\r\nDefault = " + target +
                "\r\n\r\n";
    }
    for (const std::string& text : collected_) {
      if (text.empty()) continue;
      content += source + ":>" + text + "\r\n" + target + ":>\r\n\r\n";
    }
    content += "\r\n";
    access_->ReplaceFile(name, content);
  } catch (...) {
    // The collected texts are a help for translators; losing them must not
    // disturb the module's shutdown.
  }
}

void LangDictionary::Clear() {
  exact_.clear();
  lower_.clear();
  count_ = 0;
}

std::string ReadLanguages(const std::string& file, std::vector<std::string>* languages, FileAccess& access) {
  try {
    if (!Exists(access, file)) return {};
    TBigIniFile ini(file, access);
    if (languages != nullptr) {
      TStringList idents;
      ini.ReadSection("Languages", idents);
      for (std::size_t i = 0; i < idents.Count(); ++i) {
        const std::string& ident = idents[i];
        if (ident.size() < 2 || ident[0] != '$') continue;
        const std::string code = ident.substr(1, 254);
        languages->push_back(code + "," + ini.ReadString("Languages", ident, ""));
      }
    }
    return ini.ReadString("Languages", "Default", "");
  } catch (...) {
    return {};
  }
}

}  // namespace zv
