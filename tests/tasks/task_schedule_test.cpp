/*
 * Tests turning a task's mode and parameters into the seven-field schedule text the cron parser
 * reads, and the day filter that MONTHLY and WEEKDAY tasks need on top of it. BuildScheduleText
 * also fills LastDayCandidates when a MONTHLY task asks for day 32, and MatchScheduleDay reads
 * that field, so the text must be built before the filter is used. The last test runs both through
 * ParseCronExpression and NextCronTime to list real run times.
 */
#include "tasks/task_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cron/cron_expression.h"
#include "tasks/task_line.h"

namespace zv {
namespace {

// EXPECT_TRUE is used instead of ASSERT_TRUE because gtest's ASSERT macros only work in functions
// that return void.
TaskFields Task(const std::string& mode, const std::string& params) {
  TaskFields task;
  EXPECT_TRUE(ParseTaskLine("0A1B2C3D||OPEN||" + mode + "||" + params + "||Line-1", task));
  return task;
}

TDateTime Day(int year, int month, int day, int hour = 0) { return EncodeDateTime({year, month, day, hour, 0, 0, 0}); }

// In "07:05;YY;3;20" hours repeat every 3 from 7 (7 … 22) and minutes every 20 from 5 (5, 25, 45);
// at 22:50 both steps would pass 23 or 59, so nothing is added. HOURLY without a list leaves the
// hour field empty (two spaces). CRON parameters run from the day of week down to the second, with
// an empty second read as 0. MONTHLY turns 32 into days 28 to 31 and lists, each followed by a
// comma, the ones not asked for in LastDayCandidates.
TEST(TaskSchedule, ScheduleTexts) {
  static const struct {
    const char* mode;
    const char* params;
    const char* text;
    const char* last_day_candidates;
  } kCases[] = {
      {"DAILY", "08:30;NN;1;1", "0 30 8 * * * *", ""},
      {"DAILY", "07:05;YY;3;20", "0 5,25,45 7,10,13,16,19,22 * * * *", ""},
      {"DAILY", "22:50;YY;3;20", "0 50 22 * * * *", ""},  // repetitions do not wrap
      {"DAILY", "20:00;YN;0;1", "0 0 20,21,22,23 * * * *", ""},  // a step <= 0 is 1
      {"DAILY", "x", "0 0 0 * * * *", ""},
      {"NOSUCH", "06:15;NN;1;1;1-5", "0 15 6 * * * *", ""},  // an unknown mode runs as DAILY
      {"HOURLY", "00:15;NN;1;1;8-17", "0 15 8-17 * * * *", ""},
      {"HOURLY", "05:15;YY;2;20;8,9,17", "0 15,35,55 8,9,17 * * * *", ""},  // no hour repetition
      {"HOURLY", "00:15;NN;1;1", "0 15  * * * *", ""},
      {"WEEKLY", "07:00;NN;1;1;1-5", "0 0 7 * * 1,2,3,4,5 *", ""},
      {"WEEKLY", "07:00;NY;1;15;1-5", "0 0,15,30,45 7 * * 1,2,3,4,5 *", ""},
      {"WEEKLY", "07:00;NN;1;1", "0 0 7 * * * *", ""},
      {"WEEKDAY", "18:00;NN;1;1;1,6;5", "0 0 18 * * 5 *", ""},
      {"WEEKDAY", "18:00;NN;1;1;2", "0 0 18 * * * *", ""},
      {"MONTHLY", "00:00;NN;1;1;1,32", "0 0 0 1,28,29,30,31 * * *", "28,29,30,31,"},
      {"MONTHLY", "00:00;NN;1;1;28,32", "0 0 0 28,29,30,31 * * *", "29,30,31,"},
      {"MONTHLY", "00:00;NN;1;1;32", "0 0 0 28,29,30,31 * * *", "28,29,30,31,"},
      {"MONTHLY", "00:00;NN;1;1;1-3,30", "0 0 0 1,2,3,30 * * *", ""},
      {"MONTHLY", "00:00;NN;1;1", "0 0 0 * * * *", ""},
      {"CRON", "1-5;*;*;8;30;0", "0 30 8 * * 1-5 *", ""},
      {"CRON", "*;*;*;*;*;*/10", "*/10 * * * * * *", ""},
      {"CRON", "*;*;*;*;*;", "0 * * * * * *", ""},
      {"CRON", ";;;;;", "0 * * * * * *", ""},
  };
  for (const auto& c : kCases) {
    TaskFields task = Task(c.mode, c.params);
    EXPECT_EQ(BuildScheduleText(task), c.text) << c.mode << " " << c.params;
    EXPECT_EQ(task.LastDayCandidates, c.last_day_candidates) << c.mode << " " << c.params;
  }
}

// Every mode except HOTKEY, AFTER and EVENT counts as scheduled, including unknown names, which
// run as DAILY.
TEST(TaskSchedule, ScheduledModes) {
  for (const char* mode : {"HOURLY", "DAILY", "WEEKLY", "WEEKDAY", "MONTHLY", "CRON", "NOSUCH"}) {
    EXPECT_TRUE(IsScheduledMode(mode)) << mode;
  }
  for (const char* mode : {"HOTKEY", "AFTER", "EVENT"}) EXPECT_FALSE(IsScheduledMode(mode)) << mode;
}

// The leap-year rules are covered: 2024 and 2000 have 29 February, 2023 and 2100 do not; the hour
// does not change the result.
TEST(TaskSchedule, LastDayOfMonth) {
  EXPECT_TRUE(IsLastDayOfMonth(Day(2024, 2, 29, 23)));
  EXPECT_FALSE(IsLastDayOfMonth(Day(2024, 2, 28)));
  EXPECT_TRUE(IsLastDayOfMonth(Day(2023, 2, 28)));
  EXPECT_TRUE(IsLastDayOfMonth(Day(2100, 2, 28)));
  EXPECT_TRUE(IsLastDayOfMonth(Day(2000, 2, 29)));
  EXPECT_TRUE(IsLastDayOfMonth(Day(2024, 4, 30)));
  EXPECT_FALSE(IsLastDayOfMonth(Day(2024, 5, 30)));
}

// A day that appears only as a last-day candidate runs only when it really is the last day, for
// example 28 February 2023 but not 28 February 2024, while a day listed explicitly (28 or 30)
// always runs.
TEST(TaskSchedule, MonthlyLastDayFilter) {
  TaskFields first_and_last = Task("MONTHLY", "00:00;NN;1;1;1,32");
  TaskFields the_28th_and_last = Task("MONTHLY", "00:00;NN;1;1;28,32");
  TaskFields plain = Task("MONTHLY", "00:00;NN;1;1;1,30");
  // These calls fill LastDayCandidates; without them the filter has no candidates to check.
  BuildScheduleText(first_and_last);
  BuildScheduleText(the_28th_and_last);
  BuildScheduleText(plain);
  static const struct {
    TaskFields* task;
    int year, month, day;
    bool runs;
  } kCases[] = {
      {&first_and_last, 2024, 5, 1, true},     {&first_and_last, 2023, 2, 28, true},
      {&first_and_last, 2024, 2, 28, false},   {&first_and_last, 2024, 2, 29, true},
      {&first_and_last, 2024, 4, 30, true},    {&first_and_last, 2024, 5, 28, false},
      {&first_and_last, 2024, 5, 29, false},   {&first_and_last, 2024, 5, 30, false},
      {&first_and_last, 2024, 5, 31, true},    {&the_28th_and_last, 2024, 5, 28, true},
      {&the_28th_and_last, 2024, 2, 28, true}, {&the_28th_and_last, 2024, 5, 30, false},
      {&the_28th_and_last, 2024, 5, 31, true}, {&plain, 2024, 5, 30, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MatchScheduleDay(*c.task, Day(c.year, c.month, c.day, 12)), c.runs)
        << c.task->Param5 << " on " << c.year << "-" << c.month << "-" << c.day;
  }
}

// Param5 lists the weeks of the month in which the weekday runs, where 6 means the last one; 31
// May is both the fifth and the last Friday, 23 February the last, and an empty list never runs.
TEST(TaskSchedule, WeekdayWeekFilter) {
  const TaskFields first_and_last = Task("WEEKDAY", "18:00;NN;1;1;1,6;5");
  const TaskFields second = Task("WEEKDAY", "18:00;NN;1;1;2;5");
  const TaskFields fifth = Task("WEEKDAY", "18:00;NN;1;1;5;5");
  const TaskFields no_week = Task("WEEKDAY", "18:00;NN;1;1;;5");
  // Fridays of May 2024: 3, 10, 17, 24, 31; of February 2024: 2, 9, 16, 23.
  static const struct {
    const TaskFields* task;
    int month, day;
    bool runs;
  } kCases[] = {
      {&first_and_last, 5, 3, true},  {&first_and_last, 5, 10, false}, {&first_and_last, 5, 24, false},
      {&first_and_last, 5, 31, true}, {&first_and_last, 2, 23, true},  {&second, 5, 10, true},
      {&second, 5, 3, false},         {&second, 5, 17, false},         {&fifth, 5, 31, true},
      {&fifth, 5, 24, false},         {&no_week, 5, 3, false},         {&no_week, 5, 31, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MatchScheduleDay(*c.task, Day(2024, c.month, c.day, 18)), c.runs)
        << c.task->Param5 << " on 2024-" << c.month << "-" << c.day;
  }
  // Other modes are not filtered.
  EXPECT_TRUE(MatchScheduleDay(Task("DAILY", "08:30;NN;1;1"), Day(2024, 5, 31)));
}

// The schedule and the filter together: when a task really runs.
TEST(TaskSchedule, RunTimesOfAMonthlyLastDayTask) {
  // The cron text fires at 06:00 on days 1 and 28 to 31; the filter removes 28, 29 and 30 January
  // and keeps 29 February because 2024 is a leap year.
  TaskFields task = Task("MONTHLY", "06:00;NN;1;1;1,32");
  TChronSchedule schedule;
  ParseCronExpression(BuildScheduleText(task), schedule);
  std::vector<std::string> runs;
  // Starting on 15 January, each next time is searched from the last due time until six filtered
  // runs are found.
  for (TDateTime due = NextCronTime(schedule, Day(2024, 1, 15)); runs.size() < 6; due = NextCronTime(schedule, due)) {
    if (!MatchScheduleDay(task, due)) continue;
    const DateTimeParts p = DecodeDateTime(due);
    runs.push_back(std::to_string(p.month) + "-" + std::to_string(p.day) + " " + std::to_string(p.hour));
  }
  EXPECT_EQ(runs, (std::vector<std::string>{"1-31 6", "2-1 6", "2-29 6", "3-1 6", "3-31 6", "4-1 6"}));
}

}  // namespace
}  // namespace zv
