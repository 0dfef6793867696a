// zcron: explains when a cron expression or a task line is due, checks a
// task list and plans its runs, so that a schedule can be checked before it
// is trusted.
//
//   zcron next "0 30 8 * * 1-5" -n 5 --from 2024-05-20T00:00:00
//   zcron task "0A1B2C3D||NEWLOG||MONTHLY||00:00;NN;1;1;1,32||Line-1"
//   zcron check tasks.txt
//   zcron plan tasks.txt --from 2024-05-20 --to 2024-05-27
//
// Errors are printed as the module logs them; exit status 0 when the
// command did its work, 1 for an expression or task that cannot run (or a
// task list with a refused line), 2 for a usage error.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/datetime.h"
#include "base/text.h"
#include "base/time_zone.h"
#include "cron/cron_describe.h"
#include "cron/cron_expression.h"
#include "cron/schedule.h"
#include "tasks/task_check.h"
#include "tasks/task_file.h"
#include "tasks/task_line.h"
#include "tasks/task_schedule.h"
#include "zcron_plan.h"
#include "zcron_text.h"

namespace {

using namespace zv;
using namespace zv::zcron;

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
// The default for -n; the default for --max, kDefaultMaxRuns, comes from zcron_plan.h.
constexpr long long kDefaultCount = 10;

constexpr const char* kUsage =
    "Usage:\n"
    "  zcron next \"EXPR\" [-n N] [--from TIME]\n"
    "      the fields of a cron expression, a reading in words, and its next N\n"
    "      due times (default 10)\n"
    "  zcron task \"LINE\" [-n N] [--from TIME]\n"
    "      the schedule of a task line and the next N times it runs; a HOTKEY,\n"
    "      AFTER or EVENT line is described\n"
    "  zcron check FILE [--from TIME]\n"
    "      every line of a task list that the module refuses or runs otherwise\n"
    "      than it reads; exit status 1 when a line is refused\n"
    "  zcron plan FILE [--from TIME] [--to TIME] [--max N]\n"
    "      a dry run of a task list: every run of its tasks after --from up to\n"
    "      --to (default: one day), AFTER tasks and their delays included, in\n"
    "      time order; at most N runs are listed (default 1000)\n"
    "  zcron help\n"
    "      this text\n"
    "\n"
    "EXPR: second minute hour day month weekday [year]; weekdays 1 = Monday\n"
    "... 7 = Sunday. LINE: identifier||ACTION||MODE||parameters[||argument].\n"
    "FILE: one task line per line (UTF-8, # comments), or a settings file with\n"
    "the list as [Zorvane] Tasks=... . TIME: \"YYYY-MM-DD hh:mm:ss\" or\n"
    "YYYY-MM-DDThh:mm:ss (the seconds or the whole time may be left out), local\n"
    "time; --from defaults to now.\n";

// The options each command takes.
enum OptionBit : unsigned { kCount = 1, kFrom = 2, kTo = 4, kMax = 8 };

// options is a mask of the OptionBit values the command accepts; ParseArguments refuses any other
// option for it.
struct Command {
  std::string_view name;
  std::string_view subject;  // what the one argument is
  unsigned options;
};

// FindCommand looks commands up here. Run then dispatches by name and sends any found command
// other than next, task and check to RunPlan.
constexpr Command kCommands[] = {
    {"next", "a cron expression", kCount | kFrom},
    {"task", "a task line", kCount | kFrom},
    {"check", "a task file", kFrom},
    {"plan", "a task file", kFrom | kTo | kMax},
};

// An empty from or to is resolved later: from to the current time in Run, to to from plus one day
// in RunPlan.
struct Options {
  const Command* command = nullptr;
  std::string subject;
  long long count = kDefaultCount;
  std::optional<TDateTime> from;
  std::optional<TDateTime> to;
  long long max_runs = kDefaultMaxRuns;
};

// The problem comes first, then the whole usage text, both on stderr. Exit status 2.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "zcron: %s\n\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Refuses text that is not a number, and also zero and negatives, so "-n 0" is a usage error.
bool ReadPositive(std::string_view option, const std::string& value, long long& result, std::string& problem) {
  std::int64_t number = 0;
  if (!TryStrToInt64(value, number) || number < 1) {
    problem = std::string(option) + " needs a positive number, not " + Quoted(value);
    return false;
  }
  result = number;
  return true;
}

// result is overwritten even on failure; a failed parse leaves it empty.
bool ReadTime(std::string_view option, const std::string& value, std::optional<TDateTime>& result,
              std::string& problem) {
  result = ParseTimeArgument(value);
  if (!result) {
    problem = std::string(option) + " needs a date and time (YYYY-MM-DD hh:mm:ss or YYYY-MM-DDThh:mm:ss), not " +
              Quoted(value);
    return false;
  }
  return true;
}

// "-n", "--from=...": a dash and a letter. A cron field may begin with a
// minus sign ("-5" is a field, if a bad one), so that is not an option.
bool LooksLikeOption(std::string_view argument) {
  // Only the part before '=' is judged. "-n" and "--from=x" are options. "-5", "-" and "--" are
  // not, so they count as the subject.
  const std::string_view name = argument.substr(0, argument.find('='));
  const std::size_t dashes = name.starts_with("--") ? 2 : name.starts_with("-") ? 1 : 0;
  if (dashes == 0 || name.size() == dashes) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dashes), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Reads the arguments after the command; false with `problem` naming the
// argument at fault.
bool ParseArguments(int argc, char** argv, Options& options, std::string& problem) {
  static const struct {
    std::string_view text;
    OptionBit bit;
  } kOptionNames[] = {{"-n", kCount}, {"--from", kFrom}, {"--to", kTo}, {"--max", kMax}};
  bool have_subject = false;
  // Starts at 2, since argv[1] is the command name that Run has already looked up.
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!LooksLikeOption(argument)) {
      // A second argument that is not an option is refused, naming what the command's one argument
      // should be.
      if (have_subject) {
        problem = "unexpected argument " + Quoted(argument) + ": " + std::string(options.command->name) +
                  " takes one, " + std::string(options.command->subject);
        return false;
      }
      options.subject = argument;
      have_subject = true;
      continue;
    }
    // "--from=2024-05-20" or "--from 2024-05-20".
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const auto known = std::find_if(std::begin(kOptionNames), std::end(kOptionNames),
                                    [name](const auto& option) { return option.text == name; });
    if (known == std::end(kOptionNames)) {
      problem = "unknown option " + Quoted(name);
      return false;
    }
    // A known option that this command does not take, such as "next --to", is a usage error.
    if ((options.command->options & known->bit) == 0) {
      problem = std::string(options.command->name) + " takes no option " + std::string(name);
      return false;
    }
    std::string value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value even if it looks like an option: "--from -n" gives
      // the value "-n", which ReadTime then refuses.
      value = argv[++i];
    } else {
      problem = std::string(name) + " needs a value";
      return false;
    }
    // kTo is the only bit left for the last arm.
    const bool read = known->bit == kCount  ? ReadPositive(name, value, options.count, problem)
                      : known->bit == kMax  ? ReadPositive(name, value, options.max_runs, problem)
                      : known->bit == kFrom ? ReadTime(name, value, options.from, problem)
                                            : ReadTime(name, value, options.to, problem);
    if (!read) return false;
  }
  if (!have_subject) {
    problem = std::string(options.command->name) + " needs " + std::string(options.command->subject);
    return false;
  }
  return true;
}

