// zcron: shows when a cron expression or a task line is due, so that a
// schedule can be checked before it is trusted.
//
//   zcron next "0 30 8 * * 1-5" -n 5 --from "2024-05-20 00:00:00"
//   zcron task "0A1B2C3D||NEWLOG||MONTHLY||00:00;NN;1;1;1,32||Line-1"
//   zcron check tasks.txt
//
// Errors are printed as the module logs them; exit status 0 when the times
// were printed, 1 for an expression or task that cannot run, 2 for a usage
// error.

#include <cstdio>
#include <exception>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/datetime.h"
#include "base/text.h"
#include "cron/cron_expression.h"
#include "tasks/task_check.h"
#include "tasks/task_file.h"
#include "tasks/task_line.h"
#include "tasks/task_schedule.h"

namespace {

using namespace zv;

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kDefaultCount = 10;

constexpr const char* kUsage =
    "Usage:\n"
    "  zcron next \"EXPR\" [-n N] [--from \"YYYY-MM-DD hh:mm:ss\"]\n"
    "      the next N due times of a cron expression (default 10)\n"
    "  zcron task \"LINE\" [-n N] [--from \"YYYY-MM-DD hh:mm:ss\"]\n"
    "      the schedule of a task line and the next N times it runs\n"
    "  zcron check FILE\n"
    "      every line of a task list that the module refuses or runs otherwise\n"
    "      than it reads; FILE holds one task line per line (UTF-8, # comments)\n"
    "      or is a settings file with the list as [Zorvane] Tasks=...\n"
    "\n"
    "EXPR: second minute hour day month weekday [year]; weekdays 1 = Monday\n"
    "... 7 = Sunday. LINE: identifier||ACTION||MODE||parameters[||argument].\n"
    "Times are local; --from defaults to now.\n";

struct Options {
  std::string command;
  std::string text;
  long long count = kDefaultCount;
  std::optional<TDateTime> from;
};

int UsageError(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "zcron: %s\n\n", problem);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

// "YYYY-MM-DD hh:mm:ss", or without the seconds, or the date alone.
std::optional<TDateTime> ParseFrom(const std::string& text) {
  DateTimeParts p;
  int used = 0;
  const char* s = text.c_str();
  const int read = std::sscanf(s, "%4d-%2d-%2d%n %2d:%2d%n:%2d%n", &p.year, &p.month, &p.day, &used, &p.hour,
                               &p.minute, &used, &p.second, &used);
  if (read < 3 || read == 4 || static_cast<std::size_t>(used) != text.size()) return std::nullopt;
  TDateTime value = 0;
  if (!TryEncodeDateTime(p, value)) return std::nullopt;
  return value;
}

std::optional<Options> ParseOptions(int argc, char** argv, const char*& problem) {
  Options options;
  if (argc < 3) {
    problem = argc < 2 ? nullptr : "missing the expression or task line";
    return std::nullopt;
  }
  options.command = argv[1];
  options.text = argv[2];
  if (options.command != "next" && options.command != "task" && options.command != "check") {
    problem = "unknown command";
    return std::nullopt;
  }
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) {
      problem = "an option lacks its value";
      return std::nullopt;
    }
    const std::string value = argv[++i];
    if (option == "-n") {
      std::int64_t count = 0;
      if (!TryStrToInt64(value, count) || count < 1) {
        problem = "-n needs a positive number";
        return std::nullopt;
      }
      options.count = count;
    } else if (option == "--from") {
      options.from = ParseFrom(value);
      if (!options.from) {
        problem = "--from needs a date and time \"YYYY-MM-DD hh:mm:ss\"";
        return std::nullopt;
      }
    } else {
      problem = "unknown option";
      return std::nullopt;
    }
  }
  return options;
}

std::string TimeText(TDateTime value) {
  static constexpr const char* kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const DateTimeParts p = DecodeDateTime(value);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %s", p.year, p.month, p.day, p.hour, p.minute,
                p.second, kDayNames[IsoDayOfWeek(value) - 1]);
  return text;
}

