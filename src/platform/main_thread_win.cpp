/*
 * Runs work on a main thread. InitMainThread makes a hidden message window on the calling thread,
 * or tells whether the caller owns the live one. PostToMainThread wraps work in a MainThreadCall,
 * records it in the dispatcher's set and posts its address to the window; the window procedure
 * looks the address up, removes it and executes it. Cancel and Execute race on one atomic state,
 * so only one of them takes effect, and each sets the done event. ShutdownMainThread takes the
 * window and the queued set, cancels every queued call and closes the window.
 */
#include "platform/main_thread_win.h"

#include <mutex>
#include <set>

#include "platform/message_window_win.h"
#include "platform/module_win.h"

namespace zv {
namespace {

constexpr UINT kMainThreadCallMessage = WM_APP + 0x3F10;
constexpr DWORD kShutdownWaitMs = 5000;

struct Dispatcher {
  std::mutex mutex;
  std::unique_ptr<win::MessageWindow> window;
  // Calls posted and not yet taken: the message carries the raw pointer and
  // the window's thread looks it up here, so that a message lost with the
  // window leaks nothing and never points at freed memory.
  std::set<std::shared_ptr<MainThreadCall>> queued;
};

Dispatcher& GetDispatcher() {
  static Dispatcher* dispatcher = new Dispatcher;  // outlives static destruction
  return *dispatcher;
}

std::shared_ptr<MainThreadCall> TakeQueued(MainThreadCall* raw) {
  Dispatcher& d = GetDispatcher();
  std::lock_guard lock(d.mutex);
  // The search is linear by raw pointer because the set is ordered by shared_ptr. It finds nothing
  // once ShutdownMainThread has swapped the set out, and the message is then ignored.
  for (auto it = d.queued.begin(); it != d.queued.end(); ++it) {
    if (it->get() == raw) {
      std::shared_ptr<MainThreadCall> call = *it;
      d.queued.erase(it);
      return call;
    }
  }
  return nullptr;
}

bool HandleMessage(UINT message, LPARAM lparam) {
  if (message != kMainThreadCallMessage) return false;
  const std::shared_ptr<MainThreadCall> call = TakeQueued(reinterpret_cast<MainThreadCall*>(lparam));
  // Execute does nothing if Cancel already won.
  if (call) call->Execute();
  return true;
}

}  // namespace

MainThreadCall::MainThreadCall(std::function<void()> work)
    : work_(std::move(work)), done_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

MainThreadCall::~MainThreadCall() = default;

bool MainThreadCall::Cancel() {
  State expected = State::kPending;
  // True when this call cancelled it or it was already cancelled; false once it is running or
  // done.
  if (!state_.compare_exchange_strong(expected, State::kCancelled)) return expected == State::kCancelled;
  SetEvent(done_event_.get());
  return true;
}

void MainThreadCall::Execute() {
  State expected = State::kPending;
  // Only a pending call runs, so a cancelled call, or one already executed, is never run twice.
  if (!state_.compare_exchange_strong(expected, State::kRunning)) return;
  runner_thread_ = GetCurrentThreadId();
  try {
    work_();
  } catch (...) {
    // The exception is kept in error_ instead of escaping the window procedure.
    error_ = std::current_exception();
  }
  state_ = State::kDone;
  SetEvent(done_event_.get());
}

bool InitMainThread() {
  Dispatcher& d = GetDispatcher();
  std::unique_ptr<win::MessageWindow> gone;
  {
    std::lock_guard lock(d.mutex);
    // A main thread that ended took its window with it: the next caller
    // takes over.
    if (d.window && d.window->Handle() != nullptr && IsWindow(d.window->Handle())) {
      // Only the thread that owns the live window gets true; any other caller gets false.
      return d.window->IsOwnerThread();
    }
    // The dead window's object is moved out and destroyed at function end, after the lock is
    // released.
    gone = std::move(d.window);
    d.window = std::make_unique<win::MessageWindow>(
        [](UINT message, WPARAM, LPARAM lparam, LRESULT& result) {
          result = 0;
          return HandleMessage(message, lparam);
        });
    if (d.window->Handle() == nullptr) {
      d.window.reset();
      return false;
    }
  }
  return true;
}

void ShutdownMainThread() {
  Dispatcher& d = GetDispatcher();
  std::unique_ptr<win::MessageWindow> window;
  std::set<std::shared_ptr<MainThreadCall>> queued;
  {
    std::lock_guard lock(d.mutex);
    window = std::move(d.window);
    queued.swap(d.queued);
  }
  // Each queued call is cancelled, setting its done event, before the window is closed.
  for (const auto& call : queued) call->Cancel();
  if (window) window->Close(kShutdownWaitMs);
}

DWORD MainThreadId() {
  Dispatcher& d = GetDispatcher();
  std::lock_guard lock(d.mutex);
  return d.window ? d.window->OwnerThread() : 0;
}

std::shared_ptr<MainThreadCall> PostToMainThread(std::function<void()> work) {
  if (win::ModuleUnloading()) return nullptr;
  Dispatcher& d = GetDispatcher();
  auto call = std::make_shared<MainThreadCall>(std::move(work));
  std::lock_guard lock(d.mutex);
  // After shutdown, or before any InitMainThread, there is no window, and nothing is queued.
  if (!d.window || d.window->Handle() == nullptr) return nullptr;
  d.queued.insert(call);
  // A failed post takes the call back out, so the set holds only calls whose message was posted.
  if (!PostMessageW(d.window->Handle(), kMainThreadCallMessage, 0, reinterpret_cast<LPARAM>(call.get()))) {
    d.queued.erase(call);
    return nullptr;
  }
  return call;
}

}  // namespace zv