// The table of the fields as the parser reads them:
//   second  minute  hour  day  month  weekday  year
//   0       30      8     *    *      1-5      *
void PrintFields(const CronExpressionFields& fields) {
  // Each column is as wide as the longer of the name and the text, plus two spaces. "second" over
  // "0" gives width 8. The last column is not padded, so no line ends in spaces. fields.text must
  // have no more entries than kCronFieldNames.
  std::string names;
  std::string texts;
  for (std::size_t i = 0; i < fields.text.size(); ++i) {
    const std::string name(kCronFieldNames[i]);
    const std::size_t width = std::max(name.size(), fields.text[i].size()) + 2;
    const bool last = i + 1 == fields.text.size();
    names += last ? name : name + std::string(width - name.size(), ' ');
    texts += last ? fields.text[i] : fields.text[i] + std::string(width - fields.text[i].size(), ' ');
  }
  std::printf("%s\n%s\n", names.c_str(), texts.c_str());
}

// Prints the due times; `task`, when given, filters them by day as the task
// engine does. The first search is the one the module makes when it adds
// the schedule: its error is logged against the task.
int PrintTimes(const TChronSchedule& schedule, TDateTime from, long long count, const TaskFields* task) {
  // Each search starts from the previous due time; NextCronTime returning 0 means there is no
  // further time.
  const TimeZone& zone = LocalTimeZone();
  long long printed = 0;
  TDateTime previous = from;
  // first stays true until the first search returns normally, so only an exception from that first
  // search gets the "Unable to add task #0:" prefix.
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
      const std::string note = LocalTimeNote(due, zone, CronDueEveryHour(schedule));
      // The note from LocalTimeNote is appended in brackets only when it is not empty.
      std::printf("%s%s\n", TimeText(due).c_str(), note.empty() ? "" : ("  [" + note + "]").c_str());
      ++printed;
      previous = due;
    }
  } catch (const std::exception& e) {
    // stdout is flushed first, so the times already printed come before the error when both
    // streams go to one console.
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
  CronExplanation explanation;
  try {
    // A malformed expression exits with status 1 before any output is printed.
    explanation = ExplainCronExpression(options.subject);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return kExitError;
  }
  PrintFields(explanation.fields);
  std::printf("Reading: %s\n", explanation.reading.c_str());
  for (const std::string& note : explanation.notes) std::printf("Warning: %s\n", note.c_str());
  return PrintTimes(explanation.schedule, from, options.count, nullptr);
}

