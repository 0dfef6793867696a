// Scheduled events on real threads, windows and timers, with a cron
// expression due every second. Nothing here depends on how fast it goes:
// waits are generous limits.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../expect_error.h"
#include "base/clock.h"
#include "base/errors.h"
#include "platform/main_thread_win.h"
#include "cron/sch_event_list_win.h"
#include "message_pump.h"

namespace zv {
namespace {

using test::PumpFor;
using test::PumpUntil;

// Six wildcard fields, which the tests treat as due every second, so a count of two firings needs
// only a few seconds of pumping.
constexpr char kEverySecond[] = "* * * * * *";

// Counts firings and the threads they ran on.
struct FireLog {
  // Atomic because worker-thread firings raise it while the test thread reads it inside PumpUntil
  // predicates.
  std::atomic<int> count{0};
  // Guards `threads`, which a handler on another thread may append to while the test copies it.
  std::mutex mutex;
  std::vector<DWORD> threads;
  // The handler captures `this`, so the log must outlive every event holding it; each test
  // declares its log before its event, so the event is destroyed first.
  NotifyEvent Handler() {
    return [this](TObject*) {
      {
        // The thread id is recorded before the count rises, so once a predicate sees count >= n,
        // Threads() already holds at least n entries.
        std::lock_guard lock(mutex);
        threads.push_back(GetCurrentThreadId());
      }
      ++count;
    };
  }
  // Returns a copy taken under the lock, so the caller can iterate while firings continue.
  std::vector<DWORD> Threads() {
    std::lock_guard lock(mutex);
    return threads;
  }
};

// SetUp snapshots the counter of schedule threads ended by force, and TearDown fails the test if
// that counter moved during it.
class ScheduledEventTest : public testing::Test {
 protected:
  // The baseline is the snapshot, not zero, so only ends during this test count.
  void SetUp() override { forced_ends_ = ForcedScheduleThreadEnds(); }
  void TearDown() override {
    EXPECT_EQ(ForcedScheduleThreadEnds(), forced_ends_) << "a schedule thread had to be ended by force";
    ShutdownMainThread();
  }
  std::uint32_t forced_ends_ = 0;
};

TEST_F(ScheduledEventTest, RunWithoutANextDueTimeStartsNothing) {
  for (const TSignalType type : {TSignalType::stWorkerThread, TSignalType::stSynchronized, TSignalType::stMessage,
                                 TSignalType::stTimer}) {
    TScheduledEvent event("0");
    int started = 0;
    event.OnStarted = [&](TObject*) { ++started; };
    event.SetSignalType(type);
    // February 30 never exists, so the schedule has no next due time; Run must refuse and leave no
    // wake event, no window and no OnStarted call in every mode.
    event.Schedule().SetCronText("0 0 0 30 2 *");
    // Run(false) waits for the first due time; Run(true), used elsewhere, also fires once at once.
    EXPECT_FALSE(event.Run(false));
    EXPECT_FALSE(event.Running());
    EXPECT_EQ(event.WakeEvent(), nullptr);
    EXPECT_EQ(event.MessageWindow(), nullptr);
    EXPECT_EQ(started, 0);
  }
}

TEST_F(ScheduledEventTest, MessageModeFiresOnTheCallingThreadOnlyWhileItDispatches) {
  FireLog log;
  int started = 0;
  int stopped = 0;
  TScheduledEvent event("7");
  // stMessage is what a new event starts with.
  EXPECT_EQ(event.SignalType(), TSignalType::stMessage);
  event.OnSchedule = log.Handler();
  event.OnStarted = [&](TObject*) { ++started; };
  event.OnStopped = [&](TObject*) { ++stopped; };
  event.Schedule().SetCronText(kEverySecond);
  ASSERT_TRUE(event.Run(false));
  EXPECT_TRUE(event.Running());
  EXPECT_EQ(started, 1);
  ASSERT_NE(event.MessageWindow(), nullptr);
  // The window belongs to the thread that called Run, which is why firings need this thread to
  // dispatch.
  EXPECT_EQ(GetWindowThreadProcessId(event.MessageWindow(), nullptr), GetCurrentThreadId());
  EXPECT_NE(event.WakeEvent(), nullptr);

  Sleep(2500);  // due times pass, but nothing dispatches
  // Still zero after 2.5 s: firings travel through the window's queue, and Sleep dispatches
  // nothing.
  EXPECT_EQ(log.count, 0);
  ASSERT_TRUE(PumpUntil([&] { return log.count >= 2; }));
  for (const DWORD thread : log.Threads()) EXPECT_EQ(thread, GetCurrentThreadId());

  Sleep(1500);  // a signal waits in the queue
  const int count = log.count;
  // Stop must discard the queued signal: after 300 ms more of pumping, both the handler count and
  // RunCount still equal the value taken before Stop.
  event.Stop();
  EXPECT_FALSE(event.Running());
  EXPECT_EQ(event.MessageWindow(), nullptr);
  EXPECT_EQ(event.WakeEvent(), nullptr);
  PumpFor(300);
  EXPECT_EQ(log.count, count) << "a signal after Stop ran";
  // RunCount matches the handler count, so a discarded signal is not counted as a run.
  EXPECT_EQ(event.RunCount(), count);
  EXPECT_EQ(stopped, 1);
}

TEST_F(ScheduledEventTest, MessageEventsOfAThreadShareOneWindowThatGoesWithTheLast) {
  FireLog a_log;
  FireLog b_log;
  TScheduledEvent a("10");
  TScheduledEvent b("11");
  a.OnSchedule = a_log.Handler();
  b.OnSchedule = b_log.Handler();
  for (TScheduledEvent* event : {&a, &b}) {
    event->Schedule().SetCronText(kEverySecond);
    ASSERT_TRUE(event->Run(false));
  }
  const HWND window = a.MessageWindow();
  ASSERT_NE(window, nullptr);
  // Message-mode events on the same thread share one window.
  EXPECT_EQ(b.MessageWindow(), window);

  Sleep(1500);  // signals for both wait in the queue
  a.Stop();
  // Run again, due only months away: a signal of the stopped run must not
  // fire the new one.
  a.Schedule().SetCronText("0 0 0 1 1 *");
  ASSERT_TRUE(a.Run(false));
  // The restarted event reuses the window that b kept alive.
  EXPECT_EQ(a.MessageWindow(), window);
  ASSERT_TRUE(PumpUntil([&] { return b_log.count >= 1; }));
  // Extra pumping gives any stale signal from a's first run time to be dispatched before the count
  // is checked.
  PumpFor(300);
  EXPECT_EQ(a_log.count, 0) << "a signal queued before Stop fired";

  a.Stop();
  EXPECT_TRUE(IsWindow(window)) << "b still uses it";
  b.Stop();
  // The window is destroyed once its last user stops.
  EXPECT_FALSE(IsWindow(window));
  ASSERT_TRUE(a.Run(false));  // a new window for the thread
  EXPECT_TRUE(IsWindow(a.MessageWindow()));
  a.Stop();
}

TEST_F(ScheduledEventTest, StopFromAnotherThreadWaitsForTheFiringInProgress) {
  auto event = std::make_unique<TScheduledEvent>("12");
  std::atomic<bool> firing{false};
  std::atomic<bool> fired{false};
  std::atomic<bool> fired_when_stopped{false};
  std::atomic<bool> freed{false};
  event->OnSchedule = [&](TObject*) {
    firing = true;
    Sleep(500);  // the other thread stops the event meanwhile
    fired = true;
  };
  event->Schedule().SetCronText("0 0 0 1 1 *");
  // Run(true) fires at once, so the handler starts without waiting for the months-away due time.
  ASSERT_TRUE(event->Run(true));
  std::thread stopper([&] {
    // Waits for the handler to start, for at least twenty thousand 1 ms sleeps, so Stop lands
    // inside the handler's 500 ms sleep.
    for (int i = 0; i < 20000 && !firing; ++i) Sleep(1);
    event->Stop();
    // Read right after Stop returns: true only if Stop waited for the handler to finish.
    fired_when_stopped = fired.load();
    event.reset();  // the caller may free the event once Stop returns
    freed = true;
  });
  // The message-mode firing runs on this thread, so it must dispatch while the stopper waits.
  EXPECT_TRUE(PumpUntil([&] { return freed.load(); }));
  stopper.join();
  EXPECT_TRUE(firing);
  EXPECT_TRUE(fired_when_stopped) << "Stop returned while the event was firing";
}

TEST_F(ScheduledEventTest, WorkerThreadModeFiresOnThreadsOfItsOwn) {
  FireLog log;
  {
    TScheduledEvent event("1");
    event.SetSignalType(TSignalType::stWorkerThread);
    event.OnSchedule = log.Handler();
    event.Schedule().SetCronText(kEverySecond);
    ASSERT_TRUE(event.Run(false));
    EXPECT_EQ(event.MessageWindow(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return log.count >= 2; }));
    event.Stop();
  }
  // Checked after the event is destroyed, so no further firing can append to the log.
  for (const DWORD thread : log.Threads()) EXPECT_NE(thread, GetCurrentThreadId());
}

TEST_F(ScheduledEventTest, SynchronizedModeFiresOnTheMainThreadAndStopsAtMaxRunsWithoutDeadlock) {
  FireLog log;
  int limits = 0;
  int stopped = 0;
  TScheduledEvent event("2");
  event.SetSignalType(TSignalType::stSynchronized);
  // After the second firing the event raises OnRunLimit once and stops itself.
  event.SetMaxRuns(2);
  event.OnSchedule = log.Handler();
  event.OnRunLimit = [&](TObject*) { ++limits; };
  event.OnStopped = [&](TObject*) { ++stopped; };
  event.Schedule().SetCronText(kEverySecond);
  ASSERT_TRUE(event.Run(false));
  EXPECT_EQ(MainThreadId(), GetCurrentThreadId()) << "Run makes the loading thread the main thread";
  // The second firing stops the event from inside the call on the main
  // thread, while the schedule thread waits for that very call.
  ASSERT_TRUE(PumpUntil([&] { return !event.Running(); }));
  EXPECT_EQ(event.RunCount(), 2);
  EXPECT_EQ(log.count, 2);
  EXPECT_EQ(limits, 1);
  EXPECT_EQ(stopped, 1);
  for (const DWORD thread : log.Threads()) EXPECT_EQ(thread, GetCurrentThreadId());
  // Pumping 1.5 s more spans at least one more due time, and there must be no third firing.
  PumpFor(1500);
  EXPECT_EQ(log.count, 2);
}

TEST_F(ScheduledEventTest, SynchronizedFiringThatHasNotStartedIsCancelledByStop) {
  FireLog log;
  TScheduledEvent event("3");
  event.SetSignalType(TSignalType::stSynchronized);
  event.OnSchedule = log.Handler();
  event.Schedule().SetCronText(kEverySecond);
  ASSERT_TRUE(event.Run(false));
  Sleep(2500);  // the schedule thread now waits for the main thread
  event.Stop();  // ends it at once (TearDown checks that no force was needed)
  PumpFor(300);
  // The firing that was waiting for the main thread never ran, because this thread did not
  // dispatch before Stop.
  EXPECT_EQ(log.count, 0);
}

TEST_F(ScheduledEventTest, TimerModeHasNoThreadAndStopsFromInsideItsTick) {
  FireLog log;
  TScheduledEvent event("4");
  event.SetSignalType(TSignalType::stTimer);
  event.SetMaxRuns(2);
  event.OnSchedule = log.Handler();
  event.Schedule().SetCronText(kEverySecond);
  ASSERT_TRUE(event.Run(false));
  // Timer mode uses neither a wake event nor a window; its ticks arrive on this thread while
  // PumpUntil dispatches.
  EXPECT_EQ(event.WakeEvent(), nullptr);
  EXPECT_EQ(event.MessageWindow(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !event.Running(); }));
  EXPECT_EQ(log.count, 2);
  for (const DWORD thread : log.Threads()) EXPECT_EQ(thread, GetCurrentThreadId());
  PumpFor(1500);
  EXPECT_EQ(log.count, 2);
}

