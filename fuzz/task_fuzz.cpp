// Task lines from settings files and the registry, read the way the task
// engine and `zcron task` read them: the items, the mode-parameter fields,
// the number lists and the editor's compressed form of them, and for a
// time mode its schedule text, parsed and searched with the day filter
// skipping refused days as zcron does. Only the module's own errors
// (zv::Exception) may come out; a broken rule below is a finding.
//
// The input is one task line, plain text; the list check reads it as a
// task list, a task per text line. The From time of the search is
// taken from its checksum, so the corpus stays plain text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/crc32.h"
#include "base/datetime.h"
#include "base/errors.h"
#include "base/text.h"
#include "cron/cron_expression.h"
#include "tasks/task_check.h"
#include "tasks/task_line.h"
#include "tasks/task_schedule.h"

namespace {

using namespace zv;

constexpr int kDueTimes = 4;        // due times printed, as `zcron task -n 4`
constexpr int kSearchSteps = 40;    // searches, refused days included
constexpr int kFieldsChecked = 8;

bool HasLowerCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

// A number list expands within its bounds into canonical numbers, and the
// editor's compressed form of those numbers expands back to them, sorted and
// without duplicates. Only numbers 0..kMaxExpandedRange-1 take part in the
// round trip: a longer range is cut on purpose and a negative number has no
// written form that the list reads ("-5--3").
void CheckNumberList(std::string_view text) {
  const std::vector<std::string> expanded = ExpandNumberList(text);
  if (expanded.size() > kMaxExpandedValues) __builtin_trap();
  std::vector<int> values;
  for (const std::string& item : expanded) {
    std::int32_t value = 0;
    if (!TryStrToInt(item, value) || IntToStr(value) != item) __builtin_trap();
    if (value >= 0 && value < kMaxExpandedRange) values.push_back(value);
  }
  const std::string compressed = CompressNumberList(values);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  const std::vector<std::string> back = ExpandNumberList(compressed);
  if (back.size() != values.size()) __builtin_trap();
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (back[i] != IntToStr(values[i])) __builtin_trap();
  }
}

// `zcron task`: the schedule text, then due times; a day that the filter
// refuses is skipped whole.
void RunSchedule(TaskFields& task, TDateTime from) {
  const std::string text = BuildScheduleText(task);
  TChronSchedule schedule;
  ParseCronExpression(text, schedule);
  TDateTime previous = from;
  int printed = 0;
  for (int step = 0; step < kSearchSteps && printed < kDueTimes; ++step) {
    const TDateTime due = NextCronTime(schedule, previous);
    if (due == 0) break;
    if (due <= previous) __builtin_trap();  // the search never goes back
    if (!MatchScheduleDay(task, due)) {
      previous = std::max(due, LastSecondOfDay(due));
      continue;
    }
    ++printed;
    previous = due;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::uint32_t crc = Crc32Jam(line);
  // From somewhere between 1890 and 3100, to the millisecond.
  const TDateTime from = -3650.0 + static_cast<double>(crc % 442000u) + static_cast<double>(crc >> 20) / 4096.0;

  // The list check takes the input as a task list, a task per text line:
  // whatever the lines, it reports and never throws.
  CheckTaskLines(SplitText(line, "\n"), from, SplitText(line, "\n"));

  const std::vector<std::string> items = SplitTaskLine(line);
  if (items.empty()) __builtin_trap();
  for (const std::string& item : items) {
    if (item.find(kTaskItemSeparator) != std::string::npos || item.find_first_of("\r\n") != std::string::npos) {
      __builtin_trap();
    }
  }

  // The whole line read as mode parameters: fields hold no ";" and are trimmed.
  for (int number = 0; number <= kFieldsChecked; ++number) {
    const std::string field = ModeParamField(line, number);
    if (field.find(';') != std::string::npos || Trim(field).size() != field.size()) __builtin_trap();
  }
  CheckNumberList(line);

  TaskFields task;
  if (!ParseTaskLine(line, task)) {
    if (items.size() >= 4) __builtin_trap();
    return 0;
  }
  if (items.size() < 4 || task.Arguments.size() != items.size() - 4) __builtin_trap();
  if (HasLowerCase(task.Action) || HasLowerCase(task.Mode)) __builtin_trap();
  if (task.Mode != kModeHotKey && task.HotKey != 0) __builtin_trap();
  if (task.Mode != kModeAfter && (task.DelaySeconds != 0 || !task.AfterTaskID.empty())) __builtin_trap();
  if (!task.AfterTaskID.empty() && task.AfterTaskID == task.TaskID) __builtin_trap();
  CheckNumberList(task.Param5);
  CheckNumberList(task.Param6);
  if (TaskIdOf(line).size() != 8) __builtin_trap();

  if (!IsScheduledMode(task.Mode)) return 0;
  try {
    RunSchedule(task, from);
  } catch (const Exception&) {
    // A schedule text the cron parser refuses, or a search that gives up:
    // the task gets "Unable to add task #n: ..." and never runs by schedule.
  }
  return 0;
}
