#pragma once
// Many schedule loops (schedule.h) served by one thread.
//
// Each loop keeps everything it had on a thread of its own: its halving,
// its 50 ms floor and one-day cap, its processing-time correction, its
// catch-up, and its signal. The queue only replaces the thread's sleep:
// it keeps the time of each loop's next pass in order and runs the passes
// that are due, each from the end of the loop's last pass plus the sleep
// that pass asked for, as a thread waking from that sleep would. Passes due
// at the same time run in the order they were queued.
//
//   ScheduleQueue queue(clock);           // the tick count orders the passes
//   ScheduleQueue::Entry entry(loop, on_end);
//   if (queue.Add(entry)) wake the serving thread;
//   ... the serving thread:  wait = queue.RunDuePasses(); sleep up to wait
//   queue.Remove(entry);                  // no pass of it runs after this
//
// Add runs the loop's first pass on the calling thread, as a thread of its
// own would run it the moment it started, and queues the next; the serving
// thread needs waking only when that comes before the wake-up it planned.
// Starting a thousand events then costs no thousand wake-ups of it.
//
// Add, Remove and TimeChanged may be called from any thread; RunDuePasses
// from the serving thread only. Remove waits for a pass of the entry in
// progress on another thread, not for one that called it. No lock is held
// while a pass runs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "cron/schedule.h"

namespace zv {

class ScheduleQueue {
 public:
  // One loop in the queue; owned by the caller, who keeps it until Remove
  // has returned (or the loop ended).
  class Entry {
   public:
    // `on_end` runs on the serving thread when the loop ends by itself:
    // its schedule is over (no error) or its pass raised `error`. The entry
    // has then left the queue. A loop whose signal asked to end leaves
    // without it.
    using EndHandler = std::function<void(std::exception_ptr error)>;
    Entry(ScheduleLoop& loop, EndHandler on_end) : loop_(loop), on_end_(std::move(on_end)) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    friend class ScheduleQueue;
    ScheduleLoop& loop_;
    EndHandler on_end_;
    std::uint64_t wake_ms_ = 0;
    std::uint64_t order_ = 0;
    bool queued_ = false;   // added and not removed, nor ended
    bool passing_ = false;  // a pass runs, on passing_thread_
    std::thread::id passing_thread_;
  };

  explicit ScheduleQueue(const Clock& clock = SystemClock()) : clock_(clock) {}
  ScheduleQueue(const ScheduleQueue&) = delete;
  ScheduleQueue& operator=(const ScheduleQueue&) = delete;

  // Runs the entry's first pass, then queues its next. True when the
  // serving thread must be woken for it.
  bool Add(Entry& entry);
  // Takes the entry out; nothing when it is not queued.
  void Remove(Entry& entry);
  // The time may have changed (see ScheduleLoop::TimeChanged): at the next
  // RunDuePasses every loop is told and passes at once.
  void TimeChanged() { time_changed_ = true; }

  // Runs every pass that is due by now, and those that come due while they
  // run. Returns the milliseconds until the next pass, or nothing when the
  // queue is empty.
  std::optional<std::uint64_t> RunDuePasses();

  std::size_t Count() const;

 private:
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // wake time, order

  void Enqueue(Entry& entry, std::uint64_t wake_ms);  // with mutex_ held
  // Runs a pass of an entry marked passing_, then queues its next or ends
  // it. True when the entry was queued before the serving thread's planned
  // wake-up.
  bool Pass(Entry& entry);

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable pass_done_cv_;
  std::set<std::pair<Key, Entry*>> wakes_;
  std::uint64_t last_order_ = 0;
  std::atomic<bool> time_changed_{false};
  // When the serving thread means to pass next (its last RunDuePasses);
  // none while it runs passes or when the queue was empty.
  std::optional<std::uint64_t> planned_wake_ms_;
  bool serving_ = false;
};

}  // namespace zv
