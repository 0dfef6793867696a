/*
 * Tests the task-list checker, which reads task lines the way the engine will and returns findings
 * about lines that will not run as they appear to be meant. Messages runs CheckTaskLines against a
 * fixed time and renders each finding with FormatTaskFinding, so most tests compare full finding
 * texts. The cases cover well-formed lines of every mode, single-line misreadings, the engine's
 * own refusal, problems across the whole list (AFTER circles and shared hot keys), and the stored
 * encoding, where "+" reads as a space.
 */
#include "tasks/task_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zv {
namespace {

// A fixed clock keeps the findings independent of when the test runs.
const TDateTime kNow = EncodeDateTime({2024, 5, 20, 12, 0, 0, 0});

// With the default empty stored list, no finding comes from a comparison with stored lines, as the
// first test shows.
std::vector<std::string> Messages(const std::vector<std::string>& lines,
                                  const std::vector<std::string>& stored = {}) {
  std::vector<std::string> texts;
  for (const TaskFinding& finding : CheckTaskLines(lines, kNow, stored)) texts.push_back(FormatTaskFinding(finding));
  return texts;
}

TEST(TaskCheck, WellFormedLinesOfEveryModeGiveNoFinding) {
  // Lowercase action and mode ("send", "hourly"), day 32 in MONTHLY, an empty week field in
  // WEEKDAY and two AFTER tasks chaining back to the DAILY task are all accepted.
  const std::vector<std::string> lines = {
      "0A1B2C3D||OPEN||DAILY||08:30;NN;1;1||Line-1",
      "0A1B2C3E||SEND||WEEKLY||07:00;NY;1;15;1-5||text",
      "0A1B2C3F||CLOSE||WEEKDAY||18:00;NN;1;1;1,6;5||Line-1",
      "0A1B2C40||NEWLOG||MONTHLY||00:00;NN;1;1;1,32||Line-1",
      "0A1B2C41||send||hourly||00:15;NN;1;1;8,9,17||x",
      "0A1B2C42||EVENT||HOTKEY||Ctrl+Alt+K;C04B||MY-EVENT",
      "0A1B2C43||CLOSE||AFTER||Y;5;1;0A1B2C3D||Line-1",
      "0A1B2C44||OPEN||AFTER||N;1;0;0A1B2C43||Line-1",
      "0A1B2C45||SEND||EVENT||PORT-OPEN||hello",
      "0A1B2C46||SEND||CRON||*;*;*;*;*;*/10||tick",
      "0A1B2C47||SEND||WEEKDAY||09:00;NN;1;1;;1-5||weeks empty",
  };
  EXPECT_EQ(Messages(lines), std::vector<std::string>{});
}

TEST(TaskCheck, LinesNotMeantAsTheyRun) {
  // Many expected texts end with the schedule the engine builds from the misread line, for example
  // "25:00" kept as hour 25, "5-" read as day 5, and "Mon-Fri" dropped so that the day field
  // becomes "*".
  static const struct {
    const char* line;
    const char* finding;  // one of the findings of the line, in full
  } kCases[] = {
      {"X||SEND||DAILY||8:30;NN;1;1||x",
       "line 1 (X): the time \"8:30\" is not HH:MM: the engine uses the schedule 0 0 0 * * * *"},
      {"X || send || cron || *;*;*;*;*;*/3 || y",
       "line 1 (X ): spaces around \"||\" are part of the items: the engine reads action \" SEND \" (unknown: the "
       "task does nothing), mode \" CRON \" (unknown: run as DAILY), identifier \"X \": the engine uses the schedule "
       "0 0 0 * * * *"},
      {"X||SEND||DAILLY||00:00;NN;1;1||x",
       "line 1 (X): unknown mode \"DAILLY\", run as DAILY: the engine uses the schedule 0 0 0 * * * *"},
      {"X||SEND||WEEKLY||07:00;NN;1;1;Mon-Fri||x",
       "line 1 (X): the day-of-week list item \"Mon-Fri\" is not a number or a range: the engine drops it: the "
       "engine uses the schedule 0 0 7 * * * *"},
      {"X||SEND||WEEKLY||07:00;NN;1;1;5-||x",
       "line 1 (X): the day-of-week list item \"5-\" is not a number or a range: the engine reads it as 5: the "
       "engine uses the schedule 0 0 7 * * 5 *"},
      {"X||SNED||DAILY||00:00;NN;1;1||x",
       "line 1 (X): unknown action \"SNED\": when the task runs it only logs \"Executing task: SNED\" and does "
       "nothing"},
      {"X||SEND||CRON||*;*;*;*;*;0;5||x",
       "line 1 (X): the mode parameters have 7 fields; CRON reads 6, the rest is ignored: the engine uses the "
       "schedule 0 * * * * * *"},
      {"X||SEND||DAILY||00:00;NN;1;1",
       "line 1 (X): the SEND action has no argument: when the task runs it logs \"SEND: Invalid argument\" and does "
       "nothing"},
      {"X||CLOSE||AFTER||Y;5;1;DEADBEEF||Line-1",
       "line 1 (X): the preceding task DEADBEEF is not in the list: this task never runs"},
      {"X||CLOSE||HOTKEY||Ctrl+K;ZZ||Line-1",
       "line 1 (X): the hot-key code \"ZZ\" is not a shortcut (4 hexadecimal digits): the task never runs"},
      {"a||b||c", "line 1 (a): not a task line (fewer than four items separated by \"||\"): the engine skips it"},
      {"X||OPEN||CRON||*;*;*;8;x;0||Line-1", "line 1 (X): refused: Unable to add task #0: 'x' is not a valid integer value"},
      {"X||OPEN||DAILY||25:00;NN;1;1||Line-1", "line 1 (X): the time \"25:00\" is not HH:MM: the engine uses the "
                                               "schedule 0 0 25 * * * *"},
  };
  for (const auto& c : kCases) {
    const std::vector<std::string> found = Messages({c.line});
    // The wanted text only has to be among the line's findings, so other findings on the same line
    // do not fail the case.
    EXPECT_NE(std::find(found.begin(), found.end(), c.finding), found.end())
        << c.line << "\n  wanted: " << c.finding << "\n  found: " << ::testing::PrintToString(found);
  }
}

// The finding's line field counts from 1 (2 here), but the engine's text numbers tasks from 0
// ("task #1"), and the message field holds that text without the "line N (id): refused:" prefix.
TEST(TaskCheck, RefusedLineCountsFromZeroInTheEngineText) {
  const std::vector<TaskFinding> findings =
      CheckTaskLines({"0A1B2C3D||OPEN||DAILY||08:30;NN;1;1||Line-1", "B||OPEN||CRON||*;*;*;8;x;0||L"}, kNow);
  // The well-formed first line adds no finding, so the refusal is the only one.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].line, 2);
  EXPECT_EQ(findings[0].task_id, "B");
  EXPECT_EQ(findings[0].severity, TaskFindingSeverity::kRefused);
  EXPECT_EQ(findings[0].message, "Unable to add task #1: 'x' is not a valid integer value");
  // The module logs the engine's own refusal and asks for the warnings only.
  EXPECT_TRUE(CheckTaskLines({"B||OPEN||CRON||*;*;*;8;x;0||L"}, kNow, {}, TaskCheckScope::kWarningsOnly).empty());
}

// A circle of AFTER tasks is reported once, on the line of its first task, with the path back to
// it; a shared hot key is reported on the later line and names the earlier task and its line.
TEST(TaskCheck, ListWideFindings) {
  EXPECT_EQ(Messages({"A||OPEN||AFTER||N;1;0;B||L", "B||OPEN||AFTER||N;1;0;C||L", "C||OPEN||AFTER||N;1;0;A||L"}),
            std::vector<std::string>{
                "line 1 (A): AFTER tasks wait for each other in a circle (A -> B -> C -> A): none of them ever runs"});
  // A chain that ends in a scheduled task is fine, whatever the order.
  EXPECT_EQ(Messages({"A||OPEN||AFTER||N;1;0;B||L", "B||OPEN||AFTER||N;1;0;C||L", "C||OPEN||DAILY||08:00;NN;1;1||L"}),
            std::vector<std::string>{});
  EXPECT_EQ(Messages({"A||OPEN||HOTKEY||Ctrl+Alt+K;C04B||L", "B||CLOSE||HOTKEY||Ctrl+Alt+K;C04B||L"}),
            std::vector<std::string>{"line 2 (B): hot key Ctrl+Alt+K is also the hot key of task A (line 1): one press runs both"});
}

// The raw stored value, not its decoded form, is passed as the stored lines: X has bare "+"
// characters and gets the finding, while Y writes its plus as %2B and gets none.
TEST(TaskCheck, PlusInTheStoredValueReadsAsASpace) {
  // Two stored lines joined by the encoded line break %0D%0A, with "%%" for a percent sign.
  const std::string stored = "X||SEND||DAILY||00:00;NN;1;1||SET+%2B5V+50%%+a+b%0D%0AY||SEND||DAILY||00:00;NN;1;1||p%2Bq";
  const std::vector<std::string> stored_lines = SplitStoredTaskLines(stored);
  ASSERT_EQ(stored_lines.size(), 2u);
  EXPECT_EQ(Messages({"X||SEND||DAILY||00:00;NN;1;1||SET +5V 50% a b", "Y||SEND||DAILY||00:00;NN;1;1||p+q"},
                     stored_lines),
            std::vector<std::string>{"line 1 (X): \"+\" in the stored value reads as a space: the argument is "
                                     "\"SET +5V 50% a b\" (write %2B for a plus sign)"});
  // The store writes a space before another space as "+" itself.
  EXPECT_EQ(Messages({"X||SEND||EVENT||GO||text with  spaces"}, {"X||SEND||EVENT||GO||text with+ spaces"}),
            std::vector<std::string>{});
  // A trailing encoded break adds no empty line, and an empty value gives no lines at all.
  EXPECT_EQ(SplitStoredTaskLines("a%0D%0Ab%0D%0A"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(SplitStoredTaskLines(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace zv
