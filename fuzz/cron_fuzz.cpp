// Cron expressions and task lines from outside text: parse, then a few
// searches. Only the module's own errors (zv::Exception) may come out; any
// other exception, a crash, a hang or unbounded memory is a finding.
//
// A cron expression is also explained in words, as zcron does.
//
// An input that holds "||" is a task line: its schedule text is built and
// its run days are filtered as the task engine does. Anything else is a cron
// expression. The From time is taken from the input's checksum, so the
// corpus stays plain text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/crc32.h"
#include "base/datetime.h"
#include "base/errors.h"
#include "cron/cron_describe.h"
#include "cron/cron_expression.h"
#include "tasks/task_line.h"
#include "tasks/task_schedule.h"

namespace {

using namespace zv;

constexpr int kSearchSteps = 4;

void Search(const TChronSchedule& schedule, TDateTime from, const TaskFields* task) {
  TDateTime previous = from;
  for (int step = 0; step < kSearchSteps; ++step) {
    const TDateTime next = NextCronTime(schedule, previous);
    if (next == 0) break;
    if (next <= previous) __builtin_trap();  // the search never goes back
    if (task != nullptr) MatchScheduleDay(*task, next);
    previous = next;
  }
  // With a start and an end around the last time found.
  NextCronTime(schedule, from, previous - 0.5, previous + 1.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::uint32_t crc = Crc32Jam(text);
  // From somewhere between 1890 and 3100, to the millisecond.
  const TDateTime from = -3650.0 + static_cast<double>(crc % 442000u) + static_cast<double>(crc >> 20) / 4096.0;
  try {
    TChronSchedule schedule;
    if (text.find("||") != std::string_view::npos) {
      TaskFields task;
      if (!ParseTaskLine(text, task) || !IsScheduledMode(task.Mode)) return 0;
      ParseCronExpression(BuildScheduleText(task), schedule);
      Search(schedule, from, &task);
    } else {
      ExplainCronExpression(text);
      ParseCronExpression(text, schedule);
      Search(schedule, from, nullptr);
    }
  } catch (const Exception&) {
    // Bad input gets its error: that is the expected outcome.
  }
  return 0;
}
