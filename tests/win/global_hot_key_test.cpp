// Global hot keys: the shortcut-code mapping and real registrations.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "message_pump.h"
#include "tasks/global_hot_key_win.h"

namespace zv {
namespace {

using test::PumpUntil;

TEST(GlobalHotKey, ShortcutCodesMapToRegistrations) {
  struct Case {
    std::uint16_t code;
    UINT modifiers;
    UINT key;
    TShiftState shift;
  };
  // The code's top bits carry the modifiers: 0x2000 Shift, 0x4000 Ctrl and 0x8000 Alt. The low 13
  // bits are the key. For example, 0xC04B is 0x8000 + 0x4000 + 0x4B, which is Alt, Ctrl and key
  // 0x4B.
  const Case cases[] = {
      {0xC04B, MOD_CONTROL | MOD_ALT, 0x4B, ssCtrl | ssAlt},  // Ctrl+Alt+K
      {0x2074, MOD_SHIFT, 0x74, ssShift},                     // Shift+F5
      {0x8041, MOD_ALT, 0x41, ssAlt},
      {0xE070, MOD_SHIFT | MOD_CONTROL | MOD_ALT, 0x70, ssShift | ssCtrl | ssAlt},
      {0x0070, 0, 0x70, 0},
      {0x1FFF, 0, 0x1FFF, 0},  // all key bits, no modifier
  };
  for (const Case& c : cases) {
    const HotKeyRegistration registration = HotKeyToRegistration(c.code);
    EXPECT_EQ(registration.modifiers, c.modifiers) << std::hex << c.code;
    EXPECT_EQ(registration.key, c.key) << std::hex << c.code;
    EXPECT_EQ(HotKeyShiftState(c.code), c.shift) << std::hex << c.code;
  }
}

// Whether the combination is free: a registration of our own succeeds.
bool CombinationIsFree(std::uint16_t code) {
  const HotKeyRegistration registration = HotKeyToRegistration(code);
  // A message-only window is enough to own a registration and is never shown.
  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const bool free = RegisterHotKey(window, 1, registration.modifiers, registration.key) != FALSE;
  // The test registration is released at once so that it does not block the code under test.
  if (free) UnregisterHotKey(window, 1);
  DestroyWindow(window);
  return free;
}

constexpr std::uint16_t kCtrlAltK = 0xC04B;
constexpr std::uint16_t kShiftF5 = 0x2074;

// A new object is active but has no code (0), so nothing is registered yet. It already owns a
// global atom, named after its own address, and a window.
TEST(GlobalHotKey, CreatedActiveWithAnAtomAndAWindow) {
  TqelGlobalHotKey hot_key;
  EXPECT_TRUE(hot_key.Active());
  EXPECT_EQ(hot_key.HotKey(), 0);
  EXPECT_FALSE(hot_key.Registered());
  EXPECT_GE(hot_key.Identifier(), 0xC000) << "global atoms are the identifiers a module may use";
  wchar_t name[32] = {};
  ASSERT_GT(GlobalGetAtomNameW(hot_key.Identifier(), name, 32), 0u);
  EXPECT_EQ(std::wstring(name), std::to_wstring(reinterpret_cast<std::uintptr_t>(&hot_key)));
  EXPECT_NE(hot_key.Window(), nullptr);
}

TEST(GlobalHotKey, RegistersWhileActiveAndReleasesWhenDeactivatedOrFreed) {
  // If another program already holds Shift+F5, the checks below would prove nothing.
  ASSERT_TRUE(CombinationIsFree(kShiftF5)) << "Shift+F5 is taken on this machine";
  {
    TqelGlobalHotKey hot_key;
    // Deactivating before SetHotKey means the shortcut is taken only at SetActive(true), and the
    // line below checks that it is still free.
    hot_key.SetActive(false);
    hot_key.SetHotKey(kShiftF5);
    EXPECT_TRUE(CombinationIsFree(kShiftF5));
    hot_key.SetActive(true);
    EXPECT_TRUE(hot_key.Registered());
    EXPECT_FALSE(CombinationIsFree(kShiftF5));
    hot_key.SetActive(false);
    EXPECT_TRUE(CombinationIsFree(kShiftF5));
    hot_key.SetActive(true);
    EXPECT_FALSE(CombinationIsFree(kShiftF5));
  }
  // Destroying the object releases the registration it still held while active.
  EXPECT_TRUE(CombinationIsFree(kShiftF5));
}

TEST(GlobalHotKey, ATakenShortcutIsRefusedSilently) {
  // As the task engine does for two tasks with one shortcut, and as happens
  // when another program holds it: the second registration is refused.
  TqelGlobalHotKey first;
  // Each object is deactivated before its code is set, so the registration attempt happens inside
  // SetActive(true).
  first.SetActive(false);
  first.SetHotKey(kCtrlAltK);
  first.SetActive(true);
  ASSERT_TRUE(first.Registered());

  TqelGlobalHotKey second;
  second.SetActive(false);
  second.SetHotKey(kCtrlAltK);
  // The refused registration throws nothing and leaves the object active but unregistered.
  EXPECT_NO_THROW(second.SetActive(true));
  EXPECT_TRUE(second.Active());
  EXPECT_FALSE(second.Registered());
}

TEST(GlobalHotKey, TheHotKeyMessageReachesOnKeyDownOnTheCreatingThread) {
  TqelGlobalHotKey hot_key;
  hot_key.SetActive(false);
  hot_key.SetHotKey(kCtrlAltK);
  int presses = 0;
  std::uint16_t key = 0;
  TShiftState shift = 0;
  DWORD thread = 0;
  hot_key.OnKeyDown = [&](TObject* sender, std::uint16_t& pressed, TShiftState state) {
    EXPECT_EQ(sender, &hot_key);
    ++presses;
    key = pressed;
    shift = state;
    thread = GetCurrentThreadId();
  };
  // What the platform posts for a press (the identifier is not checked).
  std::thread([&] { PostMessageW(hot_key.Window(), WM_HOTKEY, hot_key.Identifier(), MAKELPARAM(MOD_CONTROL | MOD_ALT, 0x4B)); })
      .join();
  // PumpUntil pumps this thread's messages, so the handler runs on the thread that created the
  // object and not on the posting thread.
  ASSERT_TRUE(PumpUntil([&] { return presses == 1; }));
  // The key and the modifiers come from the message's lParam: the high word is the key and the low
  // word is the modifiers.
  EXPECT_EQ(key, 0x4B);
  EXPECT_EQ(shift, ssCtrl | ssAlt);
  EXPECT_EQ(thread, GetCurrentThreadId());
}

TEST(GlobalHotKey, ChangingTheShortcutWhileActiveMovesTheRegistration) {
  TqelGlobalHotKey hot_key;
  // The object starts active, so SetHotKey registers at once. Setting a new code frees the old
  // combination.
  hot_key.SetHotKey(kShiftF5);
  EXPECT_FALSE(CombinationIsFree(kShiftF5));
  hot_key.SetHotKey(kCtrlAltK);
  EXPECT_TRUE(CombinationIsFree(kShiftF5));
  EXPECT_FALSE(CombinationIsFree(kCtrlAltK));
}

TEST(GlobalHotKey, FreedFromAnotherThreadReleasesTheShortcut) {
  auto* hot_key = new TqelGlobalHotKey;
  hot_key->SetHotKey(kShiftF5);
  ASSERT_TRUE(hot_key->Registered());
  const HWND window = hot_key->Window();
  std::atomic<bool> freed{false};
  std::thread killer([&] {
    delete hot_key;
    freed = true;
  });
  // The creating thread releases the registration and the window.
  EXPECT_TRUE(PumpUntil([&] { return freed.load(); }));
  killer.join();
  // A short pump after the deleting thread ends lets the creating thread finish destroying the
  // window.
  test::PumpFor(50);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(CombinationIsFree(kShiftF5));
}

}  // namespace
}  // namespace zv
