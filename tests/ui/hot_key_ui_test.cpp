// A real key press reaching a global hot key. Run by press_hot_key.sh under
// an X server (xvfb-run): the script presses Ctrl+Alt+K with xdotool once
// this program says that the shortcut is registered.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tasks/global_hot_key_win.h"
#include "ui_support.h"

namespace zv {
namespace {

TEST(HotKeyUi, CtrlAltKPressedOnTheKeyboardReachesOnKeyDown) {
  const std::wstring ready_file = test::ReadyFile();
  if (ready_file.empty()) {
    GTEST_SKIP() << "nobody presses the keys: run through tests/ui/press_hot_key.sh under xvfb-run";
  }
  TqelGlobalHotKey hot_key;
  hot_key.SetActive(false);
  hot_key.SetHotKey(0xC04B);  // Ctrl+Alt+K
  int presses = 0;
  std::uint16_t key = 0;
  TShiftState shift = 0;
  DWORD thread = 0;
  hot_key.OnKeyDown = [&](TObject*, std::uint16_t& pressed, TShiftState state) {
    ++presses;
    key = pressed;
    shift = state;
    thread = GetCurrentThreadId();
  };
  hot_key.SetActive(true);
  ASSERT_TRUE(hot_key.Registered()) << "Ctrl+Alt+K is taken";

  const HWND focus = test::FocusAndSignalReady(ready_file);
  ASSERT_NE(focus, nullptr) << "no focus window or no ready file";

  ASSERT_TRUE(test::PumpUntil([&] { return presses > 0; }, 30000)) << "no WM_HOTKEY arrived";
  EXPECT_EQ(key, 0x4B);
  EXPECT_EQ(shift, ssCtrl | ssAlt);
  EXPECT_EQ(thread, GetCurrentThreadId());
  DestroyWindow(focus);
}

}  // namespace
}  // namespace zv
