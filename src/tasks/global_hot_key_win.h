#pragma once
// TqelGlobalHotKey: one system-wide keyboard shortcut, registered with the
// platform and reported through OnKeyDown on the thread that created the
// object (which must dispatch window messages).
//
// Lifecycle:
//   create     adds a global atom named by the object's address (the
//              registration's identifier) and a hidden window on the
//              calling thread; Active is True but nothing is registered
//   Active     True registers HotKey, False unregisters it; a refusal by
//              the platform (the shortcut is taken) is silent and leaves
//              Active as set. Register on the creating thread: the
//              platform accepts registrations for a thread's own windows.
//   HotKey     changed while inactive: stored (after a harmless release);
//              changed while active: the old shortcut is released and the
//              new one registered
//   destroy    unregisters, deletes the atom, destroys the window
//
// Shortcut code: bits 0-12 the virtual key, 2000 hex Shift, 4000 hex Ctrl,
// 8000 hex Alt; 0 = none.

#include <windows.h>

#include <cstdint>
#include <memory>

#include "component/component.h"
#include "component/event.h"
#include "platform/handle_win.h"
#include "platform/message_window_win.h"

namespace zv {

// Shift state of a key event: a set of these bits.
using TShiftState = std::uint8_t;
inline constexpr TShiftState ssShift = 0x01;
inline constexpr TShiftState ssAlt = 0x02;
inline constexpr TShiftState ssCtrl = 0x04;

// OnKeyDown (Sender, Key, Shift).
using KeyEvent = Event<void(TObject* sender, std::uint16_t& key, TShiftState shift)>;

inline constexpr std::uint16_t kHotKeyShift = 0x2000;
inline constexpr std::uint16_t kHotKeyCtrl = 0x4000;
inline constexpr std::uint16_t kHotKeyAlt = 0x8000;
inline constexpr std::uint16_t kHotKeyKeyMask = 0x1FFF;

// What RegisterHotKey receives for a shortcut code.
struct HotKeyRegistration {
  UINT modifiers = 0;  // MOD_SHIFT, MOD_CONTROL, MOD_ALT
  UINT key = 0;        // the virtual key
};
HotKeyRegistration HotKeyToRegistration(std::uint16_t code);
TShiftState HotKeyShiftState(std::uint16_t code);

class TqelGlobalHotKey : public Component {
 public:
  explicit TqelGlobalHotKey(Component* owner = nullptr);
  ~TqelGlobalHotKey() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  bool Active() const { return active_; }
  void SetActive(bool value);
  std::uint16_t HotKey() const { return hot_key_; }
  void SetHotKey(std::uint16_t code);

  ATOM Identifier() const { return atom_.get(); }
  HWND Window() const { return window_ ? window_->Handle() : nullptr; }
  // Whether the platform accepted the current registration.
  bool Registered() const { return registered_; }
  // Whether the calling thread is the one that created the object (and
  // receives its presses).
  bool OnCreatingThread() const { return window_ && window_->IsOwnerThread(); }

  KeyEvent OnKeyDown;

 private:
  void Register();
  void Unregister();
  bool HandleMessage(UINT message);

  win::UniqueAtom atom_;
  bool active_ = false;
  bool registered_ = false;
  std::uint16_t hot_key_ = 0;
  std::unique_ptr<win::MessageWindow> window_;
};

}  // namespace zv
