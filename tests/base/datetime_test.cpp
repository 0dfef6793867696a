/*
 * Checks the OLE day-number calendar: dates encode to days counted from 1899-12-30, decoding
 * recovers the parts, negative values keep a positive time-of-day fraction, and invalid parts
 * throw EConvertError.
 */
#include "base/datetime.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace zv {
namespace {

TEST(DateTime, KnownDatesEncodeToOleDays) {
  static const struct {
    int y, m, d;
    double days;
  } kCases[] = {
      {1899, 12, 30, 0},     {1899, 12, 31, 1},      {1900, 1, 1, 2},     {1899, 12, 29, -1},
      {2000, 1, 1, 36526},   {2024, 2, 29, 45351},   {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
  };
  // Each case is checked both ways, so a date that encodes right but decodes wrong still fails.
  for (const auto& c : kCases) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    const DateTimeParts p = DecodeDateTime(c.days);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.m);
    EXPECT_EQ(p.day, c.d);
  }
}

TEST(DateTime, TimeOfDayRoundTripsToTheMillisecond) {
  const TDateTime value = EncodeDateTime({2024, 5, 20, 23, 59, 59, 999});
  const DateTimeParts p = DecodeDateTime(value);
  EXPECT_EQ(p.year, 2024);
  EXPECT_EQ(p.day, 20);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.millisecond, 999);
  // A hair before midnight rounds into the next day rather than to 24:00.
  const DateTimeParts next = DecodeDateTime(EncodeDate(2024, 5, 20) + 0.9999999999);
  EXPECT_EQ(next.day, 21);
  EXPECT_EQ(next.hour, 0);
}

TEST(DateTime, NegativeValuesKeepTheTimeOfDayAsAPositiveFraction) {
  // -1.25 is day -1 (1899-12-29) plus a quarter day, 06:00, rather than 1899-12-30 minus six
  // hours.
  const DateTimeParts p = DecodeDateTime(-1.25);
  EXPECT_EQ(p.year, 1899);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 6);
  EXPECT_DOUBLE_EQ(EncodeDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);
}

TEST(DateTime, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(2023));
  // 2100 is a century year not divisible by 400, so its February has 28 days; month 13 gives 0
  // instead of throwing.
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(DateTime, InvalidPartsAreRejected) {
  EXPECT_FALSE(IsValidDate(0, 1, 1));
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_FALSE(IsValidTime(24, 0, 0, 0));
  EXPECT_FALSE(IsValidTime(0, 0, 0, 1000));
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
}

TEST(DateTime, IsoWeekdays) {
  EXPECT_EQ(IsoDayOfWeek(EncodeDate(2024, 5, 20)), 1);  // Monday
  EXPECT_EQ(IsoDayOfWeek(EncodeDate(2024, 5, 26)), 7);  // Sunday
  // Day 0 of the scale, 1899-12-30, is a Saturday; the date five days earlier is a Monday.
  EXPECT_EQ(IsoDayOfWeek(EncodeDate(1899, 12, 30)), 6);  // Saturday
  EXPECT_EQ(IsoDayOfWeek(EncodeDate(1899, 12, 25)), 1);
  // The time of day does not shift the weekday: 23:00 on a Sunday still gives 7.
  EXPECT_EQ(IsoDayOfWeek(EncodeDateTime({2024, 5, 26, 23, 0, 0, 0})), 7);
}

}  // namespace
}  // namespace zv
