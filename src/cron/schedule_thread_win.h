#pragma once
// The threads of the scheduled events (scheduled_event_win.h).
//
// TScheduleThread serves one running event: its OS thread runs the schedule
// loop (schedule.h), sleeping on the event's WakeEvent, which only Stop
// sets; each due time is delivered by the event's signalling type. In timer
// mode there is no OS thread: a TqelTimerEx of the controlling thread runs
// one pass of the loop per tick.
//
// TWorkerThread runs the firing rule once on a thread of its own
// (stWorkerThread); the event keeps it and joins it before it is freed.
//
// Both threads end with ExitModuleThread (platform/module_win.h), and are
// waited for with WaitForModuleThread, so that a host that frees the module
// while they run has them out of its code without waiting for its lock.

#include <windows.h>

#include <cstdint>
#include <memory>

#include "base/object.h"
#include "cron/schedule.h"
#include "platform/handle_win.h"

namespace zv {

class TScheduledEvent;
class TqelTimerEx;

// Address space reserved per schedule or worker thread's stack.
inline constexpr SIZE_T kScheduleThreadStackBytes = 64 * 1024;

class TScheduleThread : public TObject, private ScheduleSignal {
 public:
  TScheduleThread(TScheduledEvent& event, HWND message_window, std::uint32_t signal_token, HANDLE wake_event,
                  bool first_run, bool use_timer);
  // An OS thread: waits for it to end. Timer mode: frees the timer.
  ~TScheduleThread() override;

  bool UsesTimer() const { return timer_ != nullptr; }
  HANDLE Handle() const { return handle_.get(); }
  // OS thread: starts it (created suspended).
  void Start();
  // OS thread: false when it did not end within `timeout_ms` (see
  // WaitForModuleThread).
  bool WaitFor(DWORD timeout_ms);
  // OS thread: ends it by force; the last resort of Stop.
  void Kill();
  // Timer mode: true while a tick runs on the calling thread (Stop must
  // then leave the freeing to the tick).
  bool InTickOnThisThread() const;
  // Timer mode: frees this object when the running tick ends.
  void DeleteAfterTick() { delete_after_tick_ = true; }
  const ScheduleLoop& Loop() const { return loop_; }

 private:
  static DWORD WINAPI ThreadProc(void* parameter);
  // The thread's work; returns whether the loop ended by itself.
  bool RunLoop();
  void TimerTick();
  bool HandlerAssigned() const override;
  bool Deliver() override;

  TScheduledEvent& event_;
  HWND message_window_;
  std::uint32_t signal_token_;
  HANDLE wake_event_;  // the event's; it outlives this thread
  ScheduleLoop loop_;
  std::unique_ptr<TqelTimerEx> timer_;
  win::UniqueHandle left_module_;  // set by the thread as it leaves the module's code
  win::UniqueHandle handle_;
  DWORD tick_thread_ = 0;
  bool delete_after_tick_ = false;
};

class TWorkerThread {
 public:
  // Starts a worker that fires `event` once; null when the platform refused.
  static std::unique_ptr<TWorkerThread> Start(TScheduledEvent& event);
  // Waits for the worker to end, unless it is the calling thread.
  ~TWorkerThread();

  bool Ended() const;

 private:
  explicit TWorkerThread(TScheduledEvent& event) : event_(event) {}
  static DWORD WINAPI ThreadProc(void* parameter);

  TScheduledEvent& event_;
  win::UniqueHandle left_module_;
  win::UniqueHandle handle_;
};

}  // namespace zv
