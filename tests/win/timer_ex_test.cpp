// The thread-aware timer, on real window timers.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "message_pump.h"
#include "platform/timer_ex_win.h"

namespace zv {
namespace {

using test::PumpFor;
using test::PumpUntil;

// Counts ticks and the threads they ran on.
struct TickLog {
  // The handler appends the calling thread's id, so tests can check that every tick ran on the
  // owner thread. It captures this, so each test declares the log before the timer.
  int count = 0;
  std::vector<DWORD> threads;
  NotifyEvent Handler() {
    return [this](TObject*) {
      ++count;
      threads.push_back(GetCurrentThreadId());
    };
  }
};

// A new timer is enabled with a 1000 ms interval and belongs to the constructing thread, whose
// thread also owns its window.
TEST(TimerEx, StartsWithItsDefaultsAndAWindowOfItsThread) {
  TqelTimerEx timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_EQ(timer.OwnerThread(), GetCurrentThreadId());
  ASSERT_NE(timer.Window(), nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(timer.Window(), nullptr), GetCurrentThreadId());
}

// Changes made from another thread are handed to the owner and applied only when this thread pumps
// messages.
TEST(TimerEx, EnabledFromAnotherThreadTakesEffectWhenTheOwnerHandlesIt) {
  TickLog log;
  TqelTimerEx timer;
  timer.SetEnabled(false);
  timer.SetInterval(50);
  timer.SetOnTimer(log.Handler());
  PumpFor(300);
  EXPECT_EQ(log.count, 0);

  // The thread is joined before the check, so a false Enabled() proves the change waits for the
  // owner and was not applied at once.
  std::thread([&] { timer.SetEnabled(true); }).join();
  EXPECT_FALSE(timer.Enabled()) << "applied before the owner handled the message";
  ASSERT_TRUE(PumpUntil([&] { return log.count >= 3; }));
  EXPECT_TRUE(timer.Enabled());
  for (const DWORD thread : log.threads) EXPECT_EQ(thread, GetCurrentThreadId());

  // The first 100 ms pump lets the owner apply the disable and drain any tick already queued. The
  // count must then stay fixed for 300 ms.
  std::thread([&] { timer.SetEnabled(false); }).join();
  PumpFor(100);
  const int count = log.count;
  PumpFor(300);
  EXPECT_EQ(log.count, count);
}

TEST(TimerEx, TriggerRunsTheHandlerOnceWithoutChangingTheState) {
  struct Case {
    bool enabled;
    std::uint32_t interval_ms;
  };
  // Disabled; and enabled with interval 0, which has no platform timer.
  for (const Case c : {Case{false, 500}, Case{true, 0}}) {
    TickLog log;
    TqelTimerEx timer;
    timer.SetEnabled(c.enabled);
    timer.SetInterval(c.interval_ms);
    timer.SetOnTimer(log.Handler());
    PumpFor(200);
    EXPECT_EQ(log.count, 0);
    // Trigger is called from another thread, yet the one tick runs on this thread and leaves
    // Enabled unchanged.
    std::thread([&] { timer.Trigger(); }).join();
    PumpFor(300);
    EXPECT_EQ(log.count, 1) << "interval " << c.interval_ms;
    EXPECT_EQ(timer.Enabled(), c.enabled);
    ASSERT_EQ(log.threads.size(), 1u);
    EXPECT_EQ(log.threads[0], GetCurrentThreadId());
  }
}

// The exception text goes to stderr; the timer stays enabled and goes on ticking, three times at
// least.
TEST(TimerEx, AHandlerThatRaisesIsShownAndTheTimerKeepsGoing) {
  int count = 0;
  TqelTimerEx timer;
  timer.SetInterval(30);
  timer.SetOnTimer([&](TObject*) {
    ++count;
    throw Exception("tick failed");
  });
  testing::internal::CaptureStderr();
  const bool ticked = PumpUntil([&] { return count >= 3; });
  const std::string shown = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ticked);
  EXPECT_NE(shown.find("tick failed"), std::string::npos) << shown;
  EXPECT_TRUE(timer.Enabled());
}

TEST(TimerEx, DestroyedFromAnotherThreadWhileTheOwnerDispatches) {
  // Atomics, because the killer thread writes freed while handlers on this thread read it.
  std::atomic<int> ticks_after_free{0};
  std::atomic<bool> freed{false};
  auto* timer = new TqelTimerEx;
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject*) {
    if (freed) ++ticks_after_free;
  });
  const HWND window = timer->Window();
  PumpFor(100);
  std::thread killer([&] {
    delete timer;  // waits for the owner, which dispatches below
    freed = true;
  });
  // This thread must keep dispatching messages, because the delete on the killer thread waits for
  // the owner; without the pump, freed never turns true.
  ASSERT_TRUE(PumpUntil([&] { return freed.load(); }));
  killer.join();
  PumpFor(100);
  EXPECT_EQ(ticks_after_free, 0);
  // Destroying the timer also destroys its window.
  EXPECT_FALSE(IsWindow(window));
}

TEST(TimerEx, FreedInsideItsOwnHandler) {
  auto timer = std::make_unique<TqelTimerEx>();
  bool freed = false;
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject*) {
    // The handler captures timer by reference, so FreeTimer can reset the unique_ptr while the
    // handler is still running on the timer's own tick.
    FreeTimer(timer);
    freed = true;
  });
  const HWND window = timer->Window();
  ASSERT_TRUE(PumpUntil([&] { return freed; }));
  EXPECT_EQ(timer, nullptr);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace zv
