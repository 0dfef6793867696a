#include "zcron_plan.h"

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "cron/cron_expression.h"
#include "cron/schedule.h"
#include "tasks/task_check.h"
#include "tasks/task_line.h"
#include "tasks/task_schedule.h"
#include "zcron_text.h"

namespace zv::zcron {
namespace {

struct PlanTask {
  int line = 0;  // as the user counts it: the file line, or the place in a stored list
  TaskFields fields;
  bool refused = false;
  bool scheduled = false;
  TChronSchedule schedule;
  TDateTime next = 0;          // the next run by schedule; 0 when none is left
  TDateTime deadline = 0;      // an armed delayed AFTER run; 0 when none
  std::size_t armed_by = 0;    // the task whose run armed the deadline
  std::int64_t runs = 0;
  std::string search_error;    // the schedule's search failed: it stops
};

// "1 run", "3 runs".
std::string Count(std::int64_t n, std::string_view one, std::string_view many) {
  return IntToStr(n) + " " + std::string(n == 1 ? one : many);
}

std::string Name(const PlanTask& task) { return "line " + IntToStr(task.line) + " (" + task.fields.TaskID + ")"; }

// "OPEN \"Line-1\"": what a run does.
std::string ActionText(const TaskFields& fields) {
  std::string text = fields.Action;
  if (!fields.Arguments.empty()) text += " \"" + fields.Arguments.front() + "\"";
  return text;
}

std::string TriggerText(const TaskFields& fields) {
  if (fields.Mode == kModeHotKey) {
    if (fields.HotKey == 0) return "has no valid shortcut code: it never runs";
    return "runs when the shortcut " + ShortcutText(fields.HotKey) + " is pressed";
  }
  return "runs when the host reports the event " + fields.Param5;
}

class Planner {
 public:
  Planner(std::vector<PlanTask>& tasks, const PlanOptions& options, const TimeZone& zone, std::FILE* out)
      : tasks_(tasks), options_(options), zone_(zone), out_(out) {}

  // Runs the list from options.from to options.to.
  void Run() {
    for (PlanTask& task : tasks_) {
      if (task.scheduled) Advance(task, options_.from);
    }
    while (!stopped_) {
      TDateTime fire = 0;
      TDateTime due = 0;
      for (const PlanTask& task : tasks_) {
        if (task.next != 0 && (fire == 0 || task.next < fire)) fire = task.next;
        if (task.deadline != 0 && (due == 0 || task.deadline < due)) due = task.deadline;
      }
      if (fire != 0 && (due == 0 || fire <= due)) {
        // Schedules due at one moment, in list order.
        for (std::size_t i = 0; i < tasks_.size() && !stopped_; ++i) {
          if (tasks_[i].next != fire) continue;
          std::string chain;
          RunTask(i, chain, fire, {});
          Advance(tasks_[i], fire);
        }
      } else if (due != 0 && due <= options_.to) {
        // One pass of the check timer: every expired delay, in list order,
        // one chain for the pass.
        std::string chain;
        for (std::size_t i = 0; i < tasks_.size() && !stopped_; ++i) {
          const PlanTask& task = tasks_[i];
          if (task.deadline == 0 || task.deadline > due) continue;
          RunTask(i, chain, due,
                  DelayText(task.fields.DelaySeconds) + " after " + tasks_[task.armed_by].fields.TaskID);
        }
      } else {
        break;
      }
    }
  }

  std::int64_t Listed() const { return listed_; }
  bool Stopped() const { return stopped_; }
  TDateTime StoppedAt() const { return stopped_at_; }

 private:
  // The next run by schedule after `after` that the day filter lets
  // through, within the range.
  void Advance(PlanTask& task, TDateTime after) {
    task.next = 0;
    TDateTime previous = after;
    for (;;) {
      TDateTime due = 0;
      try {
        due = NextCronTime(task.schedule, previous);
      } catch (const std::exception& e) {
        task.search_error = "the search for the time after " + TimeText(previous) + " fails: " + e.what();
        return;
      }
      if (due == 0 || due > options_.to) return;
      if (MatchScheduleDay(task.fields, due)) {
        task.next = due;
        return;
      }
      // The filter refuses whole days: go on with the next one.
      previous = LastSecondOfDay(due);
    }
  }

