#include "base/time_zone.h"

#include <array>
#include <cmath>

#include "base/system.h"

namespace zv {
namespace {

// 1970-01-01 as a date-time value.
constexpr double kUnixEpochDays = 25569.0;
constexpr std::int64_t kSecondsPerDay = 86'400;

class SystemTimeZone final : public TimeZone {
 public:
  bool UtcOffsetAt(std::int64_t utc_seconds, std::int32_t& offset_seconds) const override {
    return sys::ReadUtcOffset(utc_seconds, offset_seconds);
  }
};

}  // namespace

// A local time L occurs at every UTC instant u with u + offset(u) = L. Each
// offset in force near L gives one candidate u = L - offset, which is a real
// occurrence when that offset is the one in force at u. Zones differ from
// UTC by less than a day and change their offset at most once within two
// days, so the offsets a day before, at and a day after L cover every
// candidate.
LocalTimeKind TimeZone::Classify(TDateTime local) const {
  const double seconds = std::round((local - kUnixEpochDays) * static_cast<double>(kSecondsPerDay));
  if (!(std::fabs(seconds) < 1e15)) return LocalTimeKind::kOnce;
  const auto wall = static_cast<std::int64_t>(seconds);
  std::array<std::int32_t, 3> offsets{};
  std::size_t distinct = 0;
  for (const std::int64_t probe : {wall - kSecondsPerDay, wall, wall + kSecondsPerDay}) {
    std::int32_t offset = 0;
    if (!UtcOffsetAt(probe, offset)) return LocalTimeKind::kOnce;
    bool seen = false;
    for (std::size_t i = 0; i < distinct; ++i) seen = seen || offsets[i] == offset;
    if (!seen) offsets[distinct++] = offset;
  }
  int occurrences = 0;
  for (std::size_t i = 0; i < distinct; ++i) {
    std::int32_t in_force = 0;
    if (!UtcOffsetAt(wall - offsets[i], in_force)) return LocalTimeKind::kOnce;
    if (in_force == offsets[i]) ++occurrences;
  }
  if (occurrences == 0) return LocalTimeKind::kSkipped;
  return occurrences > 1 ? LocalTimeKind::kRepeated : LocalTimeKind::kOnce;
}

const TimeZone& LocalTimeZone() {
  static const SystemTimeZone zone;
  return zone;
}

}  // namespace zv
