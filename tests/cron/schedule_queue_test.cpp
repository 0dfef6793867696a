// Many schedule loops on one serving thread, driven on a fake clock: each
// loop must see exactly what it saw on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "cron/schedule.h"
#include "cron/schedule_queue.h"
#include "cron_test_support.h"
#include "schedule_fakes.h"

namespace zv {
namespace {

using cron_test::FakeClock;
using cron_test::FakeWaiter;
using cron_test::Text;

// One delivery as the shared log saw it: the index of the loop in kExpressions and the fake wall
// clock's text at that moment, so firings of different loops can be told apart and compared as
// strings.
struct Firing {
  int loop;
  std::string wall;
};

// Records each delivery in a log shared by all loops; may run an action.
class LoggingSignal final : public ScheduleSignal {
 public:
  // Holds references only: the clock and the log must outlive the signal, and every loop built on
  // the same log appends to one vector in delivery order.
  LoggingSignal(const FakeClock& clock, int loop, std::vector<Firing>& log) : clock_(clock), loop_(loop), log_(log) {}
  bool HandlerAssigned() const override { return true; }
  // Always reports a handler and success, so a loop built on it never ends for want of one; the
  // log entry is written before on_deliver runs, so an action that removes the loop still leaves
  // its last firing logged.
  bool Deliver() override {
    log_.push_back({loop_, Text(clock_.Now())});
    if (on_deliver) on_deliver(++count_);
    return true;
  }
  std::function<void(int count)> on_deliver;

