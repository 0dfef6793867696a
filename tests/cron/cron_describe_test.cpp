/*
 * Table-driven tests of ExplainCronExpression covering four results: the English reading, the
 * fields as split, the notes that warn about suspect fields, and the messages of parse errors.
 * SCOPED_TRACE puts each case's expression into any failure report, so one table entry can be
 * found among many.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../expect_error.h"
#include "base/errors.h"
#include "cron/cron_describe.h"

namespace zv {
namespace {

TEST(CronDescribe, Readings) {
  static const struct {
    const char* expression;
    const char* reading;
  } kCases[] = {
      // Clock times, and the days they fall on.
      {"0 30 8 * * 1-5", "at 08:30:00 on Monday to Friday"},
      {"0 30 8 * * *", "at 08:30:00 every day"},
      {"0 0 9 * * 6,7", "at 09:00:00 on Saturday and Sunday"},
      {"0 0 9 * * 1,3,5", "at 09:00:00 on Monday, Wednesday and Friday"},
      {"0 0 9 * * */2", "at 09:00:00 on Monday, Wednesday, Friday and Sunday"},
      {"0 0,30 8,17 * * *", "at 08:00:00, 08:30:00, 17:00:00 and 17:30:00 every day"},
      {"0 0 0 29 2 *", "at 00:00:00 on day 29 of February"},
      {"0 0 0 1,28,29,30,31 * * *", "at 00:00:00 on days 1 and 28 to 31 of every month"},
      {"0 0 0 1-7 * 5", "at 00:00:00 on days 1 to 7 of every month, when it falls on Friday"},
      {"0 0 12 * 1,4,7,10 *", "at 12:00:00 every day in January, April, July and October"},
      {"0 0 12 * * 1 2027", "at 12:00:00 on Monday in 2027"},
      {"0 0 12 1 1 * 2027-2030", "at 12:00:00 on day 1 of January in 2027 to 2030"},
      // Repetition within the day.
      {"* * * * * *", "every second"},
      {"*/10 * * * * *", "every 10 seconds"},
      {"*/7 * * * * *", "every 7 seconds from 0 to 56"},
      {"0 * * * * *", "every minute"},
      {"30 * * * * *", "at second 30 of every minute"},
      {"0 */5 * * * *", "every 5 minutes"},
      {"0 0 * * * *", "every hour"},
      {"0 0 */2 * * *", "every 2 hours"},
      {"0 0 8-17 * * *", "every hour from 8 to 17"},
      {"0 15 * * * *", "at minute 15 of every hour"},
      {"0 15 8-17 * * *", "at minute 15 of every hour from 8 to 17"},
      {"0 */5 8 * * 1-5", "every 5 minutes of hour 8 on Monday to Friday"},
      {"*/10 * 8-17 * * *", "every 10 seconds of every hour from 8 to 17"},
      {"0 5,25,45 7,10,13,16,19,22 * * *", "every 20 minutes from 5 to 45 of every 3 hours from 7 to 22"},
      {"0 5,20,45 7,12,22 * * *",
       "at 07:05:00, 07:20:00, 07:45:00, 12:05:00, 12:20:00, 12:45:00, 22:05:00, 22:20:00 and 22:45:00 every day"},
      {"0 5,20,45 1,7,12,18,22 * * *", "at minutes 5, 20 and 45 of hours 1, 7, 12, 18 and 22"},
      {"0 0 0-20/5 * * *", "every 5 hours from 0 to 20"},
      // A five-field expression read as written: seconds first.
      {"30 8 * * 1-5", "at second 30 of minute 8 of every hour in January to May"},
      // Relative fields.
      {"?/15 * * * * *", "at the second of the previous time plus 15"},
      // Values no date has are named as written.
      {"0 0 0 * * 8", "at 00:00:00 on weekday 8"},
      {"0 0 0 31 2 *", "at 00:00:00 on day 31 of February"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(ExplainCronExpression(c.expression).reading, c.reading);
  }
}

TEST(CronDescribe, FieldsAsTheParserReadsThem) {
  // Spaces around the expression are dropped. Six fields are counted as written, and the missing
  // year field is filled in as "*".
  const CronExplanation six = ExplainCronExpression("  0 30 8 * * 1-5 ");
  EXPECT_EQ(six.fields.written, 6);
  EXPECT_EQ(six.fields.text[kCronWeekday], "1-5");
  EXPECT_EQ(six.fields.text[kCronYear], "*");
  EXPECT_TRUE(six.notes.empty());

  // The quotes keep the inner space, so "0, 30" stays one minute field. Only three fields are
  // written and the rest are filled in, giving minutes 0 and 30 of hour 8 every day.
  const CronExplanation quoted = ExplainCronExpression("0 \"0, 30\" 8");
  EXPECT_EQ(quoted.fields.written, 3);
  EXPECT_EQ(quoted.fields.text[kCronMinute], "0, 30");
  EXPECT_EQ(quoted.reading, "at 08:00:00 and 08:30:00 every day");
}

// Each note names the field, its text, the offending value and the field's bounds. Out-of-range
// hours stop the search with an error, while out-of-range days, weekdays and months simply never
// match. A valid year gives no note.
TEST(CronDescribe, Notes) {
  static const struct {
    const char* expression;
    std::vector<std::string> notes;
  } kCases[] = {
      {"30 8 * * 1-5",
       {"read as second minute hour day month \u2014 did you mean a six-field expression starting with 0? "
        "(\"0 30 8 * * 1-5\")"}},
      {"0 0 0 * * * * 5 6", {"9 fields: those after the seventh are ignored"}},
      {"0 0 0 * * 0", {"the weekday field \"0\" holds 0, outside 1..7: no day has it (1 = Monday ... 7 = Sunday)"}},
      {"0 0 24 * * *", {"the hour field \"24\" holds 24, outside 0..23: the search stops with an error when it reaches it"}},
      {"0 0 0 1,32 * *", {"the day field \"1,32\" holds 32, outside 1..31: no month has that day"}},
      {"0 0 0 * 10-13 *", {"the month field \"10-13\" holds 13, outside 1..12: no year has that month"}},
      {"0 0 0 * * * 2030", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(ExplainCronExpression(c.expression).notes, c.notes);
  }
}

// A field's parse error is prefixed with the field's name and text. The all-"?" seven-field case
// has no such prefix, because it rejects the schedule as a whole.
TEST(CronDescribe, ParseErrorsNameTheField) {
  static const struct {
    const char* expression;
    const char* message;
  } kCases[] = {
      {"0 x * * * *", "minute field \"x\": 'x' is not a valid integer value"},
      {"0 0 8 1,,2 * *", "day field \"1,,2\": '' is not a valid integer value"},
      {"0 0 8 * * 1-", "weekday field \"1-\": '' is not a valid integer value"},
      {"*/ * * * * *", "second field \"*/\": '' is not a valid integer value"},
      {"? ? ? ? ? ? ?", "Schedule is not in valid CRON format"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expression);
    EXPECT_TRUE(test::Raises<Exception>([&] { ExplainCronExpression(c.expression); }, c.message));
  }
}

}  // namespace
}  // namespace zv
