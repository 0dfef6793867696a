#include "task_handover.h"

#include <windows.h>

#include <exception>
#include <fstream>
#include <iterator>
#include <string_view>

#include "base/codepage.h"
#include "base/text.h"
#include "component/string_list.h"
#include "settings/ini_file.h"
#include "settings/value_codec.h"
#include "tasks/task_file.h"

namespace zhost {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char kEndOfFile = 26;

std::string LineName(const std::string& path, std::size_t line) { return path + " line " + std::to_string(line); }

bool ReadFileBytes(const std::string& path, std::string& content, std::string& error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = path + " does not exist";
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = path + " is a folder, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + " cannot be opened";
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// UTF-16 text, with or without its byte-order mark: every ASCII character
// comes with a zero byte, which no 8-bit text holds.
bool IsUtf16(std::string_view content) {
  return content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF") ||
         content.find('\0') != std::string_view::npos;
}

std::string Utf16Error(const std::string& path) {
  return path + " is UTF-16 text (or holds zero bytes): the module reads 8-bit text and would find nothing in it; "
                "save it as UTF-8";
}

bool IsSectionLine(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

// A task line: identifier||ACTION||... . An "=" in it belongs to the line
// (an argument "X=5") unless it comes before the first "||".
bool IsTaskLine(std::string_view line) {
  const std::size_t bars = line.find("||");
  if (bars == std::string_view::npos) return false;
  const std::size_t equals = line.find('=');
  return equals == std::string_view::npos || equals > bars;
}

}  // namespace

bool ReadTaskFileForModule(const std::string& path, TaskFileForModule& tasks, std::string& error) {
  tasks = TaskFileForModule{};
  std::string content;
  if (!ReadFileBytes(path, content, error)) return false;
  if (IsUtf16(content)) {
    error = Utf16Error(path);
    return false;
  }
  const zv::TaskList list = zv::ParseTaskFileText(content);
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    const std::string_view text = zv::Trim(list.lines[i]);
    if (text.starts_with(';')) continue;  // a settings file's comment
    if (text.starts_with('[')) {
      error = path + " is a settings file (line " + std::to_string(list.file_lines[i]) + " is the section " +
              std::string(text) +
              "), not a task file: give it with --ini, or write one task line per line for --tasks";
      return false;
    }
    break;
  }
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    const std::string& line = list.lines[i];
    const std::string where = LineName(path, static_cast<std::size_t>(list.file_lines[i]));
    if (!zv::IsValidUtf8(line)) {
      error = where + " is not UTF-8 text: save the file as UTF-8";
      return false;
    }
    std::string ansi = zv::Utf8ToAnsi(line);
    if (zv::AnsiToUtf8(ansi) != line) {
      tasks.warnings.push_back(where + " holds characters that the system's code page lacks: the module gets '?' "
                                       "for each of them");
    }
    tasks.lines.push_back(std::move(ansi));
  }
  if (tasks.lines.empty()) {
    tasks.warnings.push_back(path + " holds no task lines (only comments and blank lines): the module runs no tasks");
  }
  return true;
}

bool CheckSettingsFile(const std::string& path, SettingsFileCheck& check, std::string& error) {
  check = SettingsFileCheck{};
  std::string content;
  if (!ReadFileBytes(path, content, error)) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      error += ": nothing is run (without the file the module would quietly load its settings from the registry)";
    }
    return false;
  }
  if (IsUtf16(content)) {
    error = Utf16Error(path);
    return false;
  }
  const std::vector<std::string> lines = zv::SplitAtLineBreaks(content);
  if (!lines.empty() && lines[0].starts_with(kUtf8Bom) && IsSectionLine(std::string_view(lines[0]).substr(3))) {
    error = path + " begins with a UTF-8 byte-order mark, which hides the section " + lines[0].substr(3) +
            " on line 1 from the module: it would load no tasks; save the file without the mark";
    return false;
  }

  // The file as the module's INI engine reads it: sections, and the lines
  // of the first [Zorvane] (a later one is never read).
  std::vector<std::string> section_names;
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
    if (zv::Trim(text).empty() || (text.size() == 1 && text[0] == kEndOfFile)) continue;
    empty = false;
    if (IsSectionLine(line)) {
      const std::string name = line.substr(1, line.size() - 2);
      section_names.push_back(line);
      in_tasks_section = false;
      if (zv::SameText(name, kTasksSection)) {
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
    if (IsTaskLine(line)) {
      own_task_lines.push_back(i + 1);
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      idents.emplace_back(std::string(zv::Trim(std::string_view(line).substr(0, equals))), i + 1);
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
    if (zv::SameText(ident, kTasksKey)) {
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
  for (std::size_t i = 1; i < tasks_keys.size(); ++i) {
    check.warnings.push_back(LineName(path, tasks_keys[i]) + ": a second key " + key + " in " + section +
                             ": the module reads only the first (line " + std::to_string(tasks_keys[0]) +
                             ") and ignores this one");
  }

  // The count as the module will see it: its INI engine, its decoding.
  try {
    const zv::TBigIniFile ini(path);
    zv::TStringList decoded;
    decoded.SetText(zv::DecodeValue(ini.ReadString(kTasksSection, kTasksKey, "")));
    check.task_count = decoded.Count();
  } catch (const std::exception& e) {
    error = path + " cannot be read: " + e.what();
    return false;
  }
  if (check.task_count == 0) {
    check.warnings.push_back(LineName(path, tasks_keys[0]) + ": " + key +
                             " is empty: the module starts with no tasks");
  }
  return true;
}

bool CheckSettingsFileForCopy(const std::string& path, std::string& error) {
  std::string content;
  if (!ReadFileBytes(path, content, error)) return false;
  if (IsUtf16(content)) {
    error = Utf16Error(path);
    return false;
  }
  return true;
}

bool StoreTasksInIniFile(const std::string& path, const std::string& stored_value, std::string& error) {
  try {
    zv::TBigIniFile ini(path);
    ini.WriteString(kTasksSection, kTasksKey, stored_value);
    ini.UpdateFile();
    return true;
  } catch (const std::exception& e) {
    error = path + " cannot be written: " + e.what();
    return false;
  }
}

bool StoreTasksInRegistry(const std::string& registry_path, const std::string& stored_value, std::string& where,
                          std::string& error) {
  std::string_view path = registry_path;
  if (path.starts_with('\\')) path.remove_prefix(1);
  if (path.ends_with('\\')) path.remove_suffix(1);
  const std::string key_path(path);
  const struct {
    HKEY root;
    const char* name;
  } roots[] = {{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"}};

  // Where the module's load will look first: an existing key with full
  // access; without one, where its save would create the key.
  HKEY key = nullptr;
  const char* root_name = nullptr;
  for (const auto& root : roots) {
    if (RegOpenKeyExA(root.root, key_path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      root_name = root.name;
      break;
    }
  }
  for (const auto& root : roots) {
    if (root_name != nullptr) break;
    if (RegCreateKeyExA(root.root, key_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
      root_name = root.name;
    }
  }
  if (root_name == nullptr) {
    error = "the registry key " + key_path + " opens neither under HKEY_LOCAL_MACHINE nor under HKEY_CURRENT_USER";
    return false;
  }
  where = std::string("registry ") + root_name + "\\" + key_path + ", value " + kTasksKey;
  const LSTATUS status =
      RegSetValueExA(key, kTasksKey, 0, REG_SZ, reinterpret_cast<const BYTE*>(stored_value.c_str()),
                     static_cast<DWORD>(stored_value.size() + 1));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    error = "the " + where + " cannot be written (error " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

}  // namespace zhost
