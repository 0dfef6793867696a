#include "platform/timer_ex_win.h"

#include "base/errors.h"
#include "component/class_builder.h"
#include "platform/module_win.h"

namespace zv {

TqelTimerEx::TqelTimerEx(Component* owner) : Component(owner), owner_thread_(GetCurrentThreadId()) {
  window_ = std::make_unique<win::MessageWindow>(
      [this](UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
        result = 0;
        return HandleMessage(message, wparam);
      },
      kTimerDestroyMessage);
  if (window_->Handle() == nullptr) throw EOutOfResources("AllocateHWND failed");
}

TqelTimerEx::~TqelTimerEx() {
  const HWND hwnd = Window();
  if (hwnd != nullptr && GetCurrentThreadId() != owner_thread_ && !win::ModuleUnloading()) {
    // Only the owner can kill its window's timer. (While the module is
    // freed the owner takes no requests; the window's end kills the timer.)
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd, kTimerEnableMessage, 0, 0, SMTO_NORMAL, kTimerForeignWaitMs, &result);
  }
  // After this no tick reaches the handler, and none is running on the
  // owner (unless this is the owner, inside the handler).
  if (window_) window_->Detach();
  on_timer_.Clear();
  enabled_ = false;
  try {
    UpdateTimer();
  } catch (const std::exception&) {
    // Only kills: nothing to refuse.
  }
  if (window_) window_->Close(kTimerForeignWaitMs);
}

const ClassDesc& TqelTimerEx::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TqelTimerEx>("TqelTimerEx", Component::StaticClass())
                                    .Boolean("Enabled", &TqelTimerEx::Enabled, &TqelTimerEx::SetEnabled)
                                    .Default(true)
                                    .Integer("Interval", &TqelTimerEx::Interval, &TqelTimerEx::SetInterval)
                                    .Default(1000)
                                    .Event("OnTimer", &TqelTimerEx::on_timer_)
                                    .Build();
  return desc;
}

void TqelTimerEx::SetEnabled(bool value) {
  const HWND hwnd = Window();
  if (hwnd != nullptr && GetCurrentThreadId() != owner_thread_) {
    PostMessageW(hwnd, kTimerEnableMessage, value ? 1 : 0, 0);
    return;
  }
  if (value == enabled_) return;
  enabled_ = value;
  UpdateTimer();
}

void TqelTimerEx::SetInterval(std::uint32_t interval_ms) {
  if (interval_ms == interval_ms_) return;
  interval_ms_ = interval_ms;
  UpdateTimer();
}

void TqelTimerEx::SetOnTimer(NotifyEvent handler) {
  on_timer_ = std::move(handler);
  UpdateTimer();
}

void TqelTimerEx::Trigger() {
  const HWND hwnd = Window();
  if (hwnd != nullptr) PostMessageW(hwnd, WM_TIMER, 0, 0);
}

// A form description binds OnTimer without the setter: the timer starts
// once everything is read.
void TqelTimerEx::Loaded() {
  Component::Loaded();
  UpdateTimer();
}

void TqelTimerEx::UpdateTimer() {
  const HWND hwnd = Window();
  if (hwnd == nullptr) return;
  KillTimer(hwnd, kTimerId);
  if (interval_ms_ != 0 && enabled_ && on_timer_) {
    if (SetTimer(hwnd, kTimerId, interval_ms_, nullptr) == 0) throw EOutOfResources("Not enough timers available");
  }
}

bool TqelTimerEx::HandleMessage(UINT message, WPARAM wparam) {
  switch (message) {
    case WM_TIMER: {
      // A copy: the handler may free this timer, and with it on_timer_.
      const NotifyEvent handler = on_timer_;
      if (handler) handler(this);
      return true;  // nothing of this object may be touched from here on
    }
    case kTimerEnableMessage:
      SetEnabled(wparam == 1);
      return true;
    default:
      return false;
  }
}

void FreeTimer(std::unique_ptr<TqelTimerEx>& timer) {
  if (!timer) return;
  // Only the owner may touch the handler while ticks can come; from another
  // thread the destructor does it in the safe order.
  if (GetCurrentThreadId() != timer->OwnerThread()) {
    timer.reset();
    return;
  }
  try {
    timer->SetEnabled(false);
    timer->SetOnTimer(nullptr);
  } catch (const std::exception&) {
    // Freeing goes on: the destructor kills the timer in any case.
  }
  timer.reset();
}

}  // namespace zv
