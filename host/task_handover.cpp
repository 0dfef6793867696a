/*
 * Prepares what the reference host hands to the module: task lines read from a file, checks on
 * settings files, and an encoded task value stored in an INI file or in the registry.
 * ReadTaskFileForModule refuses UTF-16 files and settings files given as task files. It converts
 * each UTF-8 line to the system code page and warns where characters are lost. Each function
 * returns false with a message in `error` when it fails.
 */
#include "task_handover.h"

#include <windows.h>

#include <string_view>

#include "base/codepage.h"
#include "base/text.h"
#include "settings/ini_file.h"
#include "tasks/task_file.h"

namespace zhost {
namespace {

std::string LineName(const std::string& path, std::size_t line) { return path + " line " + std::to_string(line); }

}  // namespace

// `tasks` is reset first, so a failed read leaves nothing from an earlier call. The first loop
// only inspects the first line that is not a ';' comment.
bool ReadTaskFileForModule(const std::string& path, TaskFileForModule& tasks, std::string& error) {
  tasks = TaskFileForModule{};
  std::string content;
  if (!zv::ReadFileBytes(path, content, error)) return false;
  if (zv::IsUtf16(content)) {
    error = zv::Utf16Error(path);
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
  // file_lines gives each kept line's number in the file, so messages use the file's own
  // numbering.
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    const std::string& line = list.lines[i];
    const std::string where = LineName(path, static_cast<std::size_t>(list.file_lines[i]));
    if (!zv::IsValidUtf8(line)) {
      error = where + " is not UTF-8 text: save the file as UTF-8";
      return false;
    }
    // When converting back to UTF-8 does not restore the line, some characters have no form in the
    // code page; the line is still kept.
    std::string ansi = zv::Utf8ToAnsi(line);
    if (zv::AnsiToUtf8(ansi) != line) {
      tasks.warnings.push_back(where + " holds characters that the system's code page lacks: the module gets '?' "
                                       "for each of them");
    }
    tasks.lines.push_back(std::move(ansi));
  }
  // An empty list is not an error: the result is true with a warning.
  if (tasks.lines.empty()) {
    tasks.warnings.push_back(path + " holds no task lines (only comments and blank lines): the module runs no tasks");
  }
  return true;
}

// The reason is added only when the file does not exist; other failed checks keep the checker's
// message unchanged.
bool CheckSettingsFileForModule(const std::string& path, zv::SettingsFileCheck& check, std::string& error) {
  if (zv::CheckSettingsFile(path, check, error)) return true;
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    error += ": nothing is run (without the file the module would quietly load its settings from the registry)";
  }
  return false;
}

// Only a byte check: the file must be readable and not UTF-16, and its contents are not parsed.
bool CheckSettingsFileForCopy(const std::string& path, std::string& error) {
  std::string content;
  if (!zv::ReadFileBytes(path, content, error)) return false;
  if (zv::IsUtf16(content)) {
    error = zv::Utf16Error(path);
    return false;
  }
  return true;
}

bool StoreTasksInIniFile(const std::string& path, const std::string& stored_value, std::string& error) {
  try {
    zv::TBigIniFile ini(path);
    ini.WriteString(zv::kTasksSection, zv::kTasksKey, stored_value);
    ini.UpdateFile();
    return true;
  } catch (const std::exception& e) {
    error = path + " cannot be written: " + e.what();
    return false;
  }
}

// One leading and one trailing backslash are trimmed. An existing key is looked for under
// HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER; only when neither opens is creation tried in the
// same order.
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
  where = std::string("registry ") + root_name + "\\" + key_path + ", value " + zv::kTasksKey;
  // The size passed for REG_SZ counts the terminating null, hence size() + 1.
  const LSTATUS status =
      RegSetValueExA(key, zv::kTasksKey, 0, REG_SZ, reinterpret_cast<const BYTE*>(stored_value.c_str()),
                     static_cast<DWORD>(stored_value.size() + 1));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    error = "the " + where + " cannot be written (error " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

}  // namespace zhost
