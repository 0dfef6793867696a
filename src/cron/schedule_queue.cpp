#include "cron/schedule_queue.h"

namespace zv {

void ScheduleQueue::Enqueue(Entry& entry, std::uint64_t wake_ms) {
  entry.wake_ms_ = wake_ms;
  entry.order_ = ++last_order_;
  entry.queued_ = true;
  wakes_.insert({{entry.wake_ms_, entry.order_}, &entry});
}

void ScheduleQueue::Add(Entry& entry) {
  std::lock_guard lock(mutex_);
  if (entry.queued_) return;
  Enqueue(entry, clock_.TickCount64());
}

void ScheduleQueue::Remove(Entry& entry) {
  std::unique_lock lock(mutex_);
  if (entry.queued_) {
    wakes_.erase({{entry.wake_ms_, entry.order_}, &entry});
    entry.queued_ = false;
  }
  if (std::this_thread::get_id() == serving_thread_) return;  // from inside the pass: it sees queued_ cleared
  pass_done_cv_.wait(lock, [&entry] { return !entry.passing_; });
}

std::size_t ScheduleQueue::Count() const {
  std::lock_guard lock(mutex_);
  return wakes_.size();
}

std::optional<std::uint64_t> ScheduleQueue::RunDuePasses() {
  std::unique_lock lock(mutex_);
  serving_thread_ = std::this_thread::get_id();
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
    if (wakes_.empty()) return std::nullopt;
    const std::uint64_t now_ms = clock_.TickCount64();
    const auto first = wakes_.begin();
    if (first->first.first > now_ms) return first->first.first - now_ms;
    Entry& entry = *first->second;
    wakes_.erase(first);
    entry.passing_ = true;
    lock.unlock();
    Pass(entry);
    lock.lock();
    entry.passing_ = false;
    pass_done_cv_.notify_all();
  }
}

// On the serving thread, without the lock. The entry stays queued_ while
// its pass runs (it is out of the order only), so that a Remove meanwhile
// shows as queued_ cleared.
void ScheduleQueue::Pass(Entry& entry) {
  std::exception_ptr error;
  ScheduleLoop::Pass pass;
  try {
    pass = entry.loop_.RunPass();
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    if (!entry.queued_) return;  // removed during its pass
    if (!error && pass.next == ScheduleLoop::Next::kWait) {
      // As a thread would: the sleep starts when the pass has ended (the
      // pass took its own time off it).
      Enqueue(entry, clock_.TickCount64() + static_cast<std::uint64_t>(pass.wait_ms));
      return;
    }
    entry.queued_ = false;
  }
  if (pass.next == ScheduleLoop::Next::kTerminated && !error) return;
  if (entry.on_end_) entry.on_end_(error);
}

}  // namespace zv
