// The search for the next due time: an odometer over year, month, day, hour,
// minute and second, with the weekday tested on each day. Each field keeps a
// candidate and a floor (the value below which the candidate may not go
// unless a higher field has moved on); a field that has run through its
// values wraps and hands over to the field above it.
//
// The result is the first whole second after the previous due time at which
// every field written without `?` allows the time, the day of month and the
// weekday both included; a `?` field keeps the previous due time's value,
// moved on by its step. Four rules keep it so; a plainer odometer breaks
// each of them for ordinary expressions:
//
//  - The day field's upper end follows the month's length only for `*`,
//    `*/n` and `?`; a written range keeps its own end. ("0 0 0 10-20 * *"
//    after 20 May is due on 10 June, not 21 May.)
//  - The weekday takes no part in the loop test: its candidate says nothing
//    about whether the date is still ahead of the floor. ("0 0 0 17 * 5"
//    after Wednesday 22 May 2024 is due in January 2025, not on 17 May.)
//  - A field is run through once its next candidate is not above its floor,
//    whether or not it reached its upper end: lists ending below the month's
//    length and stepped ranges wrap early. ("0 0 0 30,31 * *" after
//    31 January is due on 30 March instead of giving up.)
//  - A `?` field that wraps carries into the next field of the odometer
//    (second, minute, hour, day, month, year; never the weekday), once, and
//    a field written without `?` takes the carry by moving on to its next
//    allowed value, never to a value it does not allow. ("0 0 0 1 ?/1 *"
//    after 16 December is due on 1 January of the next year; "?/15 ?/1 * *
//    * *" after 10:59:50 at 11:01:05.) A `?` with step 0 never moves.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/errors.h"
#include "cron/cron_expression.h"
#include "cron/cron_field_lookup.h"

namespace zv {
namespace {

using cron_detail::FirstValue;

constexpr int kNoField = -1;

// The field below each loop field, and the one above it in the odometer.
constexpr int kLowerLoopField[kCronFieldCount] = {kNoField, kCronSecond, kCronMinute, kCronHour,
                                                  kCronDay, kNoField,    kCronMonth};
constexpr int kHigherLoopField[kCronFieldCount] = {kCronMinute, kCronHour, kCronDay, kCronMonth,
                                                   kCronYear,   kNoField,  kNoField};

// OLE dates of 0001-01-01 and the day after 9999-12-31.
constexpr double kFirstOleDay = -693593;
constexpr double kEndOleDay = 2958466;

// Candidates hold 32-bit field values (a carry adds at most one to a `?`
// field, which stays within its bounds).
int DaysInMonthOf(std::int64_t year, std::int64_t month) {
  return month < 1 || month > 12 ? 0 : DaysInMonth(static_cast<int>(year), static_cast<int>(month));
}

// 1 = Monday ... 7 = Sunday of a date; 1899-12-30, day 0, was a Saturday.
std::int64_t WeekdayOfDay(TDateTime date) { return ((static_cast<std::int64_t>(date) + 5) % 7 + 7) % 7 + 1; }

class CronSearch {
 public:
  CronSearch(const TChronSchedule& schedule, TDateTime from, TDateTime start_time, TDateTime end_time)
      : schedule_(schedule), start_time_(start_time), end_time_(end_time), from_(DecodeDateTime(from)) {
    floor_[kCronSecond] = from_.second;
    floor_[kCronMinute] = from_.minute;
    floor_[kCronHour] = from_.hour;
    floor_[kCronDay] = from_.day;
    floor_[kCronMonth] = from_.month;
    floor_[kCronWeekday] = WeekdayOfDay(DateOf(from_.year, from_.month, from_.day));
    floor_[kCronYear] = from_.year;
    day_high_ = DayHigh(from_.year, from_.month);
    for (int i = 0; i < kCronFieldCount; ++i) {
      relative_[i] = Entry(i).Relative;
      first_value_[i] = FirstValue(Entry(i));
    }
  }

  TDateTime Run() {
    PlaceFirstCandidates();
    YearLoop();
    return result_;
  }

 private:
  const TChronEntry& Entry(int field) const { return schedule_[static_cast<std::size_t>(field)]; }
  std::int64_t HighOf(int field) const { return field == kCronDay ? day_high_ : Entry(field).High; }

