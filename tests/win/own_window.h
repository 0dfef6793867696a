#pragma once
// Finding a window of this test program by its title. The programs of a
// test suite share one Wine server, and so one desktop: FindWindow would as
// well return the dialog of a test running next to this one.

#include <windows.h>

namespace zv::test {

struct OwnWindowSearch {
  const wchar_t* title;
  HWND found;
};

inline BOOL CALLBACK MatchOwnWindow(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<OwnWindowSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  if (lstrcmpW(text, search.title) != 0) return TRUE;
  search.found = window;
  return FALSE;
}

// A visible top-level window of this process with exactly this title, or
// null.
inline HWND FindOwnWindow(const wchar_t* title) {
  OwnWindowSearch search{title, nullptr};
  EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Visible top-level windows of this process of a window class ("HH Parent":
// HTML Help's windows).
inline int CountOwnWindows(const wchar_t* window_class) {
  int count = 0;
  for (HWND w = FindWindowExW(nullptr, nullptr, window_class, nullptr); w != nullptr;
       w = FindWindowExW(nullptr, w, window_class, nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(w)) ++count;
  }
  return count;
}

}  // namespace zv::test
