#pragma once
// The threads of the scheduled events (scheduled_event_win.h).
//
// TScheduleThread serves one running event: it holds the event's schedule
// loop (schedule.h) and delivers each due time by the event's signalling
// type. Where the loop runs depends on that type:
//   stMessage, stWorkerThread  an entry of the shared schedule thread
//                              (shared_schedule_thread_win.h)
//   stSynchronized             an OS thread of its own, sleeping on the
//                              event's WakeEvent, which only Stop sets (its
//                              deliveries wait for the main thread)
//   stTimer                    no thread: a TqelTimerEx of the controlling
//                              thread runs one pass of the loop per tick
// In each mode the system's reports of a time change make the loop look
// again at once (platform/time_change_win.h).
//
// TWorkerThread runs the firing rule once on a thread of its own
// (stWorkerThread); the event keeps it and joins it before it is freed.
//
// Both threads end with ExitModuleThread (platform/module_win.h), and are
// waited for with WaitForModuleThread, so that a host that frees the module
// while they run has them out of its code without waiting for its lock.

#include <windows.h>

#include <cstdint>
#include <exception>
#include <memory>

#include "base/object.h"
#include "cron/schedule.h"
#include "cron/schedule_queue.h"
#include "platform/handle_win.h"
#include "platform/time_change_win.h"

namespace zv {

class TScheduledEvent;
class TqelTimerEx;

// Address space reserved per schedule or worker thread's stack.
inline constexpr SIZE_T kScheduleThreadStackBytes = 64 * 1024;

class TScheduleThread : public TObject, private ScheduleSignal {
 public:
  // `signal_token` names the event in its SignalWindow (stMessage).
  TScheduleThread(TScheduledEvent& event, std::uint32_t signal_token, HANDLE wake_event, bool first_run,
                  bool use_timer);
  // An OS thread: waits for it to end. Shared: leaves the shared thread.
  // Timer mode: frees the timer.
  ~TScheduleThread() override;

  bool UsesTimer() const { return timer_ != nullptr; }
  bool UsesSharedThread() const { return shared_entry_ != nullptr; }
  // The OS thread of its own; null in the shared and timer modes.
  HANDLE Handle() const { return handle_.get(); }
  // OS thread: starts it (created suspended). Shared: joins the shared
  // thread (raises "Cannot create a schedule thread").
  void Start();
  // OS thread: false when it did not end within `timeout_ms` (see
  // WaitForModuleThread). Shared: leaves the shared thread, waiting for a
  // pass in progress.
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
  // The OS thread's sleep: false when Stop woke it.
  bool SleepUntilNextPass(std::int64_t wait_ms);
  // The shared thread: the loop ended by itself there.
  void LoopEndedOnSharedThread(std::exception_ptr error);
  void LeaveSharedThread();
  void WatchTimeChanges();
  void TimerTick();
  bool HandlerAssigned() const override;
  bool Deliver() override;

  TScheduledEvent& event_;
  std::uint32_t signal_token_;
  HANDLE wake_event_;  // the event's; it outlives this thread
  ScheduleLoop loop_;
  std::unique_ptr<TqelTimerEx> timer_;
  std::unique_ptr<ScheduleQueue::Entry> shared_entry_;
  bool in_shared_thread_ = false;
  win::UniqueHandle time_changed_;  // OS thread: set by the watcher
  win::TimeChangeSubscription time_changes_;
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