 private:
  const FakeClock& clock_;
  int loop_;
  // Counts only deliveries made while on_deliver is set, because it is incremented inside that
  // branch; with on_deliver set from the start it is 1 on the first firing, 3 on the third.
  int count_ = 0;
  std::vector<Firing>& log_;
};

// Held through unique_ptr in the tests because the entry's callback captures this: moving a
// QueuedLoop after construction would leave the callback writing into the old object.
struct QueuedLoop {
  QueuedLoop(FakeClock& clock, const char* expression, int index, std::vector<Firing>& log)
      : schedule(clock), signal(clock, index, log) {
    schedule.SetCronText(expression);
    loop = std::make_unique<ScheduleLoop>(schedule, signal, false);
    // The end callback records that the loop left the queue and the error it ended with; a null
    // exception_ptr means it ended without an error.
    entry = std::make_unique<ScheduleQueue::Entry>(*loop, [this](std::exception_ptr error) {
      ended = true;
      this->error = error;
    });
  }
  TSchedule schedule;
  LoggingSignal signal;
  std::unique_ptr<ScheduleLoop> loop;
  std::unique_ptr<ScheduleQueue::Entry> entry;
  bool ended = false;
  std::exception_ptr error;
};

// The serving thread's loop: run what is due, sleep until the next pass.
void Serve(ScheduleQueue& queue, FakeClock& clock, std::int64_t for_ms) {
  // The end is taken relative to the tick count at the call, so for_ms is elapsed fake time from
  // now, not an absolute tick.
  const std::uint64_t end = clock.TickCount64() + static_cast<std::uint64_t>(for_ms);
  while (clock.TickCount64() < end) {
    const std::optional<std::uint64_t> wait_ms = queue.RunDuePasses();
    // No wait means nothing is left to serve; the last test shows an empty queue answers this way.
    if (!wait_ms) break;
    // Clamped so the clock never goes past the end: with the end at 125000 ticks, at 124500 a wait
    // of 1000 advances only 500 and the while condition then stops the loop.
    clock.Advance(static_cast<std::int64_t>(std::min<std::uint64_t>(*wait_ms, end - clock.TickCount64())));
  }
}

// The same expression on a thread of its own (ScheduleLoop::Run).
std::vector<std::string> AloneFirings(const char* start, const char* expression, std::int64_t for_ms) {
  // Builds a fresh clock, schedule and signal from the same start, so the result depends only on
  // the expression and the span, the reference each queued loop is held to.
  FakeClock clock(start);
  TSchedule schedule(clock);
  schedule.SetCronText(expression);
  std::vector<Firing> log;
  LoggingSignal signal(clock, 0, log);
  struct UntilWaiter final : Waiter {
    UntilWaiter(FakeClock& clock, std::int64_t end) : clock(clock), end(end) {}
    // Advances the fake clock by the whole timeout, or reports false without moving it once that
    // timeout would carry the tick count beyond end, so the run stops short of the span instead of
    // sleeping through it.
    bool Wait(std::uint32_t timeout_ms) override {
      const auto now = static_cast<std::int64_t>(clock.TickCount64());
      if (now + timeout_ms > end) return false;
      clock.Advance(timeout_ms);
      return true;
    }
    void Signal() override {}
    FakeClock& clock;
    std::int64_t end;
  } waiter(clock, for_ms);
  ScheduleLoop loop(schedule, signal, false);
  loop.Run(waiter);
  std::vector<std::string> walls;
  for (const Firing& firing : log) walls.push_back(firing.wall);
  return walls;
}

std::vector<std::string> FiringsOf(const std::vector<Firing>& log, int loop) {
  std::vector<std::string> walls;
  for (const Firing& firing : log) {
    if (firing.loop == loop) walls.push_back(firing.wall);
  }
  return walls;
}

constexpr char kStart[] = "2024-05-20 12:00:00";
// Seven overlapping second patterns: steps of 5 at offsets 0, 1 and 2, every second, once a
// minute, steps of 7 from 3, and every other second, so several loops fall due in the same second.
const char* const kExpressions[] = {"0-59/5 * * * * *", "1-59/5 * * * * *", "2-59/5 * * * * *", "* * * * * *",
                                    "0 * * * * *",      "3-59/7 * * * * *", "*/2 * * * * *"};
constexpr int kLoops = static_cast<int>(std::size(kExpressions));

TEST(ScheduleQueue, InterleavedLoopsFireInOrderEachAsOnAThreadOfItsOwn) {
  FakeClock clock(kStart);
  std::vector<Firing> log;
  std::vector<std::unique_ptr<QueuedLoop>> loops;
  ScheduleQueue queue(clock);
  for (int i = 0; i < kLoops; ++i) {
    loops.push_back(std::make_unique<QueuedLoop>(clock, kExpressions[i], i, log));
    queue.Add(*loops.back()->entry);
  }
  // 125 seconds of fake time covers two whole minutes, so even the once-a-minute loop fires at
  // least twice.
  Serve(queue, clock, 125'000);
  for (std::size_t i = 1; i < log.size(); ++i) {
    // Compared as parsed times, not as text, so deliveries of one second from several loops count
    // as in order whichever loop came first.
    EXPECT_LE(cron_test::At(log[i - 1].wall.c_str()), cron_test::At(log[i].wall.c_str())) << "out of order";
  }
  for (int i = 0; i < kLoops; ++i) {
    const std::vector<std::string> alone = AloneFirings(kStart, kExpressions[i], 125'000);
    // Guards the comparison below: with fewer than two firings an empty or single list could match
    // by accident.
    EXPECT_GE(alone.size(), 2u);
    EXPECT_EQ(FiringsOf(log, i), alone) << kExpressions[i];
  }
  // No loop ended or was dropped, so all seven entries are still counted.
  EXPECT_EQ(queue.Count(), static_cast<std::size_t>(kLoops));
}

TEST(ScheduleQueue, ALoopRemovedFromInsideItsDeliveryLeavesTheOthersAlone) {
  FakeClock clock(kStart);
  std::vector<Firing> log;
  std::vector<std::unique_ptr<QueuedLoop>> loops;
  ScheduleQueue queue(clock);
  for (int i = 0; i < kLoops; ++i) {
    loops.push_back(std::make_unique<QueuedLoop>(clock, kExpressions[i], i, log));
    queue.Add(*loops.back()->entry);
  }
  // The every-second loop stops at its third firing, as an event at its
  // MaxRuns (or a handler calling Stop) does.
  QueuedLoop& stopping = *loops[3];
  // Runs inside the third delivery of the every-second loop, on the serving thread, while the
  // queue is in the middle of a pass.
  stopping.signal.on_deliver = [&](int count) {
    if (count == 3) queue.Remove(*stopping.entry);
  };
  Serve(queue, clock, 30'000);
  EXPECT_EQ(FiringsOf(log, 3).size(), 3u);
  // Remove does not call the entry's end callback, so ended stays false.
  EXPECT_FALSE(stopping.ended) << "a loop removed does not end by itself";
  for (int i = 0; i < kLoops; ++i) {
    if (i == 3) continue;
    EXPECT_EQ(FiringsOf(log, i), AloneFirings(kStart, kExpressions[i], 30'000)) << kExpressions[i];
  }
  // Only the removed loop is gone: six of seven remain.
  EXPECT_EQ(queue.Count(), static_cast<std::size_t>(kLoops - 1));
}

TEST(ScheduleQueue, LoopsThatEndLeaveTheQueueAndSaySo) {
  // Two seconds before the year turns, so the yearly expression below is due once, at 2030-01-01
  // 00:00:00, and has no due time after it.
  FakeClock clock("2029-12-31 23:59:58");
  std::vector<Firing> log;
  ScheduleQueue queue(clock);
  QueuedLoop last(clock, "0 0 0 1 1 * 2030", 0, log);  // one due time left
  QueuedLoop running(clock, "* * * * * *", 1, log);
  // Reports no handler, so the loop using it ends with an error instead of delivering.
  struct NoHandler final : ScheduleSignal {
    bool HandlerAssigned() const override { return false; }
    bool Deliver() override { return true; }
  } no_handler;
  TSchedule failing_schedule(clock);
  failing_schedule.SetCronText("* * * * * *");
  ScheduleLoop failing_loop(failing_schedule, no_handler, false);
  std::exception_ptr failure;
  ScheduleQueue::Entry failing(failing_loop, [&](std::exception_ptr error) { failure = error; });
  // All three share one queue and one clock, so the failing and ending loops must not disturb the
  // one that keeps running.
  for (ScheduleQueue::Entry* entry : {last.entry.get(), running.entry.get(), &failing}) queue.Add(*entry);

  Serve(queue, clock, 5'000);
  // The single due time fires exactly once, then the loop ends without an error.
  EXPECT_EQ(FiringsOf(log, 0).size(), 1u);
  EXPECT_TRUE(last.ended);
  EXPECT_FALSE(last.error);
  // The schedule itself is left in kDueLast after its final firing.
  EXPECT_EQ(last.schedule.State(), ScheduleState::kDueLast);
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "OnSchedule is not defined");
  }
  EXPECT_FALSE(running.ended);
  // Five seconds of an every-second schedule give at least four firings even if the first second
  // is not counted.
  EXPECT_GE(FiringsOf(log, 1).size(), 4u);
  // Both ended loops left the queue by themselves; only the running one is left.
  EXPECT_EQ(queue.Count(), 1u);
  queue.Remove(*running.entry);
  EXPECT_EQ(queue.Count(), 0u);
  // An empty queue answers with no wait, which is what stops Serve.
  EXPECT_FALSE(queue.RunDuePasses());
}

// A reported change makes every loop pass at once: a clock set forward
// over their due times fires each of them once, right away.
TEST(ScheduleQueue, ATimeChangeMakesEveryLoopPassAtOnce) {
  FakeClock clock("2024-05-20 07:00:00");
  std::vector<Firing> log;
  ScheduleQueue queue(clock);
  const char* const daily[] = {"0 30 8 * * *", "0 0 9 * * *", "0 15 8 * * 1-5"};
  std::vector<std::unique_ptr<QueuedLoop>> loops;
  for (int i = 0; i < 3; ++i) {
    loops.push_back(std::make_unique<QueuedLoop>(clock, daily[i], i, log));
    queue.Add(*loops.back()->entry);
  }
  // The first pass at 07:00 fires nothing, as every due time is after 08:00.
  std::optional<std::uint64_t> wait_ms = queue.RunDuePasses();
  ASSERT_TRUE(wait_ms);
  // The earliest due time, 08:15 on a weekday, is 75 minutes ahead, well over 30 minutes.
  EXPECT_GT(*wait_ms, 30u * 60'000u);  // asleep for a good while
  clock.Advance(1000);
  // One second of elapsed time but three hours on the wall clock: without TimeChanged the loops
  // would still be in their long wait.
  clock.SetWall("2024-05-20 10:00:00");
  queue.TimeChanged();
  // All three due times lie between 07:00 and 10:00, so each fires once, all at the new wall time.
  queue.RunDuePasses();
  ASSERT_EQ(log.size(), 3u);
  for (const Firing& firing : log) EXPECT_EQ(firing.wall, "2024-05-20 10:00:00");
  // The weekday loop's 08:15 already passed today, so its next time moves to the following day.
  EXPECT_EQ(Text(loops[2]->schedule.NextTime()), "2024-05-21 08:15:00");
}

// Real threads: one serves the queue while another adds and removes loops
// that fire at their first pass; some remove themselves from inside it. No
// pass of a loop may run once Remove has returned for it.
TEST(ScheduleQueue, StressAddAndRemoveWhileServing) {
  // No clock given, so the queue uses real time on a real serving thread.
  ScheduleQueue queue;
  std::mutex kick_mutex;
  std::condition_variable kick_cv;
  bool kicked = false;
  bool quit = false;
  std::thread server([&] {
    for (;;) {
      const std::optional<std::uint64_t> wait_ms = queue.RunDuePasses();
      std::unique_lock lock(kick_mutex);
      // Sleeps until the queue's next due pass, or one second when it has none, waking early on a
      // kick or quit; kicked is cleared after each wake so one kick wakes only once.
      kick_cv.wait_for(lock, std::chrono::milliseconds(wait_ms ? *wait_ms : 1000), [&] { return kicked || quit; });
      if (quit) return;
      kicked = false;
    }
  });
  const auto kick = [&] {
    {
      std::lock_guard lock(kick_mutex);
      kicked = true;
    }
    kick_cv.notify_one();
  };

  // Deliver runs on the server thread while the main thread reads the counters, so these are
  // atomics; on_deliver is set before Add and never changed after.
  struct Fired final : ScheduleSignal {
    bool HandlerAssigned() const override { return true; }
    bool Deliver() override {
      // removed is set only after Remove has returned, so any delivery that sees it true ran after
      // Remove.
      if (removed) ++after_remove;
      ++count;
      if (on_deliver) on_deliver();
      return true;
    }
    std::atomic<bool> removed{false};
    std::atomic<int> count{0};
    std::atomic<int> after_remove{0};
    std::function<void()> on_deliver;
  };
  struct Live {
    TSchedule schedule;
    Fired signal;
    std::unique_ptr<ScheduleLoop> loop;
    std::unique_ptr<ScheduleQueue::Entry> entry;
  };
  // Totals over all rounds, summed on the main thread after each round's checks.
  int after_remove = 0;
  int fired = 0;
  for (int round = 0; round < 50; ++round) {
    std::vector<std::unique_ptr<Live>> live;
    for (int i = 0; i < 40; ++i) {
      auto item = std::make_unique<Live>();
      item->schedule.SetCronText("* * * * * *");
      // Half fire at their first pass (where Add runs), all at their next
      // second on the server; every fifth removes itself when it fires.
      item->loop = std::make_unique<ScheduleLoop>(item->schedule, item->signal, i % 2 == 0);
      // A null end callback: these loops are only ever removed, never expected to end.
      item->entry = std::make_unique<ScheduleQueue::Entry>(*item->loop, nullptr);
      if (i % 5 == 0) {
        Live* self = item.get();
        // These remove themselves from inside a delivery and are removed again by the main thread
        // below, so a second Remove of the same entry must be accepted.
        item->signal.on_deliver = [&queue, self] { queue.Remove(*self->entry); };
      }
      // A true from Add wakes the server at once rather than leaving it in its current wait.
      if (queue.Add(*item->entry)) kick();
      live.push_back(std::move(item));
    }
    // Makes every loop pass at once, racing the removals that follow.
    queue.TimeChanged();
    kick();
    // Every tenth round waits 1.1 s so the every-second loops reach their next second on the
    // server; the others give only 5 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 10 == 0 ? 1100 : 5));
    for (auto& item : live) {
      queue.Remove(*item->entry);
      // Marked only after Remove returns, so a delivery counted in after_remove broke the rule
      // under test.
      item->signal.removed = true;
    }
    // Gives a late pass a moment to show itself before the counters are read; live is then
    // destroyed at the end of the round.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (auto& item : live) {
      after_remove += item->signal.after_remove;
      fired += item->signal.count;
    }
  }
  {
    std::lock_guard lock(kick_mutex);
    quit = true;
  }
  kick_cv.notify_one();
  server.join();
  EXPECT_EQ(after_remove, 0);
  // The 20 even loops of each round fire at their first pass, inside Add, so 50 rounds give at
  // least 1000 firings.
  EXPECT_GE(fired, 50 * 20);
  EXPECT_EQ(queue.Count(), 0u);
}

}  // namespace
}  // namespace zv
