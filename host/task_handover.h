#pragma once
// What the reference host does with the user's files before the module
// reads them. A plain task file (one task line per line, UTF-8) is read and
// its lines stored, in the module's encoding, as the Tasks value where the
// module will load them: the [Zorvane] section of an INI file, or the
// settings key in the registry. A settings file given to the module as it
// is gets checked for the mistakes after which the module would quietly
// load no tasks, or other tasks than meant.
//
//   TaskFileForModule tasks;
//   std::string error;
//   if (!ReadTaskFileForModule("tasks.txt", tasks, error)) ... error names the file ...
//   StoreTasksInIniFile(copy, zv::EncodeTaskLines(tasks.lines), error);
//
// Every message names the file (and the line, counted from 1) and says what
// the module would do.

#include <string>
#include <vector>

#include "tasks/task_file.h"

namespace zhost {

using zv::kTasksKey;
using zv::kTasksSection;

struct TaskFileForModule {
  std::vector<std::string> lines;  // the task lines in the system's 8-bit code page
  std::vector<std::string> warnings;
};

// False with `error` for a missing file, UTF-16 text, a line that is not
// UTF-8, or a settings file (which goes with --ini). Warns about a file
// without task lines and about characters the system's code page lacks.
bool ReadTaskFileForModule(const std::string& path, TaskFileForModule& tasks, std::string& error);

// The core's check of an INI file the module is to load its tasks from
// (tasks/task_file.h); a missing file also says that the module would
// quietly read the registry instead.
bool CheckSettingsFileForModule(const std::string& path, zv::SettingsFileCheck& check, std::string& error);

// False with `error` when `path` is missing or not a text file the INI
// engine can read and write back (UTF-16): the checks that still matter
// when zhost writes the task list into a copy of it.
bool CheckSettingsFileForCopy(const std::string& path, std::string& error);

// Sets [Zorvane] Tasks= of the INI file `path` to `stored_value`, with the
// module's own INI engine (the file is created when missing).
bool StoreTasksInIniFile(const std::string& path, const std::string& stored_value, std::string& error);

// Sets the value Tasks of the registry key `registry_path` under the root
// the module loads from: HKEY_LOCAL_MACHINE when the key opens there with
// full access, else HKEY_CURRENT_USER; when neither has it, it is created
// where the module's first save would create it. `where` names the value.
bool StoreTasksInRegistry(const std::string& registry_path, const std::string& stored_value, std::string& where,
                          std::string& error);

}  // namespace zhost
