/*
 * Builds the editor's preview for a task line. Hotkey, after-task and event tasks get a sentence
 * naming their trigger. Scheduled tasks go through the engine's schedule text and cron parser, and
 * the preview lists up to three next due times. An exception from either step becomes the preview
 * text itself.
 */
#include "ui/task_preview.h"

#include "base/format.h"
#include "cron/cron_expression.h"
#include "tasks/task_line.h"
#include "tasks/task_schedule.h"

namespace zv {
namespace {

constexpr int kRunsShown = 3;
// Candidates looked at for the day filter (the last week or day of a month)
// before the preview gives up.
constexpr int kMaxCandidates = 400;

std::string TimeText(TDateTime time) {
  const DateTimeParts p = DecodeDateTime(time);
  return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", {p.year, p.month, p.day, p.hour, p.minute, p.second});
}

}  // namespace

std::string TaskPreviewText(const std::string& line, TDateTime now) {
  if (line.empty()) return {};
  TaskFields task;
  // The parser needs the identifier field, so a dummy one is prefixed; a line the parser refuses
  // previews as an empty string.
  if (!ParseTaskLine("00000000||" + line, task)) return {};
  if (task.Mode == kModeHotKey) return "Runs when the shortcut " + ModeParamField(task.ModeParams, 1) + " is pressed";
  if (task.Mode == kModeAfter) {
    // The editor writes "0" when no task is chosen.
    if (task.AfterTaskID.find_first_not_of('0') == std::string::npos) return "Follows no task: it never runs";
    const std::string delay = task.DelaySeconds == 0 ? "right" : std::to_string(task.DelaySeconds) + " s";
    return "Runs " + delay + " after task " + task.AfterTaskID + " has run";
  }
  if (task.Mode == kModeEvent) return "Runs when the host reports the event " + task.Param5;
  try {
    const std::string text = BuildScheduleText(task);
    TChronSchedule schedule;
    ParseCronExpression(text, schedule);
    std::string runs;
    int shown = 0;
    TDateTime after = now;
    for (int i = 0; i < kMaxCandidates && shown < kRunsShown; ++i) {
      const TDateTime next = NextCronTime(schedule, after);
      if (next == 0) break;
      // The cursor moves past a candidate even when the day filter rejects it, so each pass of the
      // loop looks further on; kMaxCandidates bounds how many rejections are tried.
      after = next;
      if (!MatchScheduleDay(task, next)) continue;
      // Only the first kept run adds the header, so one run gives "Next runs:\r\n2024-05-20
      // 08:30:00" and each further run adds another CR LF and time.
      runs += (shown++ == 0 ? "Next runs:" : "") + std::string("\r\n") + TimeText(next);
    }
    return shown == 0 ? "No run is due" : runs;
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace zv
