#include "ui/task_preview.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(TaskPreview, ShowsWhatTheEngineWouldDoWithTheLine) {
  // Sunday 13 December 2026, 04:00.
  const TDateTime now = EncodeDateTime({2026, 12, 13, 4, 0, 0, 0});
  static const struct {
    const char* line;
    const char* text;
  } kCases[] = {
      {"OPEN||DAILY||08:30;NN;1;1||Line-1",
       "Next runs:\r\n2026-12-13 08:30:00\r\n2026-12-14 08:30:00\r\n2026-12-15 08:30:00"},
      // The last day of each month, through the engine's day filter.
      {"OPEN||MONTHLY||00:00;NN;1;1;32", "Next runs:\r\n2026-12-31 00:00:00\r\n2027-01-31 00:00:00\r\n2027-02-28 00:00:00"},
      // The last Friday of each month.
      {"OPEN||WEEKDAY||09:00;NN;1;1;6;5", "Next runs:\r\n2026-12-25 09:00:00\r\n2027-01-29 09:00:00\r\n2027-02-26 09:00:00"},
      // Strictly after now, as the schedule thread computes it.
      {"SEND||CRON||*;*;*;*;*/20;0||x", "Next runs:\r\n2026-12-13 04:20:00\r\n2026-12-13 04:40:00\r\n2026-12-13 05:00:00"},
      {"SEND||CRON||*;2;30;*;*;0||x", "No run is due"},
      {"SEND||CRON||*;*;*;*;*;abc||x", "'abc' is not a valid integer value"},
      {"SEND||HOTKEY||Ctrl+Alt+K;C04B||x", "Runs when the shortcut Ctrl+Alt+K is pressed"},
      {"SEND||AFTER||Y;2;1;0000000A||x", "Runs 120 s after task 0000000A has run"},
      {"SEND||AFTER||N;1;0;0000000A||x", "Runs right after task 0000000A has run"},
      {"SEND||AFTER||N;1;0;0||x", "Follows no task: it never runs"},
      {"SEND||EVENT||PORT-OPEN||x", "Runs when the host reports the event PORT-OPEN"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(TaskPreviewText(c.line, now), c.text) << c.line;
}

}  // namespace
}  // namespace zv
