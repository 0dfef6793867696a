#pragma once
// The local time zone, asked whether a wall-clock time exists. Schedules
// run on local wall-clock times, so a time in the hour that the clock jumps
// over when summer time starts does not occur at all, and a time in the hour
// that is repeated when it ends occurs twice. Production code uses
// LocalTimeZone(); tests pass their own rules.
//
//   switch (LocalTimeZone().Classify(EncodeDateTime({2024, 3, 31, 2, 30}))) ...
//   // Europe/Berlin: LocalTimeKind::kSkipped

#include <cstdint>

#include "base/datetime.h"

namespace zv {

enum class LocalTimeKind {
  kOnce,      // an ordinary local time
  kSkipped,   // the clock jumps over it: it never occurs
  kRepeated,  // the clock is put back over it: it occurs twice
};

class TimeZone {
 public:
  virtual ~TimeZone() = default;
  // The offset of local time from UTC in seconds (east positive) at the UTC
  // instant `utc_seconds` (seconds since 1970-01-01 00:00 UTC); false when
  // it is not known.
  virtual bool UtcOffsetAt(std::int64_t utc_seconds, std::int32_t& offset_seconds) const = 0;

  // How often the local time `local` (whole seconds) occurs. A time whose
  // offset cannot be read counts as occurring once.
  LocalTimeKind Classify(TDateTime local) const;
};

// The system's zone: the C library's (TZ) in the native build, the
// Windows time-zone settings in the Windows one.
const TimeZone& LocalTimeZone();

}  // namespace zv
