#pragma once
// A millisecond deadline on the clock's monotonic 64-bit tick count: clear
// (never started), or armed with a start and a deadline tick.
//
//   TMsDeadline deadline;
//   deadline.Start(5000, clock);   // restarting moves the deadline
//   if (deadline.Armed() && deadline.Expired(clock)) ...
//   deadline.Clear();
//
// Not guarded: the owner of a deadline decides who may touch it.

#include <cstdint>

#include "base/clock.h"

namespace zv {

class TMsDeadline {
 public:
  void Clear() { *this = TMsDeadline(); }
  void Start(std::uint64_t interval_ms, const Clock& clock) {
    // A tick count of 0 would read as "not started".
    start_tick_ = clock.TickCount64() | 1;
    deadline_tick_ = start_tick_ + interval_ms;
    interval_ms_ = interval_ms;
    armed_ = true;
  }
  bool IsClear() const { return start_tick_ == 0; }
  bool Armed() const { return armed_; }
  bool Expired(const Clock& clock) const { return clock.TickCount64() >= deadline_tick_; }
  std::uint64_t Interval() const { return interval_ms_; }

 private:
  std::uint64_t start_tick_ = 0;
  std::uint64_t deadline_tick_ = 0;
  std::uint64_t interval_ms_ = 0;
  bool armed_ = false;
};

}  // namespace zv
