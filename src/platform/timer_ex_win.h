#pragma once
// TqelTimerEx: a window timer that any thread may switch on and off; its
// handler always runs on the thread that created it (the owner).
//
// Lifecycle:
//   create     on the owner thread: Enabled, Interval 1000 ms, no handler;
//              a hidden window of the owner receives the ticks
//   running    the platform timer exists only while Enabled, Interval != 0
//              and OnTimer are all set; the owner thread must dispatch
//              messages for anything to happen
//   Enabled    from another thread the change is posted to the owner (it
//              takes effect when the owner handles it); Interval and
//              OnTimer are set by the owner only
//   Trigger    runs the handler once soon, on the owner, even while disabled
//   destroy    from the owner or any other thread; from another thread the
//              owner is asked to stop and then to destroy the window, each
//              wait giving up after 5000 ms
// An exception from OnTimer is shown (error box, or standard error in a
// console program) and the timer keeps its state.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "component/component.h"
#include "component/event.h"
#include "platform/message_window_win.h"

namespace zv {

// The owner thread's private messages.
inline constexpr UINT kTimerEnableMessage = 2064;   // wParam 1 = enable, anything else = disable
inline constexpr UINT kTimerDestroyMessage = 2065;  // destroy the window
inline constexpr UINT_PTR kTimerId = 1;
inline constexpr DWORD kTimerForeignWaitMs = 5000;

class TqelTimerEx : public Component {
 public:
  explicit TqelTimerEx(Component* owner = nullptr);
  ~TqelTimerEx() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  bool Enabled() const { return enabled_; }
  // Raises EOutOfResources "Not enough timers available" when the platform
  // has no timer left (on the owner thread; a forwarded change raises it
  // inside the owner's message handling).
  void SetEnabled(bool value);
  std::uint32_t Interval() const { return interval_ms_; }
  void SetInterval(std::uint32_t interval_ms);
  const NotifyEvent& OnTimer() const { return on_timer_; }
  void SetOnTimer(NotifyEvent handler);
  DWORD OwnerThread() const { return owner_thread_; }
  HWND Window() const { return window_ ? window_->Handle() : nullptr; }

  // Posts a tick to the owner thread.
  void Trigger();

  void Loaded() override;

 private:
  void UpdateTimer();
  bool HandleMessage(UINT message, WPARAM wparam);

  DWORD owner_thread_;
  std::atomic<bool> enabled_{true};
  std::uint32_t interval_ms_ = 1000;
  NotifyEvent on_timer_;
  std::unique_ptr<win::MessageWindow> window_;
};

// How owners free a timer they hold: stop it and drop its handler (errors
// from either are ignored), then free it.
void FreeTimer(std::unique_ptr<TqelTimerEx>& timer);

}  // namespace zv
