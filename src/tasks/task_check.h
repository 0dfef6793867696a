#pragma once
// A check of a whole task list before it runs: for every line, what the
// engine will refuse and what it will accept but most likely not as the
// writer meant (a time "8:30" that runs at midnight, a list item "Mon-Fri"
// that is dropped, an AFTER task whose predecessor is not in the list).
// One implementation serves the module's load-time warnings and zcron.
//
//   std::vector<TaskFinding> findings = CheckTaskLines(lines, now);
//   for (const TaskFinding& f : findings) ... FormatTaskFinding(f) ...
//   // "line 3 (0A1B2C3D): the time "8:30" is not HH:MM: ..."
//
// The check never changes what a line means: it runs the engine's own
// parsing (ParseTaskLine, BuildScheduleText, the cron parser) and says what
// came out.

#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"

namespace zv {

enum class TaskFindingSeverity {
  kRefused,  // the engine will not schedule the line; the message is its log text
  kWarning,  // accepted, but probably not as meant
};

struct TaskFinding {
  int line = 0;  // from 1
  std::string task_id;
  TaskFindingSeverity severity = TaskFindingSeverity::kWarning;
  std::string message;
};

// What a check reports: everything, or only the warnings (the refusals
// need every schedule parsed and searched once more, which a caller that
// has the engine's own refusals, the module at load, can spare).
enum class TaskCheckScope { kAll, kWarningsOnly };

// Checks `lines` (the decoded task lines, in list order). `stored_lines`,
// when not empty, holds the stored (encoded) form of each line, so that a
// "+" that the settings decode as a space can be named. `now` is where the
// first search of each schedule starts, as it would at load.
std::vector<TaskFinding> CheckTaskLines(const std::vector<std::string>& lines, TDateTime now,
                                        const std::vector<std::string>& stored_lines = {},
                                        TaskCheckScope scope = TaskCheckScope::kAll);

// "line 3 (0A1B2C3D): message"; a refused line says "refused: " first.
std::string FormatTaskFinding(const TaskFinding& finding);

// The stored value of a task list cut into its lines without decoding them:
// "%0D%0A", "%0D" and "%0A" end a line, "%%" is kept as it stands. The
// result lines up with the decoded list for every value the settings write.
std::vector<std::string> SplitStoredTaskLines(std::string_view stored_value);

}  // namespace zv
