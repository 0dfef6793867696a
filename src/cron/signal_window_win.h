#pragma once
// The hidden window that carries due times to the thread that started the
// events (stMessage): one per thread, shared by all its running events.
//
// A window per event cost about a millisecond each to make (under Wine) and
// a USER handle each from the process's 10,000. The window lives while an
// event holds it: the first Run on a thread makes it, the last of its
// events to stop destroys it, so no window of this module outlives the
// events. Messages carry a token, not the event's address: a token
// withdrawn by Stop finds nothing, however long its message stayed queued.

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/message_window_win.h"

namespace zv {

class TScheduledEvent;

// The message that carries a due time to the window; wParam is the token.
inline constexpr UINT kScheduleMessage = WM_USER + 1;

class SignalWindow {
 public:
  // The calling thread's window, made when it has none; null when the
  // platform refused.
  static std::shared_ptr<SignalWindow> ForThisThread();

  HWND Handle() const { return window_->Handle(); }
  // A new token whose messages fire `event` on the window's thread.
  std::uint32_t Register(TScheduledEvent* event);
  // From now on the token's messages fire nothing. From another thread it
  // also waits until a firing of the token in progress has returned (on
  // the owner thread such a firing is the caller itself or an outer frame).
  void Unregister(std::uint32_t token);

 private:
  void Dispatch(std::uint32_t token);

  std::mutex mutex_;
  std::condition_variable idle_cv_;
  std::unordered_map<std::uint32_t, TScheduledEvent*> events_;
  std::vector<std::uint32_t> firing_;  // tokens whose firing runs (nested ones included)
  // Last, so destroyed first: no handler call outlives the members above.
  std::unique_ptr<win::MessageWindow> window_;
};

}  // namespace zv
