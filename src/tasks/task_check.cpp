#include "tasks/task_check.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <new>
#include <set>

#include "base/text.h"
#include "cron/cron_expression.h"
#include "settings/value_codec.h"
#include "tasks/task_line.h"
#include "tasks/task_schedule.h"

namespace zv {
namespace {

bool IsKnownAction(std::string_view action) {
  return action == kActionOpen || action == kActionClose || action == kActionSend || action == kActionNewLog ||
         action == kActionEvent;
}

bool IsKnownMode(std::string_view mode) {
  return mode == kModeHourly || mode == kModeDaily || mode == kModeWeekly || mode == kModeWeekday ||
         mode == kModeMonthly || mode == kModeHotKey || mode == kModeAfter || mode == kModeEvent ||
         mode == kModeCron;
}

// The mode-parameter fields each mode reads; an unknown mode runs as DAILY.
int FieldsReadBy(std::string_view mode) {
  if (mode == kModeHourly || mode == kModeWeekly || mode == kModeMonthly) return 5;
  if (mode == kModeWeekday || mode == kModeCron) return 6;
  if (mode == kModeHotKey) return 2;
  if (mode == kModeAfter) return 4;
  if (mode == kModeEvent) return 1;
  return 4;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "HH:NN", two digits each, within the day.
bool IsClockTime(std::string_view text) {
  if (text.size() != 5 || text[2] != ':' || !IsDigits(text.substr(0, 2)) || !IsDigits(text.substr(3, 2))) {
    return false;
  }
  return StrToIntDef(text.substr(0, 2), 99) < 24 && StrToIntDef(text.substr(3, 2), 99) < 60;
}

// A list item as the editor writes it: a number or an ascending range.
bool IsPlainListItem(std::string_view item) {
  const std::size_t dash = item.find('-');
  if (dash == std::string_view::npos) return IsDigits(item);
  const std::string_view low = item.substr(0, dash);
  const std::string_view high = item.substr(dash + 1);
  if (!IsDigits(low) || !IsDigits(high) || low.size() > 9 || high.size() > 9) return false;
  return StrToIntDef(low, 0) <= StrToIntDef(high, -1);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string JoinNumbers(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "" : ",") + value;
  return text;
}

class LineChecker {
 public:
  LineChecker(std::vector<TaskFinding>& findings, int line, std::string task_id)
      : findings_(findings), line_(line), task_id_(std::move(task_id)) {}

  void Warn(std::string message) {
    findings_.push_back({line_, task_id_, TaskFindingSeverity::kWarning, std::move(message)});
  }
  void Refuse(std::string message) {
    findings_.push_back({line_, task_id_, TaskFindingSeverity::kRefused, std::move(message)});
  }

 private:
  std::vector<TaskFinding>& findings_;
  int line_;
  std::string task_id_;
};

// The list of field `number` (a time mode's days, weeks or weekdays):
// items the engine drops or reads otherwise than written.
void CheckList(LineChecker& check, std::string_view params, int number, const char* what, const std::string& uses) {
  std::string compact = ModeParamField(params, number);
  std::erase(compact, ' ');
  for (const std::string& item : SplitText(compact, ",")) {
    if (item.empty() || IsPlainListItem(item)) continue;
    const std::vector<std::string> read = ExpandNumberList(item);
    check.Warn("the " + std::string(what) + " list item " + Quoted(item) + " is not a number or a range: " +
               (read.empty() ? std::string("the engine drops it")
                             : "the engine reads it as " + JoinNumbers(read)) + uses);
  }
}

// What the list-wide checks need of a line: kept small, a list may hold
// thousands of lines.
struct CheckedTask {
  int line = 0;
  std::string id;
  std::string mode;
  std::string after_id;        // AFTER
  std::uint16_t hot_key = 0;   // HOTKEY
  std::string hot_key_name;    // HOTKEY: the shortcut as the line names it
  std::string hot_key_code;    // HOTKEY: the code field as written
};

// The line the engine would have to run first for `task` to run: a chain of
// AFTER tasks that leads back to itself never starts.
void CheckAfterChains(const std::vector<CheckedTask>& tasks, std::vector<TaskFinding>& findings) {
  std::map<std::string, std::vector<std::size_t>> by_id;
  for (std::size_t i = 0; i < tasks.size(); ++i) by_id[tasks[i].id].push_back(i);
  // 0 unknown, 1 being walked, 2 can start, 3 never starts.
  std::vector<int> state(tasks.size(), 0);
  for (std::size_t start = 0; start < tasks.size(); ++start) {
    const CheckedTask& first = tasks[start];
    if (first.mode != kModeAfter || state[start] != 0) continue;
    LineChecker check(findings, first.line, first.id);
    if (first.after_id.empty()) {
      check.Warn("the AFTER task names no preceding task: it never runs");
      state[start] = 3;
      continue;
    }
    const auto found = by_id.find(first.after_id);
    if (found == by_id.end()) {
      check.Warn("the preceding task " + first.after_id + " is not in the list: this task never runs");
      state[start] = 3;
      continue;
    }
    // Walks the predecessors (the first task holding each identifier stands
    // for all: any of them starts the follower) until one can start, one
    // never does, or the walk meets itself.
    std::vector<std::size_t> path{start};
    state[start] = 1;
    int outcome = 3;
    std::size_t at = start;
    while (true) {
      const auto next_ids = by_id.find(tasks[at].after_id);
      if (next_ids == by_id.end() || tasks[at].after_id.empty()) {
        outcome = 3;
        break;
      }
      bool any_starts = false;
      for (const std::size_t k : next_ids->second) {
        if (tasks[k].mode != kModeAfter || state[k] == 2) any_starts = true;
      }
      if (any_starts) {
        outcome = 2;
        break;
      }
      const std::size_t next = next_ids->second.front();
      if (state[next] == 3) break;
      if (state[next] == 1) {
        std::string cycle;
        bool in_cycle = false;
        for (const std::size_t k : path) {
          in_cycle = in_cycle || k == next;
          if (in_cycle) cycle += tasks[k].id + " -> ";
        }
        cycle += tasks[next].id;
        LineChecker(findings, first.line, first.id)
            .Warn("AFTER tasks wait for each other in a circle (" + cycle + "): none of them ever runs");
        break;
      }
      state[next] = 1;
      path.push_back(next);
      at = next;
    }
    for (const std::size_t k : path) state[k] = outcome;
  }
}

void CheckHotKeys(const std::vector<CheckedTask>& tasks, std::vector<TaskFinding>& findings) {
  std::map<std::uint16_t, const CheckedTask*> first_with;
  for (const CheckedTask& task : tasks) {
    if (task.mode != kModeHotKey) continue;
    LineChecker check(findings, task.line, task.id);
    if (task.hot_key == 0) {
      check.Warn("the hot-key code " + Quoted(task.hot_key_code) +
                 " is not a shortcut (4 hexadecimal digits): the task never runs");
      continue;
    }
    const auto [earlier, added] = first_with.emplace(task.hot_key, &task);
    if (!added) {
      check.Warn("hot key " + task.hot_key_name + " is also the hot key of task " + earlier->second->id +
                 " (line " + IntToStr(earlier->second->line) +
                 "): one press runs both");
    }
  }
}

// The action and its argument, the mode and its parameters of a line
// whose items are written without stray spaces.
void CheckKeywordsAndArgument(LineChecker& check, const TaskFields& task, bool known_mode, const std::string& uses) {
  if (!IsKnownAction(task.Action)) {
    check.Warn("unknown action " + Quoted(task.Action) +
               ": when the task runs it only logs \"Executing task: " + task.Action + "\" and does nothing");
  } else if (task.Arguments.empty()) {
    check.Warn("the " + task.Action + " action has no argument: when the task runs it logs \"" + task.Action +
               ": Invalid argument\" and does nothing");
  } else if (task.Arguments.front().empty()) {
    check.Warn("the argument of the " + task.Action + " action is empty");
  } else if (Trim(task.Arguments.front()).size() != task.Arguments.front().size()) {
    check.Warn("the argument " + Quoted(task.Arguments.front()) + " begins or ends with a space, which is used too");
  }
  if (!known_mode) check.Warn("unknown mode " + Quoted(task.Mode) + ", run as DAILY" + uses);

  const std::string_view params = task.ModeParams;
  int fields = 1;
  for (const char c : params) fields += c == ';' ? 1 : 0;
  const int read = FieldsReadBy(task.Mode);
  if (fields > read) {
    check.Warn("the mode parameters have " + IntToStr(fields) + " fields; " + (known_mode ? task.Mode : "DAILY") +
               " reads " + IntToStr(read) + ", the rest is ignored" + uses);
  }

  if (IsScheduledMode(task.Mode) && task.Mode != kModeCron) {
    const std::string start = ModeParamField(params, 1);
    if (!IsClockTime(start)) {
      check.Warn("the time " + Quoted(start) + " is not HH:MM" + uses);
    }
    if (task.Mode == kModeWeekly) CheckList(check, params, 5, "day-of-week", uses);
    if (task.Mode == kModeWeekday) {
      CheckList(check, params, 5, "week", uses);
      CheckList(check, params, 6, "day-of-week", uses);
    }
    if (task.Mode == kModeMonthly) CheckList(check, params, 5, "day", uses);
  }
}

void CheckLine(std::string_view text, int line, TDateTime now, std::string_view stored, TaskCheckScope scope,
               std::vector<TaskFinding>& findings, std::vector<CheckedTask>& tasks) {
  const std::vector<std::string> items = SplitTaskLine(text);
  const std::string id = items.empty() ? std::string() : items[0];
  LineChecker check(findings, line, id);
  TaskFields task;
  if (!ParseTaskLine(text, task)) {
    check.Warn("not a task line (fewer than four items separated by \"||\"): the engine skips it");
    return;
  }

  const bool known_mode = IsKnownMode(task.Mode);
  const bool scheduled = IsScheduledMode(task.Mode);
  const std::string schedule = scheduled ? BuildScheduleText(task) : std::string();
  const std::string uses = scheduled ? ": the engine uses the schedule " + schedule : std::string();

  // Spaces around "||" become part of the items: " send " is no keyword.
  // Everything else said of such a line would follow from that, so it is
  // said once, with what the engine makes of the line.
  bool spaced = false;
  for (std::size_t i = 0; i < 4 && i < items.size(); ++i) {
    if (Trim(items[i]).size() != items[i].size()) spaced = true;
  }
  if (spaced) {
    check.Warn("spaces around \"||\" are part of the items: the engine reads action " + Quoted(task.Action) +
               (IsKnownAction(task.Action) ? "" : " (unknown: the task does nothing)") + ", mode " +
               Quoted(task.Mode) + (known_mode ? "" : " (unknown: run as DAILY)") +
               (task.TaskID.empty() ? "" : ", identifier " + Quoted(task.TaskID)) + uses);
  } else {
    CheckKeywordsAndArgument(check, task, known_mode, uses);
  }
  // The settings store writes some spaces as "+" itself (a leading space, a
  // space before another); a line stored as the store would write it holds
  // no "+" that was meant as a plus sign.
  if (!stored.empty() && stored != EncodeValue(text)) {
    // The argument is what follows the fourth separator in the stored text.
    std::size_t at = 0;
    for (int k = 0; k < 4 && at != std::string_view::npos; ++k) {
      at = stored.find(kTaskItemSeparator, at);
      if (at != std::string_view::npos) at += kTaskItemSeparator.size();
    }
    if (at != std::string_view::npos && stored.find('+', at) != std::string_view::npos && !task.Arguments.empty()) {
      check.Warn("\"+\" in the stored value reads as a space: the argument is " + Quoted(task.Arguments.front()) +
                 " (write %2B for a plus sign)");
    }
  }

  if (scheduled && scope == TaskCheckScope::kAll) {
    // What the engine does when it adds the schedule: parse it and search
    // its first due time; an error refuses the line.
    try {
      TChronSchedule parsed;
      ParseCronExpression(schedule, parsed);
      NextCronTime(parsed, now);
    } catch (const std::bad_alloc&) {
      check.Refuse("Unable to add task #" + IntToStr(line - 1) + ": Out of memory");
    } catch (const std::exception& e) {
      check.Refuse("Unable to add task #" + IntToStr(line - 1) + ": " + e.what());
    }
  }
  CheckedTask checked{line, std::move(task.TaskID), std::move(task.Mode)};
  if (checked.mode == kModeAfter) checked.after_id = std::move(task.AfterTaskID);
  if (checked.mode == kModeHotKey) {
    checked.hot_key = task.HotKey;
    checked.hot_key_name = HotKeyName(task);
    checked.hot_key_code = ModeParamField(task.ModeParams, 2);
  }
  tasks.push_back(std::move(checked));
}

}  // namespace

std::vector<TaskFinding> CheckTaskLines(const std::vector<std::string>& lines, TDateTime now,
                                        const std::vector<std::string>& stored_lines, TaskCheckScope scope) {
  std::vector<TaskFinding> findings;
  std::vector<CheckedTask> tasks;
  tasks.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view stored = i < stored_lines.size() ? std::string_view(stored_lines[i]) : std::string_view();
    CheckLine(lines[i], static_cast<int>(i + 1), now, stored, scope, findings, tasks);
  }
  CheckAfterChains(tasks, findings);
  CheckHotKeys(tasks, findings);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const TaskFinding& a, const TaskFinding& b) { return a.line < b.line; });
  return findings;
}

