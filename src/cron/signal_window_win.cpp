#include "cron/signal_window_win.h"

#include <algorithm>
#include <atomic>

#include "cron/scheduled_event_win.h"

namespace zv {
namespace {

std::atomic<std::uint32_t> g_last_signal_token{0};

}  // namespace

std::shared_ptr<SignalWindow> SignalWindow::ForThisThread() {
  thread_local std::weak_ptr<SignalWindow> t_window;
  if (std::shared_ptr<SignalWindow> window = t_window.lock()) return window;
  auto window = std::make_shared<SignalWindow>();
  // The handler holds the window only while it fires: an event stopped by
  // its own firing may release the window's last reference there.
  window->window_ = std::make_unique<win::MessageWindow>(
      [weak = std::weak_ptr<SignalWindow>(window)](UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
        result = 0;
        if (message != kScheduleMessage) return false;
        if (const std::shared_ptr<SignalWindow> self = weak.lock()) self->Dispatch(static_cast<std::uint32_t>(wparam));
        return true;
      });
  if (window->Handle() == nullptr) return nullptr;
  t_window = window;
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
