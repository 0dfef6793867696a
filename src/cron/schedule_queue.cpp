#include "cron/schedule_queue.h"

namespace zv {

void ScheduleQueue::Enqueue(Entry& entry, std::uint64_t wake_ms) {
  entry.wake_ms_ = wake_ms;
  entry.order_ = ++last_order_;
  wakes_.insert({{entry.wake_ms_, entry.order_}, &entry});
}

bool ScheduleQueue::Add(Entry& entry) {
  {
    std::lock_guard lock(mutex_);
    if (entry.queued_) return false;
    entry.queued_ = true;
    entry.passing_ = true;
    entry.passing_thread_ = std::this_thread::get_id();
  }
  return Pass(entry);
}

void ScheduleQueue::Remove(Entry& entry) {
  std::unique_lock lock(mutex_);
  if (entry.queued_) {
    wakes_.erase({{entry.wake_ms_, entry.order_}, &entry});
    entry.queued_ = false;
  }
  // A pass that removes its own entry sees queued_ cleared when it ends.
  if (entry.passing_ && entry.passing_thread_ == std::this_thread::get_id()) return;
  pass_done_cv_.wait(lock, [&entry] { return !entry.passing_; });
}

std::size_t ScheduleQueue::Count() const {
  std::lock_guard lock(mutex_);
  return wakes_.size();
}

std::optional<std::uint64_t> ScheduleQueue::RunDuePasses() {
  std::unique_lock lock(mutex_);
  serving_ = true;
  planned_wake_ms_.reset();
  if (time_changed_.exchange(false)) {
    // Every loop looks again now; the order among them stays.
    const std::uint64_t now_ms = clock_.TickCount64();
    std::set<std::pair<Key, Entry*>> wakes;
    for (const auto& [key, entry] : wakes_) {
      entry->loop_.TimeChanged();
      entry->wake_ms_ = now_ms;
      wakes.insert({{now_ms, key.second}, entry});
    }
    wakes_.swap(wakes);
  }
  for (;;) {
    if (wakes_.empty()) {
      serving_ = false;
      return std::nullopt;
    }
    const std::uint64_t now_ms = clock_.TickCount64();
    const auto first = wakes_.begin();
    if (first->first.first > now_ms) {
      serving_ = false;
      planned_wake_ms_ = first->first.first;
      return first->first.first - now_ms;
    }
    Entry& entry = *first->second;
    wakes_.erase(first);
    entry.passing_ = true;
    entry.passing_thread_ = std::this_thread::get_id();
    lock.unlock();
    Pass(entry);
    lock.lock();
  }
}

// Without the lock. The entry stays queued_ while its pass runs (it is out
// of the order only), so that a Remove meanwhile shows as queued_ cleared.
bool ScheduleQueue::Pass(Entry& entry) {
  std::exception_ptr error;
  ScheduleLoop::Pass pass;
  try {
    pass = entry.loop_.RunPass();
  } catch (...) {
    error = std::current_exception();
  }
  bool ended = false;
  bool wake_server = false;
  {
    std::lock_guard lock(mutex_);
    if (!entry.queued_) {
      // Removed during its pass.
    } else if (!error && pass.next == ScheduleLoop::Next::kWait) {
      // As a thread would: the sleep starts when the pass has ended (the
      // pass took its own time off it).
      Enqueue(entry, clock_.TickCount64() + static_cast<std::uint64_t>(pass.wait_ms));
      wake_server = !serving_ && (!planned_wake_ms_ || entry.wake_ms_ < *planned_wake_ms_);
    } else {
      entry.queued_ = false;
      ended = error || pass.next != ScheduleLoop::Next::kTerminated;
    }
    if (!ended) {
      entry.passing_ = false;
      pass_done_cv_.notify_all();
    }
  }
  if (!ended) return wake_server;
  // Outside the lock, the entry still marked passing_: a Remove from another
  // thread waits until the end has been told.
  struct PassDone {
    ScheduleQueue& queue;
    Entry& entry;
    ~PassDone() {
      {
        std::lock_guard lock(queue.mutex_);
        entry.passing_ = false;
      }
      queue.pass_done_cv_.notify_all();
    }
  } done{*this, entry};
  if (entry.on_end_) entry.on_end_(error);
  return false;
}

}  // namespace zv
