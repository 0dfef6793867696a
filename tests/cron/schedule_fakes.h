#pragma once
// A clock, a wait and a signal for driving the schedule loop by hand: time
// moves only when told, every sleep and every delivery is recorded.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "cron/schedule.h"
#include "cron_test_support.h"

namespace zv::cron_test {

// A clock that moves only when told, in whole milliseconds, with a
// high-resolution counter in microseconds (or none). Advance moves time on;
// SetWall sets the wall clock alone, as a user, a time service or the
// change to or from daylight-saving time does.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(const char* start, bool has_counter = true) : base_(At(start)), has_counter_(has_counter) {}
  TDateTime Now() const override {
    ms_ += ms_per_reading_;
    return base_ + static_cast<double>(ms_ + wall_offset_ms_) / static_cast<double>(kMSecsPerDay);
  }
  std::uint64_t TickCount64() const override { return static_cast<std::uint64_t>(ms_); }
  bool PerformanceCounter(std::int64_t& count, std::int64_t& frequency) const override {
    if (!has_counter_) return false;
    count = ms_ * 1000;
    frequency = 1'000'000;
    return true;
  }
  void Advance(std::int64_t ms) { ms_ += ms; }
  // Every reading of Now moves time on by `ms`: a thread held up between
  // two readings.
  void AdvanceOnEachReading(std::int64_t ms) { ms_per_reading_ = ms; }
  // Sets the wall clock (whole milliseconds); the tick count goes on.
  void SetWall(const char* time) {
    wall_offset_ms_ += static_cast<std::int64_t>(std::llround((At(time) - Now()) * static_cast<double>(kMSecsPerDay)));
  }

 private:
  TDateTime base_;
  mutable std::int64_t ms_ = 0;
  std::int64_t ms_per_reading_ = 0;
  std::int64_t wall_offset_ms_ = 0;
  bool has_counter_;
};

// Sleeps by moving the clock, records every requested sleep, and reports a
// wake-up by Stop once `max_waits` sleeps were asked for.
class FakeWaiter final : public Waiter {
 public:
  FakeWaiter(FakeClock& clock, std::size_t max_waits) : clock_(clock), max_waits_(max_waits) {}
  bool Wait(std::uint32_t timeout_ms) override {
    waits.push_back(timeout_ms);
    if (waits.size() >= max_waits_) return false;
    clock_.Advance(timeout_ms);
    return true;
  }
  void Signal() override {}

  std::vector<std::uint32_t> waits;

 private:
  FakeClock& clock_;
  std::size_t max_waits_;
};

// Records when each due time was delivered and the index of the sleep that
// followed; may take time of its own.
class FakeSignal final : public ScheduleSignal {
 public:
  FakeSignal(FakeClock& clock, FakeWaiter* waiter) : clock_(clock), waiter_(waiter) {}
  bool HandlerAssigned() const override { return assigned; }
  bool Deliver() override {
    delivered.push_back(Text(clock_.Now()));
    delivered_before_wait.push_back(waiter_ != nullptr ? waiter_->waits.size() : 0);
    clock_.Advance(work_ms);
    return keep_going;
  }

  bool assigned = true;
  bool keep_going = true;
  std::int64_t work_ms = 0;
  std::vector<std::string> delivered;
  std::vector<std::size_t> delivered_before_wait;

 private:
  FakeClock& clock_;
  FakeWaiter* waiter_;
};

}  // namespace zv::cron_test
