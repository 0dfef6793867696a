/*
 * Tests the helpers that read one task line: splitting at "||", filling TaskFields, reading single
 * mode parameter fields, expanding and compressing number lists, and making task identifiers.
 * ParseTaskLine builds on SplitTaskLine and also derives the hot-key code and the AFTER delay. The
 * cases pin down how the engine reads edge inputs, such as separators at the end, ranges that are
 * reversed or huge, and defaults for unreadable numbers.
 */
#include "tasks/task_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/datetime.h"

namespace zv {
namespace {

using Items = std::vector<std::string>;

// A single "|" stays inside an item, and in "|||" the first two bars split, so the third starts
// the next item; one empty item after a final separator is dropped, but a second one is kept.
TEST(TaskLine, SplitForRunning) {
  static const struct {
    const char* line;
    Items items;
  } kCases[] = {
      {"a||b||c||d", {"a", "b", "c", "d"}},
      {"a||||c||d", {"a", "", "c", "d"}},      // an empty item keeps its place
      {"a||b||c||d||", {"a", "b", "c", "d"}},  // ... except after a final separator
      {"a||b||c||d||||", {"a", "b", "c", "d", ""}},
      {"a||b\r\nc||d", {"a", "b", "c", "d"}},  // CR, LF and CR LF end items too
      {"a||b\rc\nd\r\n", {"a", "b", "c", "d"}},
      {"a||b|c|||d", {"a", "b|c", "|d"}},
      {"a||b||c", {"a", "b", "c"}},
      {"", {""}},
  };
  for (const auto& c : kCases) EXPECT_EQ(SplitTaskLine(c.line), c.items) << c.line;
}

// Only the action and the mode are uppercased; the fifth and sixth mode parameter fields go to
// Param5 and Param6 trimmed, and an EVENT line puts its whole parameter item in Param5.
TEST(TaskLine, ParsedFields) {
  TaskFields task;
  ASSERT_TRUE(ParseTaskLine("0A1B2C3D||open||Daily||08:30;NN;1;1||Line-1", task));
  EXPECT_EQ(task.TaskID, "0A1B2C3D");
  EXPECT_EQ(task.Action, "OPEN");
  EXPECT_EQ(task.Mode, "DAILY");
  EXPECT_EQ(task.ModeParams, "08:30;NN;1;1");
  EXPECT_EQ(task.Arguments, Items{"Line-1"});
  EXPECT_EQ(task.Param5, "");

  ASSERT_TRUE(ParseTaskLine("ID||CLOSE||WEEKDAY||18:00;NN;1;1; 1,6 ;5||Line-1", task));
  EXPECT_EQ(task.Param5, "1,6");
  EXPECT_EQ(task.Param6, "5");

  // An argument that contains "||" is cut there.
  ASSERT_TRUE(ParseTaskLine("ID||SEND||DAILY||08:00;NN;1;1||hello||world", task));
  // Every item after the fourth becomes a separate argument.
  EXPECT_EQ(task.Arguments, (Items{"hello", "world"}));

  ASSERT_TRUE(ParseTaskLine("ID||OPEN||EVENT||PORT-OPEN||Line-1", task));
  EXPECT_EQ(task.Param5, "PORT-OPEN");

  // Fewer than four items: no task, and the fields stay as they were.
  EXPECT_FALSE(ParseTaskLine("a||b||c", task));
  // The failed parse left Mode as the earlier EVENT line set it.
  EXPECT_EQ(task.Mode, "EVENT");
}

// The text after ";" is read as a hexadecimal code; a missing field, non-hexadecimal digits or a
// fifth digit give 0.
TEST(TaskLine, HotKeyCodes) {
  static const struct {
    const char* params;
    std::uint16_t code;
  } kCases[] = {
      {"Ctrl+Alt+K;C04B", 0xC04B}, {"Shift+F1;2070", 0x2070}, {"x;zz", 0}, {"x;", 0}, {"x;12345", 0}, {"x", 0},
  };
  for (const auto& c : kCases) {
    TaskFields task;
    ASSERT_TRUE(ParseTaskLine(std::string("ID||EVENT||HOTKEY||") + c.params + "||MY-EVENT", task));
    EXPECT_EQ(task.HotKey, c.code) << c.params;
  }
}

// The parameters are delay flag, amount, unit and predecessor; unit 0 counts seconds, 1 minutes (5
// × 60 = 300) and 2 hours (2 × 3600 = 7200), and a product beyond the int32 range, such as
// 999999999 × 3600, stops at 2147483647.
TEST(TaskLine, AfterDelays) {
  static const struct {
    const char* params;
    const char* after;
    std::int32_t delay_seconds;
  } kCases[] = {
      {"Y;5;1;0A1B2C3D", "0A1B2C3D", 300},
      {"N;5;1;0A1B2C3D", "0A1B2C3D", 0},
      {"y;5;1;0A1B2C3D", "0A1B2C3D", 0},  // only "Y" means a delay
      {"Y;5;0;0A1B2C3D", "0A1B2C3D", 5},
      {"Y;2;2;0A1B2C3D", "0A1B2C3D", 7200},
      {"Y;5;7;0A1B2C3D", "0A1B2C3D", 5},  // any other unit counts as seconds
      {"Y;x;1;0", "0", 60},                // the amount defaults to 1
      {"Y;5;1;SELF", "", 300},             // the task itself is no predecessor
      {"Y;999999999;2;0", "0", 2147483647},
  };
  for (const auto& c : kCases) {
    TaskFields task;
    ASSERT_TRUE(ParseTaskLine(std::string("SELF||CLOSE||AFTER||") + c.params + "||Line-1", task));
    EXPECT_EQ(task.AfterTaskID, c.after) << c.params;
    EXPECT_EQ(task.DelaySeconds, c.delay_seconds) << c.params;
  }
}

// Fields count from 1, are trimmed, and a field past the end reads as empty.
TEST(TaskLine, ModeParameterFields) {
  const char* params = " 07:00 ;NY; 1;15;1-5";
  EXPECT_EQ(ModeParamField(params, 1), "07:00");
  EXPECT_EQ(ModeParamField(params, 3), "1");
  EXPECT_EQ(ModeParamField(params, 5), "1-5");
  EXPECT_EQ(ModeParamField(params, 6), "");
  EXPECT_EQ(ModeParamField("a;", 2), "");
  EXPECT_EQ(ModeParamField("", 1), "");
}

// Items split at commas and are trimmed; "a-b" expands upward, a reversed range such as 7-6 gives
// nothing, a missing or bad upper bound leaves the start alone, a missing start gives nothing,
// "1-3-9" reads as 1-3, and order and duplicates are kept.
TEST(TaskLine, ExpandNumberList) {
  static const struct {
    const char* text;
    Items numbers;
  } kCases[] = {
      {"3 - 5 ,x, 7-6 ,9", {"3", "4", "5", "9"}},
      {"5-", {"5"}},
      {"-3", {}},
      {"1,1-2", {"1", "1", "2"}},
      {"9,1-3", {"9", "1", "2", "3"}},
      {"1-3-9", {"1", "2", "3"}},
      {"2-x", {"2"}},
      {",,4,", {"4"}},
      {"", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(ExpandNumberList(c.text), c.numbers) << c.text;
  // A hand-edited range cannot exhaust memory.
  const Items huge = ExpandNumberList("1-2000000000");
  ASSERT_EQ(huge.size(), static_cast<std::size_t>(kMaxExpandedRange));
  EXPECT_EQ(huge.back(), std::to_string(kMaxExpandedRange));
  // So can a very long line of such ranges.
  std::string many;
  // 50000 ranges of 1000 values would give 50 million values; the whole list stops at
  // kMaxExpandedValues.
  for (int i = 0; i < 50000; ++i) many += "0-999,";
  EXPECT_EQ(ExpandNumberList(many).size(), kMaxExpandedValues);
}

// Values are sorted and deduplicated; runs of three or more become "a-b", while a pair such as 6,7
// or 8,9 stays as two numbers.
TEST(TaskLine, CompressNumberList) {
  static const struct {
    std::vector<int> values;
    const char* text;
  } kCases[] = {
      {{1, 2, 3, 4, 5}, "1-5"}, {{8, 9, 17}, "8,9,17"}, {{1, 2, 3, 32}, "1-3,32"},
      {{5}, "5"},               {{}, ""},               {{3, 1, 2, 2, 7, 6}, "1-3,6,7"},
  };
  for (const auto& c : kCases) EXPECT_EQ(CompressNumberList(c.values), c.text);
}

TEST(TaskLine, Identifiers) {
  EXPECT_EQ(TaskIdOf("123456789"), "340BC6D9");
  EXPECT_EQ(TaskIdOf(""), "FFFFFFFF");
  const TDateTime now = EncodeDateTime({2024, 5, 20, 10, 0, 0, 0});
  const std::string first = NewTaskID(now);
  // A new identifier is always eight uppercase hexadecimal digits.
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos) << first;
  EXPECT_NE(NewTaskID(now), first);  // a random part in every identifier
}

}  // namespace
}  // namespace zv
