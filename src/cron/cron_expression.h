#pragma once
// Cron expressions with a seconds field first and an optional year field
// last: "second minute hour day month weekday [year]", weekdays 1 = Monday
// ... 7 = Sunday. A field is `*`, `*/n`, a range `a-b[/n]`, a list of
// numbers and ranges, or `?` (the value the previous due time had in that
// field, optionally moved on by `/n`). No month or weekday names, no L, W
// or #.
//
//   TChronSchedule schedule;
//   ParseCronExpression("0 30 8 * * 1-5", schedule);       // raises on bad text
//   TDateTime next = NextCronTime(schedule, previous);      // 0: none
//
// Errors are exceptions carrying the system's messages: EConvertError for a
// bad integer ("'x' is not a valid integer value") and for a composed time
// that does not exist ("'... 24:00:00' is not a valid date and time"),
// Exception for "Schedule is not in valid CRON format" and for a search that
// gives up ("Invalid cron format").

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace zv {

inline constexpr int kCronSecond = 0;
inline constexpr int kCronMinute = 1;
inline constexpr int kCronHour = 2;
inline constexpr int kCronDay = 3;
inline constexpr int kCronMonth = 4;
inline constexpr int kCronWeekday = 5;
inline constexpr int kCronYear = 6;
inline constexpr int kCronFieldCount = 7;

// What `*` stands for in each field. Explicit values are not held to these.
struct CronFieldBounds {
  std::int32_t low;
  std::int32_t high;
};
inline constexpr std::array<CronFieldBounds, kCronFieldCount> kCronFieldBounds = {{
    {0, 59}, {0, 59}, {0, 23}, {1, 31}, {1, 12}, {1, 7}, {1900, 3000},
}};

// The search gives up after this many loop tests ("Invalid cron format").
inline constexpr int kCronMaxLoopTests = 10001;

// The values of a list field. Almost every list written is short ("0",
// "6,7", "5,25,45", the hours of an hourly task), and those are kept inside
// the entry itself, so parsing a common expression allocates nothing; a
// longer list moves to the heap.
class CronValues {
 public:
  static constexpr std::size_t kInlineCapacity = 12;

  using value_type = std::int32_t;
  using iterator = std::int32_t*;
  using const_iterator = const std::int32_t*;

  CronValues() noexcept = default;
  CronValues(const CronValues& other) { Assign(other.begin(), other.end()); }
  CronValues(CronValues&& other) noexcept { Take(other); }
  CronValues& operator=(const CronValues& other) {
    if (this != &other) Assign(other.begin(), other.end());
    return *this;
  }
  CronValues& operator=(CronValues&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  ~CronValues() { Release(); }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const std::int32_t* data() const { return data_; }
  std::int32_t* begin() { return data_; }
  std::int32_t* end() { return data_ + size_; }
  const std::int32_t* begin() const { return data_; }
  const std::int32_t* end() const { return data_ + size_; }
  std::int32_t front() const { return data_[0]; }
  std::int32_t back() const { return data_[size_ - 1]; }
  std::int32_t operator[](std::size_t index) const { return data_[index]; }

  void clear() { size_ = 0; }
  void push_back(std::int32_t value) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = value;
  }
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) Grow(capacity);
  }
  // Keeps the first `size` values (`size` not above size()).
  void Truncate(std::size_t size) { size_ = size; }
  void Assign(const std::int32_t* first, const std::int32_t* last);

  friend bool operator==(const CronValues& a, const CronValues& b);

 private:
  void Grow(std::size_t needed);
  void Take(CronValues& other) noexcept;
  void Release() noexcept;

  std::int32_t* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInlineCapacity;
  std::int32_t inline_[kInlineCapacity];
};

// One parsed field.
//   range:    Low..High every Step (Step >= 1); `*` is the field's bounds
//   list:     Values, sorted ascending; Low/High are the smaller of the
//             field's upper bound and the smallest value, and the larger of
//             its lower bound and the largest value
//   relative: Relative set, Low/High the field's bounds, Step the offset
//             from the previous value (0 allowed)
struct TChronEntry {
  std::int32_t Low = 0;
  std::int32_t High = 0;
  std::int32_t Step = 0;
  bool Relative = false;
  CronValues Values;
};

// Indexed by kCronSecond ... kCronYear.
using TChronSchedule = std::array<TChronEntry, kCronFieldCount>;

class TChronEntryHelper {
 public:
  TChronEntryHelper() = delete;

  // The first allowed value not below `value`, or the entry's first value
  // when there is none. For a relative entry: `value` moved on by Step,
  // wrapped into Low..High.
  static std::int32_t ValueAtOrAfter(const TChronEntry& entry, std::int32_t value);
  // The allowed value that follows `value`, or the first value when there
  // is none; for a relative entry the same as ValueAtOrAfter.
  static std::int32_t ValueAfter(const TChronEntry& entry, std::int32_t value);
};

// Parses one field; `low` and `high` are what `*` stands for.
TChronEntry ParseCronField(std::int32_t low, std::int32_t high, std::string_view text);

// The field texts of an expression as ParseCronExpression reads them:
// quotes taken out, fields left out filled with "*". `written` counts the
// fields the text holds, including any after the seventh, which the parser
// ignores.
struct CronExpressionFields {
  std::array<std::string, kCronFieldCount> text;
  int written = 0;
};
CronExpressionFields SplitCronExpression(std::string_view text);

// Fills all seven entries. On an error `schedule` is left as it was.
void ParseCronExpression(std::string_view text, TChronSchedule& schedule);

// The next due time after `previous` (its milliseconds dropped), not before
// `start_time` and not after `end_time` (0 = not set), or 0 when there is
// none. The schedule is only read: the search keeps the current month's day
// bound to itself, so one parsed schedule may serve several searches.
TDateTime NextCronTime(const TChronSchedule& schedule, TDateTime previous, TDateTime start_time = 0,
                       TDateTime end_time = 0);

}  // namespace zv
