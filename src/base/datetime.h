#pragma once
// Date-time values as OLE automation dates: days since 1899-12-30 as a double,
// the fraction being the time of day. Dates before 1899-12-30 follow the OLE
// rule: the integral part counts days back, the fraction is still the time of
// day (-1.25 is 1899-12-29 06:00).

#include <cstdint>

namespace zv {

using TDateTime = double;

inline constexpr std::int64_t kMSecsPerDay = 86'400'000;
inline constexpr int kMinYear = 1;
inline constexpr int kMaxYear = 9999;

struct DateTimeParts {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
bool TryEncodeDateTime(const DateTimeParts& parts, TDateTime& result);
// These raise EConvertError for an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime EncodeDateTime(const DateTimeParts& parts);

// Splits a value into its parts, rounding to the nearest millisecond.
DateTimeParts DecodeDateTime(TDateTime value);

// 1 = Monday ... 7 = Sunday.
int IsoDayOfWeek(TDateTime value);
// The day without its time of day.
TDateTime DateOf(TDateTime value);
// The day at 23:59:59.000: where a search that skips a whole day goes on.
TDateTime LastSecondOfDay(TDateTime value);

}  // namespace zv