std::string FormatTaskFinding(const TaskFinding& finding) {
  return "line " + IntToStr(finding.line) + " (" + finding.task_id +
         "): " + (finding.severity == TaskFindingSeverity::kRefused ? "refused: " : "") + finding.message;
}

std::vector<std::string> SplitStoredTaskLines(std::string_view stored_value) {
  std::vector<std::string> lines;
  std::string current;
  bool ended = false;
  for (std::size_t i = 0; i < stored_value.size();) {
    if (stored_value.compare(i, 2, "%%") == 0) {
      current += "%%";
      i += 2;
      continue;
    }
    const bool cr = stored_value.compare(i, 3, "%0D") == 0 || stored_value.compare(i, 3, "%0d") == 0;
    const bool lf = stored_value.compare(i, 3, "%0A") == 0 || stored_value.compare(i, 3, "%0a") == 0;
    if (cr || lf) {
      i += 3;
      if (cr && (stored_value.compare(i, 3, "%0A") == 0 || stored_value.compare(i, 3, "%0a") == 0)) i += 3;
      lines.push_back(std::move(current));
      current.clear();
      ended = true;
      continue;
    }
    current += stored_value[i];
    ended = false;
    ++i;
  }
  if (!ended && (!current.empty() || lines.empty())) lines.push_back(std::move(current));
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}

}  // namespace zv
