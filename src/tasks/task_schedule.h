#pragma once
// How a time-based task becomes a schedule: the cron expression built from
// its mode parameters, and the day filter that the engine applies when the
// schedule fires (the last week of a month and the last day of a month are
// not expressible in the cron grammar, so the expression fires on every
// candidate day and the filter keeps the right ones).
//
//   TaskFields task;
//   ParseTaskLine("0A1B2C3D||NEWLOG||MONTHLY||00:00;NN;1;1;1,32||Line-1", task);
//   BuildScheduleText(task);            // "0 0 0 1,28,29,30,31 * * *"
//   MatchScheduleDay(task, fire_time);  // false on 28 May, true on 31 May

#include <string>
#include <string_view>

#include "base/datetime.h"
#include "tasks/task_line.h"

namespace zv {

// HOTKEY, AFTER and EVENT tasks have no schedule; every other mode (an
// unknown one runs as DAILY) has one.
bool IsScheduledMode(std::string_view mode);

// The seven-field expression (second ... weekday, then "*" for the year) of
// a time-based task. For MONTHLY it also sets task.LastDayCandidates.
std::string BuildScheduleText(TaskFields& task);

// The day of `date` is the last of its month.
bool IsLastDayOfMonth(TDateTime date);

// Whether a task whose schedule fired at `fire_time` runs on that day:
// WEEKDAY by the week of the month (days 1-7 week 1 ... 29-31 week 5; week 6
// is the last seven days), MONTHLY by the last-day candidates; every other
// task runs.
bool MatchScheduleDay(const TaskFields& task, TDateTime fire_time);

}  // namespace zv
