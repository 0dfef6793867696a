/*
 * Reads a task list from disk, either a plain file of task lines or a settings file that holds the
 * list as one encoded value, and checks settings files the way the module's INI engine would read
 * them. ReadTaskListFile reads the bytes, refuses UTF-16 content, then decides by the first line
 * that is not blank or a comment: a "[" sends the file through CheckSettingsText, anything else
 * goes to ParseTaskFileText. For a settings file the value is decoded into lines and also cut
 * undecoded, so that each line can be paired with its stored form. CheckSettingsText fails with an
 * error where the module would load no tasks, and collects warnings for what it would silently
 * ignore.
 */
#include "tasks/task_file.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/text.h"
#include "component/string_list.h"
#include "settings/ini_file.h"
#include "settings/value_codec.h"
#include "tasks/task_check.h"

namespace zv {
namespace {


constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A line holding only this character counts as blank in CheckSettingsText, so it neither makes the
// file non-empty nor breaks a section.
constexpr char kEndOfFile = 26;

std::string LineName(const std::string& path, std::size_t line) { return path + " line " + std::to_string(line); }

bool IsSectionLine(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// A task line: identifier||ACTION||... . An "=" in it belongs to the line
// (an argument "X=5") unless it comes before the first "||".
bool IsTaskLine(std::string_view line) {
  // Example: "1||SEND||X=5" has its "=" after the bars at 1 and is a task line; "Tasks=1||SEND"
  // has its "=" first and is a key.
  const std::size_t bars = line.find("||");
  if (bars == std::string_view::npos) return false;
  const std::size_t equals = line.find('=');
  return equals == std::string_view::npos || equals > bars;
}

// A settings file begins (after comments and blank lines) with a section.
bool LooksLikeSettings(std::string_view content) {
  // Lines starting with "#" or ";" are skipped; content with no other line returns false and is
  // read as task lines.
  for (const std::string& line : SplitText(content, "\n")) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    return text.front() == '[';
  }
  return false;
}

}  // namespace

TaskList ParseTaskFileText(std::string_view content) {
  // The mark is removed here too, because ReadTaskListFile passes the content with it still in
  // place.
  if (content.starts_with(kUtf8Bom)) content.remove_prefix(kUtf8Bom.size());
  TaskList list;
  int number = 0;
  // `number` counts every physical line, skipped ones included, so file_lines holds real file line
  // numbers for messages.
  for (std::string line : SplitText(content, "\n")) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    // The untrimmed line is kept: spaces around "||" belong to the items and are reported by the
    // check.
    list.lines.push_back(line);
    list.file_lines.push_back(number);
  }
  return list;
}

bool ReadFileBytes(const std::string& path, std::string& content, std::string& error) {
  std::error_code code;
  // The error_code overload does not throw; a failed query gives a status that exists() reports as
  // absent.
  const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), code);
  if (!std::filesystem::exists(status)) {
    error = path + " does not exist";
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    error = path + " is a folder, not a file";
    return false;
  }
  // Binary mode keeps "\r" and the byte-order mark, which later steps handle themselves.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + " cannot be opened";
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool IsUtf16(std::string_view content) {
  // Any zero byte counts, so a UTF-16 file without a byte-order mark is refused too.
  return content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF") ||
         content.find('\0') != std::string_view::npos;
}

std::string Utf16Error(const std::string& path) {
  return path + " is UTF-16 text (or holds zero bytes): the module reads 8-bit text and would find nothing in it; "
                "save it as UTF-8";
}

bool ReadTaskListFile(const std::string& file_name, TaskList& list, std::string& error) {
  // The list is reset first, so every false return leaves it empty.
  list = TaskList{};
  std::string content;
  if (!ReadFileBytes(file_name, content, error)) return false;
  if (IsUtf16(content)) {
    error = Utf16Error(file_name);
    return false;
  }
  std::string_view text = content;
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  if (!LooksLikeSettings(text)) {
    list = ParseTaskFileText(content);
    return true;
  }
  SettingsFileCheck check;
  if (!CheckSettingsText(file_name, content, check, error)) return false;
  TStringList decoded;
  decoded.SetText(DecodeValue(check.stored_tasks));
  for (std::size_t i = 0; i < decoded.Count(); ++i) list.lines.push_back(decoded[i]);
  // Lines cut from the still-encoded value pair each decoded line with its stored form for the "+"
  // warning.
  list.stored_lines = SplitStoredTaskLines(check.stored_tasks);
  // If the counts differ, the pairs would be wrong, so the stored forms are dropped and that
  // warning is skipped.
  if (list.stored_lines.size() != list.lines.size()) list.stored_lines.clear();
  list.warnings = std::move(check.warnings);
  list.settings_file = true;
  return true;
}

bool CheckSettingsFile(const std::string& path, SettingsFileCheck& check, std::string& error) {
  std::string content;
  if (!ReadFileBytes(path, content, error)) return false;
  return CheckSettingsText(path, content, check, error);
}