// HOTKEY, AFTER and EVENT tasks run on a trigger, not by a schedule.
int DescribeTrigger(const TaskFields& task) {
  // A HotKey of 0 is taken as a shortcut code that is not four hexadecimal digits, and exits with
  // status 1. Otherwise field 1, the shortcut as the line shows it, is compared without regard to
  // case with the text built from the code; a mismatch is only reported.
  if (task.Mode == kModeHotKey) {
    const std::string shown = ModeParamField(task.ModeParams, 1);
    if (task.HotKey == 0) {
      std::printf("HOTKEY task: the shortcut code %s is not 4 hexadecimal digits: it never runs\n",
                  Quoted(ModeParamField(task.ModeParams, 2)).c_str());
      return kExitError;
    }
    const std::string shortcut = ShortcutText(task.HotKey);
    std::printf("HOTKEY task: runs when the shortcut %s (code %s) is pressed\n", shortcut.c_str(),
                IntToHex(task.HotKey, 4).c_str());
    if (!SameText(shown, shortcut)) {
      std::printf("The line shows it as %s; the code decides.\n", Quoted(shown).c_str());
    }
    return kExitOk;
  }
  if (task.Mode == kModeAfter) {
    // An empty identifier, or one made only of zeros such as "0000", follows no task.
    if (task.AfterTaskID.empty() || task.AfterTaskID.find_first_not_of('0') == std::string::npos) {
      std::printf("AFTER task: follows no task: it never runs\n");
      return kExitError;
    }
    if (task.DelaySeconds <= 0) {
      std::printf("AFTER task: runs right after task %s has run, in the same chain\n", task.AfterTaskID.c_str());
    } else {
      const std::string delay = DelayText(task.DelaySeconds);
      std::printf("AFTER task: runs %s after task %s has run; a further run of %s within the %s starts the wait "
                  "again\n",
                  delay.c_str(), task.AfterTaskID.c_str(), task.AfterTaskID.c_str(), delay.c_str());
    }
    return kExitOk;
  }
  // Any mode that is neither scheduled nor HOTKEY nor AFTER lands here and is described by Param5.
  std::printf("EVENT task: runs when the host reports the event %s\n", Quoted(task.Param5).c_str());
  return kExitOk;
}

