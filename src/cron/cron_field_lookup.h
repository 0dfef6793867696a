#pragma once
// Value lookups of one cron field, shared by TChronEntryHelper and the
// search. `high` stands in for the entry's High: the search passes the day
// field's bound for the month it is looking at. Arithmetic is 64-bit, so
// values and steps near the 32-bit limits cannot overflow.

#include <algorithm>
#include <cstdint>

#include "cron/cron_expression.h"

namespace zv::cron_detail {

inline std::int64_t ValueAtOrAfter(const TChronEntry& entry, std::int64_t value, std::int64_t high) {
  const std::int64_t low = entry.Low;
  if (entry.Relative) {
    // With step 0 the field keeps the previous value, even in a month too
    // short for it (day 31 stays 31 and is skipped, it does not become 3).
    const std::int64_t moved = value + entry.Step;
    if (high >= moved || entry.Step == 0) return moved;
    // A day field in a month that does not exist has no days to wrap into.
    const std::int64_t span = high - low + 1;
    if (span <= 0) return low;
    return std::max(low, moved % span);
  }
  if (!entry.Values.empty()) {
    const auto it = std::lower_bound(entry.Values.begin(), entry.Values.end(), value);
    return it != entry.Values.end() ? *it : entry.Values.front();
  }
  if (value < low || value > high) return low;
  if (entry.Step <= 1) return value;
  const auto step = static_cast<std::uint64_t>(entry.Step);
  const auto offset = static_cast<std::uint64_t>(value - low);
  // A 32-bit division where it fits: the search makes this lookup for
  // every field of every call.
  const std::uint64_t rest = offset <= UINT32_MAX ? static_cast<std::uint32_t>(offset) % static_cast<std::uint32_t>(step)
                                                  : offset % step;
  if (rest == 0) return value;
  const std::int64_t next = value + static_cast<std::int64_t>(step - rest);
  return next > high ? low : next;
}

inline std::int64_t ValueAfter(const TChronEntry& entry, std::int64_t value, std::int64_t high) {
  return entry.Relative ? ValueAtOrAfter(entry, value, high) : ValueAtOrAfter(entry, value + 1, high);
}

// Where a field starts again once a higher field has moved on: a range's
// Low, a list's smallest value. (A list's Low is capped at the field's upper
// bound, which for a list such as 75 in the minute field is a value the
// list does not allow.)
inline std::int64_t FirstValue(const TChronEntry& entry) {
  return entry.Values.empty() ? entry.Low : entry.Values.front();
}

}  // namespace zv::cron_detail
