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
//
// An expression that is seldom or never due ("0 0 0 30 2 *", "0 0 0 31
// 4,6,9,11 *") would walk the odometer through every year up to the year
// field's end, or until the search gives up: thousands of loop tests for a
// 0 or an "Invalid cron format". Every year after the first starts its
// months and days afresh, so which months and days it walks, and how many
// loop tests that costs, depends only on whether it is a leap year, and
// which of those dates fall on an allowed weekday only on the weekday of
// its 1 January as well. The search walks one such year of each kind once
// (a probe), and then passes over the years that have no due day by adding
// up their loop tests, in closed form where the year field is a plain
// range. The outcome, the error included, is the walk's to the letter.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/errors.h"
#include "cron/cron_expression.h"
#include "cron/cron_field_lookup.h"
#include "cron/cron_search.h"

namespace zv {
namespace {

using cron_detail::FirstValue;

constexpr int kNoField = -1;

// The search walks the years after the first until it has walked this many
// of them, or made this many loop tests, before it passes over years
// without a due day: walking a few cheap years costs less than the probes.
constexpr int kFreshYearsToWalk = 4;
constexpr int kLoopTestsToWalk = 256;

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

// 0 = Monday ... 6 = Sunday of 1 January of a year in 1..9999; 1 January of
// the year 1 was a Monday.
int Jan1Weekday(std::int64_t year) {
  const std::int64_t before = year - 1;
  return static_cast<int>((365 * before + before / 4 - before / 100 + before / 400) % 7);
}

// Leap years in 1..year.
std::int64_t LeapYearsUpTo(std::int64_t year) { return year / 4 - year / 100 + year / 400; }

// IsLeapYear, inline: passing over years asks it of every year.
bool IsLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

class CronSearch {
 public:
  CronSearch(const TChronSchedule& schedule, TDateTime from, TDateTime start_time, TDateTime end_time,
             bool skip_years)
      : schedule_(schedule),
        start_time_(start_time),
        end_time_(end_time),
        from_(DecodeDateTime(from)),
        skip_years_(skip_years) {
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
      candidate_[i] = ahead && !relative_[i] ? first_value_[i] : ValueAtOrAfter(i, floor_[i]);
      // A `?` field that wrapped below its floor carries into the field
      // above it, once, as in time arithmetic (10:59:50 plus ?/15 is
      // 11:00:05): a `?` field moves on by one, wrapping into its bounds
      // (and carrying on if it wraps); any other field moves on to its next
      // allowed value above its floor, or wraps and is left to the loops.
      for (int j = i; i != kCronWeekday && relative_[j] && candidate_[j] < floor_[j] && !carried[j];) {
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

  // kProbe: the walk of a probe (see KindOf), which only notes the dates it
  // meets; compiled apart, so that the search itself carries none of it.
  template <bool kProbe = false>
  bool LoopTest(int field) {
    if (loop_tests_ >= kCronMaxLoopTests) {
      if constexpr (!kProbe) throw Exception("Invalid cron format");
      // A probe that runs out of tests ends its walk; its year is not
      // passed over.
      probe_ran_out_ = true;
      return false;
    }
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
    // Years after the first walked without a due time. Most expressions are
    // due within a year or two (29 February within four), and walking those
    // years costs less than the probes; only a longer walk is passed over.
    int fresh_years_walked = -1;
    while (LoopTest(kCronYear)) {
      ResetBelow();
      const bool long_walk = fresh_years_walked >= kFreshYearsToWalk ||
                             (fresh_years_walked >= 0 && loop_tests_ >= kLoopTestsToWalk);
      if (long_walk && skip_years_ && PassOverYearsWithoutADueDay()) return;
      if (MonthLoop()) return;
      if (Advance(kCronYear)) return;
      ++fresh_years_walked;
    }
  }

  // What the month loop does in a year after the first, for one kind of
  // year (common or leap).
  struct YearKind {
    std::int32_t loop_tests = 0;
    // Bit j: a year of this kind whose 1 January has weekday j (0 = Monday)
    // has a due day.
    std::uint8_t due_by_jan1 = 0;
    bool probed = false;
    // False when the walk through the year needs more loop tests than the
    // search may make: such a year is never passed over.
    bool known = false;
  };

  const YearKind& KindOf(bool leap) {
    YearKind& kind = year_kinds_[leap ? 1 : 0];
    if (kind.probed) return kind;
    kind.probed = true;
    // The walk of a year of this kind, on a copy: it starts as every year
    // after the first does (months and days at their first values, the
    // year ahead of its floor) and notes, for each real date it meets, its
    // distance from 1 January, instead of trying its weekday and times.
    CronSearch probe(*this);
    probe.loop_tests_ = 0;
    const std::int64_t year = leap ? 2004 : 2001;
    probe.candidate_[kCronYear] = year;
    probe.floor_[kCronYear] = year - 1;
    probe.probe_year_start_ = probe.DateOf(year, 1, 1);
    probe.MonthLoop<true>();
    if (probe.probe_ran_out_) return kind;
    kind.known = true;
    kind.loop_tests = probe.loop_tests_;  // at most kCronMaxLoopTests
    if (allowed_weekdays_ == kNotYetKnown) {
      allowed_weekdays_ = 0;
      for (std::int64_t weekday = 1; weekday <= 7; ++weekday) {
        if (ValueAtOrAfter(kCronWeekday, weekday) == weekday) allowed_weekdays_ |= 1u << (weekday - 1);
      }
    }
    // The weekdays (bit 0 = Monday) of the dates met, in a year whose
    // 1 January is a Monday, then a Tuesday, and so on: each day later
    // turns the seven bits by one.
    unsigned weekdays = probe.probe_offsets_;
    for (int jan1 = 0; jan1 < 7; ++jan1) {
      if ((weekdays & allowed_weekdays_) != 0) kind.due_by_jan1 |= static_cast<std::uint8_t>(1u << jan1);
      weekdays = ((weekdays << 1) | (weekdays >> 6)) & 0x7Fu;
    }
    return kind;
  }

  bool HasDueDay(std::int64_t year) {
    const YearKind& kind = KindOf(IsLeap(year));
    return !kind.known || (kind.due_by_jan1 >> Jan1Weekday(year) & 1u) != 0;
  }

  // Adds a walk's loop tests as the loop tests themselves would: past the
  // limit, the search gives up.
  void CountLoopTests(std::int64_t count) {
    if (loop_tests_ + count > kCronMaxLoopTests) throw Exception("Invalid cron format");
    loop_tests_ += static_cast<int>(count);
  }

  // Called at the start of a year after the first (its loop test made, the
  // fields below it reset). Passes over the years that have no due day,
  // counting the loop tests their walk would make, and moves the year on to
  // the first year that has one: true when the search has ended there
  // without a due time, false when the year now current is to be walked (it
  // has a due day, or it cannot be told).
  //
  // Nothing but the count lasts from a walk without a due day: the fields
  // below the year start afresh in the next year, and there the first due
  // day's first time is the answer, whatever the floors of the hour,
  // minute and second.
  bool PassOverYearsWithoutADueDay() {
    // A `?` in the year, month or day field moves with the previous due
    // time, so its years are not all alike.
    if (relative_[kCronYear] || relative_[kCronMonth] || relative_[kCronDay]) return false;
    if (PassOverPlainYearRange()) return true;
    const TChronEntry& years = Entry(kCronYear);
    std::int64_t year = candidate_[kCronYear];
    std::int64_t previous = floor_[kCronYear];
    std::int64_t tests = 0;
    while (year >= kMinYear && year <= kMaxYear && !HasDueDay(year)) {
      tests += KindOf(IsLeap(year)).loop_tests;
      if (loop_tests_ + tests > kCronMaxLoopTests) CountLoopTests(tests);  // gives up
      // As the year loop advances: the next allowed year, or the field has
      // run through its values and the search ends without a due time.
      const std::int64_t next = cron_detail::ValueAfter(years, year, years.High);
      if (next <= year) {
        CountLoopTests(tests);
        return true;
      }
      ++tests;  // the year loop's test of the next year
      previous = year;
      year = next;
    }
    CountLoopTests(tests);
    candidate_[kCronYear] = year;
    floor_[kCronYear] = previous;
    return false;
  }

  // The never-due expression with a year range (`*` is 1900..3000): when no
  // year of the kinds the range still holds has a due day, the rest of the
  // search is a sum.
  bool PassOverPlainYearRange() {
    const TChronEntry& years = Entry(kCronYear);
    if (!years.Values.empty() || years.Step < 1 || years.Low < kMinYear || years.High > kMaxYear ||
        years.Low > years.High) {
      return false;
    }
    // The years still to come: this one, then every Step-th up to High.
    const std::int64_t first = candidate_[kCronYear];
    const std::int64_t step = years.Step;
    const std::int64_t later = (years.High - first) / step;
    std::int64_t leap = 0;
    if (step == 1) {
      leap = LeapYearsUpTo(first + later) - LeapYearsUpTo(first - 1);
    } else {
      for (std::int64_t year = first; year <= years.High; year += step) leap += IsLeap(year);
    }
    const std::int64_t common = later + 1 - leap;
    for (const bool is_leap : {false, true}) {
      if ((is_leap ? leap : common) == 0) continue;
      const YearKind& kind = KindOf(is_leap);
      if (!kind.known || kind.due_by_jan1 != 0) return false;
    }
    const std::int64_t common_tests = common == 0 ? 0 : KindOf(false).loop_tests;
    const std::int64_t leap_tests = leap == 0 ? 0 : KindOf(true).loop_tests;
    // Each year's walk, and the year loop's test for each later year.
    CountLoopTests(common * common_tests + leap * leap_tests + later);
    return true;
  }

  template <bool kProbe = false>
  bool MonthLoop() {
    while (LoopTest<kProbe>(kCronMonth)) {
      ResetBelow();
      if (DayLoop<kProbe>()) return true;
      if (Advance(kCronMonth)) break;
    }
    return false;
  }

  template <bool kProbe = false>
  bool DayLoop() {
    // Year and month stay as they are while the days are walked.
    const std::int64_t year = candidate_[kCronYear];
    const std::int64_t month = candidate_[kCronMonth];
    const std::int64_t days = year >= kMinYear && year <= kMaxYear ? DaysInMonthOf(year, month) : 0;
    day_high_ = DayHigh(year, month);
    while (LoopTest<kProbe>(kCronDay)) {
      const std::int64_t day = candidate_[kCronDay];
      if (day >= 1 && day <= days) {
        const TDateTime date = DateOf(year, month, day);
        if constexpr (kProbe) {
          probe_offsets_ |= static_cast<std::uint8_t>(1u << (static_cast<std::int64_t>(date - probe_year_start_) % 7));
        } else {
          const std::int64_t weekday = WeekdayOfDay(date);
          candidate_[kCronWeekday] = ValueAtOrAfter(kCronWeekday, weekday);
          if (candidate_[kCronWeekday] == weekday) {
            date_ = date;
            ResetBelow();
            if (HourLoop()) return true;
          }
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
  const bool skip_years_;
  // In a probe: whether it ran out of loop tests, and the dates it met
  // (bit n: a date n days, modulo 7, after 1 January).
  bool probe_ran_out_ = false;
  std::uint8_t probe_offsets_ = 0;
  // Bit j: weekday j + 1 passes the weekday field.
  static constexpr unsigned kNotYetKnown = ~0u;
  unsigned allowed_weekdays_ = kNotYetKnown;
  TDateTime probe_year_start_ = 0;
  YearKind year_kinds_[2];
};

TDateTime Search(const TChronSchedule& schedule, TDateTime previous, TDateTime start_time, TDateTime end_time,
                 bool skip_years) {
  const TDateTime from = start_time > previous ? start_time : previous;
  if (end_time > 0 && from > end_time) return 0;
  // Outside the calendar (years 1..9999) there is no next time to find.
  if (!std::isfinite(from) || from < kFirstOleDay || from >= kEndOleDay) return 0;
  return CronSearch(schedule, from, start_time, end_time, skip_years).Run();
}

}  // namespace

TDateTime NextCronTime(const TChronSchedule& schedule, TDateTime previous, TDateTime start_time,
                       TDateTime end_time) {
  return Search(schedule, previous, start_time, end_time, true);
}

TDateTime cron_detail::NextCronTimeByFullWalk(const TChronSchedule& schedule, TDateTime previous,
                                              TDateTime start_time, TDateTime end_time) {
  return Search(schedule, previous, start_time, end_time, false);
}

}  // namespace zv
