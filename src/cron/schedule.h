#pragma once
// One cron schedule and the arithmetic of the thread that serves it.
//
//   TSchedule schedule;                       // Idle, NextTime = now
//   schedule.SetCronText("0 30 8 * * *");     // parses, then Restart
//   bool first_run = false;
//   schedule.Check(first_run);                // State(): Idle, Due, DueLast, Expired
//
// ScheduleLoop is the schedule thread's loop without the thread: it sleeps
// by halving (half the time to the next due time after a firing, then half
// of that at each later pass, never below 50 ms and never above one day),
// takes the time of its own pass off the next sleep, and after a firing
// skips every due time that has already passed. It reads the time from a
// Clock and sleeps on a Waiter, so tests drive it with fakes; the Windows
// library runs it on a thread (or one pass per window-timer tick, or as one
// of many loops that share a thread) and delivers the due times through a
// ScheduleSignal.
//
// Time changes. Due times are local wall-clock times. The sleeps are spans
// of elapsed time, so when the wall clock moves by itself (the machine
// slept, the clock was set, daylight-saving time began or ended) a sleep
// computed before would end at the wrong wall-clock time. The loop notices
// a jump of the clock against the tick count at each pass, and its driver
// calls TimeChanged when the system reports a change; either way the next
// pass starts the halving afresh from the time left. After a jump forward
// (or a resume) a due time that passed meanwhile fires once. After a jump
// back a due time that fired never fires again, with one exception that
// keeps a schedule's pace: a schedule due in every hour (every ten minutes,
// hourly ...) whose clock went back by at least its period carries on from
// the new time, so the hour repeated when daylight-saving time ends gets
// its firings too.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/datetime.h"
#include "cron/cron_expression.h"

namespace zv {

enum class ScheduleState : std::uint8_t {
  kIdle = 0,     // nothing is due
  kDue = 1,      // a due time has come and a later one exists
  kDueLast = 2,  // a due time has come and no later one exists
  kExpired = 3,  // EndTime has passed
};

// Whether every hour of a due day has due times (every ten minutes, hourly,
// every second ...): such a schedule keeps its pace when the clock goes back
// by at least its period, so its due times in a repeated hour come twice.
bool CronDueEveryHour(const TChronSchedule& entries);

// The shortest and the longest sleep of a schedule thread.
inline constexpr std::int64_t kScheduleMinWaitMs = 50;
inline constexpr std::int64_t kScheduleMaxWaitMs = kMSecsPerDay;
// A difference between the wall clock's and the tick count's progress from
// one pass to the next that counts as the clock being set (smaller ones are
// the drift of the two and the rounding of their readings).
inline constexpr std::int64_t kScheduleClockJumpMs = 2000;

// Whole milliseconds from `now` until `time`; 0 when it has passed.
std::int64_t MillisecondsUntil(TDateTime time, TDateTime now);

class TSchedule {
 public:
  explicit TSchedule(const Clock& clock = SystemClock());

  // The expression last set successfully. Setting a different text parses
  // it (an error leaves everything as it was) and restarts the schedule
  // from now (an error of that search propagates, the text being stored).
  // The same text again changes nothing.
  const std::string& CronText() const { return cron_text_; }
  void SetCronText(std::string_view text);

  // NextTime := now, then Recalculate.
  bool Restart();
  // LastTime := NextTime; NextTime := the next due time after it (0 when
  // there is none); true when there is one.
  bool Recalculate();
  // Sets State: whether a due time has come. `first_run` asks for a due
  // time at once (from StartTime on) and is cleared.
  void Check(bool& first_run);

  ScheduleState State() const { return state_; }
  TDateTime NextTime() const { return next_time_; }
  TDateTime LastTime() const { return last_time_; }
  TDateTime StartTime() const { return start_time_; }
  void SetStartTime(TDateTime value) { start_time_ = value; }
  TDateTime EndTime() const { return end_time_; }
  void SetEndTime(TDateTime value) { end_time_ = value; }
  const TChronSchedule& Entries() const { return entries_; }
  const Clock& GetClock() const { return *clock_; }
  bool DueEveryHour() const { return CronDueEveryHour(entries_); }

 private:
  friend class ScheduleLoop;

  const Clock* clock_;
  std::string cron_text_;
  TChronSchedule entries_{};
  TDateTime end_time_ = 0;
  TDateTime next_time_ = 0;
  TDateTime last_time_ = 0;
  TDateTime start_time_ = 0;
  ScheduleState state_ = ScheduleState::kIdle;
};

// Elapsed time from the last Reset: the clock's high-resolution counter
// when it has one, its date-time otherwise.
class TIntervalMeter {
 public:
  explicit TIntervalMeter(const Clock& clock = SystemClock());

  void Reset();
  std::int64_t ElapsedMs() const;
  // True when the meter reads the high-resolution counter.
  bool UsesCounter() const { return uses_counter_; }

 private:
  const Clock* clock_;
  std::int64_t start_count_ = 0;
  TDateTime start_time_ = 0;
  std::int64_t frequency_ = 1000;
  bool uses_counter_ = false;
};

// How a due time reaches the event's work.
class ScheduleSignal {
 public:
  virtual ~ScheduleSignal() = default;
  // Whether there is work to call; a due time without it ends the loop
  // with "OnSchedule is not defined".
  virtual bool HandlerAssigned() const = 0;
  // Delivers one due time. False when a request to end arrived meanwhile:
  // the loop then ends at once.
  virtual bool Deliver() = 0;
};

class ScheduleLoop {
 public:
  enum class Next {
    kWait,        // sleep `wait_ms` (or, driven by a timer, `timer_ms`) and pass again
    kLeave,       // the schedule is over (expired, or its last due time fired)
    kTerminated,  // Deliver asked to end
  };
  struct Pass {
    Next next = Next::kWait;
    std::int64_t wait_ms = 0;   // the thread's sleep
    std::int64_t timer_ms = 0;  // a window timer's period until NextTime
  };

  // Interval := the time until the schedule's NextTime; a first run before
  // the schedule's StartTime is moved to StartTime.
  ScheduleLoop(TSchedule& schedule, ScheduleSignal& signal, bool first_run);

  // One pass: check, deliver when due, skip the due times already past,
  // and say how long to sleep. Raises "OnSchedule is not defined" and the
  // errors of the schedule's search.
  Pass RunPass();
  // Passes and sleeps on `waiter` until the schedule is over (true) or the
  // waiter is signalled or Deliver asks to end (false).
  bool Run(Waiter& waiter);

  // The system reports that the time may have changed (a resume from
  // sleep, the clock or the time zone set): the next pass starts the
  // halving afresh from the time left until the next due time. The driver
  // should then pass at once. Any thread may call it.
  void TimeChanged() { time_changed_ = true; }

  // The halving interval, in milliseconds.
  std::int64_t Interval() const { return interval_ms_; }
  bool FirstRun() const { return first_run_; }

 private:
  // Compares the clock with the tick count since the last pass and takes
  // in a reported or noticed change of the time.
  void FollowTimeChanges(TDateTime now);
  void FollowClockBack(std::int64_t back_ms, TDateTime now);
  // Skips the due times that have come by now; false when that used the
  // schedule up.
  bool SkipComeDueTimes();

  TSchedule& schedule_;
  ScheduleSignal& signal_;
  bool first_run_;
  std::int64_t interval_ms_ = 0;
  std::atomic<bool> time_changed_{false};
  TDateTime last_now_ = 0;         // the wall clock at the last pass
  std::uint64_t last_tick_ms_ = 0;  // the tick count then
};

}  // namespace zv
