#pragma once
// zcron plan: a dry run of a whole task list. Every run of its tasks in a
// time range, in time order, as the engine makes them: schedule firings
// (with the day filter of WEEKDAY and MONTHLY tasks), the AFTER tasks that
// follow each run at once, and the delayed AFTER runs at the end of their
// delay (a further run of the predecessor within the delay starts it
// again). Tasks without a schedule (HOTKEY, EVENT) are listed once at the
// end with what follows them.

#include <cstdint>
#include <cstdio>

#include "base/datetime.h"
#include "base/time_zone.h"
#include "tasks/task_file.h"

namespace zv::zcron {

// A schedule that fires every second fills a year with 31 million runs:
// the list stops after this many unless asked for more.
inline constexpr std::int64_t kDefaultMaxRuns = 1000;

struct PlanOptions {
  TDateTime from = 0;  // runs after this time ...
  TDateTime to = 0;    // ... up to and including this one
  std::int64_t max_runs = kDefaultMaxRuns;
};

// Prints the plan of `list` to `out`; returns the number of refused lines.
int PrintPlan(const TaskList& list, const PlanOptions& options, const TimeZone& zone, std::FILE* out);

}  // namespace zv::zcron
