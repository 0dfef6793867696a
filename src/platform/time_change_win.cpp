/*
 * Keeps one watcher thread per process that owns a hidden window and turns system broadcasts that
 * may mean a clock jump into calls of every registered callback. The first subscription starts the
 * thread and waits until it has tried to make its window. The last subscription removed through
 * Reset stops the thread and waits for it to end. `lifecycle` orders starting and stopping.
 * `mutex` guards the callback list and stays held while the callbacks run. The window procedure is
 * the only place that calls TellSubscribers.
 */
#include "platform/time_change_win.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/handle_win.h"
#include "platform/message_window_win.h"
#include "platform/module_win.h"

namespace zv::win {
namespace {

// Registered by the watcher thread when it starts and unregistered just before it exits.
constexpr wchar_t kClassName[] = L"ZorvaneTimeChangeWatch";
// The watcher only dispatches messages.
constexpr SIZE_T kWatcherStackBytes = 64 * 1024;

// The constructor and Reset take `lifecycle` before `mutex`, while the watcher thread takes only
// `mutex`.
struct Watcher {
  std::mutex lifecycle;  // starting and ending the thread
  std::mutex mutex;      // the subscribers; held while their callbacks run
  std::vector<std::pair<std::uint32_t, std::function<void()>>> subscribers;
  // Ids skip 0, because an id of 0 marks a subscription that holds nothing.
  std::uint32_t last_id = 0;
  UniqueHandle thread;
  UniqueHandle left_module;
  // A manual-reset event, set once the thread's window attempt is over and its message queue
  // exists.
  UniqueHandle ready;
  DWORD thread_id = 0;
  // Atomic because TimeChangeWindow reads it from any thread.
  std::atomic<HWND> window{nullptr};
  std::atomic<std::uint32_t> reports{0};
};

Watcher& TheWatcher() {
  // Never deleted, so the watcher thread and late unsubscribers can still reach it during process
  // exit.
  static Watcher* watcher = new Watcher;  // outlives static destruction
  return *watcher;
}

bool ReportsTimeChange(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMECHANGE:
      return true;
    case WM_POWERBROADCAST:
      // The three resume notifications count; other power events do not.
      return wparam == PBT_APMRESUMEAUTOMATIC || wparam == PBT_APMRESUMESUSPEND || wparam == PBT_APMRESUMECRITICAL;
    case WM_SETTINGCHANGE: {
      // For this message lparam is a section name or null, compared case-insensitively.
      const auto* area = reinterpret_cast<const wchar_t*>(lparam);
      return area != nullptr && (lstrcmpiW(area, L"intl") == 0 || lstrcmpiW(area, L"TimeZone") == 0);
    }
    default:
      return false;
  }
}

void TellSubscribers() {
  Watcher& watcher = TheWatcher();
  std::lock_guard lock(watcher.mutex);
  // Counts rounds of notification, not callbacks, and counts a round even when the list is empty.
  ++watcher.reports;
  for (const auto& [id, on_change] : watcher.subscribers) {
    // An exception from one callback is logged, and the remaining callbacks still run.
    try {
      on_change();
    } catch (const std::exception& e) {
      DebugLog({"a time change was not passed on: ", e.what()});
    } catch (...) {
      DebugLog("a time change was not passed on");
    }
  }
}

LRESULT CALLBACK WatchWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // No callbacks run while the module is unloading.
  if (ReportsTimeChange(message, wparam, lparam) && !ModuleUnloading()) TellSubscribers();
  if (message == WM_POWERBROADCAST) return TRUE;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

DWORD WINAPI WatchThreadProc(void*) {
  Watcher& watcher = TheWatcher();
  // Read once at start and handed to ExitModuleThread at the end.
  const HANDLE left_module = watcher.left_module.get();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WatchWindowProc;
  wc.hInstance = ModuleInstance();
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
  // Top-level, never shown: broadcasts reach top-level windows only.
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                nullptr, ModuleInstance(), nullptr);
  if (window == nullptr) {
    // Wine without a display makes no top-level window (and broadcasts no
    // time change either): a message-only window still takes the reports
    // posted to it, and the subscribers go on as if nothing were amiss.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) DebugLog("time changes are not watched for: no top-level window could be made");
    window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), nullptr);
  }
  watcher.window = window;
  MSG msg;
  // Creates the thread's message queue before `ready` is set, so a WM_QUIT posted right after
  // start is not lost.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for the quit message
  SetEvent(watcher.ready.get());
  // Without any window the thread ends at once, and StartWatcher sees `window` still null.
  if (window != nullptr) {
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // Cleared before the window is destroyed, so TimeChangeWindow reports null from here on.
    watcher.window = nullptr;
    DestroyWindow(window);
  }
  UnregisterClassW(kClassName, ModuleInstance());
  ExitModuleThread(left_module, 0);
}

