#pragma once
// What the programs run by press_hot_key.sh share: the ready file by which a
// program tells the script to start pressing keys, and the window that gives
// Wine the keyboard focus.
//
// Wine's X11 driver grabs no keys for hot keys: the server turns a press
// into WM_HOTKEY when the press reaches one of Wine's windows, that is while
// a Wine window has the keyboard focus. The script focuses the window of
// this title too (Xvfb has no window manager).

#include <windows.h>

#include <cstdio>
#include <string>

#include "../win/message_pump.h"

namespace zv::test {

inline constexpr wchar_t kFocusWindowTitle[] = L"Zorvane hot-key test";

// The ready file named by the script, as a Windows path (Wine shows the Unix
// root as drive Z:); empty when nobody presses the keys.
inline std::wstring ReadyFile() {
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

// Creates the focus window, focuses it and writes the ready file; null when
// either fails. The caller destroys the window.
inline HWND FocusAndSignalReady(const std::wstring& ready_file) {
  const HWND focus = CreateWindowExW(0, L"STATIC", kFocusWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                                     200, nullptr, nullptr, nullptr, nullptr);
  if (focus == nullptr) return nullptr;
  SetForegroundWindow(focus);
  SetFocus(focus);
  PumpFor(500);
  FILE* ready = _wfopen(ready_file.c_str(), L"w");
  if (ready == nullptr) {
    DestroyWindow(focus);
    return nullptr;
  }
  std::fclose(ready);
  return focus;
}

}  // namespace zv::test