// Prints the due times; `task`, when given, filters them by day as the task
// engine does. The first search is the one the module makes when it adds
// the schedule: its error is logged against the task.
int PrintTimes(const TChronSchedule& schedule, TDateTime from, long long count, const TaskFields* task) {
  long long printed = 0;
  TDateTime previous = from;
  bool first = true;
  try {
    while (printed < count) {
      const TDateTime due = NextCronTime(schedule, previous);
      first = false;
      if (due == 0) {
        if (task != nullptr) {
          std::printf("%s\n", printed == 0 ? "(never runs)" : "(no further run)");
        } else {
          std::printf("%s\n", printed == 0 ? "(never due)" : "(no further due time)");
        }
        break;
      }
      if (task != nullptr && !MatchScheduleDay(*task, due)) {
        // The day filter refuses whole days: go on with the next one.
        previous = LastSecondOfDay(due);
        continue;
      }
      std::printf("%s\n", TimeText(due).c_str());
      ++printed;
      previous = due;
    }
  } catch (const std::exception& e) {
    std::fflush(stdout);
    if (task != nullptr && first) {
      std::fprintf(stderr, "Unable to add task #0: %s\n", e.what());
    } else {
      std::fprintf(stderr, "%s\n", e.what());
    }
    return kExitError;
  }
  return kExitOk;
}

int RunNext(const Options& options, TDateTime from) {
  TChronSchedule schedule;
  try {
    ParseCronExpression(options.text, schedule);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitError;
  }
  return PrintTimes(schedule, from, options.count, nullptr);
}

int RunTask(const Options& options, TDateTime from) {
  TaskFields task;
  if (!ParseTaskLine(options.text, task)) {
    std::fprintf(stderr, "Not a task line: fewer than four items, the task engine skips it\n");
    return kExitError;
  }
  if (!IsScheduledMode(task.Mode)) {
    std::fprintf(stderr, "A %s task has no schedule: it runs %s\n", task.Mode.c_str(),
                 task.Mode == kModeHotKey ? "when its hot key is pressed"
                 : task.Mode == kModeAfter ? "after its preceding task"
                                           : "when the host raises its event");
    return kExitError;
  }
  const std::string text = BuildScheduleText(task);
  std::printf("Schedule: %s\n", text.c_str());
  TChronSchedule schedule;
  try {
    ParseCronExpression(text, schedule);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "Unable to add task #0: %s\n", e.what());
    return kExitError;
  }
  return PrintTimes(schedule, from, options.count, &task);
}

int RunCheck(const Options& options, TDateTime from) {
  TaskList list;
  std::string error;
  if (!ReadTaskListFile(options.text, list, error)) {
    std::fprintf(stderr, "zcron: %s\n", error.c_str());
    return kExitError;
  }
  const std::vector<TaskFinding> findings = CheckTaskLines(list.lines, from, list.stored_lines);
  int refused = 0;
  for (TaskFinding finding : findings) {
    if (finding.severity == TaskFindingSeverity::kRefused) ++refused;
    // A task file's lines are named by where they stand in the file.
    if (!list.file_lines.empty()) finding.line = list.file_lines[static_cast<std::size_t>(finding.line - 1)];
    std::printf("%s\n", FormatTaskFinding(finding).c_str());
  }
  std::printf("%zu task lines, %zu findings, %d refused\n", list.lines.size(), findings.size(), refused);
  return refused > 0 ? kExitError : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
    const char* problem = nullptr;
    const std::optional<Options> options = ParseOptions(argc, argv, problem);
    if (!options) return UsageError(problem);
    const TDateTime from = options->from ? *options->from : SystemClock().Now();
    if (options->command == "check") return RunCheck(*options, from);
    return options->command == "next" ? RunNext(*options, from) : RunTask(*options, from);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zcron: %s\n", e.what());
    return kExitError;
  }
}
