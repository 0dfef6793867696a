// A real key press reaching a global hot key. Run by press_hot_key.sh under
// an X server (xvfb-run): the script presses Ctrl+Alt+K with xdotool once
// this program says that the shortcut is registered.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../win/message_pump.h"
#include "tasks/global_hot_key_win.h"

namespace zv {
namespace {

constexpr wchar_t kFocusWindowTitle[] = L"Zorvane hot-key test";

// The file by which this program tells the script that it may press the
// keys, as a Windows path (Wine shows the Unix root as drive Z:).
std::wstring ReadyFile() {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"ZV_UI_READY_FILE", value, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring path = L"Z:";
  path += value;
  for (wchar_t& ch : path) {
    if (ch == L'/') ch = L'\\';
  }
  return path;
}

TEST(HotKeyUi, CtrlAltKPressedOnTheKeyboardReachesOnKeyDown) {
  const std::wstring ready_file = ReadyFile();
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

  // Wine's X11 driver grabs no keys for hot keys: the server turns a press
  // into WM_HOTKEY when the press reaches one of Wine's windows, that is
  // while a Wine window has the keyboard focus. A window of this program
  // takes it (the script focuses it too; Xvfb has no window manager).
  const HWND focus = CreateWindowExW(0, L"STATIC", kFocusWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                                     200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(focus, nullptr);
  SetForegroundWindow(focus);
  SetFocus(focus);
  test::PumpFor(500);

  FILE* ready = _wfopen(ready_file.c_str(), L"w");
  ASSERT_NE(ready, nullptr) << "cannot write the ready file";
  std::fclose(ready);

  ASSERT_TRUE(test::PumpUntil([&] { return presses > 0; }, 30000)) << "no WM_HOTKEY arrived";
  EXPECT_EQ(key, 0x4B);
  EXPECT_EQ(shift, ssCtrl | ssAlt);
  EXPECT_EQ(thread, GetCurrentThreadId());
  DestroyWindow(focus);
}

}  // namespace
}  // namespace zv
