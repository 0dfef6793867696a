#pragma once
// Cron expressions in words, for a user who checks a schedule before
// trusting it: the fields as the parser reads them, a one-line reading in
// English, and notes on what is probably not meant.
//
//   CronExplanation e = ExplainCronExpression("0 30 8 * * 1-5");
//   e.fields.text   // "0" "30" "8" "*" "*" "1-5" "*"
//   e.reading       // "at 08:30:00 on Monday to Friday"
//   e.notes         // empty; "read as second minute hour day month — ..."
//                   // for a five-field expression
//
// An expression that the parser refuses raises its error with the field
// named: "minute field "x": 'x' is not a valid integer value".

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cron/cron_expression.h"

namespace zv {

inline constexpr std::array<std::string_view, kCronFieldCount> kCronFieldNames = {
    "second", "minute", "hour", "day", "month", "weekday", "year"};

struct CronExplanation {
  CronExpressionFields fields;
  TChronSchedule schedule;
  std::string reading;
  std::vector<std::string> notes;
};

// Parses `text` field by field and explains it. Raises the parser's errors;
// an error of one field names it.
CronExplanation ExplainCronExpression(std::string_view text);

// The reading of a parsed schedule: "every 10 seconds", "at minute 15 of
// every hour from 8 to 17", "at 00:00:00 on day 29 of February". The day
// and the weekday fields are read together, as the search combines them:
// both must allow a date.
std::string DescribeCronSchedule(const TChronSchedule& schedule);

}  // namespace zv
