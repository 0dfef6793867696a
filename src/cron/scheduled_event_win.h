#pragma once
// Scheduled events: OnSchedule at every due time of a cron expression, each
// running event served by a schedule loop (schedule_thread_win.h): on the
// process's shared schedule thread (stMessage, stWorkerThread), on a
// thread of its own (stSynchronized) or on a window timer (stTimer).
// The list that owns a task list's events is sch_event_list_win.h.
//
//   TSchEventList events;
//   TScheduledEvent& event = events.Add("0");
//   event.Schedule().SetCronText("0 30 8 * * *");
//   event.OnSchedule = [](TObject* sender) { ... };
//   event.Run(false);            // false: no due time left, nothing started
//   ...
//   event.Stop();                // safe at any time; destruction stops too
//
// Signalling types (where OnSchedule runs):
//   stWorkerThread   a new thread per due time
//   stSynchronized   the module's main thread (main_thread_win.h); the
//                    schedule thread waits until it has run, or until Stop
//   stMessage        the thread that called Run, through a hidden window and
//                    message 1025 (the default; that thread must dispatch
//                    messages). The events of one thread share its window:
//                    made by the first Run there, destroyed when the last of
//                    them stops. Each message names its event by a token
//                    that Stop withdraws, so a message still queued then
//                    fires nothing.
//   stTimer          the thread that called Run, one pass of the schedule
//                    loop per tick of a TqelTimerEx; no schedule thread
//
// Lifecycle: created stopped → Run → running (until Stop, destruction, or
// MaxRuns reached) → Stop. A schedule thread that leaves its loop by itself
// (the last due time fired, the end time passed, an error) leaves the event
// running until Stop; OnFinished or OnExpired then come on the main thread.
// Run, Stop, CronText, SignalType and the handlers belong to the controlling
// thread (the one that calls Run); Stop may also be called from inside
// OnSchedule, on whichever thread it runs, but the event must not be freed
// there. Stop from another thread waits for a firing in progress on the
// thread that called Run (stMessage), so the event may be freed once Stop
// returns. No lock is held while a handler runs.

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/object.h"
#include "component/event.h"
#include "component/persistent.h"
#include "cron/schedule.h"
#include "platform/handle_win.h"
#include "platform/main_thread_win.h"

namespace zv {

enum class TSignalType : std::uint8_t {
  stWorkerThread = 0,
  stSynchronized = 1,
  stMessage = 2,
  stTimer = 3,
};
// "stWorkerThread", "stSynchronized", "stMessage", "stTimer".
const EnumInfo& SignalTypeInfo();

// How long Stop waits for a schedule thread before ending it by force.
inline constexpr DWORD kScheduleStopWaitMs = 3000;

class TScheduleThread;
class TWorkerThread;
class SignalWindow;

// Schedule threads that Stop had to end by force since the module started
// (each is also written to the debug output).
std::uint32_t ForcedScheduleThreadEnds();

class TScheduledEvent : public Persistent {
 public:
  explicit TScheduledEvent(std::string name, const Clock& clock = SystemClock());
  ~TScheduledEvent() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  const std::string& Name() const { return name_; }
  bool Running() const { return running_; }
  TSchedule& Schedule() { return schedule_; }
  const TSchedule& Schedule() const { return schedule_; }
  TSignalType SignalType() const { return signal_type_; }
  // Raises "Cannot change signaling type while running".
  void SetSignalType(TSignalType value);
  std::int64_t RunCount() const { return run_count_; }
  std::int64_t MaxRuns() const { return max_runs_; }
  void SetMaxRuns(std::int64_t value) { max_runs_ = value; }
  // The event that Stop sets to end the schedule thread; null while
  // stopped and in timer mode. An event on the shared schedule thread
  // leaves that thread's queue instead of being woken, so its wake event is
  // made only when asked for: each costs a call to the system (a round trip
  // to Wine's server), ten thousand of them a second or more per reload.
  HANDLE WakeEvent() const;
  // The hidden window that receives the due times (stMessage), shared with
  // the thread's other events; null while stopped.
  HWND MessageWindow() const;

  // Starts the event; false when the schedule has no next due time (nothing
  // is started then). `first_run` fires once at the first pass. Raises
  // "AllocateHWND failed" (stMessage) and the schedule's search errors.
  bool Run(bool first_run);
  // Stops the event and waits for its schedule thread; nothing when it is
  // not running.
  void Stop();

  NotifyEvent OnSchedule;
  NotifyEvent OnStarted;
  NotifyEvent OnStopped;
  NotifyEvent OnExpired;
  NotifyEvent OnFinished;
  NotifyEvent OnRunLimit;

 private:
  friend class TScheduleThread;
  friend class TWorkerThread;
  friend class SignalWindow;

  // The firing rule: count, call OnSchedule, stop at MaxRuns.
  void Fire();
  void StartWorker();
  void ReapWorkers(bool wait_all);
  // The schedule thread left its loop by itself: tell the main thread.
  void ThreadEndedByItself();
  void RaiseThreadDone();
  void SetSyncCall(std::shared_ptr<MainThreadCall> call);
  // Frees what Run made (thread, wake event, window token); for Stop and a
  // Run that failed half-way.
  void ReleaseRunState();
  // Whether the firing rule runs on the calling thread (mutex_ held): a
  // Stop made from inside a firing must not wait for a Stop that waits for
  // that firing.
  bool IsFiringOnThisThread() const;

  // Marks the calling thread as firing the event while it lives.
  class FiringScope {
   public:
    explicit FiringScope(TScheduledEvent& event);
    ~FiringScope();
    FiringScope(const FiringScope&) = delete;
    FiringScope& operator=(const FiringScope&) = delete;

   private:
    TScheduledEvent& event_;
  };

  std::string name_;
  TSchedule schedule_;
  TSignalType signal_type_ = TSignalType::stMessage;
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> run_count_{0};
  std::int64_t max_runs_ = 0;
  mutable win::UniqueHandle wake_event_;
  std::shared_ptr<SignalWindow> signal_window_;
  std::uint32_t signal_token_ = 0;  // this run's name in signal_window_
  std::unique_ptr<TScheduleThread> thread_;

  // Guards what the schedule thread, the main thread and workers share with
  // the controlling thread; never held while a handler runs.
  mutable std::mutex mutex_;
  std::condition_variable stopped_cv_;
  DWORD stopping_thread_ = 0;                     // the thread inside Stop
  bool done_handler_attached_ = false;            // ThreadEndedByItself may post
  std::shared_ptr<MainThreadCall> done_call_;     // the posted thread-done notice
  std::shared_ptr<MainThreadCall> sync_call_;     // a synchronised firing
  std::vector<std::unique_ptr<TWorkerThread>> workers_;  // stWorkerThread firings, joined before the event goes
  std::vector<DWORD> firing_threads_;                    // one entry per firing in progress (nested ones too)
};

}  // namespace zv