  // What the engine does once a trigger has picked task `i`: the chain
  // holds "[ID]" of every task run in it, and a task already in it does not
  // run again; after the action, its AFTER followers run at once (depth
  // first, in list order) or have their delay started; then its own delay,
  // if one was armed, is cleared.
  void RunTask(std::size_t i, std::string& chain, TDateTime at, const std::string& cause) {
    PlanTask& task = tasks_[i];
    const std::string tag = "[" + task.fields.TaskID + "]";
    if (chain.find(tag) != std::string::npos) {
      task.deadline = 0;
      return;
    }
    chain += tag;
    Print(task, at, cause);
    std::string followers_chain = chain;
    for (std::size_t j = 0; j < tasks_.size(); ++j) {
      PlanTask& follower = tasks_[j];
      if (follower.fields.AfterTaskID.empty() || follower.fields.AfterTaskID != task.fields.TaskID) continue;
      if (follower.fields.DelaySeconds > 0) {
        follower.deadline = AddSeconds(at, follower.fields.DelaySeconds);
        follower.armed_by = i;
        continue;
      }
      RunTask(j, followers_chain, at, "right after " + task.fields.TaskID);
    }
    task.deadline = 0;
  }

  void Print(PlanTask& task, TDateTime at, const std::string& cause) {
    if (listed_ >= options_.max_runs) {
      if (!stopped_) stopped_at_ = at;
      stopped_ = true;
      return;
    }
    ++listed_;
    ++task.runs;
    std::string row = TimeText(at) + "  " + Name(task) + " " + ActionText(task.fields);
    if (!cause.empty()) row += ", " + cause;
    // Delays are measured in elapsed time; only schedules follow the clock.
    if (const std::string note = cause.empty() ? LocalTimeNote(at, zone_, CronDueEveryHour(task.schedule)) : std::string(); !note.empty()) {
      row += "  [" + note + "]";
    }
    std::fprintf(out_, "%s\n", row.c_str());
  }

  std::vector<PlanTask>& tasks_;
  const PlanOptions& options_;
  const TimeZone& zone_;
  std::FILE* out_;
  std::int64_t listed_ = 0;
  bool stopped_ = false;
  TDateTime stopped_at_ = 0;
};

// The AFTER tasks that follow `task_id`, and theirs, indented by depth.
void PrintFollowers(const std::vector<PlanTask>& tasks, const std::string& task_id, int depth,
                    std::set<std::string>& seen, std::set<std::size_t>& shown, std::FILE* out) {
  for (std::size_t j = 0; j < tasks.size(); ++j) {
    const PlanTask& follower = tasks[j];
    if (follower.fields.AfterTaskID.empty() || follower.fields.AfterTaskID != task_id) continue;
    shown.insert(j);
    const std::string when = follower.fields.DelaySeconds > 0 ? DelayText(follower.fields.DelaySeconds) + " later"
                                                              : "at once";
    std::fprintf(out, "%*sthen %s %s, %s\n", 2 + 2 * depth, "", Name(follower).c_str(),
                 ActionText(follower.fields).c_str(), when.c_str());
    if (seen.insert(follower.fields.TaskID).second) {
      PrintFollowers(tasks, follower.fields.TaskID, depth + 1, seen, shown, out);
    }
  }
}

}  // namespace

int PrintPlan(const TaskList& list, const PlanOptions& options, const TimeZone& zone, std::FILE* out) {
  // A task file's lines are named by where they stand in the file.
  const auto user_line = [&list](int position) {
    return list.file_lines.empty() ? position : list.file_lines[static_cast<std::size_t>(position - 1)];
  };
  std::vector<TaskFinding> findings = CheckTaskLines(list.lines, options.from, list.stored_lines);
  std::set<int> refused_positions;
  for (TaskFinding& finding : findings) {
    if (finding.severity == TaskFindingSeverity::kRefused) refused_positions.insert(finding.line);
    finding.line = user_line(finding.line);
  }

  std::vector<PlanTask> tasks;
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    PlanTask task;
    if (!ParseTaskLine(list.lines[i], task.fields)) continue;  // the engine skips it
    const int position = static_cast<int>(i + 1);
    task.line = user_line(position);
    task.refused = refused_positions.count(position) > 0;
    if (IsScheduledMode(task.fields.Mode) && !task.refused) {
      try {
        ParseCronExpression(BuildScheduleText(task.fields), task.schedule);
        task.scheduled = true;
      } catch (const std::exception& e) {
        task.search_error = e.what();  // the check refuses such a line first
      }
    }
    tasks.push_back(std::move(task));
  }

