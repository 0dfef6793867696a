#include "tasks/global_hot_key_win.h"

#include <string>

#include "base/errors.h"
#include "component/class_builder.h"
#include "platform/module_win.h"

namespace zv {
namespace {

// Asks the creating thread to release the registration (which only it can
// do) before the window goes, when the object is freed elsewhere.
constexpr UINT kReleaseHotKeyMessage = WM_APP + 0x3F01;
constexpr DWORD kForeignWaitMs = 5000;

}  // namespace

HotKeyRegistration HotKeyToRegistration(std::uint16_t code) {
  HotKeyRegistration registration;
  if (code & kHotKeyShift) registration.modifiers |= MOD_SHIFT;
  if (code & kHotKeyCtrl) registration.modifiers |= MOD_CONTROL;
  if (code & kHotKeyAlt) registration.modifiers |= MOD_ALT;
  registration.key = code & kHotKeyKeyMask;
  return registration;
}

TShiftState HotKeyShiftState(std::uint16_t code) {
  TShiftState shift = 0;
  if (code & kHotKeyShift) shift |= ssShift;
  if (code & kHotKeyCtrl) shift |= ssCtrl;
  if (code & kHotKeyAlt) shift |= ssAlt;
  return shift;
}

TqelGlobalHotKey::TqelGlobalHotKey(Component* owner) : Component(owner) {
  // A DLL's hot-key identifiers come from the global atom range, so that
  // they cannot clash with the host's own.
  const std::wstring name = std::to_wstring(reinterpret_cast<std::uintptr_t>(this));
  atom_.reset(GlobalAddAtomW(name.c_str()));
  window_ = std::make_unique<win::MessageWindow>([this](UINT message, WPARAM, LPARAM, LRESULT& result) {
    result = 0;
    return HandleMessage(message);
  });
  if (window_->Handle() == nullptr) throw EOutOfResources("AllocateHWND failed");
  active_ = true;
}

TqelGlobalHotKey::~TqelGlobalHotKey() {
  // While the module is freed the creating thread takes no requests; the
  // window's end releases the registration.
  if (window_ && !window_->IsOwnerThread() && window_->Handle() != nullptr && !win::ModuleUnloading()) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window_->Handle(), kReleaseHotKeyMessage, 0, 0, SMTO_NORMAL, kForeignWaitMs, &result);
  }
  if (window_) window_->Detach();
  if (active_ && hot_key_ != 0) Unregister();
  atom_.reset();
  if (window_) window_->Close(kForeignWaitMs);
}

const ClassDesc& TqelGlobalHotKey::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TqelGlobalHotKey>("TqelGlobalHotKey", Component::StaticClass())
          .Boolean("Active", &TqelGlobalHotKey::Active, &TqelGlobalHotKey::SetActive)
          .Default(true)
          .Integer("HotKey", &TqelGlobalHotKey::HotKey, &TqelGlobalHotKey::SetHotKey)
          .Default(0)
          .Event("OnKeyDown", &TqelGlobalHotKey::OnKeyDown)
          .Build();
  return desc;
}

void TqelGlobalHotKey::SetActive(bool value) {
  if (value == active_) return;
  if (value) {
    Register();
  } else if (hot_key_ != 0) {
    Unregister();
  }
  active_ = value;
}

void TqelGlobalHotKey::SetHotKey(std::uint16_t code) {
  if (code == hot_key_) return;
  Unregister();
  hot_key_ = code;
  if (active_) Register();
}

void TqelGlobalHotKey::Register() {
  // 0 is "no shortcut": there is nothing to register.
  if (hot_key_ == 0 || !atom_ || Window() == nullptr) return;
  const HotKeyRegistration registration = HotKeyToRegistration(hot_key_);
  registered_ = RegisterHotKey(Window(), atom_.get(), registration.modifiers, registration.key) != FALSE;
}

void TqelGlobalHotKey::Unregister() {
  if (Window() != nullptr && atom_) UnregisterHotKey(Window(), atom_.get());
  registered_ = false;
}

bool TqelGlobalHotKey::HandleMessage(UINT message) {
  switch (message) {
    case WM_HOTKEY: {
      // Each object has its own window: every hot-key message here is ours.
      const KeyEvent handler = OnKeyDown;
      if (handler) {
        std::uint16_t key = hot_key_ & kHotKeyKeyMask;
        handler(this, key, HotKeyShiftState(hot_key_));
      }
      return true;
    }
    case kReleaseHotKeyMessage:
      if (active_ && hot_key_ != 0) Unregister();
      return true;
    default:
      return false;
  }
}

}  // namespace zv