bool CheckSettingsText(const std::string& path, std::string_view content, SettingsFileCheck& check,
                       std::string& error) {
  check = SettingsFileCheck{};
  if (IsUtf16(content)) {
    error = Utf16Error(path);
    return false;
  }
  const std::vector<std::string> lines = SplitAtLineBreaks(content);
  // The 3 bytes cut off are the mark; only a mark directly before a section line is refused here.
  if (!lines.empty() && lines[0].starts_with(kUtf8Bom) && IsSectionLine(std::string_view(lines[0]).substr(3))) {
    error = path + " begins with a UTF-8 byte-order mark, which hides the section " + lines[0].substr(3) +
            " on line 1 from the module: it would load no tasks; save the file without the mark";
    return false;
  }

  // The file as the module's INI engine reads it: sections, and the lines
  // of the first [Zorvane] (a later one is never read).
  std::vector<std::string> section_names;
  // Holds a 1-based line number, so 0 can mean that no such section has been seen.
  std::size_t tasks_section_line = 0;
  std::vector<std::size_t> later_tasks_sections;
  std::vector<std::pair<std::string, std::size_t>> idents;  // in the first [Zorvane]
  std::vector<std::size_t> own_task_lines;
  bool empty = true;
  bool in_tasks_section = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string_view text = line;
    if (i == 0 && text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    if (Trim(text).empty() || (text.size() == 1 && text[0] == kEndOfFile)) continue;
    empty = false;
    // Any section line ends the tasks section, including a second one of the same name.
    if (IsSectionLine(line)) {
      const std::string name = line.substr(1, line.size() - 2);
      section_names.push_back(line);
      in_tasks_section = false;
      if (SameText(name, kTasksSection)) {
        if (tasks_section_line == 0) {
          tasks_section_line = i + 1;
          in_tasks_section = true;
        } else {
          later_tasks_sections.push_back(i + 1);
        }
      }
      continue;
    }
    if (!in_tasks_section) continue;
    // Inside the first tasks section, a task line is recorded as one of its own; another line with
    // "=" is a key, with its name trimmed; lines with neither are ignored.
    if (IsTaskLine(line)) {
      own_task_lines.push_back(i + 1);
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      idents.emplace_back(std::string(Trim(std::string_view(line).substr(0, equals))), i + 1);
    }
  }

  const std::string section = std::string("[") + kTasksSection + "]";
  const std::string key = std::string(kTasksKey) + "=";
  if (empty) {
    check.warnings.push_back(path + " is empty: the module starts with no tasks (a save writes its settings there)");
    return true;
  }
  if (tasks_section_line == 0) {
    std::string found;
    for (const std::string& name : section_names) found += (found.empty() ? "" : ", ") + name;
    error = path + " has no section " + section + (found.empty() ? " (it has no section at all)" : " (it has " +
            found + ")") + ": the module would load no tasks; write the list as " + key + "... under " + section +
            (found.empty() ? ", or give a file of task lines, one per line, with --tasks" : "");
    return false;
  }
  for (const std::size_t line : later_tasks_sections) {
    check.warnings.push_back(LineName(path, line) + ": a second section " + section + ": the module reads only the " +
                             "first (line " + std::to_string(tasks_section_line) + ") and ignores this one");
  }
  if (!own_task_lines.empty()) {
    // Example: three task lines give more = 2 and the text "(and 2 more lines after it)".
    const std::size_t more = own_task_lines.size() - 1;
    check.warnings.push_back(
        LineName(path, own_task_lines.front()) + " holds a task line of its own" +
        (more == 0 ? std::string() : " (and " + std::to_string(more) + " more line" + (more == 1 ? "" : "s") +
                                         " after it)") +
        ": the module reads only the value of " + key + " and ignores it; join the lines in " + key +
        " with %0D%0A, or put them in a task file for --tasks");
  }
  std::vector<std::size_t> tasks_keys;
  std::string other_keys;
  for (const auto& [ident, line] : idents) {
    if (SameText(ident, kTasksKey)) {
      tasks_keys.push_back(line);
    } else {
      other_keys += (other_keys.empty() ? "" : ", ") + ident + "=";
    }
  }
  if (tasks_keys.empty()) {
    error = path + " has no key " + key + " in " + section + " (line " + std::to_string(tasks_section_line) + ")" +
            (other_keys.empty() ? std::string() : ", only " + other_keys) +
            ": the module would load no tasks; write the list as " + key + "... (" + key +
            " with nothing after it for none)";
    return false;
  }
  // Index 0 is the key the module reads; each later one gets a warning.
  for (std::size_t i = 1; i < tasks_keys.size(); ++i) {
    check.warnings.push_back(LineName(path, tasks_keys[i]) + ": a second key " + key + " in " + section +
                             ": the module reads only the first (line " + std::to_string(tasks_keys[0]) +
                             ") and ignores this one");
  }

  // The count as the module will see it: its INI engine, its decoding.
  try {
    // The value and the count come from the module's own INI engine and decoding, not from the
    // scan above, so they match what loading would see.
    TBigIniFile ini("");
    ini.LoadFromBytes(content);
    check.stored_tasks = ini.ReadString(kTasksSection, kTasksKey, "");
    TStringList decoded;
    decoded.SetText(DecodeValue(check.stored_tasks));
    check.task_count = decoded.Count();
  } catch (const std::exception& e) {
    error = path + " cannot be read: " + e.what();
    return false;
  }
  // An empty value is valid and only warned about; the module then starts with no tasks.
  if (check.task_count == 0) {
    check.warnings.push_back(LineName(path, tasks_keys[0]) + ": " + key +
                             " is empty: the module starts with no tasks");
  }
  return true;
}

// Mirrors the reading path: lines joined with the string list's Text, then encoded, as DecodeValue
// and SetText undo them.
std::string EncodeTaskLines(const std::vector<std::string>& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return EncodeValue(list.Text());
}

}  // namespace zv
