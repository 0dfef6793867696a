#pragma once
// The module's main thread: the thread that schedule threads hand work to
// when it must run there (synchronised signalling, and the notices that a
// schedule thread ended by itself).
//
// The module has no thread of its own at rest, so "the main thread" is the
// host thread that set up the hand-over: the first to call InitMainThread
// (the scheduled events do so from Run, on the thread that loads the
// tasks). A hidden window of that thread receives the work, so it runs
// whenever the thread dispatches window messages, as every host thread
// that loads the module does for the module's other windows.
//
// Lifecycle:
//   InitMainThread      makes the calling thread the main thread unless a
//                       live one exists; true when the caller is it
//   PostToMainThread    queues work; the returned call can be waited for,
//                       or cancelled while it has not started
//   ShutdownMainThread  before the module goes (ideally on the main thread):
//                       destroys the window and unregisters its class; work
//                       that has not started is cancelled

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "platform/handle_win.h"

namespace zv {

class MainThreadCall {
 public:
  enum class State { kPending, kRunning, kDone, kCancelled };

  explicit MainThreadCall(std::function<void()> work);
  ~MainThreadCall();
  MainThreadCall(const MainThreadCall&) = delete;
  MainThreadCall& operator=(const MainThreadCall&) = delete;

  State GetState() const { return state_; }
  // Signalled once the call is done or cancelled.
  HANDLE DoneEvent() const { return done_event_.get(); }
  // The work is running or ran on the calling thread.
  bool RunsOnThisThread() const { return runner_thread_ == GetCurrentThreadId(); }
  // What the work raised, if anything.
  std::exception_ptr Error() const { return error_; }

  // True when the work will never run (it had not started).
  bool Cancel();
  // Runs the work unless it was cancelled (on the main thread).
  void Execute();

 private:
  std::function<void()> work_;
  std::atomic<State> state_{State::kPending};
  std::atomic<DWORD> runner_thread_{0};
  std::exception_ptr error_;
  win::UniqueHandle done_event_;
};

bool InitMainThread();
void ShutdownMainThread();
// The main thread's id; 0 when there is none.
DWORD MainThreadId();
// Null when there is no main thread or its window is gone, and while the
// module is being freed.
std::shared_ptr<MainThreadCall> PostToMainThread(std::function<void()> work);

}  // namespace zv
