#pragma once
// The clock and the wait that time-dependent code uses. Production code uses
// SystemClock() and a ConditionWaiter (or, in the Windows library, a waiter
// on a Win32 event); tests pass their own to drive time.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "base/datetime.h"

namespace zv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time.
  virtual TDateTime Now() const = 0;
  // Milliseconds since an arbitrary start; never wraps.
  virtual std::uint64_t TickCount64() const = 0;
  // A high-resolution counter and its ticks per second; false when the
  // platform has none (then callers measure with Now).
  virtual bool PerformanceCounter(std::int64_t& count, std::int64_t& frequency) const {
    (void)count;
    (void)frequency;
    return false;
  }
};

const Clock& SystemClock();

// A sleep that another thread can cut short. A Signal that comes while
// nobody waits is kept for the next Wait (an auto-reset event).
class Waiter {
 public:
  virtual ~Waiter() = default;
  // Sleeps up to `timeout_ms`; true when the time ran out, false when the
  // waiter was signalled.
  virtual bool Wait(std::uint32_t timeout_ms) = 0;
  virtual void Signal() = 0;
};

// A Waiter on a mutex and a condition variable.
class ConditionWaiter final : public Waiter {
 public:
  bool Wait(std::uint32_t timeout_ms) override;
  void Signal() override;

 private:
  std::mutex mutex_;
  std::condition_variable signalled_cv_;
  bool signalled_ = false;
};

}  // namespace zv
