#pragma once
// The hidden window that carries due times to the thread that started the
// events (stMessage): one per thread, shared by all its running events.
//
// A window per event cost about a millisecond each to make (under Wine) and
// a USER handle each from the process's 10,000. The window lives while an
// event holds it: the first Run on a thread makes it, the last of its
// events to stop destroys it, so no window of this module outlives the
// events. Due times carry a token, not the event's address: a token
// withdrawn by Stop finds nothing, however long it stayed queued.
//
// The due times wait in the window's own queue, in the order they came, and
// one posted message takes all of them that have come by the time it is
// handled: a thousand events due in the same second cost one message, not
// a thousand (each a round trip to the window system, and under Wine to
// its server), and never fill the thread's message queue, which holds
// 10,000 posted messages.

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

// The message that makes the window fire the due times queued for it.
inline constexpr UINT kScheduleMessage = WM_USER + 1;

class SignalWindow {
 public:
  // The calling thread's window, made when it has none; null when the
  // platform refused.
  static std::shared_ptr<SignalWindow> ForThisThread();

  HWND Handle() const { return window_->Handle(); }
  // A new token whose due times fire `event` on the window's thread.
  std::uint32_t Register(TScheduledEvent* event);
  // Queues a due time of the token, from any thread; the window's thread
  // fires it when it next dispatches messages.
  void Signal(std::uint32_t token);
  // From now on the token's messages fire nothing. From another thread it
  // also waits until a firing of the token in progress has returned (on
  // the owner thread such a firing is the caller itself or an outer frame).
  void Unregister(std::uint32_t token);

 private:
  void DispatchQueued();
  void Dispatch(std::uint32_t token);
  // Posts the message unless one is on its way (mutex_ held).
  void PostUnlessPosted();

  std::mutex mutex_;
  std::condition_variable idle_cv_;
  std::unordered_map<std::uint32_t, TScheduledEvent*> events_;
  std::vector<std::uint32_t> firing_;  // tokens whose firing runs (nested ones included)
  std::vector<std::uint32_t> queued_;  // due times not yet fired, in order
  bool posted_ = false;                // a message will take queued_
  // Last, so destroyed first: no handler call outlives the members above.
  std::unique_ptr<win::MessageWindow> window_;
};

}  // namespace zv
