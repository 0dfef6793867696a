#pragma once
// Dispatching this thread's window messages in tests: for a while, or until
// a condition holds (with a generous limit, so a slow machine only waits
// longer; no test depends on how fast anything is).

#include <windows.h>

#include <functional>

namespace zv::test {

inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Dispatches for `ms` milliseconds.
inline void PumpFor(DWORD ms) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    PumpMessages();
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

// Dispatches until `done` holds; false when `limit_ms` passed first.
inline bool PumpUntil(const std::function<bool()>& done, DWORD limit_ms = 20000) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  for (;;) {
    PumpMessages();
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace zv::test
