#pragma once
// Hidden message-only windows: a thread's inbox for timers, hot keys and
// messages posted by other threads.
//
// Lifecycle:
//   create     on the thread that is to receive the messages (the owner);
//              the window class is registered with our own HINSTANCE when
//              the first window is made
//   messages   go to the handler, on the owner thread only; an exception
//              from the handler never leaves the window procedure: it is
//              shown with ShowException
//   Detach     from any thread: no handler call starts afterwards, and from
//              another thread it returns only once a call in progress on
//              the owner thread has returned
//   Close      detaches, then destroys the window: at once on the owner
//              thread; from another thread by sending the close message
//              (waiting at most the given time) and, should that not be
//              handled in time, by posting it so that the window goes when
//              the owner next dispatches messages. The class is
//              unregistered when its last window is gone.
// A window may be closed from inside its own handler; the handler must then
// not touch what the close freed.

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/handle_win.h"

namespace zv::win {

// The default message that makes a window destroy itself.
inline constexpr UINT kCloseWindowMessage = WM_APP + 0x3F00;

class MessageWindow {
 public:
  // True when the message was handled and `result` set; otherwise the
  // platform's default processing follows.
  using Handler = std::function<bool(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result)>;

  // Creates the window on the calling thread. Handle() is null when the
  // platform refused.
  explicit MessageWindow(Handler handler, UINT close_message = kCloseWindowMessage);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND Handle() const { return window_.get(); }
  DWORD OwnerThread() const { return owner_thread_; }
  bool IsOwnerThread() const { return GetCurrentThreadId() == owner_thread_; }

  void Detach();
  void Close(DWORD wait_ms);

  struct State;

 private:
  std::shared_ptr<State> state_;
  UniqueWindow window_;
  DWORD owner_thread_ = 0;
};

// The standard display of an exception caught in a window procedure: a
// task-modal error box, or standard error when the process is a console
// program.
void ShowException(std::string_view text);
// A line for whoever watches the debug output, also written to standard
// error in a console program. For failures that have nobody to report to.
// It allocates nothing and throws nothing, so a handler that reports an
// out-of-memory error cannot fail in turn (a long line is cut).
void DebugLog(std::string_view text) noexcept;
void DebugLog(std::initializer_list<std::string_view> parts) noexcept;
// The process's executable is a console program.
bool IsConsoleProcess();

}  // namespace zv::win
