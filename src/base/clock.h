#pragma once
// The clock that time-dependent code reads. Production code uses
// SystemClock(); tests pass a clock of their own to drive time.

#include <cstdint>

#include "base/datetime.h"

namespace zv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time.
  virtual TDateTime Now() const = 0;
  // Milliseconds since an arbitrary start; never wraps.
  virtual std::uint64_t TickCount64() const = 0;
};

const Clock& SystemClock();

}  // namespace zv
