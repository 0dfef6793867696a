#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "cron/cron_expression.h"
#include "cron/cron_search.h"
#include "cron_test_support.h"

namespace zv {
namespace {

using cron_test::At;
using cron_test::Text;

// The next due time as text, or the error's message.
std::string Next(const char* expression, TDateTime from, TDateTime start_time = 0, TDateTime end_time = 0) {
  try {
    TChronSchedule schedule;
    ParseCronExpression(expression, schedule);
    return Text(NextCronTime(schedule, from, start_time, end_time));
  } catch (const std::exception& e) {
    return e.what();
  }
}

struct SearchCase {
  const char* expression;
  const char* from;
  const char* expected;  // due time, "0" for none, or the error message
};

void CheckCases(const std::vector<SearchCase>& cases) {
  for (const SearchCase& c : cases) {
    EXPECT_EQ(Next(c.expression, At(c.from)), c.expected) << c.expression << " from " << c.from;
  }
}

TEST(CronSearch, EveryFieldForm) {
  CheckCases({
      // A due time equal to From (milliseconds dropped) is skipped.
      {"0 */1 * * * *", "2024-05-20 10:00:30.500", "2024-05-20 10:01:00"},
      {"* * * * * *", "2024-05-20 10:00:30.500", "2024-05-20 10:00:31"},
      {"0 0 12 * * *", "2024-05-20 12:00:00", "2024-05-21 12:00:00"},
      {"0 0 12 * * * *", "2024-05-20 12:00:00", "2024-05-21 12:00:00"},
      // Ranges, steps and lists.
      {"0 1-5/2 * * * *", "2024-05-20 10:01:00", "2024-05-20 10:03:00"},
      {"0 1-5/2 * * * *", "2024-05-20 10:05:00", "2024-05-20 11:01:00"},
      {"0 1,3-10/2 * * * *", "2024-05-20 10:01:00", "2024-05-20 10:03:00"},
      {"0 1,3-10/2 * * * *", "2024-05-20 10:09:00", "2024-05-20 11:01:00"},
      {"0 5/10 * * * *", "2024-05-20 10:05:00", "2024-05-20 11:05:00"},
      {"0 1-5/0,7 * * * *", "2024-05-20 10:05:00", "2024-05-20 10:07:00"},
      {"0 15 8-17 * * *", "2024-05-20 17:15:00", "2024-05-21 08:15:00"},
      // Weekdays: 6 and 7 are Saturday and Sunday; day and weekday must both allow a date.
      {"0 0 9 * * 6,7", "2024-05-24 10:00:00", "2024-05-25 09:00:00"},
      {"0 0 9 * * 6,7", "2024-05-26 09:00:00", "2024-06-01 09:00:00"},
      {"0 0 0 13 * 5", "2024-01-01 00:00:00", "2024-09-13 00:00:00"},
      // Month ends, the 31st and 29 February.
      {"0 0 0 31 * *", "2024-04-01 00:00:00", "2024-05-31 00:00:00"},
      {"0 0 0 31 * *", "2024-05-31 00:00:00", "2024-07-31 00:00:00"},
      {"0 0 0 29 2 *", "2024-03-01 00:00:00", "2028-02-29 00:00:00"},
      {"0 0 0 29 2 *", "2096-03-01 00:00:00", "2104-02-29 00:00:00"},
      {"0 0 0 30 2 *", "2024-01-01 00:00:00", "0"},
      {"59 59 23 31 12 *", "2024-12-31 23:59:58", "2024-12-31 23:59:59"},
      {"59 59 23 31 12 *", "2024-12-31 23:59:59", "2025-12-31 23:59:59"},
      // The year field, and the year bound of `*`.
      {"0 0 0 1 1 * 2030", "2024-05-20 10:00:00", "2030-01-01 00:00:00"},
      {"0 0 0 1 1 * 2030", "2031-01-01 00:00:00", "0"},
      {"0 0 0 1 1 * 2025-2027", "2027-06-01 00:00:00", "0"},
      {"0 0 0 1 1 *", "3000-06-01 00:00:00", "0"},
      {"0 0 0 * * *", "1899-12-30 00:00:00", "1900-01-01 00:00:00"},
      // `?`: the previous due time's value, moved on by the step.
      {"?/15 * * * * *", "2024-05-20 10:00:50", "2024-05-20 10:01:05"},
      {"? * * * * *", "2024-05-20 10:00:50", "2024-05-20 10:01:50"},
      {"? 0 * * * *", "2024-05-20 10:00:30", "2024-05-20 11:00:30"},
      {"0 ?/5 * * * *", "2024-05-20 10:07:30", "2024-05-20 10:12:00"},
      {"0 0 ?/1 * * *", "2024-05-20 23:30:00", "2024-05-21 00:00:00"},
      {"0 0 0 ?/1 * *", "2024-04-30 10:00:00", "2024-05-01 00:00:00"},
      {"? ? ? ? ? ?", "2024-05-20 10:00:50", "2025-05-20 10:00:50"},
      // A `?` day keeps its day: the 31st is not turned into another day
      // in shorter months.
      {"* * 22 ? * 1,4", "2027-01-31 18:35:10", "2027-05-31 22:00:00"},
      // A relative day that carries into a relative month at 12 wraps the
      // month to January (and the year moves on), never to month 0.
      {"0 0 0 ?/1 ? *", "2024-12-31 10:00:00", "2025-01-01 00:00:00"},
  });
}

TEST(CronSearch, Errors) {
  CheckCases({
      {"0 0 0 * * 8", "2024-05-20 10:00:00", "Invalid cron format"},
      {"0 0 0 * * 0", "2024-05-20 10:00:00", "Invalid cron format"},
      {"0 0 24 * * *", "2024-05-20 10:00:00", "'2024-05-20 24:00:00' is not a valid date and time"},
      {"60 * * * * *", "2024-05-20 10:00:00", "'2024-05-20 10:00:60' is not a valid date and time"},
      // A list whose every value lies above the field's bounds restarts at
      // its own first value, not at the capped Low: the hour stays 24.
      {"0 0 24 1 * *", "2024-05-20 10:00:00", "'2024-06-01 24:00:00' is not a valid date and time"},
      {"0 75 3 * * *", "2024-05-20 10:00:00", "'2024-05-21 03:75:00' is not a valid date and time"},
      {"? ? ? ? ? ? ?", "2024-05-20 10:00:00", "Schedule is not in valid CRON format"},
  });
}

// Each group below gave a wrong answer in an earlier form of the search.
TEST(CronSearch, DayRangesKeepTheirEnd) {
  CheckCases({
      {"0 0 0 10-20 * *", "2024-05-20 00:00:00", "2024-06-10 00:00:00"},
      {"0 0 9 1-7 * 1", "2024-05-06 10:00:00", "2024-06-03 09:00:00"},  // first Monday
      {"0 0 9 1-7 * 1", "2024-06-03 09:00:00", "2024-07-01 09:00:00"},
      {"0 0 0 25-31/2 * *", "2024-02-27 12:00:00", "2024-02-29 00:00:00"},
      // `*/n` still follows the month's length.
      {"0 0 0 */10 * *", "2024-05-21 01:00:00", "2024-05-31 00:00:00"},
      {"0 0 0 */10 * *", "2024-04-21 01:00:00", "2024-05-01 00:00:00"},
  });
}

TEST(CronSearch, NeverBeforeFrom) {
  CheckCases({
      {"0 0 0 17 * 5", "2024-05-22 12:00:00", "2025-01-17 00:00:00"},
      {"0 0 0 * 2 5", "2024-03-04 00:00:00", "2025-02-07 00:00:00"},
      {"0 0 12 1 * 1", "2024-04-10 00:00:00", "2024-07-01 12:00:00"},
  });
}

TEST(CronSearch, FieldsThatWrapEarlyAreRunThrough) {
  CheckCases({
      {"0 0 0 30,31 * *", "2024-01-31 00:00:00", "2024-03-30 00:00:00"},
      {"0 0 9 1,15 * 1-5", "2024-05-15 10:00:00", "2024-07-01 09:00:00"},  // 1 and 15 June are Saturdays
      {"0 0 0 28,29,30,31 * *", "2024-02-29 00:00:00", "2024-03-28 00:00:00"},
      {"0 0 0 */7 * *", "2024-05-29 01:00:00", "2024-06-01 00:00:00"},
      {"0 0 0 1 */3 *", "2024-10-02 00:00:00", "2025-01-01 00:00:00"},
      {"0 0 0 30,31 2 *", "2024-01-01 00:00:00", "0"},
  });
}

TEST(CronSearch, RelativeFieldsCarryOnceIntoTheNextField) {
  CheckCases({
      {"0 0 0 1 ?/1 *", "2024-12-16 00:00:00", "2025-01-01 00:00:00"},
      {"?/15 ?/1 * * * *", "2024-05-20 10:59:50", "2024-05-20 11:01:05"},
      {"?/42 ?/59 * * * *", "2024-05-20 16:57:31", "2024-05-20 17:57:13"},
      {"?/15 ?/1 ? * * *", "2024-05-20 10:59:50", "2024-05-20 11:01:05"},
      // The field above takes the carry only with a value it allows.
      {"?/15 0 * * * *", "2024-05-20 10:00:50", "2024-05-20 11:00:05"},
      {"?/15 30 * * * *", "2024-05-20 10:20:50", "2024-05-20 10:30:05"},
      {"* ?/1 * * * *", "2024-05-20 10:59:30", "2024-05-20 11:00:00"},
      {"0 0 ?/5 * * *", "2024-05-31 22:00:00", "2024-06-01 03:00:00"},
  });
}

TEST(CronSearch, StartAndEndTime) {
  const char* every_hour = "0 0 * * * *";
  // End already passed by From: no search at all, even for a failing one.
  EXPECT_EQ(Next("0 0 0 * * 8", At("2024-05-20 10:00:00"), 0, At("2024-05-20 09:00:00")), "0");
  // A due time after End.
  EXPECT_EQ(Next(every_hour, At("2024-05-20 10:30:00"), 0, At("2024-05-20 10:59:59")), "0");
  EXPECT_EQ(Next(every_hour, At("2024-05-20 10:30:00"), 0, At("2024-05-20 11:00:00")), "2024-05-20 11:00:00");
  // Start later than Previous: the search runs from Start, and a due time
  // equal to Start does not count.
  EXPECT_EQ(Next(every_hour, At("2024-05-20 10:30:00"), At("2024-05-21 08:00:00")), "2024-05-21 09:00:00");
  EXPECT_EQ(Next(every_hour, At("2024-05-20 10:30:00"), At("2024-05-21 08:00:00.400")), "2024-05-21 09:00:00");
  EXPECT_EQ(Next(every_hour, At("2024-05-21 10:30:00"), At("2024-05-20 08:00:00")), "2024-05-21 11:00:00");
}

TEST(CronSearch, OneScheduleServesManySearches) {
  TChronSchedule schedule;
  ParseCronExpression("0 0 0 10-20 * *", schedule);
  const TChronSchedule copy = schedule;
  EXPECT_EQ(Text(NextCronTime(schedule, At("2024-02-25 00:00:00"))), "2024-03-10 00:00:00");
  EXPECT_EQ(Text(NextCronTime(schedule, At("2024-05-20 00:00:00"))), "2024-06-10 00:00:00");
  EXPECT_EQ(schedule[kCronDay].High, copy[kCronDay].High);
  // Outside the calendar there is no next time.
  EXPECT_EQ(NextCronTime(schedule, 1e300), 0);
  EXPECT_EQ(NextCronTime(schedule, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(CronSearch, HugeListRangesKeepTheirOutcome) {
  CheckCases({
      // Seconds 0..2000000000: second 60 is reached and cannot be composed.
      {"0-2000000000,5 0 0 * * *", "2024-05-20 00:00:59", "'2024-05-20 00:00:60' is not a valid date and time"},
      {"0-99999999/1 0 0 * * *", "2024-05-20 00:00:30", "2024-05-20 00:00:31"},
      {"0 0 0 1-2000000000,1 * *", "2024-01-30 00:00:01", "2024-01-31 00:00:00"},
      // Days 32, 33, ... are walked one by one until the search gives up.
      {"0 0 0 1-2000000000,1 * *", "2024-01-31 00:00:01", "Invalid cron format"},
  });
}

TEST(CronSearch, ValueLookups) {
  const TChronEntry range = ParseCronField(0, 59, "10-40/15");  // 10, 25, 40
  const TChronEntry list = ParseCronField(0, 59, "5,20,45");
  const TChronEntry relative = ParseCronField(0, 59, "?/15");
  const TChronEntry still = ParseCronField(0, 59, "?");
  static const struct {
    const TChronEntry* entry;
    std::int32_t value, at_or_after, after;
  } kCases[] = {
      {&range, 0, 10, 10},     {&range, 10, 10, 25},   {&range, 11, 25, 25}, {&range, 40, 40, 10},
      {&range, 41, 10, 10},    {&list, 5, 5, 20},      {&list, 21, 45, 45},  {&list, 46, 5, 5},
      {&relative, 30, 45, 45}, {&relative, 50, 5, 5},  {&still, 59, 59, 59},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TChronEntryHelper::ValueAtOrAfter(*c.entry, c.value), c.at_or_after) << c.value;
    EXPECT_EQ(TChronEntryHelper::ValueAfter(*c.entry, c.value), c.after) << c.value;
  }
}

// The search passes over years that have no due day by counting the loop
// tests their walk would cost. Its answer must be the walk's to the letter:
// the next due time, 0 when the year field runs out first, "Invalid cron
// format" when the loop tests do, or the error of a time that cannot be
// composed once a due day comes.
using SearchFunction = TDateTime (*)(const TChronSchedule&, TDateTime, TDateTime, TDateTime);

std::string Outcome(SearchFunction search, const TChronSchedule& schedule, TDateTime from, TDateTime start_time = 0,
                    TDateTime end_time = 0) {
  try {
    return Text(search(schedule, from, start_time, end_time));
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Compares the two searches and tallies the kinds of outcome, so a test can
// show it reached each of them.
class AgainstTheFullWalk {
 public:
  void Parse(const std::string& expression) {
    expression_ = expression;
    ParseCronExpression(expression, schedule_);
  }

  void Check(TDateTime from, TDateTime start_time = 0, TDateTime end_time = 0) {
    const std::string walked = Outcome(cron_detail::NextCronTimeByFullWalk, schedule_, from, start_time, end_time);
    ASSERT_EQ(Outcome(NextCronTime, schedule_, from, start_time, end_time), walked)
        << expression_ << " from " << Text(from) << " start " << Text(start_time) << " end " << Text(end_time);
    ++kinds_[KindOf(walked)];
  }
  int Count(const std::string& kind) const {
    const auto it = kinds_.find(kind);
    return it == kinds_.end() ? 0 : it->second;
  }

 private:
  static std::string KindOf(const std::string& outcome) {
    if (outcome == "0") return "0";
    if (outcome[0] >= '0' && outcome[0] <= '9') return "due";
    if (outcome[0] == '\'') return "not a time";  // the only quoted message a search raises
    return outcome;
  }

  std::string expression_;
  TChronSchedule schedule_;
  std::map<std::string, int> kinds_;
};

TEST(CronSearch, NeverDueExpressionsGiveTheWalksOutcome) {
  CheckCases({
      {"0 0 0 30 2 *", "2024-01-01 00:00:00", "0"},
      {"0 0 0 31 4,6,9,11 *", "2024-01-01 00:00:00", "0"},
      // Eleven loop tests a year: from 2024 the tests run out before the
      // year 3000, from 2200 they do not.
      {"0 0 0 31 2,4,6,9,11 *", "2024-01-01 00:00:00", "Invalid cron format"},
      {"0 0 0 31 2,4,6,9,11 *", "2200-01-01 00:00:00", "0"},
      {"0 0 0 1 1 1 2022,2023", "2021-06-01 00:00:00", "0"},  // Saturday, then Sunday
      {"0 0 0 29 2 * 2025-2027", "2024-03-01 00:00:00", "0"},
  });
}

TEST(CronSearch, PassingOverYearsGivesTheWalksOutcome) {
  static const char* const kExpressions[] = {
      // No allowed day in any allowed month.
      "0 0 0 30 2 *", "0 0 0 31 2 *", "0 0 0 30,31 2 *", "0 0 0 31 4,6,9,11 *", "0 0 0 31 2,4,6,9,11 *",
      "0 0 0 31 4-11/5 *", "0 0 0 32 * *", "0 0 0 0 * *", "0 0 0 1 13 *", "0 0 0 1 0,13 *",
      // No allowed weekday, or none on the allowed days.
      "0 0 0 * * 8", "0 0 0 1-7 * 0", "0 0 0 1 1 1 2022,2023", "0 0 0 29 2 1 2020-2030",
      // Years that never meet the day: lists, ranges, steps, out of the calendar.
      "0 0 0 29 2 * 2025-2027", "0 0 0 29 2 * 2100", "0 0 0 29 2 * 2101-2103,2105", "0 0 0 30 2 * 2000-2400",
      "0 0 0 30 2 * */3", "0 0 0 29 2 * 1901-3000/4", "0 0 0 30 2 * 0,10000", "0 0 0 30 2 * 3000-1900",
      // Seldom due: a due year comes after years without one.
      "0 0 0 29 2 *", "0 0 0 29 2 1", "0 0 0 29 2 6,7", "0 0 0 31 12 7", "0 0 0 1 1 1", "0 0 12 13 2 5",
      // `?` fields: below the day they ride along, in the day, month or year
      // the search walks every year.
      "? ? ? 30 2 *", "?/7 0 ?/1 29 2 1", "0 0 0 ? 2 *", "0 0 0 31 ? *", "0 0 0 29 2 * ?", "0 0 0 29 2 ?/3",
      "0 0 0 ?/3 2 8", "0 0 0 ?/9 4,6 1", "0 0 0 31 ?/1 1", "0 0 0 29 2 * ?/1",
      // A due day whose time cannot be composed; lists too long to probe.
      "0 0 24 29 2 1", "0 75 3 29 2 *", "0 0 0 1-2000000000,31 4,6 *", "0 0 0 31 1-2000000000,4 *",
      "0 0 0 30 2 * 1-2000000000,5",
  };
  AgainstTheFullWalk check;
  std::mt19937 random(20240229);
  const auto pick = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  for (const char* expression : kExpressions) {
    check.Parse(expression);
    for (int year = 1890; year <= 3010; year += pick(10, 40)) {
      const int month = pick(1, 12);
      const TDateTime from = EncodeDateTime({year, month, pick(1, DaysInMonth(year, month)), pick(0, 23), 0, 0, 0});
      check.Check(from);
      if (pick(0, 3) == 0) check.Check(from, from + pick(1, 4000), from + pick(1, 400000));
    }
  }
  // Every kind of outcome was reached.
  EXPECT_GT(check.Count("0"), 0);
  EXPECT_GT(check.Count("Invalid cron format"), 0);
  EXPECT_GT(check.Count("due"), 0);
  EXPECT_GT(check.Count("not a time"), 0);
}

// Whether the loop tests run out is decided by the last one. Each day that
// From moves on in the first year takes one loop test off the walk, and
// between the days below the walk's count crosses the limit: up to the
// crossing the search gives up, after it the year field runs out first.
TEST(CronSearch, PassingOverYearsCountsLoopTestsExactly) {
  static const struct {
    const char* expression;
    const char* first_from;
    const char* last_from;
  } kCases[] = {
      {"0 0 0 * * 8 2024-2050", "2024-07-15", "2024-08-03"},  // years in closed form
      {"0 0 0 * * 8 2024,2025,2026,2027,2028,2029,2030,2031,2032,2033,2034,2035,2036,2037,2038,2039,2040,2041,"
       "2042,2043,2044,2045,2046,2047,2048,2049,2050",
       "2024-07-15", "2024-08-03"},                                 // one year at a time
      {"0 0 0 * 2,4 8 2024-2513/3", "2024-04-04", "2024-04-23"},  // a stepped range
  };
  for (const auto& c : kCases) {
    AgainstTheFullWalk check;
    check.Parse(c.expression);
    for (TDateTime from = At(c.first_from); from <= At(c.last_from); from += 1) check.Check(from);
    EXPECT_GT(check.Count("0"), 0) << c.expression;
    EXPECT_GT(check.Count("Invalid cron format"), 0) << c.expression;
  }
}

// Small expressions made of random day, month, weekday and year fields,
// many of them never or seldom due.
TEST(CronSearch, PassingOverYearsAgreesWithTheFullWalkOnRandomExpressions) {
  std::mt19937 random(31);
  const auto pick = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  // A field of one to three items: numbers, ranges and stepped ranges of
  // values in low..high (beyond the field's bounds too), or a common form.
  const auto field = [&](int low, int high, std::vector<const char*> forms) {
    if (pick(0, 2) == 0) return std::string(forms[static_cast<std::size_t>(pick(0, static_cast<int>(forms.size()) - 1))]);
    std::string text;
    for (int items = pick(1, 3); items > 0; --items) {
      if (!text.empty()) text += ',';
      const int first = pick(low, high);
      text += std::to_string(first);
      switch (pick(0, 5)) {
        case 0: text += '-' + std::to_string(pick(first, high)); break;
        case 1: text += '-' + std::to_string(high) + '/' + std::to_string(pick(2, 5)); break;
        default: break;
      }
    }
    return text;
  };
  AgainstTheFullWalk check;
  for (int round = 0; round < 3000; ++round) {
    const std::string expression =
        field(0, 59, {"0", "*", "?", "?/15"}) + " " + field(0, 59, {"0", "*", "?"}) + " " +
        field(0, 23, {"0", "*", "?/5", "24"}) + " " + field(0, 32, {"*", "29", "30,31", "?", "?/3", "*/10"}) + " " +
        field(0, 13, {"*", "2", "4,6,9,11", "*/5", "?", "?/1"}) + " " + field(0, 8, {"*", "6,7", "8", "?", "?/2"}) +
        " " + field(2018, 2034, {"*", "*/3", "?", "?/1", "2100", "1900-3000/7"});
    const int year = pick(0, 4) == 0 ? pick(1890, 3005) : pick(2015, 2035);
    const int month = pick(1, 12);
    const TDateTime from =
        EncodeDateTime({year, month, pick(1, DaysInMonth(year, month)), pick(0, 23), pick(0, 59), pick(0, 59), 0});
    check.Parse(expression);
    if (pick(0, 5) == 0) {
      check.Check(from, from + pick(0, 800), from + pick(0, 40000));
    } else {
      check.Check(from);
    }
  }
  EXPECT_GT(check.Count("0"), 0);
  EXPECT_GT(check.Count("Invalid cron format"), 0);
  EXPECT_GT(check.Count("due"), 0);
}

// Random expressions against a search that tries every second of every
// matching day: the result is the first whole second after From at which
// every field written without `?` allows the time and every `?` field holds
// From's value plus its step (carried between `?` fields as in time
// arithmetic).
class BruteForce {
 public:
  struct Item {
    int low, high, step;
  };
  struct Field {
    enum Kind { kAny, kAnyStep, kList, kRelative } kind = kAny;
    int step = 1;
    std::vector<Item> items;
    std::string text;
  };

  static Field RandomField(std::mt19937& random, int index, int low, int high, bool relative_allowed) {
    const auto pick = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    const int span = high - low + 1;
    Field f;
    const int kind = pick(0, 99);
    if (relative_allowed && kind < 12) {
      f.kind = Field::kRelative;
      // Steps on the day and the month move those fields through the
      // loops, which this search does not model; step 0 keeps them.
      f.step = pick(0, 2) == 0 || index >= kCronDay ? 0 : pick(0, span - 1);
      f.text = f.step == 0 && pick(0, 1) == 0 ? "?" : "?/" + std::to_string(f.step);
    } else if (kind < 40) {
      f.text = "*";
    } else if (kind < 50) {
      f.kind = Field::kAnyStep;
      f.step = pick(1, std::max(1, span / 2));
      f.text = "*/" + std::to_string(f.step);
    } else {
      f.kind = Field::kList;
      const int count = kind < 75 ? 1 : pick(2, 4);
      for (int i = 0; i < count; ++i) {
        const int form = pick(0, 2);
        Item item{pick(low, high), 0, 1};
        item.high = form >= 1 ? pick(item.low, high) : item.low;
        if (form == 2) item.step = pick(1, std::max(1, span / 3));
        f.items.push_back(item);
        if (!f.text.empty()) f.text += ',';
        f.text += std::to_string(item.low);
        if (form >= 1) f.text += '-' + std::to_string(item.high);
        if (form == 2) f.text += '/' + std::to_string(item.step);
      }
    }
    return f;
  }

  explicit BruteForce(std::vector<Field> fields) : fields_(std::move(fields)) {}

  TDateTime Next(TDateTime from_time) {
    from_ = DecodeDateTime(from_time);
    const int from_value[kCronFieldCount] = {from_.second, from_.minute, from_.hour, from_.day,
                                             from_.month,  0,            from_.year};
    int carry = 0;
    for (const int i : {kCronSecond, kCronMinute, kCronHour, kCronDay, kCronMonth, kCronYear}) {
      if (Get(i).kind != Field::kRelative) {
        carry = 0;
        continue;
      }
      const int high = i == kCronDay ? DaysInMonth(from_.year, from_.month) : Bounds(i).high;
      int value = from_value[i] + Get(i).step + carry;
      carry = value > high;
      if (carry) value -= high - Bounds(i).low + 1;
      target_[i] = value;
    }
    for (int y = from_.year; y <= 3000; ++y) {
      if (!Allows(kCronYear, y)) continue;
      for (int m = y == from_.year ? from_.month : 1; m <= 12; ++m) {
        if (!Allows(kCronMonth, m)) continue;
        for (int d = y == from_.year && m == from_.month ? from_.day : 1; d <= DaysInMonth(y, m); ++d) {
          if (!Allows(kCronDay, d) || !Allows(kCronWeekday, IsoDayOfWeek(EncodeDate(y, m, d)))) continue;
          if (const TDateTime found = FirstTime(y, m, d); found != 0) return found;
        }
      }
    }
    return 0;
  }

 private:
  const Field& Get(int index) const { return fields_[static_cast<std::size_t>(index)]; }
  static const CronFieldBounds& Bounds(int index) { return kCronFieldBounds[static_cast<std::size_t>(index)]; }

  bool Allows(int index, int value) const {
    const Field& f = Get(index);
    const CronFieldBounds& bounds = Bounds(index);
    switch (f.kind) {
      case Field::kAny:
        return value >= bounds.low && value <= bounds.high;
      case Field::kAnyStep:
        return value >= bounds.low && value <= bounds.high && (value - bounds.low) % f.step == 0;
      case Field::kList:
        for (const Item& item : f.items) {
          if (value >= item.low && value <= item.high && (value - item.low) % item.step == 0) return true;
        }
        return false;
      case Field::kRelative:
        return value == target_[index];
    }
    return false;
  }

  TDateTime FirstTime(int y, int m, int d) const {
    const bool today = y == from_.year && m == from_.month && d == from_.day;
    for (int h = today ? from_.hour : 0; h < 24; ++h) {
      if (!Allows(kCronHour, h)) continue;
      const bool this_hour = today && h == from_.hour;
      for (int n = this_hour ? from_.minute : 0; n < 60; ++n) {
        if (!Allows(kCronMinute, n)) continue;
        const bool this_minute = this_hour && n == from_.minute;
        for (int s = this_minute ? from_.second + 1 : 0; s < 60; ++s) {
          if (Allows(kCronSecond, s)) return EncodeDateTime({y, m, d, h, n, s, 0});
        }
      }
    }
    return 0;
  }

  std::vector<Field> fields_;
  DateTimeParts from_;
  int target_[kCronFieldCount] = {};
};

TEST(CronSearch, AgreesWithABruteForceSearch) {
  std::mt19937 random(20240520);
  const auto pick = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  int compared = 0;
  for (int round = 0; round < 4000; ++round) {
    const bool relative_allowed = round % 2 == 1;
    std::vector<BruteForce::Field> fields;
    std::string expression;
    for (int i = 0; i < kCronFieldCount; ++i) {
      const CronFieldBounds bounds = kCronFieldBounds[static_cast<std::size_t>(i)];
      if (i == kCronYear) {
        fields.push_back(pick(0, 4) == 0 ? BruteForce::RandomField(random, i, 2020, 2040, false) : BruteForce::Field{});
        if (fields.back().text.empty()) fields.back().text = "*";
      } else {
        fields.push_back(BruteForce::RandomField(random, i, bounds.low, bounds.high,
                                                 relative_allowed && i != kCronWeekday));
      }
      expression += (i == 0 ? "" : " ") + fields.back().text;
    }
    DateTimeParts from{pick(2020, 2030), pick(1, 12), 1, pick(0, 23), pick(0, 59), pick(0, 59), 0};
    from.day = pick(0, 3) == 0 ? DaysInMonth(from.year, from.month) : pick(1, 28);
    const TDateTime from_time = EncodeDateTime(from);

    TChronSchedule schedule;
    try {
      ParseCronExpression(expression, schedule);
    } catch (const Exception&) {
      continue;  // all seven fields `?`
    }
    const std::string expected = Text(BruteForce(fields).Next(from_time));
    std::string got;
    try {
      got = Text(NextCronTime(schedule, from_time));
    } catch (const std::exception& e) {
      got = e.what();
    }
    ASSERT_EQ(got, expected) << expression << " from " << Text(from_time);
    ++compared;
  }
  EXPECT_GT(compared, 3900);
}

}  // namespace
}  // namespace zv