int RunTask(const Options& options, TDateTime from) {
  TaskFields task;
  // ParseTaskLine fails only for a line with fewer than four items, as the message says.
  if (!ParseTaskLine(options.subject, task)) {
    std::fprintf(stderr, "Not a task line: fewer than four items, the task engine skips it\n");
    return kExitError;
  }
  if (!IsScheduledMode(task.Mode)) return DescribeTrigger(task);
  // The cron text is built from the task's fields, printed, and then parsed the way the module
  // adds it.
  const std::string text = BuildScheduleText(task);
  std::printf("Schedule: %s\n", text.c_str());
  // What the line says otherwise than it runs ("8:30" runs at midnight).
  for (const TaskFinding& finding : CheckTaskLines({options.subject}, from)) {
    if (finding.severity == TaskFindingSeverity::kWarning) std::printf("Warning: %s\n", finding.message.c_str());
  }
  TChronSchedule schedule;
  try {
    ParseCronExpression(text, schedule);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "Unable to add task #0: %s\n", e.what());
    return kExitError;
  }
  // The task is passed along so that days the task's day filter refuses are skipped.
  return PrintTimes(schedule, from, options.count, &task);
}

// Reads a task or settings file; what is wrong with a settings file goes to
// the error output, the findings of its lines to the output.
bool ReadList(const std::string& file_name, TaskList& list) {
  std::string error;
  if (!ReadTaskListFile(file_name, list, error)) {
    std::fprintf(stderr, "zcron: %s\n", error.c_str());
    return false;
  }
  // Warnings go to stderr, which is flushed before the findings are printed to stdout.
  for (const std::string& warning : list.warnings) std::fprintf(stderr, "zcron: %s\n", warning.c_str());
  std::fflush(stderr);
  return true;
}

int RunCheck(const Options& options, TDateTime from) {
  TaskList list;
  if (!ReadList(options.subject, list)) return kExitError;
  const std::vector<TaskFinding> findings = CheckTaskLines(list.lines, from, list.stored_lines);
  int refused = 0;
  for (TaskFinding finding : findings) {
    if (finding.severity == TaskFindingSeverity::kRefused) ++refused;
    // A task file's lines are named by where they stand in the file.
    if (!list.file_lines.empty()) finding.line = list.file_lines[static_cast<std::size_t>(finding.line - 1)];
    std::printf("%s\n", FormatTaskFinding(finding).c_str());
  }
  std::printf("%zu task lines, %zu findings, %d refused\n", list.lines.size(), findings.size(), refused);
  // Only refused lines make the exit status 1; warnings alone still exit 0.
  return refused > 0 ? kExitError : kExitOk;
}

int RunPlan(const Options& options, TDateTime from) {
  PlanOptions plan;
  plan.from = from;
  // A TDateTime counts in days, so adding 1.0 gives the one-day default.
  plan.to = options.to ? *options.to : from + 1.0;
  plan.max_runs = options.max_runs;
  // Checked before the file is read, so a bad range exits with status 2 without touching the file.
  if (plan.to <= plan.from) {
    return UsageError("--to " + TimeText(plan.to) + " is not after --from " + TimeText(plan.from));
  }
  TaskList list;
  if (!ReadList(options.subject, list)) return kExitError;
  PrintPlan(list, plan, LocalTimeZone(), stdout);
  return kExitOk;
}

int Run(int argc, char** argv) {
  if (argc < 2) return UsageError("which command? next, task, check, plan or help");
  const std::string_view name = argv[1];
  // Every argument is scanned before anything else, so "-h" or "--help" anywhere, even where an
  // option value should be, prints the usage and exits 0. "help" counts only as the command.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h" || (i == 1 && argument == "help")) {
      std::fputs(kUsage, stdout);
      return kExitOk;
    }
  }
  Options options;
  options.command = FindCommand(name);
  if (options.command == nullptr) {
    return UsageError("unknown command " + Quoted(name) + ": next, task, check, plan or help");
  }
  std::string problem;
  if (!ParseArguments(argc, argv, options, problem)) return UsageError(problem);
  // Resolved once here, so all output of one command is measured from the same moment.
  const TDateTime from = options.from ? *options.from : SystemClock().Now();
  if (name == "next") return RunNext(options, from);
  if (name == "task") return RunTask(options, from);
  if (name == "check") return RunCheck(options, from);
  return RunPlan(options, from);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // An exception that escapes a command is printed with the "zcron:" prefix and gives exit
    // status 1.
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zcron: %s\n", e.what());
    return kExitError;
  }
}
