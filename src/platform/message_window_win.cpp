#include "platform/message_window_win.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/module_win.h"

namespace zv::win {

struct MessageWindow::State {
  Handler handler;
  UINT close_message = kCloseWindowMessage;
  std::mutex mutex;
  std::condition_variable idle_cv;
  bool detached = false;
  int busy = 0;  // handler calls in progress (nested ones included)
};

namespace {

constexpr wchar_t kClassName[] = L"ZorvaneMessageWindow";

// The class lives while windows of it exist or are being made. Windows of
// threads that ended without closing them are gone with their thread and
// never say so: the class then stays registered, which is harmless (the
// next registration finds it).
struct ClassRegistry {
  std::recursive_mutex mutex;
  bool registered = false;
  int live_windows = 0;
  int creating = 0;
};

ClassRegistry& Registry() {
  static ClassRegistry* registry = new ClassRegistry;  // outlives static destruction
  return *registry;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

bool AcquireClass() {
  ClassRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  if (!registry.registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = kClassName;
    // A class left by an earlier load of the module at this address (its
    // windows lived on another thread when it was freed) may name that
    // load's window procedure, which a new build no longer has there.
    WNDCLASSEXW left{};
    left.cbSize = sizeof left;
    if (GetClassInfoExW(wc.hInstance, kClassName, &left) && left.lpfnWndProc != WindowProc) {
      if (!UnregisterClassW(kClassName, wc.hInstance)) return false;
    }
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    registry.registered = true;
  }
  ++registry.creating;
  return true;
}

void EndCreation() {
  ClassRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  --registry.creating;
}

void ReleaseClassIfUnused() {
  ClassRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  if (registry.registered && registry.live_windows == 0 && registry.creating == 0) {
    if (UnregisterClassW(kClassName, ModuleInstance())) registry.registered = false;
  }
}

using StateRef = std::shared_ptr<MessageWindow::State>;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    const auto* state = static_cast<const StateRef*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new StateRef(*state)));
    std::lock_guard lock(Registry().mutex);
    ++Registry().live_windows;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  auto* holder = reinterpret_cast<StateRef*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (holder == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    delete holder;
    {
      std::lock_guard lock(Registry().mutex);
      --Registry().live_windows;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // The copy keeps the state alive should the handler close the window.
  const StateRef state = *holder;
  if (message == state->close_message) {
    DestroyWindow(hwnd);
    return 0;
  }
  {
    std::lock_guard lock(state->mutex);
    // While the module is freed nothing of it starts: a handler could run
    // a task that calls the host, or still run when the code is gone.
    if (state->detached || !state->handler || ModuleUnloading()) {
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    ++state->busy;
  }
  LRESULT result = 0;
  bool handled = false;
  std::string error;
  try {
    handled = state->handler(message, wparam, lparam, result);
  } catch (const std::exception& e) {
    error = e.what();
    handled = true;
  } catch (...) {
    error = "Unknown error";
    handled = true;
  }
  {
    std::lock_guard lock(state->mutex);
    --state->busy;
  }
  state->idle_cv.notify_all();
  if (!error.empty()) ShowException(error);
  return handled ? result : DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

MessageWindow::MessageWindow(Handler handler, UINT close_message)
    : state_(std::make_shared<State>()), owner_thread_(GetCurrentThreadId()) {
  state_->handler = std::move(handler);
  state_->close_message = close_message;
  if (!AcquireClass()) return;
  window_.reset(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), &state_));
  EndCreation();
  if (!window_) ReleaseClassIfUnused();
}

MessageWindow::~MessageWindow() { Close(5000); }

void MessageWindow::Detach() {
  std::unique_lock lock(state_->mutex);
  state_->detached = true;
  // On the owner thread a call in progress is the caller itself (or an
  // outer frame of it): waiting would never end.
  if (!IsOwnerThread()) state_->idle_cv.wait(lock, [this] { return state_->busy == 0; });
}

void MessageWindow::Close(DWORD wait_ms) {
  Detach();
  if (!window_) return;
  if (IsOwnerThread()) {
    window_.reset();
  } else if (ModuleUnloading()) {
    // Freed by the host while a window of ours lives on another thread: that
    // thread may wait for the loader lock we hold, and it will dispatch the
    // window's messages once our code is gone. The platform's procedure
    // takes the window over and destroys it at WM_CLOSE, with no code of
    // ours. (Its class then stays registered: see AcquireClass.)
    const HWND hwnd = window_.release();
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return;
  } else {
    // Only the owner thread may destroy the window: it is handed over.
    const HWND hwnd = window_.release();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, state_->close_message, 0, 0, SMTO_NORMAL, wait_ms, &result)) {
      PostMessageW(hwnd, state_->close_message, 0, 0);
    }
  }
  ReleaseClassIfUnused();
}

bool IsConsoleProcess() {
  static const bool console = [] {
    const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));  // the host's executable
    if (base == nullptr) return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
  }();
  return console;
}

void ShowException(std::string_view text) {
  const std::string line(text);
  if (IsConsoleProcess()) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return;
  }
  // A box runs a message loop: a timer whose handler keeps failing would
  // stack one box on another. While one is open on this thread, further
  // errors go to the debug output. A table rather than a thread_local: this
  // runtime keeps thread-local data in blocks it frees only when the thread
  // ends, and a host thread outlives the module that made them.
  static std::mutex mutex;
  static std::vector<DWORD> showing;  // threads with a box open
  const DWORD thread = GetCurrentThreadId();
  {
    std::lock_guard lock(mutex);
    if (std::find(showing.begin(), showing.end(), thread) != showing.end()) {
      DebugLog(line);
      return;
    }
    showing.push_back(thread);
  }
  MessageBoxA(nullptr, line.c_str(), "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  std::lock_guard lock(mutex);
  showing.erase(std::find(showing.begin(), showing.end(), thread));
}

void DebugLog(std::string_view text) noexcept { DebugLog({text}); }

void DebugLog(std::initializer_list<std::string_view> parts) noexcept {
  char line[1024];
  constexpr std::string_view kPrefix = "Zorvane: ";
  std::size_t length = 0;
  const auto append = [&](std::string_view text) {
    const std::size_t room = sizeof line - 2 - length;  // the line break and the terminator
    const std::size_t count = text.size() < room ? text.size() : room;
    std::memcpy(line + length, text.data(), count);
    length += count;
  };
  append(kPrefix);
  for (const std::string_view part : parts) append(part);
  line[length++] = '\n';
  line[length] = '\0';
  OutputDebugStringA(line);
  if (IsConsoleProcess()) {
    std::fputs(line, stderr);
    std::fflush(stderr);
  }
}

}  // namespace zv::win