TEST_F(ScheduledEventTest, FirstRunFiresAtOnceInEveryMode) {
  for (const TSignalType type : {TSignalType::stWorkerThread, TSignalType::stSynchronized, TSignalType::stMessage,
                                 TSignalType::stTimer}) {
    FireLog log;
    TScheduledEvent event("5");
    event.SetSignalType(type);
    event.OnSchedule = log.Handler();
    event.Schedule().SetCronText("0 0 0 1 1 *");  // months away
    // Run(true) fires once at once even with the due time months away; the count must reach
    // exactly one.
    ASSERT_TRUE(event.Run(true));
    EXPECT_TRUE(PumpUntil([&] { return log.count == 1; })) << static_cast<int>(type);
    event.Stop();
  }
}

TEST_F(ScheduledEventTest, StopAndSignalTypeRules) {
  int stopped = 0;
  TScheduledEvent event("6");
  event.OnStopped = [&](TObject*) { ++stopped; };
  event.OnSchedule = [](TObject*) {};
  event.Stop();  // stopped: nothing
  EXPECT_EQ(stopped, 0);

  event.Schedule().SetCronText("0 0 0 1 1 *");
  ASSERT_TRUE(event.Run(false));
  // Changing the signal type while running raises Exception with this text and leaves the type as
  // it was.
  EXPECT_TRUE(test::Raises<Exception>([&] { event.SetSignalType(TSignalType::stTimer); },
                                      "Cannot change signaling type while running"));
  EXPECT_EQ(event.SignalType(), TSignalType::stMessage);

  // Stop from another thread while this one dispatches.
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    event.Stop();
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  stopper.join();
  EXPECT_FALSE(event.Running());
  EXPECT_EQ(stopped, 1);

  // The type may change once the event is stopped.
  event.SetSignalType(TSignalType::stWorkerThread);
  const TDateTime before = event.Schedule().NextTime();
  ASSERT_TRUE(event.Run(false));  // afresh
  EXPECT_TRUE(event.Running());
  // Starting the stopped event again does not move the schedule's next due time.
  EXPECT_EQ(event.Schedule().NextTime(), before);
  event.Stop();
  EXPECT_EQ(stopped, 2);
}

