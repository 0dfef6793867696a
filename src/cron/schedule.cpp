#include "cron/schedule.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"

namespace zv {

namespace {

// Whole milliseconds of a span of days. Dates are doubles, good to about a
// microsecond today: 1.234 s apart may come out as 1233.9996 ms, which is
// 1234 here.
std::int64_t WholeMilliseconds(double days) {
  const double ms = days * static_cast<double>(kMSecsPerDay);
  return static_cast<std::int64_t>(std::trunc(ms + (ms < 0 ? -0.01 : 0.01)));
}

}  // namespace

std::int64_t MillisecondsUntil(TDateTime time, TDateTime now) {
  const std::int64_t ms = WholeMilliseconds(time - now);
  return ms > 0 ? ms : 0;
}

TSchedule::TSchedule(const Clock& clock) : clock_(&clock), next_time_(clock.Now()) {}

void TSchedule::SetCronText(std::string_view text) {
  if (text == cron_text_) return;
  ParseCronExpression(text, entries_);
  cron_text_ = std::string(text);
  Restart();
}

bool TSchedule::Restart() {
  next_time_ = clock_->Now();
  return Recalculate();
}

bool TSchedule::Recalculate() {
  last_time_ = next_time_;
  next_time_ = NextCronTime(entries_, next_time_, start_time_, end_time_);
  return next_time_ != 0;
}

void TSchedule::Check(bool& first_run) {
  state_ = ScheduleState::kIdle;
  const TDateTime now = clock_->Now();
  if (end_time_ > 0 && now > end_time_) {
    state_ = ScheduleState::kExpired;
    return;
  }
  if (first_run) {
    if (now >= start_time_) {
      state_ = ScheduleState::kDue;
    } else {
      next_time_ = start_time_;
    }
    first_run = false;
    return;
  }
  // Less than a millisecond ahead counts as now: the clock reads whole
  // milliseconds, so a wake-up a fraction early must not wait another round.
  if ((next_time_ - now) * static_cast<double>(kMSecsPerDay) >= 1.0) return;
  if (Recalculate()) {
    if (start_time_ == 0 || now >= start_time_) state_ = ScheduleState::kDue;
  } else {
    state_ = ScheduleState::kDueLast;
  }
}

TIntervalMeter::TIntervalMeter(const Clock& clock) : clock_(&clock) {
  std::int64_t count = 0;
  std::int64_t frequency = 0;
  uses_counter_ = clock.PerformanceCounter(count, frequency) && frequency > 0;
  if (uses_counter_) frequency_ = frequency;
  Reset();
}

void TIntervalMeter::Reset() {
  if (uses_counter_) {
    std::int64_t frequency = 0;
    clock_->PerformanceCounter(start_count_, frequency);
  } else {
    start_time_ = clock_->Now();
  }
}

std::int64_t TIntervalMeter::ElapsedMs() const {
  if (!uses_counter_) {
    return WholeMilliseconds(clock_->Now() - start_time_);
  }
  std::int64_t count = 0;
  std::int64_t frequency = 0;
  clock_->PerformanceCounter(count, frequency);
  const std::int64_t ticks = count - start_count_;
  // Split so that a fast counter (nanoseconds) cannot overflow the product.
  return ticks / frequency_ * 1000 + ticks % frequency_ * 1000 / frequency_;
}

ScheduleLoop::ScheduleLoop(TSchedule& schedule, ScheduleSignal& signal, bool first_run)
    : schedule_(schedule), signal_(signal), first_run_(first_run) {
  const Clock& clock = schedule_.GetClock();
  interval_ms_ = MillisecondsUntil(schedule_.NextTime(), clock.Now());
  if (first_run_ && clock.Now() < schedule_.StartTime()) {
    schedule_.Check(first_run_);
    interval_ms_ = MillisecondsUntil(schedule_.NextTime(), clock.Now());
  }
}

ScheduleLoop::Pass ScheduleLoop::RunPass() {
  const Clock& clock = schedule_.GetClock();
  const TIntervalMeter meter(clock);
  Pass pass;
  interval_ms_ /= 2;
  schedule_.Check(first_run_);
  const ScheduleState state = schedule_.State();
  if (state == ScheduleState::kExpired) {
    pass.next = Next::kLeave;
    return pass;
  }
  if (state == ScheduleState::kDue || state == ScheduleState::kDueLast) {
    if (!signal_.HandlerAssigned()) throw Exception("OnSchedule is not defined");
    interval_ms_ = MillisecondsUntil(schedule_.NextTime(), clock.Now()) / 2;
    if (!signal_.Deliver()) {
      pass.next = Next::kTerminated;
      return pass;
    }
    if (state == ScheduleState::kDueLast) {
      pass.next = Next::kLeave;
      return pass;
    }
  }
  // Due times that passed while the work ran (or the machine slept) are
  // skipped: one firing stands for all of them.
  while (schedule_.NextTime() != 0 && clock.Now() > schedule_.NextTime()) schedule_.Recalculate();
  if (schedule_.NextTime() == 0) {
    // The skipping used up the schedule. Passing on would take "no next
    // time" for a time already due and fire for nothing, every 50 ms; the
    // schedule is over instead, as if its last time had fired or its end
    // had come.
    const bool ended = schedule_.EndTime() > 0 && clock.Now() > schedule_.EndTime();
    schedule_.state_ = ended ? ScheduleState::kExpired : ScheduleState::kDueLast;
    pass.next = Next::kLeave;
    return pass;
  }
  std::int64_t wait_ms = std::clamp(interval_ms_, kScheduleMinWaitMs, kScheduleMaxWaitMs);
  wait_ms -= meter.ElapsedMs();
  pass.wait_ms = std::max<std::int64_t>(wait_ms, 0);
  // A window timer holds 32 bits of milliseconds; a day at most keeps it in
  // range, and an early tick only passes again.
  pass.timer_ms =
      std::clamp<std::int64_t>(MillisecondsUntil(schedule_.NextTime(), clock.Now()), 1, kScheduleMaxWaitMs);
  return pass;
}

bool ScheduleLoop::Run(Waiter& waiter) {
  for (;;) {
    const Pass pass = RunPass();
    if (pass.next == Next::kLeave) return true;
    if (pass.next == Next::kTerminated) return false;
    if (!waiter.Wait(static_cast<std::uint32_t>(pass.wait_ms))) return false;
  }
}

}  // namespace zv