  std::fprintf(out, "Runs after %s up to %s (local time):\n", TimeText(options.from).c_str(),
               TimeText(options.to).c_str());
  Planner planner(tasks, options, zone, out);
  planner.Run();
  if (planner.Listed() == 0) std::fprintf(out, "(no run)\n");
  if (planner.Stopped()) {
    std::fprintf(out, "(the list stops after %lld runs, at %s: --max N lists more)\n",
                 static_cast<long long>(planner.Listed()), TimeText(planner.StoppedAt()).c_str());
  }

  int refused = 0;
  for (const TaskFinding& finding : findings) {
    if (finding.severity != TaskFindingSeverity::kRefused) continue;
    if (refused++ == 0) std::fprintf(out, "Refused, never run by schedule:\n");
    std::fprintf(out, "  %s\n", FormatTaskFinding(finding).c_str());
  }
  bool any_stopped = false;
  for (const PlanTask& task : tasks) {
    if (task.search_error.empty() || task.refused) continue;
    if (!any_stopped) std::fprintf(out, "Schedules that stop:\n");
    any_stopped = true;
    std::fprintf(out, "  %s: %s\n", Name(task).c_str(), task.search_error.c_str());
  }

  std::set<std::size_t> shown;
  bool any_trigger = false;
  for (const PlanTask& task : tasks) {
    if (task.fields.Mode != kModeHotKey && task.fields.Mode != kModeEvent) continue;
    if (!any_trigger) std::fprintf(out, "Without a schedule:\n");
    any_trigger = true;
    std::fprintf(out, "  %s %s: %s\n", Name(task).c_str(), ActionText(task.fields).c_str(),
                 TriggerText(task.fields).c_str());
    std::set<std::string> seen{task.fields.TaskID};
    PrintFollowers(tasks, task.fields.TaskID, 1, seen, shown, out);
  }

  bool any_idle = false;
  for (std::size_t i = 0; i < tasks.size() && !planner.Stopped(); ++i) {
    const PlanTask& task = tasks[i];
    if (task.fields.Mode != kModeAfter || task.runs > 0 || shown.count(i) > 0) continue;
    if (!any_idle) std::fprintf(out, "AFTER tasks with no run in this range:\n");
    any_idle = true;
    std::fprintf(out, "  %s, after %s\n", Name(task).c_str(),
                 task.fields.AfterTaskID.empty() ? "no task" : task.fields.AfterTaskID.c_str());
  }

  std::int64_t runs = 0;
  int tasks_run = 0;
  for (const PlanTask& task : tasks) {
    runs += task.runs;
    tasks_run += task.runs > 0 ? 1 : 0;
  }
  const std::size_t others = findings.size() - static_cast<std::size_t>(refused);
  std::string summary = Count(runs, "run", "runs") + " of " + Count(tasks_run, "task", "tasks") + ", " +
                        Count(refused, "refused line", "refused lines");
  if (others > 0) {
    summary += ", " + Count(static_cast<std::int64_t>(others), "other finding", "other findings") +
               " (zcron check names them)";
  }
  std::fprintf(out, "%s\n", summary.c_str());
  return refused;
}

}  // namespace zv::zcron