// With `lifecycle` held.
bool StartWatcher(Watcher& watcher) {
  watcher.left_module.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  watcher.ready.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!watcher.left_module || !watcher.ready) return false;
  watcher.thread.reset(CreateThread(nullptr, kWatcherStackBytes, WatchThreadProc, nullptr,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, &watcher.thread_id));
  if (!watcher.thread) return false;
  const HANDLE handles[2] = {watcher.ready.get(), watcher.thread.get()};
  // Returns when the thread signals `ready` or exits without signalling.
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  // A null window means the thread is already ending by itself, so it is waited for and the start
  // fails.
  if (watcher.window != nullptr) return true;
  WaitForModuleThread(watcher.thread.get(), watcher.left_module.get(), INFINITE);
  watcher.thread.reset();
  return false;
}

// With `lifecycle` held.
void StopWatcher(Watcher& watcher) {
  if (!watcher.thread) return;
  // This is the case where Reset is called from a callback on the watcher thread itself.
  if (GetCurrentThreadId() == watcher.thread_id) {
    // A callback that unsubscribed the last subscriber: the thread cannot
    // wait for itself, and stays until the process ends.
    DebugLog("the time-change watcher was left running: its last subscriber went from a callback");
    return;
  }
  // WM_QUIT makes GetMessageW return 0, which ends the dispatch loop.
  PostThreadMessageW(watcher.thread_id, WM_QUIT, 0, 0);
  WaitForModuleThread(watcher.thread.get(), watcher.left_module.get(), INFINITE);
  watcher.thread.reset();
  watcher.left_module.reset();
  watcher.ready.reset();
  watcher.thread_id = 0;
}

}  // namespace

TimeChangeSubscription::TimeChangeSubscription(std::function<void()> on_change) {
  Watcher& watcher = TheWatcher();
  std::lock_guard life(watcher.lifecycle);
  // A thread is started only when none is running; the lifecycle lock is released by the guard if
  // this throws.
  if (!watcher.thread && !StartWatcher(watcher)) throw EOutOfResources("Cannot watch for time changes");
  std::lock_guard lock(watcher.mutex);
  // For example, after 0xFFFFFFFF the counter wraps to 0 and is moved on to 1.
  if (++watcher.last_id == 0) ++watcher.last_id;
  id_ = watcher.last_id;
  watcher.subscribers.emplace_back(id_, std::move(on_change));
}

TimeChangeSubscription::~TimeChangeSubscription() { Reset(); }

TimeChangeSubscription::TimeChangeSubscription(TimeChangeSubscription&& other) noexcept
    : id_(std::exchange(other.id_, 0)) {}

TimeChangeSubscription& TimeChangeSubscription::operator=(TimeChangeSubscription&& other) noexcept {
  if (this != &other) {
    Reset();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void TimeChangeSubscription::Reset() {
  if (id_ == 0) return;
  Watcher& watcher = TheWatcher();
  std::lock_guard life(watcher.lifecycle);
  bool last = false;
  {
    // Waits for a round of callbacks in progress.
    std::lock_guard lock(watcher.mutex);
    std::erase_if(watcher.subscribers, [this](const auto& entry) { return entry.first == id_; });
    // Decided under `mutex`, but the stop happens after it is released. A watcher thread blocked
    // in TellSubscribers on `mutex` could otherwise never see WM_QUIT.
    last = watcher.subscribers.empty();
  }
  // Cleared before stopping, so a second Reset returns at once.
  id_ = 0;
  if (last) StopWatcher(watcher);
}

HWND TimeChangeWindow() { return TheWatcher().window; }

std::uint32_t TimeChangeReports() { return TheWatcher().reports; }

}  // namespace zv::win