  // The day number of a valid date. The day loop walks the days of a
  // month, so the month's first day is kept.
  TDateTime DateOf(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year != month_year_ || month != month_) {
      TryEncodeDate(static_cast<int>(year), static_cast<int>(month), 1, month_start_);
      month_year_ = year;
      month_ = month;
    }
    return month_start_ + static_cast<double>(day - 1);
  }

  std::int64_t ValueAtOrAfter(int field, std::int64_t value) const {
    return cron_detail::ValueAtOrAfter(Entry(field), value, HighOf(field));
  }

  // The day field's upper end in a month: the month's length for `*`, `*/n`
  // and `?` (so that 30 April plus ?/1 is 1 May), the written end of a range
  // that stops earlier.
  std::int64_t DayHigh(std::int64_t year, std::int64_t month) const {
    const std::int64_t days = DaysInMonthOf(year, month);
    const TChronEntry& day = Entry(kCronDay);
    return day.Values.empty() && day.High < days ? day.High : days;
  }

  void PlaceFirstCandidates() {
    bool ahead = false;
    bool carried[kCronFieldCount] = {};
    for (int i = kCronYear; i >= kCronSecond; --i) {
      const TChronEntry& entry = Entry(i);
      candidate_[i] = ahead && !entry.Relative ? FirstValue(entry) : ValueAtOrAfter(i, floor_[i]);
      // A `?` field that wrapped below its floor carries into the field
      // above it, once, as in time arithmetic (10:59:50 plus ?/15 is
      // 11:00:05): a `?` field moves on by one, wrapping into its bounds
      // (and carrying on if it wraps); any other field moves on to its next
      // allowed value above its floor, or wraps and is left to the loops.
      for (int j = i; i != kCronWeekday && Entry(j).Relative && candidate_[j] < floor_[j] && !carried[j];) {
        carried[j] = true;
        const int next = kHigherLoopField[j];
        if (next == kNoField) break;
        const TChronEntry& above = Entry(next);
        if (above.Relative) {
          candidate_[next] = candidate_[next] + 1 > HighOf(next) ? above.Low : candidate_[next] + 1;
        } else if (!ahead) {
          // (Once a field above is ahead, every value of this one is later
          // than the previous due time and the carry has nothing to do.)
          candidate_[next] = cron_detail::ValueAfter(above, floor_[next], HighOf(next));
        }
        day_high_ = DayHigh(candidate_[kCronYear], candidate_[kCronMonth]);
        ahead = ahead || candidate_[next] > floor_[next];
        j = next;
      }
      if (i != kCronWeekday) ahead = ahead || candidate_[i] > floor_[i];
    }
  }

  bool LoopTest(int field) {
    if (loop_tests_ >= kCronMaxLoopTests) throw Exception("Invalid cron format");
    ++loop_tests_;
    if (candidate_[field] >= floor_[field]) return true;
    for (int i = kHigherLoopField[field]; i != kNoField; i = kHigherLoopField[i]) {
      if (candidate_[i] > floor_[i]) return true;
    }
    return false;
  }

  void ResetBelow() {
    for (int i = 0; i < level_; ++i) {
      if (!relative_[i]) candidate_[i] = floor_[i] = first_value_[i];
    }
    level_ = 0;
  }

  // Moves the field on to its next value; true when it has run through its
  // values (its next candidate is not above its floor).
  // (The day field's bound for the month is set when the day loop starts.)
  bool Advance(int field) {
    level_ = field;
    const TChronEntry& entry = Entry(field);
    floor_[field] = candidate_[field];
    candidate_[field] = cron_detail::ValueAfter(entry, floor_[field], HighOf(field));
    if (const int lower = kLowerLoopField[field]; lower != kNoField) floor_[lower] = candidate_[lower];
    if (entry.Relative) {
      // A `?` field with step 0 never moves; one with a step is through
      // when it wraps from its upper end.
      return candidate_[field] == floor_[field] ||
             (floor_[field] == HighOf(field) && candidate_[field] < floor_[field]);
    }
    return candidate_[field] <= floor_[field];
  }