TEST_F(ScheduledEventTest, AMissingHandlerEndsTheThreadQuietly) {
  TScheduledEvent event("8");
  event.SetSignalType(TSignalType::stWorkerThread);
  event.Schedule().SetCronText(kEverySecond);
  ASSERT_TRUE(event.Run(false));
  // Stderr is captured so the logged line about the missing handler can be searched.
  testing::internal::CaptureStderr();
  PumpFor(2500);  // a due time comes and ends the thread
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("OnSchedule is not defined"), std::string::npos) << logged;
  // Ending the thread does not clear Running; only Stop does.
  EXPECT_TRUE(event.Running()) << "the event runs until Stop";
  event.Stop();
  EXPECT_FALSE(event.Running());
}

// An expression due once, `seconds` from now.
std::string OnceIn(int seconds) {
  // TDateTime counts days, so `seconds` is divided by 86400; the expression lists second, minute,
  // hour, day and month, a wildcard, then the year, which makes it due once.
  const DateTimeParts p = DecodeDateTime(SystemClock().Now() + seconds / 86400.0);
  char text[64];
  std::snprintf(text, sizeof text, "%d %d %d %d %d * %d", p.second, p.minute, p.hour, p.day, p.month, p.year);
  return text;
}

TEST_F(ScheduledEventTest, TheLastDueTimeReportsFinishedOnTheMainThread) {
  FireLog log;
  int finished = 0;
  DWORD finished_on = 0;
  TScheduledEvent event("9");
  event.OnSchedule = log.Handler();
  event.OnFinished = [&](TObject*) {
    ++finished;
    finished_on = GetCurrentThreadId();
  };
  event.Schedule().SetCronText(OnceIn(2));
  ASSERT_TRUE(event.Run(false));
  ASSERT_TRUE(PumpUntil([&] { return finished == 1; }));
  EXPECT_EQ(log.count, 1);
  EXPECT_EQ(finished_on, GetCurrentThreadId());
  // After the last due time the schedule reports kDueLast, yet the event keeps running until Stop.
  EXPECT_EQ(event.Schedule().State(), ScheduleState::kDueLast);
  EXPECT_TRUE(event.Running());
  event.Stop();
}

TEST_F(ScheduledEventTest, EventListOwnsItsEvents) {
  std::vector<std::string> added;
  int stopped = 0;
  {
    TSchEventList events;
    events.OnEventAdded = [&](TObject* sender, TScheduledEvent* event) {
      // The list passes itself as the sender.
      EXPECT_EQ(sender, &events);
      added.push_back(event->Name());
    };
    for (const char* name : {"0", "1", "2"}) {
      TScheduledEvent& event = events.Add(name);
      event.OnStopped = [&](TObject*) { ++stopped; };
      event.OnSchedule = [](TObject*) {};
      event.Schedule().SetCronText("0 0 0 1 1 *");
      ASSERT_TRUE(event.Run(false));
    }
    EXPECT_EQ(events.Count(), 3u);
    EXPECT_EQ(events.Items(1).Name(), "1");
    // Delete stops the removed event, which raises its OnStopped, and later items move down one
    // place.
    events.Delete(1);
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(events.Items(1).Name(), "2");
  }  // the list frees (and so stops) the rest
  EXPECT_EQ(added, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(stopped, 3);
}

}  // namespace
}  // namespace zv
