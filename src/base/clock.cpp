/*
 * Supplies the process-wide clock, which reads local time, the tick count and the performance
 * counter through the sys layer, and the condition-variable waiter. Wait and Signal share
 * signalled_ under mutex_, so a Signal that comes before a Wait is seen by the predicate at once.
 */
#include "base/clock.h"

#include <chrono>

#include "base/system.h"

namespace zv {
namespace {

class LocalClock final : public Clock {
 public:
  TDateTime Now() const override {
    const sys::LocalTime t = sys::ReadLocalTime();
    TDateTime result = 0;
    // A failed encode, such as a year outside 1..9999, leaves result at 0, the OLE epoch.
    TryEncodeDateTime({t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}, result);
    return result;
  }
  std::uint64_t TickCount64() const override { return sys::ReadTickCount64(); }
  bool PerformanceCounter(std::int64_t& count, std::int64_t& frequency) const override {
    return sys::ReadPerformanceCounter(count, frequency);
  }
};

}  // namespace

const Clock& SystemClock() {
  static const LocalClock clock;
  return clock;
}

bool ConditionWaiter::Wait(std::uint32_t timeout_ms) {
  std::unique_lock lock(mutex_);
  const bool signalled =
      signalled_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return signalled_; });
  // Clearing the flag makes the waiter auto-reset: each Signal ends at most one Wait.
  signalled_ = false;
  return !signalled;
}

void ConditionWaiter::Signal() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  signalled_cv_.notify_one();
}

}  // namespace zv
