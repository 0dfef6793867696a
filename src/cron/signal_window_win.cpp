#include "cron/signal_window_win.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "cron/scheduled_event_win.h"

namespace zv {
namespace {

std::atomic<std::uint32_t> g_last_signal_token{0};

// The window of each thread that has one, by thread id. Not a thread_local:
// a thread-local object with a destructor makes this runtime take a
// reference to the module for each host thread that touches it, held until
// that thread ends, so a host that frees the module would leave it mapped.
struct ThreadWindows {
  std::mutex mutex;
  std::vector<std::pair<DWORD, std::weak_ptr<SignalWindow>>> windows;
};

ThreadWindows& Windows() {
  static ThreadWindows windows;
  return windows;
}

}  // namespace

std::shared_ptr<SignalWindow> SignalWindow::ForThisThread() {
  ThreadWindows& all = Windows();
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard lock(all.mutex);
  // Entries whose window has gone (its last event stopped) are dropped; a
  // window destroyed with a thread that ended is not this thread's, even
  // when this thread was given the same id.
  std::erase_if(all.windows, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& [owner, weak] : all.windows) {
    if (owner != thread) continue;
    std::shared_ptr<SignalWindow> window = weak.lock();
    if (window && IsWindow(window->Handle())) return window;
  }
  std::erase_if(all.windows, [thread](const auto& entry) { return entry.first == thread; });
  auto window = std::make_shared<SignalWindow>();
  // The handler holds the window only while it fires: an event stopped by
  // its own firing may release the window's last reference there.
  window->window_ = std::make_unique<win::MessageWindow>(
      [weak = std::weak_ptr<SignalWindow>(window)](UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 0;
        if (message != kScheduleMessage) return false;
        if (const std::shared_ptr<SignalWindow> self = weak.lock()) self->DispatchQueued();
        return true;
      });
  if (window->Handle() == nullptr) return nullptr;
  all.windows.emplace_back(thread, window);
  return window;
}

std::uint32_t SignalWindow::Register(TScheduledEvent* event) {
  const std::uint32_t token = ++g_last_signal_token;
  std::lock_guard lock(mutex_);
  events_[token] = event;
  return token;
}

void SignalWindow::Unregister(std::uint32_t token) {
  std::unique_lock lock(mutex_);
  events_.erase(token);
  if (!window_->IsOwnerThread()) {
    idle_cv_.wait(lock, [&] { return std::find(firing_.begin(), firing_.end(), token) == firing_.end(); });
  }
}

void SignalWindow::Signal(std::uint32_t token) {
  std::lock_guard lock(mutex_);
  queued_.push_back(token);
  PostUnlessPosted();
}

void SignalWindow::PostUnlessPosted() {
  if (posted_) return;
  // A refused post (the queue is full) leaves the due times queued for the
  // next one.
  posted_ = PostMessageW(Handle(), kScheduleMessage, 0, 0) != FALSE;
}

void SignalWindow::DispatchQueued() {
  std::vector<std::uint32_t> tokens;
  {
    std::lock_guard lock(mutex_);
    tokens.swap(queued_);
    posted_ = false;
  }
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    try {
      Dispatch(tokens[i]);
    } catch (...) {
      // An error that OnSchedule let escape leaves the window procedure, as
      // it did with a message per due time; the due times after it fire at
      // the next message.
      std::lock_guard lock(mutex_);
      queued_.insert(queued_.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(i) + 1, tokens.end());
      if (!queued_.empty()) PostUnlessPosted();
      throw;
    }
  }
}

void SignalWindow::Dispatch(std::uint32_t token) {
  TScheduledEvent* event = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto it = events_.find(token);
    if (it == events_.end()) return;  // stopped since the message was posted
    event = it->second;
    firing_.push_back(token);
  }
  struct FiringDone {
    SignalWindow& window;
    std::uint32_t token;
    ~FiringDone() {
      {
        std::lock_guard lock(window.mutex_);
        window.firing_.erase(std::find(window.firing_.begin(), window.firing_.end(), token));
      }
      window.idle_cv_.notify_all();
    }
  } done{*this, token};
  if (event->OnSchedule) event->Fire();
}

}  // namespace zv
