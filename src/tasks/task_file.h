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

#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct TaskList {
  std::vector<std::string> lines;         // decoded task lines, in list order
  std::vector<std::string> stored_lines;  // settings files: the encoded form of each line
  std::vector<int> file_lines;            // task files: the file line (from 1) of each task line
  bool settings_file = false;             // read as a settings file
};

// Reads `file_name` as a task file or a settings file. False with `error`
// ("cannot open FILE", "FILE has no section [Zorvane]", ...) when it cannot
// be read as either: a file that cannot be opened, UTF-16 text, a settings
// file behind a byte-order mark (the module finds no section there), a
// missing section or key.
bool ReadTaskListFile(const std::string& file_name, TaskList& list, std::string& error);

// The lines of a plain task file's text (byte-order mark, CR LF, comments
// and blank lines handled as above).
TaskList ParseTaskFileText(std::string_view content);

// The stored value of a task list, as the settings store writes it: every
// line ended by CR LF, then encoded ("+" becomes "%2B", CR LF "%0D%0A").
std::string EncodeTaskLines(const std::vector<std::string>& lines);

}  // namespace zv
