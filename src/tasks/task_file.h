#pragma once
// Task lists kept outside the module: a plain task file, one line per task
// (UTF-8 with or without a byte-order mark, LF or CR LF, "#" comments and
// blank lines ignored), or a settings file holding the stored list as
// [Zorvane] Tasks=... . zcron checks and plans them; the reference host
// hands a task file to the module.
//
//   TaskList list;
//   std::string error;
//   if (!ReadTaskListFile("tasks.txt", list, error)) ... error names the file ...
//   std::string stored = EncodeTaskLines(list.lines);   // the value of Tasks=

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

// The section and key of the task list in a settings file.
inline constexpr char kTasksSection[] = "Zorvane";
inline constexpr char kTasksKey[] = "Tasks";

struct TaskList {
  std::vector<std::string> lines;         // decoded task lines, in list order
  std::vector<std::string> warnings;      // settings files: see CheckSettingsFile
  std::vector<std::string> stored_lines;  // settings files: the encoded form of each line
  std::vector<int> file_lines;            // task files: the file line (from 1) of each task line
  bool settings_file = false;             // read as a settings file
};

// Reads `file_name` as a task file or a settings file. False with `error`
// ("FILE does not exist", "FILE has no section [Zorvane] ...") when it
// cannot be read as either: a file that cannot be read, UTF-16 text, or a
// settings file that CheckSettingsFile refuses; its warnings go to the
// list.
bool ReadTaskListFile(const std::string& file_name, TaskList& list, std::string& error);

// The lines of a plain task file's text (byte-order mark, CR LF, comments
// and blank lines handled as above).
TaskList ParseTaskFileText(std::string_view content);

// The bytes of a file. False with `error` ("PATH does not exist", "PATH is a
// folder, not a file", "PATH cannot be opened").
bool ReadFileBytes(const std::string& path, std::string& content, std::string& error);

// UTF-16 text, with or without its byte-order mark (every ASCII character
// comes with a zero byte, which no 8-bit text holds), and what to say of it.
bool IsUtf16(std::string_view content);
std::string Utf16Error(const std::string& path);

struct SettingsFileCheck {
  std::string stored_tasks;    // the value of [Zorvane] Tasks= as stored
  std::size_t task_count = 0;  // its lines, as the module decodes them
  std::vector<std::string> warnings;
};

// Checks a settings file the module is to load its tasks from, reading it
// as the module's INI engine does. False with `error` when the module would
// find no task list in it: a file that cannot be read, UTF-16 text, a
// byte-order mark that hides the section, no section [Zorvane] or no key
// Tasks= in it. Warns about an empty file, an empty list, a second Tasks=
// or [Zorvane] (the module reads the first), and task lines written on
// lines of their own. Every message names the file (and the line, from 1)
// and says what the module would do.
bool CheckSettingsFile(const std::string& path, SettingsFileCheck& check, std::string& error);
// The same check of a settings file's bytes, already read from `path`.
bool CheckSettingsText(const std::string& path, std::string_view content, SettingsFileCheck& check,
                       std::string& error);

// The stored value of a task list, as the settings store writes it: every
// line ended by CR LF, then encoded ("+" becomes "%2B", CR LF "%0D%0A").
std::string EncodeTaskLines(const std::vector<std::string>& lines);

}  // namespace zv
