// A scheduled event waiting for a due time minutes away when the clock is
// set forward to just before it: the message the system sends for such a
// change (a time change, a resume from sleep) makes it fire on time, not
// when its old sleep would have ended.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>
#include <cstdio>
#include <string>

#include "base/clock.h"
#include "cron/sch_event_list_win.h"
#include "cron/shared_schedule_thread_win.h"
#include "message_pump.h"
#include "platform/main_thread_win.h"
#include "platform/time_change_win.h"

namespace zv {
namespace {

using test::PumpFor;
using test::PumpUntil;

constexpr double kMsPerDay = 86'400'000.0;

// The system's clock, set forward by the test; elapsed time is the system's.
class SettableClock final : public Clock {
 public:
  TDateTime Now() const override { return SystemClock().Now() + static_cast<double>(offset_ms_) / kMsPerDay; }
  std::uint64_t TickCount64() const override { return SystemClock().TickCount64(); }
  bool PerformanceCounter(std::int64_t& count, std::int64_t& frequency) const override {
    return SystemClock().PerformanceCounter(count, frequency);
  }
  void SetForward(std::int64_t ms) { offset_ms_ += ms; }

 private:
  std::atomic<std::int64_t> offset_ms_{0};
};

// An expression due once, at `time`.
std::string OnceAt(TDateTime time) {
  const DateTimeParts p = DecodeDateTime(time);
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d %d * %d", p.second, p.minute, p.hour, p.day, p.month, p.year);
  return text;
}

// Delivers a report as the system would: broadcast to the top-level
// windows. Without a display Wine makes none, and the watcher listens on a
// message-only window, which takes the message posted to it alone.
void Report(UINT message, WPARAM wparam) {
  const HWND watcher = win::TimeChangeWindow();
  ASSERT_NE(watcher, nullptr) << "no time-change watcher runs";
  const bool top_level = GetAncestor(watcher, GA_PARENT) == GetDesktopWindow();
  ASSERT_TRUE(PostMessageW(top_level ? HWND_BROADCAST : watcher, message, wparam, 0));
}

TEST(ScheduleTimeChange, AReportedChangeMakesALongWaitingScheduleFireOnTime) {
  struct Case {
    TSignalType type;
    UINT message;
    WPARAM wparam;
  };
  const Case cases[] = {
      {TSignalType::stMessage, WM_TIMECHANGE, 0},
      {TSignalType::stWorkerThread, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC},
      {TSignalType::stSynchronized, WM_TIMECHANGE, 0},
      {TSignalType::stTimer, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    SettableClock clock;
    // Whole seconds, ten minutes away: the schedule sleeps about five.
    const TDateTime due = std::floor(clock.Now() * 86'400.0 + 600.0) / 86'400.0;
    std::atomic<double> fired_at{0};
    TScheduledEvent event("0", clock);
    event.SetSignalType(c.type);
    event.Schedule().SetCronText(OnceAt(due));
    event.OnSchedule = [&](TObject*) { fired_at = clock.Now(); };
    ASSERT_TRUE(event.Run(false));
    PumpFor(300);

    // Set forward to two seconds before the due time.
    clock.SetForward(static_cast<std::int64_t>((due - clock.Now()) * kMsPerDay) - 2000);
    const std::uint32_t reports = win::TimeChangeReports();
    Report(c.message, c.wparam);
    ASSERT_TRUE(PumpUntil([&] { return win::TimeChangeReports() != reports; }, 5000)) << "the report did not arrive";
    ASSERT_TRUE(PumpUntil([&] { return fired_at != 0; }, 10'000)) << "not fired within 10 s";
    EXPECT_GE(fired_at, due - 0.5 / kMsPerDay) << "fired early";
    EXPECT_LT(fired_at, due + 2000 / kMsPerDay) << "fired late";
    event.Stop();
  }
  ShutdownMainThread();
}

TEST(ScheduleTimeChange, MessageAndWorkerEventsShareOneThreadThatGoesWithTheLast) {
  TSchEventList events;
  for (int i = 0; i < 200; ++i) {
    TScheduledEvent& event = events.Add(std::to_string(i));
    event.SetSignalType(i % 2 == 0 ? TSignalType::stMessage : TSignalType::stWorkerThread);
    event.Schedule().SetCronText("0 0 3 * * *");
    event.OnSchedule = [](TObject*) {};
    ASSERT_TRUE(event.Run(false));
    EXPECT_EQ(event.Running(), true);
  }
  EXPECT_NE(SharedScheduleThread::ThreadId(), 0u);
  EXPECT_EQ(SharedScheduleThread::EntryCount(), 200u);
  events.Clear();
  EXPECT_EQ(SharedScheduleThread::ThreadId(), 0u);
  EXPECT_EQ(win::TimeChangeWindow(), nullptr) << "the watcher goes with its last subscriber";
  ShutdownMainThread();
}

// On the shared thread each event keeps its own firing rule: some stop at
// MaxRuns, one stops itself from inside its first firing, the rest go on.
TEST(ScheduleTimeChange, EventsOnTheSharedThreadStopAloneAtMaxRunsOrFromTheirFiring) {
  constexpr int kEvents = 20;
  TSchEventList events;
  std::vector<int> fired(kEvents, 0);
  for (int i = 0; i < kEvents; ++i) {
    TScheduledEvent& event = events.Add(std::to_string(i));
    event.Schedule().SetCronText("* * * * * *");
    if (i < 10) event.SetMaxRuns(2);
    event.OnSchedule = [&fired, i](TObject* sender) {
      ++fired[static_cast<std::size_t>(i)];
      if (i == 10) static_cast<TScheduledEvent*>(sender)->Stop();
    };
    ASSERT_TRUE(event.Run(false));
  }
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 11; i < kEvents; ++i) {
      if (fired[static_cast<std::size_t>(i)] < 4) return false;
    }
    return true;
  }));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(fired[static_cast<std::size_t>(i)], 2) << i;
    EXPECT_FALSE(events.Items(static_cast<std::size_t>(i)).Running()) << i;
  }
  EXPECT_EQ(fired[10], 1);
  EXPECT_FALSE(events.Items(10).Running());
  for (int i = 11; i < kEvents; ++i) EXPECT_TRUE(events.Items(static_cast<std::size_t>(i)).Running()) << i;
  EXPECT_EQ(SharedScheduleThread::EntryCount(), 9u);
  events.Clear();
  ShutdownMainThread();
}

}  // namespace
}  // namespace zv
