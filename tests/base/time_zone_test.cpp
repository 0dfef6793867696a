#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "base/datetime.h"
#include "base/time_zone.h"

namespace zv {
namespace {

// Central European rules for 2024: UTC+1, UTC+2 from 31 March 01:00 UTC to
// 27 October 01:00 UTC.
class CentralEurope2024 final : public TimeZone {
 public:
  bool UtcOffsetAt(std::int64_t utc_seconds, std::int32_t& offset_seconds) const override {
    constexpr std::int64_t kSummerFrom = 1711846800;  // 2024-03-31 01:00:00 UTC
    constexpr std::int64_t kSummerTo = 1729990800;    // 2024-10-27 01:00:00 UTC
    offset_seconds = utc_seconds >= kSummerFrom && utc_seconds < kSummerTo ? 7200 : 3600;
    return true;
  }
};

// A zone whose offset cannot be read.
class UnknownZone final : public TimeZone {
 public:
  bool UtcOffsetAt(std::int64_t, std::int32_t&) const override { return false; }
};

struct ZoneCase {
  DateTimeParts local;
  LocalTimeKind kind;
};

// Around both changes of 2024: the hour 02:00-02:59 of 31 March is skipped,
// that of 27 October occurs twice.
constexpr ZoneCase kBerlin2024[] = {
    {{2024, 3, 31, 1, 59, 59}, LocalTimeKind::kOnce},
    {{2024, 3, 31, 2, 0, 0}, LocalTimeKind::kSkipped},
    {{2024, 3, 31, 2, 30, 0}, LocalTimeKind::kSkipped},
    {{2024, 3, 31, 2, 59, 59}, LocalTimeKind::kSkipped},
    {{2024, 3, 31, 3, 0, 0}, LocalTimeKind::kOnce},
    {{2024, 10, 27, 1, 59, 59}, LocalTimeKind::kOnce},
    {{2024, 10, 27, 2, 0, 0}, LocalTimeKind::kRepeated},
    {{2024, 10, 27, 2, 30, 0}, LocalTimeKind::kRepeated},
    {{2024, 10, 27, 2, 59, 59}, LocalTimeKind::kRepeated},
    {{2024, 10, 27, 3, 0, 0}, LocalTimeKind::kOnce},
    {{2024, 6, 1, 12, 0, 0}, LocalTimeKind::kOnce},
    {{2024, 12, 24, 2, 30, 0}, LocalTimeKind::kOnce},
};

void ExpectKinds(const TimeZone& zone) {
  for (const ZoneCase& c : kBerlin2024) {
    SCOPED_TRACE(testing::Message() << c.local.year << "-" << c.local.month << "-" << c.local.day << " "
                                    << c.local.hour << ":" << c.local.minute << ":" << c.local.second);
    EXPECT_EQ(zone.Classify(EncodeDateTime(c.local)), c.kind);
  }
}

TEST(TimeZone, SkippedAndRepeatedLocalTimes) { ExpectKinds(CentralEurope2024()); }

TEST(TimeZone, UnknownOffsetsCountAsOnce) {
  EXPECT_EQ(UnknownZone().Classify(EncodeDateTime({2024, 3, 31, 2, 30, 0})), LocalTimeKind::kOnce);
}

// The system's zone: run by the ctest entry that sets TZ=Europe/Berlin.
TEST(SystemTimeZone, FollowsTheSystemRules) {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr || std::string_view(tz) != "Europe/Berlin") {
    GTEST_SKIP() << "needs TZ=Europe/Berlin (the ctest entry core_time_zone_berlin sets it)";
  }
  ExpectKinds(LocalTimeZone());
}

}  // namespace
}  // namespace zv
