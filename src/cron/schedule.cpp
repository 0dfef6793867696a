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

// A time less than a whole millisecond ahead counts as come. The readings
// are whole milliseconds but their difference is a double: exactly 1 ms
// ahead may come out as 0.9999999 ms, which used to count as come, so a
// wake-up one millisecond early fired before its second (the callback then
// read the previous second, and a daily task at midnight the previous day).
bool HasCome(TDateTime time, TDateTime now) { return WholeMilliseconds(time - now) < 1; }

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
  if (!HasCome(next_time_, now)) return;
  if (Recalculate()) {
    if (start_time_ == 0 || now >= start_time_) state_ = ScheduleState::kDue;
  } else {
    state_ = ScheduleState::kDueLast;
  }
}

bool CronDueEveryHour(const TChronSchedule& entries) {
  const TChronEntry& hours = entries[kCronHour];
  if (hours.Relative) return false;
  for (std::int32_t hour = 0; hour < 24; ++hour) {
    if (TChronEntryHelper::ValueAtOrAfter(hours, hour) != hour) return false;
  }
  return true;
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
  last_now_ = clock.Now();
  last_tick_ms_ = clock.TickCount64();
}

ScheduleLoop::Pass ScheduleLoop::RunPass() {
  const Clock& clock = schedule_.GetClock();
  const TIntervalMeter meter(clock);
  Pass pass;
  FollowTimeChanges(clock.Now());
  interval_ms_ /= 2;
  const TDateTime next_before = schedule_.NextTime();
  schedule_.Check(first_run_);
  const ScheduleState state = schedule_.State();
  if (state == ScheduleState::kExpired) {
    pass.next = Next::kLeave;
    return pass;
  }
  const bool due = state == ScheduleState::kDue || state == ScheduleState::kDueLast;
  if (due) {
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
  // Only a pass at which a due time came skips: one whose check found
  // nothing due must not skip a due time that came just after that check
  // (a thread held up for a moment between the two readings then lost a
  // firing and fired a whole period late). That due time fires at once.
  const bool came = due || schedule_.NextTime() != next_before;
  if (came && !SkipComeDueTimes()) {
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
  if (!came && HasCome(schedule_.NextTime(), clock.Now())) pass.wait_ms = 0;
  // A window timer holds 32 bits of milliseconds; a day at most keeps it in
  // range, and an early tick only passes again.
  pass.timer_ms =
      std::clamp<std::int64_t>(MillisecondsUntil(schedule_.NextTime(), clock.Now()), 1, kScheduleMaxWaitMs);
  return pass;
}

// Due times that passed while the work ran (or the machine slept, or the
// clock jumped) are skipped: one firing stands for all of them. A due time
// that has come just now is one of them: firing it too would fire twice in
// a row (at the end of a jump forward, the due time that the jump passed
// and the one it landed on).
bool ScheduleLoop::SkipComeDueTimes() {
  const Clock& clock = schedule_.GetClock();
  while (schedule_.NextTime() != 0 && HasCome(schedule_.NextTime(), clock.Now())) schedule_.Recalculate();
  return schedule_.NextTime() != 0;
}

void ScheduleLoop::FollowTimeChanges(TDateTime now) {
  const std::uint64_t tick_ms = schedule_.GetClock().TickCount64();
  const std::int64_t jump_ms =
      WholeMilliseconds(now - last_now_) - static_cast<std::int64_t>(tick_ms - last_tick_ms_);
  last_now_ = now;
  last_tick_ms_ = tick_ms;
  bool changed = time_changed_.exchange(false);
  if (jump_ms >= kScheduleClockJumpMs || jump_ms <= -kScheduleClockJumpMs) {
    changed = true;
    if (jump_ms < 0) FollowClockBack(-jump_ms, now);
  }
  // The halving so far aimed at a wall-clock time through spans of elapsed
  // time that no longer lead there: start it afresh.
  if (changed) interval_ms_ = MillisecondsUntil(schedule_.NextTime(), now);
}

// The clock went back. The next due time stays: the ones before it fired
// already, and a task tied to a time of day (DAILY 01:30) must not fire
// twice in the hour that comes again when daylight-saving time ends. A
// schedule due in every hour would then fall silent for as long as the
// clock went back, so one that went back by at least its period carries on
// from the first due time at or after the new time.
void ScheduleLoop::FollowClockBack(std::int64_t back_ms, TDateTime now) {
  const TDateTime next = schedule_.NextTime();
  if (next == 0 || first_run_ || !schedule_.DueEveryHour()) return;
  const std::int64_t period_ms = WholeMilliseconds(next - schedule_.LastTime());
  if (back_ms + kScheduleClockJumpMs < period_ms) return;
  // The search starts after its argument's whole second: one second back
  // finds a due time in the current second too.
  const TDateTime again = NextCronTime(schedule_.Entries(), now - 1000.0 / static_cast<double>(kMSecsPerDay), schedule_.StartTime(),
                                       schedule_.EndTime());
  if (again != 0 && again < next) schedule_.next_time_ = again;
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