  void YearLoop() {
    while (LoopTest(kCronYear)) {
      ResetBelow();
      if (MonthLoop()) return;
      if (Advance(kCronYear)) return;
    }
  }

  bool MonthLoop() {
    while (LoopTest(kCronMonth)) {
      ResetBelow();
      if (DayLoop()) return true;
      if (Advance(kCronMonth)) break;
    }
    return false;
  }

  bool DayLoop() {
    // Year and month stay as they are while the days are walked.
    const std::int64_t year = candidate_[kCronYear];
    const std::int64_t month = candidate_[kCronMonth];
    const std::int64_t days = year >= kMinYear && year <= kMaxYear ? DaysInMonthOf(year, month) : 0;
    day_high_ = DayHigh(year, month);
    while (LoopTest(kCronDay)) {
      const std::int64_t day = candidate_[kCronDay];
      if (day >= 1 && day <= days) {
        const TDateTime date = DateOf(year, month, day);
        const std::int64_t weekday = WeekdayOfDay(date);
        candidate_[kCronWeekday] = ValueAtOrAfter(kCronWeekday, weekday);
        if (candidate_[kCronWeekday] == weekday) {
          date_ = date;
          ResetBelow();
          if (HourLoop()) return true;
        }
      }
      if (Advance(kCronDay)) break;
    }
    return false;
  }

  bool HourLoop() {
    while (LoopTest(kCronHour)) {
      ResetBelow();
      if (MinuteLoop()) return true;
      if (Advance(kCronHour)) break;
    }
    return false;
  }

  bool MinuteLoop() {
    while (LoopTest(kCronMinute)) {
      ResetBelow();
      if (SecondLoop()) return true;
      if (Advance(kCronMinute)) break;
    }
    return false;
  }

  bool SecondLoop() {
    while (LoopTest(kCronSecond)) {
      const TDateTime composed = Compose();
      const bool is_from = candidate_[kCronYear] == from_.year && candidate_[kCronMonth] == from_.month &&
                           candidate_[kCronDay] == from_.day && candidate_[kCronHour] == from_.hour &&
                           candidate_[kCronMinute] == from_.minute && candidate_[kCronSecond] == from_.second;
      if (!is_from && (start_time_ == 0 || composed > start_time_)) {
        result_ = end_time_ > 0 && composed > end_time_ ? 0 : composed;
        return true;
      }
      if (Advance(kCronSecond)) break;
    }
    return false;
  }

  TDateTime Compose() const {
    const std::int64_t hour = candidate_[kCronHour];
    const std::int64_t minute = candidate_[kCronMinute];
    const std::int64_t second = candidate_[kCronSecond];
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
      char text[96];
      std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                    static_cast<long long>(candidate_[kCronYear]), static_cast<long long>(candidate_[kCronMonth]),
                    static_cast<long long>(candidate_[kCronDay]), static_cast<long long>(hour),
                    static_cast<long long>(minute), static_cast<long long>(second));
      throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    }
    const std::int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000;
    const double time = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
    return date_ < 0 ? date_ - time : date_ + time;
  }

  const TChronSchedule& schedule_;
  const TDateTime start_time_;
  const TDateTime end_time_;
  const DateTimeParts from_;
  bool relative_[kCronFieldCount] = {};
  std::int64_t first_value_[kCronFieldCount] = {};
  std::int64_t candidate_[kCronFieldCount] = {};
  std::int64_t floor_[kCronFieldCount] = {};
  std::int64_t day_high_ = 0;
  int level_ = 0;
  int loop_tests_ = 0;
  TDateTime date_ = 0;
  std::int64_t month_year_ = 0;
  std::int64_t month_ = 0;
  TDateTime month_start_ = 0;
  TDateTime result_ = 0;
};

}  // namespace

TDateTime NextCronTime(const TChronSchedule& schedule, TDateTime previous, TDateTime start_time,
                       TDateTime end_time) {
  const TDateTime from = start_time > previous ? start_time : previous;
  if (end_time > 0 && from > end_time) return 0;
  // Outside the calendar (years 1..9999) there is no next time to find.
  if (!std::isfinite(from) || from < kFirstOleDay || from >= kEndOleDay) return 0;
  return CronSearch(schedule, from, start_time, end_time).Run();
}

}  // namespace zv
