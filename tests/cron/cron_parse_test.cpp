#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../expect_error.h"
#include "base/errors.h"
#include "cron/cron_expression.h"

namespace zv {
namespace {

std::vector<std::int32_t> ValuesOf(const TChronEntry& entry) { return {entry.Values.begin(), entry.Values.end()}; }

TEST(CronParse, FieldForms) {
  // Minute field bounds 0..59.
  static const struct {
    const char* text;
    std::int32_t low, high, step;
    bool relative;
    std::vector<std::int32_t> values;
  } kCases[] = {
      {"*", 0, 59, 1, false, {}},
      {"*/5", 0, 59, 5, false, {}},
      {"*/0", 0, 59, 1, false, {}},
      {"1,*", 0, 59, 1, false, {}},  // any `*` is the whole range
      {"?", 0, 59, 0, true, {}},
      {"?/15", 0, 59, 15, true, {}},
      {"5-10", 5, 10, 1, false, {}},
      {"10-5", 10, 5, 1, false, {}},  // stored as written
      {"1-5/2", 1, 5, 2, false, {}},
      {"1-5/0", 1, 5, 1, false, {}},
      {"50-70", 50, 70, 1, false, {}},
      {"$A-0x14", 10, 20, 1, false, {}},
      {"30", 30, 30, 0, false, {30}},
      {"5/10", 5, 5, 10, false, {5}},  // a step after one number is read and ignored
      {"1,3-10/2", 1, 9, 0, false, {1, 3, 5, 7, 9}},
      {"9,3,3,1", 1, 9, 0, false, {1, 3, 9}},
      {"5,05", 5, 5, 0, false, {5, 5}},  // repeated texts go, repeated numbers stay
      {"3-5,4", 3, 5, 0, false, {3, 4, 5}},
      {"1-5/0,7", 1, 7, 0, false, {1, 2, 3, 4, 5, 7}},  // a list range's step 0 counts as 1
      {"7-6,9", 9, 9, 0, false, {9}},
      {"70", 59, 70, 0, false, {70}},  // Low is capped at the field's upper bound
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const TChronEntry entry = ParseCronField(0, 59, c.text);
    EXPECT_EQ(entry.Low, c.low);
    EXPECT_EQ(entry.High, c.high);
    EXPECT_EQ(entry.Step, c.step);
    EXPECT_EQ(entry.Relative, c.relative);
    EXPECT_EQ(ValuesOf(entry), c.values);
  }
}

TEST(CronParse, BadIntegersNameTheirText) {
  static const struct {
    const char* field;
    const char* message;
  } kCases[] = {
      {"x", "'x' is not a valid integer value"},
      {"1,,2", "'' is not a valid integer value"},
      {"1,", "'' is not a valid integer value"},
      {"-5", "'' is not a valid integer value"},
      {"5-", "'' is not a valid integer value"},
      {"*/", "'' is not a valid integer value"},
      {"1/2/3", "'2/3' is not a valid integer value"},
      {"1-x/2", "'x' is not a valid integer value"},
      {"1,2-5/y", "'y' is not a valid integer value"},
      {"1,5/10", "'5/10' is not a valid integer value"},
      {"99999999999", "'99999999999' is not a valid integer value"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    EXPECT_TRUE(test::Raises<EConvertError>([&] { ParseCronField(0, 59, c.field); }, c.message));
  }
}

TEST(CronParse, SplitsPadsAndIgnoresExtraFields) {
  TChronSchedule schedule;
  // Leading, trailing and repeated white space (any code 1..32).
  ParseCronExpression("\t 5  10\r\n3 ", schedule);
  EXPECT_EQ(ValuesOf(schedule[kCronSecond]), std::vector<std::int32_t>{5});
  EXPECT_EQ(ValuesOf(schedule[kCronMinute]), std::vector<std::int32_t>{10});
  EXPECT_EQ(ValuesOf(schedule[kCronHour]), std::vector<std::int32_t>{3});
  for (const int padded : {kCronDay, kCronMonth, kCronWeekday, kCronYear}) {
    const TChronEntry& entry = schedule[static_cast<std::size_t>(padded)];
    EXPECT_TRUE(entry.Values.empty() && !entry.Relative);
    EXPECT_EQ(entry.Low, kCronFieldBounds[static_cast<std::size_t>(padded)].low);
    EXPECT_EQ(entry.High, kCronFieldBounds[static_cast<std::size_t>(padded)].high);
  }
  // An eighth field is ignored, even when it would not parse.
  ParseCronExpression("0 0 0 1 1 * 2030 junk", schedule);
  EXPECT_EQ(ValuesOf(schedule[kCronYear]), std::vector<std::int32_t>{2030});
}

TEST(CronParse, QuotedFieldsKeepTheirSpaces) {
  TChronSchedule schedule;
  ParseCronExpression("0 \"1, 15,30\" 8 \"1 , 2\" \"3\"", schedule);
  EXPECT_EQ(ValuesOf(schedule[kCronMinute]), (std::vector<std::int32_t>{1, 15, 30}));
  EXPECT_EQ(ValuesOf(schedule[kCronHour]), std::vector<std::int32_t>{8});
  EXPECT_EQ(ValuesOf(schedule[kCronDay]), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(ValuesOf(schedule[kCronMonth]), std::vector<std::int32_t>{3});
  static const struct {
    const char* text;
    const char* message;
  } kCases[] = {
      {"0 0 \"8 - 9\"", "'8 ' is not a valid integer value"},
      {"0 \"5\"\"\"", "'5\"' is not a valid integer value"},  // a doubled quote is one quote
      {"0 \"", "'' is not a valid integer value"},              // an open quote runs to the end
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(test::Raises<EConvertError>([&] { ParseCronExpression(c.text, schedule); }, c.message));
  }
}

TEST(CronParse, AllPlainRelativeFieldsAreRejected) {
  TChronSchedule schedule;
  for (const char* text : {"? ? ? ? ? ? ?", "?/0 ? ? ? ? ? ?"}) {
    EXPECT_TRUE(test::Raises<Exception>([&] { ParseCronExpression(text, schedule); },
                                        "Schedule is not in valid CRON format"))
        << text;
  }
  // Six fields: the year counts as `*`.
  EXPECT_NO_THROW(ParseCronExpression("? ? ? ? ? ?", schedule));
  EXPECT_NO_THROW(ParseCronExpression("?/1 ? ? ? ? ? ?", schedule));
}

TEST(CronParse, AFailedParseLeavesTheScheduleAsItWas) {
  TChronSchedule schedule;
  ParseCronExpression("0 30 8 * * 1-5", schedule);
  EXPECT_THROW(ParseCronExpression("5 45 x * * *", schedule), EConvertError);
  EXPECT_EQ(ValuesOf(schedule[kCronSecond]), std::vector<std::int32_t>{0});
  EXPECT_EQ(ValuesOf(schedule[kCronMinute]), std::vector<std::int32_t>{30});
  EXPECT_EQ(schedule[kCronWeekday].Low, 1);
  EXPECT_EQ(schedule[kCronWeekday].High, 5);
}

// Lists of every size and form against what a list means: the numbers
// written plainly and the values of its ranges, each once; a number written
// in another form ("05", "+5", "$5") once per text, even beside the same
// number; all sorted. Short lists are kept inside the entry, longer ones
// on the heap, very long ones are built apart: all must agree.
TEST(CronParse, ListsHoldWhatTheyList) {
  std::mt19937 random(12);
  const auto pick = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    std::set<std::int32_t> plain;
    std::map<std::string, std::int32_t> written;
    const int longest = round % 3 == 0 ? 700 : round % 3 == 1 ? 30 : 4;
    // Two items at least: one item alone with a `-` is a range, not a list.
    for (int items = pick(2, round % 2 == 0 ? 3 : 12); items > 0; --items) {
      if (!text.empty()) text += ',';
      const int value = pick(0, 99);
      std::string item;
      switch (pick(0, 5)) {
        case 0: {
          const int high = value + pick(-2, longest);
          const int step = pick(-1, 3);
          item = std::to_string(value) + '-' + std::to_string(high) + (step == 1 ? "" : '/' + std::to_string(step));
          for (int v = value; v <= high; v += std::max(step, 1)) plain.insert(v);
          break;
        }
        case 1:
          item = (pick(0, 2) == 0 ? "+" : pick(0, 1) == 0 ? "0" : "$") + std::to_string(value);
          written.emplace(item, item[0] == '$' ? std::stoi(item.substr(1), nullptr, 16) : std::stoi(item));
          break;
        default:
          item = std::to_string(value);
          plain.insert(value);
          break;
      }
      text += item;
    }
    std::vector<std::int32_t> expected(plain.begin(), plain.end());
    for (const auto& [item, value] : written) expected.push_back(value);
    std::sort(expected.begin(), expected.end());

    SCOPED_TRACE(text);
    const TChronEntry entry = ParseCronField(0, 59, text);
    ASSERT_EQ(ValuesOf(entry), expected);
    EXPECT_EQ(entry.Low, expected.empty() ? 59 : std::min(59, expected.front()));
    EXPECT_EQ(entry.High, expected.empty() ? 0 : std::max(0, expected.back()));
    EXPECT_FALSE(entry.Relative);
    // Kept inside the entry or on the heap, the values survive copies and moves.
    TChronEntry copy = entry;
    TChronEntry moved(std::move(copy));
    copy = moved;
    moved = std::move(copy);
    EXPECT_EQ(ValuesOf(moved), expected);
  }
}

// A list range such as 1-2000000000 would be two billion values; the parse
// keeps only what a search can reach and stays small and quick.
TEST(CronParse, HugeListRangesStayBounded) {
  for (const char* text : {"1-2000000000,5", "0-99999999/1,1", "$80000000-$7FFFFFFF,0", "5,1-2000000000,1-2000000000"}) {
    SCOPED_TRACE(text);
    const TChronEntry entry = ParseCronField(0, 59, text);
    EXPECT_LE(entry.Values.size(), 40000u);
    EXPECT_TRUE(std::is_sorted(entry.Values.begin(), entry.Values.end()));
  }
  const TChronEntry entry = ParseCronField(1, 31, "1-2000000000,5");
  EXPECT_EQ(entry.Low, 1);
  EXPECT_EQ(entry.High, 2000000000);  // the written end, even where values were left out
  // Every value a search can start from is there, and the walk beyond it.
  for (std::int32_t value = 1; value <= 20000; ++value) {
    ASSERT_EQ(TChronEntryHelper::ValueAtOrAfter(entry, value), value);
  }
}

}  // namespace
}  // namespace zv
