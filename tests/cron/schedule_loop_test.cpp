#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../expect_error.h"
#include "base/errors.h"
#include "cron/schedule.h"
#include "cron_test_support.h"
#include "schedule_fakes.h"

namespace zv {
namespace {

using cron_test::At;
using cron_test::FakeClock;
using cron_test::FakeSignal;
using cron_test::FakeWaiter;
using cron_test::Text;

TSchedule MakeSchedule(const Clock& clock, const char* expression) {
  TSchedule schedule(clock);
  schedule.SetCronText(expression);
  return schedule;
}

TEST(ScheduleLoop, SleepsHalveDownToTheFloorThenFireAndHalveAgain) {
  FakeClock clock("2024-05-20 12:00:00");
  TSchedule schedule = MakeSchedule(clock, "0 * * * * *");  // due 12:01:00
  FakeWaiter waiter(clock, 14);
  FakeSignal signal(clock, &waiter);
  ScheduleLoop loop(schedule, signal, false);
  EXPECT_EQ(loop.Interval(), 60000);

  EXPECT_FALSE(loop.Run(waiter));  // ended by the waiter
  const std::vector<std::uint32_t> expected = {30000, 15000, 7500, 3750, 1875, 937, 468, 234, 117, 58,
                                               50,    50,
                                               // fired at 12:01:00.039: half of the 59.961 s left
                                               29980, 14990};
  EXPECT_EQ(waiter.waits, expected);
  ASSERT_EQ(signal.delivered.size(), 1u);
  EXPECT_EQ(signal.delivered[0], "2024-05-20 12:01:00.39");
  EXPECT_EQ(signal.delivered_before_wait[0], 12u);
}

TEST(ScheduleLoop, TheOneDayCapDoesNotResetTheHalving) {
  FakeClock clock("2024-05-20 00:00:00");
  TSchedule schedule = MakeSchedule(clock, "0 0 0 30 5 *");  // ten days away
  FakeWaiter waiter(clock, 6);
  FakeSignal signal(clock, &waiter);
  ScheduleLoop loop(schedule, signal, false);
  loop.Run(waiter);
  const std::vector<std::uint32_t> expected = {86'400'000, 86'400'000, 86'400'000, 54'000'000, 27'000'000, 13'500'000};
  EXPECT_EQ(waiter.waits, expected);
}

TEST(ScheduleLoop, ProcessingTimeComesOffTheNextSleep) {
  for (const bool has_counter : {true, false}) {
    FakeClock clock("2024-05-20 12:00:09.990", has_counter);
    TSchedule schedule = MakeSchedule(clock, "*/10 * * * * *");  // due 12:00:10
    FakeWaiter waiter(clock, 3);
    FakeSignal signal(clock, &waiter);
    signal.work_ms = 7;
    ScheduleLoop loop(schedule, signal, false);
    loop.Run(waiter);
    // 50 ms floor, fired at 12:00:10.040, then half of 9.96 s less the 7 ms
    // the delivery took.
    const std::vector<std::uint32_t> expected = {50, 4980 - 7, 2490};
    EXPECT_EQ(waiter.waits, expected) << "counter: " << has_counter;
  }
}

TEST(ScheduleLoop, DueTimesPassedDuringTheWorkFireOnce) {
  FakeClock clock("2024-05-20 12:00:00");
  TSchedule schedule = MakeSchedule(clock, "*/10 * * * * *");
  FakeWaiter waiter(clock, 40);
  FakeSignal signal(clock, &waiter);
  signal.work_ms = 35'000;  // blocks past three more due times
  ScheduleLoop loop(schedule, signal, false);
  loop.Run(waiter);
  ASSERT_GE(signal.delivered.size(), 3u);
  EXPECT_EQ(signal.delivered[0].substr(0, 19), "2024-05-20 12:00:10");
  // Back from the work at 12:00:45: 12:00:20, :30 and :40 are skipped.
  EXPECT_EQ(signal.delivered[1].substr(0, 19), "2024-05-20 12:00:50");
  EXPECT_EQ(signal.delivered[2].substr(0, 19), "2024-05-20 12:01:30");
}

TEST(ScheduleLoop, FirstRunFiresAtOnce) {
  FakeClock clock("2024-05-20 12:00:00.500");
  TSchedule schedule = MakeSchedule(clock, "0 0 0 1 1 *");
  FakeWaiter waiter(clock, 1);
  FakeSignal signal(clock, &waiter);
  ScheduleLoop loop(schedule, signal, true);
  loop.Run(waiter);
  ASSERT_EQ(signal.delivered.size(), 1u);
  EXPECT_EQ(signal.delivered[0], "2024-05-20 12:00:00.500");
  EXPECT_EQ(Text(schedule.NextTime()), "2025-01-01 00:00:00");
}

TEST(ScheduleLoop, FirstRunBeforeTheStartTimeWaitsForIt) {
  FakeClock clock("2024-05-20 12:00:00");
  TSchedule schedule(clock);
  schedule.SetStartTime(At("2024-05-20 12:01:00"));
  schedule.SetCronText("0 0 0 1 1 *");
  FakeWaiter waiter(clock, 100);
  FakeSignal signal(clock, &waiter);
  ScheduleLoop loop(schedule, signal, true);
  EXPECT_FALSE(loop.FirstRun());
  EXPECT_EQ(loop.Interval(), 60000);
  EXPECT_EQ(Text(schedule.NextTime()), "2024-05-20 12:01:00");
  loop.Run(waiter);
  ASSERT_EQ(signal.delivered.size(), 1u);
  EXPECT_EQ(signal.delivered[0].substr(0, 19), "2024-05-20 12:01:00");
}

TEST(ScheduleLoop, EndsByItself) {
  struct Case {
    const char* expression;
    const char* start;
    const char* end_time;
    std::int64_t work_ms;
    std::size_t deliveries;
    ScheduleState state;
  };
  const Case cases[] = {
      // The last due time fires, then the loop is over.
      {"0 0 0 1 1 * 2030", "2029-12-31 23:59:59", nullptr, 0, 1, ScheduleState::kDueLast},
      // The work outlasts the last due time: skipping uses the schedule
      // up, and nothing fires for "no next time".
      {"0,30 0 0 1 1 * 2030", "2029-12-31 23:59:59", nullptr, 40'000, 1, ScheduleState::kDueLast},
      // The end time has passed.
      {"* * * * * *", "2024-05-20 12:00:00", "2024-05-20 11:00:00", 0, 0, ScheduleState::kExpired},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.start);
    TSchedule schedule(clock);
    schedule.SetCronText(c.expression);
    if (c.end_time != nullptr) schedule.SetEndTime(At(c.end_time));
    FakeWaiter waiter(clock, 1000);
    FakeSignal signal(clock, &waiter);
    signal.work_ms = c.work_ms;
    ScheduleLoop loop(schedule, signal, false);
    EXPECT_TRUE(loop.Run(waiter)) << c.expression;
    EXPECT_EQ(signal.delivered.size(), c.deliveries) << c.expression;
    EXPECT_EQ(schedule.State(), c.state) << c.expression;
  }
}

TEST(ScheduleLoop, ADueTimeWithoutHandlerEndsTheLoop) {
  FakeClock clock("2024-05-20 12:00:00");
  TSchedule schedule = MakeSchedule(clock, "* * * * * *");
  FakeWaiter waiter(clock, 100);
  FakeSignal signal(clock, &waiter);
  signal.assigned = false;
  ScheduleLoop loop(schedule, signal, false);
  EXPECT_TRUE(test::Raises<Exception>([&] { loop.Run(waiter); }, "OnSchedule is not defined"));
  EXPECT_TRUE(signal.delivered.empty());
}

TEST(ScheduleLoop, ADeliveryThatAsksToEndEndsTheLoop) {
  FakeClock clock("2024-05-20 12:00:00");
  TSchedule schedule = MakeSchedule(clock, "* * * * * *");
  FakeWaiter waiter(clock, 100);
  FakeSignal signal(clock, &waiter);
  signal.keep_going = false;
  ScheduleLoop loop(schedule, signal, true);
  EXPECT_FALSE(loop.Run(waiter));
  EXPECT_EQ(signal.delivered.size(), 1u);
  EXPECT_TRUE(waiter.waits.empty());
}

TEST(ScheduleLoop, TimerPeriodIsTheTimeUntilTheNextDueTime) {
  FakeClock clock("2024-05-20 12:00:00");
  TSchedule schedule = MakeSchedule(clock, "0 0 0 1 1 *");
  FakeSignal signal(clock, nullptr);
  ScheduleLoop loop(schedule, signal, false);
  ScheduleLoop::Pass pass = loop.RunPass();
  EXPECT_EQ(pass.next, ScheduleLoop::Next::kWait);
  EXPECT_EQ(pass.timer_ms, kScheduleMaxWaitMs);  // months away: at most a day
  clock.Advance(MillisecondsUntil(schedule.NextTime(), clock.Now()) - 300);
  pass = loop.RunPass();
  EXPECT_EQ(pass.timer_ms, 300);
}

// A wake-up exactly one millisecond before a due time is not due. The
// difference of two dates is a double, and for about a quarter of the
// seconds of a day 1 ms came out a hair under 1: the event fired before its
// second, which the callback read as the previous second (a bench saw it
// as a firing almost a whole second late).
TEST(ScheduleLoop, AWakeUpOneMillisecondEarlyWaitsForTheDueTime) {
  FakeClock clock("2024-05-20 00:00:00");
  TSchedule schedule = MakeSchedule(clock, "* * * * * *");
  bool first_run = false;
  int early = 0;
  for (int second = 1; second <= 86'400; ++second) {
    clock.Advance(999);
    schedule.Check(first_run);
    if (schedule.State() != ScheduleState::kIdle) ++early;
    clock.Advance(1);
    schedule.Check(first_run);
    ASSERT_EQ(schedule.State(), ScheduleState::kDue) << Text(clock.Now());
  }
  EXPECT_EQ(early, 0);
}

// A pass whose check finds the due time just ahead, and whose thread is
// then held up past it, fires it at the next pass: it used to skip it as
// if it had fired, and the event fired a whole period late.
TEST(ScheduleLoop, ADueTimeThatComesDuringAnIdlePassStillFires) {
  for (const std::int64_t held_ms : {1, 2, 3, 7}) {
    FakeClock clock("2024-05-20 12:00:00");
    TSchedule schedule = MakeSchedule(clock, "* * * * * *");
    FakeWaiter waiter(clock, 2000);
    FakeSignal signal(clock, &waiter);
    ScheduleLoop loop(schedule, signal, false);
    clock.AdvanceOnEachReading(held_ms);
    loop.Run(waiter);
    ASSERT_GE(signal.delivered.size(), 20u) << held_ms;
    const auto second_of = [](const std::string& text) { return std::llround(At(text.substr(0, 19).c_str()) * 86'400.0); };
    for (std::size_t i = 1; i < 20; ++i) {
      // One firing per second, each in its own second.
      EXPECT_EQ(second_of(signal.delivered[i]) - second_of(signal.delivered[i - 1]), 1)
          << "held " << held_ms << " ms: " << signal.delivered[i - 1] << " then " << signal.delivered[i];
    }
  }
}

TEST(ConditionWaiter, ASignalCutsTheWaitShortAndIsKeptUntilAWaitTakesIt) {
  ConditionWaiter waiter;
  EXPECT_TRUE(waiter.Wait(1));  // the time ran out
  waiter.Signal();
  EXPECT_FALSE(waiter.Wait(60'000));  // taken at once
  EXPECT_TRUE(waiter.Wait(1));        // and only once
}

// The loop on the system clock with a real wait: a second thread's Signal
// ends it while it sleeps towards a due time far away.
TEST(ScheduleLoop, RunsForRealUntilSignalled) {
  TSchedule schedule;
  schedule.SetCronText("0 0 0 1 1 *");
  struct CountingSignal final : ScheduleSignal {
    bool HandlerAssigned() const override { return true; }
    bool Deliver() override {
      ++delivered;
      return true;
    }
    std::atomic<int> delivered{0};
  } signal;
  ConditionWaiter waiter;
  ScheduleLoop loop(schedule, signal, true);  // fires once at once, then sleeps
  bool ended_by_itself = true;
  std::thread thread([&] { ended_by_itself = loop.Run(waiter); });
  while (signal.delivered == 0) std::this_thread::yield();
  waiter.Signal();
  thread.join();
  EXPECT_FALSE(ended_by_itself);
  EXPECT_EQ(signal.delivered, 1);
}

TEST(Schedule, CronTextRestartsOnlyWhenItChanges) {
  FakeClock clock("2024-05-20 12:00:00");
  TSchedule schedule(clock);
  EXPECT_EQ(schedule.NextTime(), clock.Now());
  EXPECT_EQ(schedule.State(), ScheduleState::kIdle);
  schedule.SetCronText("0 * * * * *");
  EXPECT_EQ(Text(schedule.NextTime()), "2024-05-20 12:01:00");

  clock.Advance(90'000);
  schedule.SetCronText("0 * * * * *");  // the same: no restart
  EXPECT_EQ(Text(schedule.NextTime()), "2024-05-20 12:01:00");
  schedule.SetCronText("30 * * * * *");  // another: from now (12:01:30)
  EXPECT_EQ(Text(schedule.NextTime()), "2024-05-20 12:02:30");

  EXPECT_THROW(schedule.SetCronText("x * * * * *"), Exception);
  EXPECT_EQ(schedule.CronText(), "30 * * * * *");
  EXPECT_EQ(Text(schedule.NextTime()), "2024-05-20 12:02:30");

  EXPECT_FALSE([&] {
    TSchedule never(clock);
    never.SetCronText("0 0 0 30 2 *");
    return never.Restart();
  }());
}

TEST(Schedule, CheckStates) {
  FakeClock clock("2024-05-20 12:00:00");
  TSchedule schedule = MakeSchedule(clock, "0 * * * * *");
  bool first_run = false;
  clock.Advance(59'999);  // one millisecond early: not yet
  schedule.Check(first_run);
  EXPECT_EQ(schedule.State(), ScheduleState::kIdle);
  EXPECT_EQ(Text(schedule.NextTime()), "2024-05-20 12:01:00");
  clock.Advance(1);
  schedule.Check(first_run);
  EXPECT_EQ(schedule.State(), ScheduleState::kDue);
  EXPECT_EQ(Text(schedule.LastTime()), "2024-05-20 12:01:00");
  EXPECT_EQ(Text(schedule.NextTime()), "2024-05-20 12:02:00");

  first_run = true;
  schedule.Check(first_run);
  EXPECT_EQ(schedule.State(), ScheduleState::kDue);
  EXPECT_FALSE(first_run);

  // Due, but before the start time: the time passes without firing.
  schedule.SetStartTime(At("2024-05-21 00:00:00"));
  clock.Advance(60'000);
  schedule.Check(first_run);
  EXPECT_EQ(schedule.State(), ScheduleState::kIdle);
}

TEST(IntervalMeter, CountsWithTheCounterOrTheClock) {
  for (const bool has_counter : {true, false}) {
    FakeClock clock("2024-05-20 12:00:00", has_counter);
    TIntervalMeter meter(clock);
    EXPECT_EQ(meter.UsesCounter(), has_counter);
    clock.Advance(1234);
    EXPECT_EQ(meter.ElapsedMs(), 1234);
    meter.Reset();
    clock.Advance(5);
    EXPECT_EQ(meter.ElapsedMs(), 5);
  }
}

}  // namespace
}  // namespace zv
