/*
 * Converts between calendar parts and OLE dates by counting days from 1970-01-01 with era-based
 * civil algorithms and then shifting by the OLE epoch offset. Encoding validates first and stores
 * whole days plus the time fraction. Decoding goes through SplitValue, which rounds to the
 * millisecond and carries a rounded-up full day into the next. The Encode variants wrap the Try
 * ones and throw EConvertError.
 */
#include "base/datetime.h"

#include <cmath>

#include "base/errors.h"

namespace zv {
namespace {

// Days between 1970-01-01 and 1899-12-30, the OLE epoch.
constexpr std::int64_t kOleEpochFromUnix = -25569;

// Day number of a civil date counted from 1970-01-01 (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March so the leap day falls last: January and February belong to the year
  // before.
  y -= m <= 2;
  // Floors the division for negative years so the era stays right before year 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of year from March 1. Example: March (m=3) gives (153*0+2)/5 = 0; February (m=2) gives
  // (153*11+2)/5 = 337.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719468, the days from 0000-03-01 to 1970-01-01, makes 1970-01-01 day 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// The calendar day number and the milliseconds into that day.
void SplitValue(TDateTime value, std::int64_t& day_number, std::int64_t& ms) {
  double whole = 0;
  const double fraction = std::modf(value, &whole);
  // Truncation gives -1.25 the day -1, and fabs reads the fraction as 0.25, the time of day under
  // the OLE rule.
  day_number = static_cast<std::int64_t>(whole);
  ms = std::llround(std::fabs(fraction) * static_cast<double>(kMSecsPerDay));
  // Example: 0.9999999999 rounds to 86,400,000 ms, which becomes 0 ms of day 1.
  if (ms >= kMSecsPerDay) {
    ms -= kMSecsPerDay;
    ++day_number;
  }
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         millisecond >= 0 && millisecond < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!IsValidDate(year, month, day)) return false;
  // Subtracting -25569 moves the count to the OLE epoch: 1970-01-01 encodes as 25569.
  result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               kOleEpochFromUnix);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (!IsValidTime(hour, minute, second, millisecond)) return false;
  const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  result = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

bool TryEncodeDateTime(const DateTimeParts& p, TDateTime& result) {
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(p.year, p.month, p.day, date) ||
      !TryEncodeTime(p.hour, p.minute, p.second, p.millisecond, time)) {
    return false;
  }
  // Negative dates subtract the time so its magnitude still reads as time of day: 1899-12-29 06:00
  // is -1 - 0.25 = -1.25.
  result = date < 0 ? date - time : date + time;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, result)) {
    throw EConvertError("Invalid argument to time encode");
  }
  return result;
}

TDateTime EncodeDateTime(const DateTimeParts& parts) {
  TDateTime result = 0;
  if (!TryEncodeDateTime(parts, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  std::int64_t day_number = 0;
  std::int64_t ms = 0;
  SplitValue(value, day_number, ms);
  DateTimeParts p;
  // Adding the negative offset turns the OLE day back into a day counted from 1970.
  CivilFromDays(day_number + kOleEpochFromUnix, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.second = static_cast<int>(ms % 60);
  ms /= 60;
  p.minute = static_cast<int>(ms % 60);
  p.hour = static_cast<int>(ms / 60);
  return p;
}

int IsoDayOfWeek(TDateTime value) {
  std::int64_t day_number = 0;
  std::int64_t ms = 0;
  SplitValue(value, day_number, ms);
  // 1899-12-30 was a Saturday (6).
  const std::int64_t index = ((day_number + 5) % 7 + 7) % 7;  // 0 = Monday
  return static_cast<int>(index) + 1;
}

TDateTime DateOf(TDateTime value) {
  std::int64_t day_number = 0;
  std::int64_t ms = 0;
  SplitValue(value, day_number, ms);
  return static_cast<double>(day_number);
}

TDateTime LastSecondOfDay(TDateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  p.hour = 23;
  p.minute = 59;
  p.second = 59;
  // With these fixed times, only a day outside years 1..9999 can make EncodeDateTime throw.
  p.millisecond = 0;
  return EncodeDateTime(p);
}

}  // namespace zv
