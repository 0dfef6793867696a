#pragma once
// Task lines, the only stored form of a task: one 8-bit text per task,
//
//   identifier||ACTION||MODE||parameters[||argument]
//   0A1B2C3D||OPEN||DAILY||08:30;NN;1;1||Line-1
//
// The parameters are fields separated by ";" whose meaning depends on the
// mode. The task editor writes lines; the task engine reads them at every
// settings load (ParseTaskLine) and turns each time mode into a cron
// expression (task_schedule.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"

namespace zv {

inline constexpr std::string_view kTaskItemSeparator = "||";

// Action keywords.
inline constexpr std::string_view kActionOpen = "OPEN";
inline constexpr std::string_view kActionClose = "CLOSE";
inline constexpr std::string_view kActionSend = "SEND";
inline constexpr std::string_view kActionNewLog = "NEWLOG";
inline constexpr std::string_view kActionEvent = "EVENT";

// Mode keywords. An unknown mode is run as DAILY.
inline constexpr std::string_view kModeHourly = "HOURLY";
inline constexpr std::string_view kModeDaily = "DAILY";
inline constexpr std::string_view kModeWeekly = "WEEKLY";
inline constexpr std::string_view kModeWeekday = "WEEKDAY";
inline constexpr std::string_view kModeMonthly = "MONTHLY";
inline constexpr std::string_view kModeHotKey = "HOTKEY";
inline constexpr std::string_view kModeAfter = "AFTER";
inline constexpr std::string_view kModeEvent = "EVENT";
inline constexpr std::string_view kModeCron = "CRON";

// In the MONTHLY day list: the last day of the month, whatever its number.
inline constexpr int kLastDayOfMonth = 32;
// In the WEEKDAY week list: the last occurrence of the weekday in the month.
inline constexpr int kLastWeekOfMonth = 6;

// What a task line says, as the task engine keeps it for each task.
struct TaskFields {
  std::string TaskID;      // item 1
  std::string Action;      // item 2, upper case (ASCII letters)
  std::string Mode;        // item 3, upper case (ASCII letters)
  std::string ModeParams;  // item 4
  // Mode-parameter fields 5 and 6 (the lists of the time modes); for EVENT
  // Param5 holds field 1, the event name.
  std::string Param5;
  std::string Param6;
  std::vector<std::string> Arguments;  // items 5 onward
  // AFTER: the predecessor's identifier (empty when none or the task
  // itself) and the delay in seconds (0: run at once).
  std::string AfterTaskID;
  std::int32_t DelaySeconds = 0;
  // HOTKEY: the shortcut code of field 2 (0 when invalid).
  std::uint16_t HotKey = 0;
  // MONTHLY: the days among 28..31 that stand in for "last day", each
  // followed by ","; set by BuildScheduleText.
  std::string LastDayCandidates;
};

// Splits a line for running: "||" and also CR, LF or CR LF end an item;
// empty items keep their places, except an empty one after a separator at
// the very end, which is dropped.
std::vector<std::string> SplitTaskLine(std::string_view line);

// Fills `task` from a line; false (and `task` untouched) when the line has
// fewer than four items, which the engine skips without a message.
bool ParseTaskLine(std::string_view line, TaskFields& task);

// Mode-parameter field `number` (from 1): the text between the
// (number-1)-th and the number-th ";", trimmed; empty beyond the last.
std::string ModeParamField(std::string_view params, int number);

// A HOTKEY task's shortcut for people: the text the line gives it
// ("Ctrl+Alt+K"), or its code in hexadecimal when the line gives none.
std::string HotKeyName(const TaskFields& task);

// A list such as "1-5,9" as its numbers in written order: 1, 2, 3, 4, 5, 9.
// Spaces are ignored; items that are not a number or an ascending range
// are dropped; duplicates stay. The lists of days, weeks and weekdays need
// at most 32 numbers, so the expansion is bounded: a range gives at most
// kMaxExpandedRange numbers and a list at most kMaxExpandedValues; a
// hand-edited 1-2000000000 costs nothing and still reads as out of range.
inline constexpr std::int64_t kMaxExpandedRange = 1000;
inline constexpr std::size_t kMaxExpandedValues = 10000;
std::vector<std::string> ExpandNumberList(std::string_view text);

// The editor's form of a list: ascending, runs of three or more as low-high,
// shorter runs as single values ({1,2,3,4,5} is "1-5", {8,9,17} is "8,9,17").
std::string CompressNumberList(std::vector<int> values);

// A task identifier: CRC-32/JAMCRC of `seed_text` as 8 upper-case
// hexadecimal digits.
std::string TaskIdOf(std::string_view seed_text);
// A new identifier from a random number and the given date and time.
std::string NewTaskID(TDateTime now);

}  // namespace zv
