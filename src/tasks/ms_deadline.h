#pragma once
// A millisecond deadline on the clock's monotonic 64-bit tick count: clear
// (not started), or armed with its deadline tick.
//
//   MsDeadline deadline;
//   deadline.Start(5000, clock);   // restarting moves the deadline
//   if (deadline.Armed() && deadline.Expired(clock)) ...
//   deadline.Clear();
//
// Not guarded: the owner of a deadline decides who may touch it.

#include <cstdint>

#include "base/clock.h"

namespace zv {

class MsDeadline {
 public:
  void Clear() { *this = MsDeadline(); }
  void Start(std::uint64_t interval_ms, const Clock& clock) {
    deadline_tick_ = clock.TickCount64() + interval_ms;
    armed_ = true;
  }
  bool Armed() const { return armed_; }
  bool Expired(const Clock& clock) const { return clock.TickCount64() >= deadline_tick_; }

 private:
  std::uint64_t deadline_tick_ = 0;
  bool armed_ = false;
};

}  // namespace zv
