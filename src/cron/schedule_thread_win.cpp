#include "cron/schedule_thread_win.h"

#include <algorithm>
#include <exception>
#include <string>

#include "base/errors.h"
#include "cron/scheduled_event_win.h"
#include "cron/shared_schedule_thread_win.h"
#include "cron/signal_window_win.h"
#include "platform/message_window_win.h"
#include "platform/module_win.h"
#include "platform/timer_ex_win.h"

namespace zv {
namespace {

win::UniqueHandle StartThread(LPTHREAD_START_ROUTINE procedure, void* parameter, DWORD flags) {
  // A reservation, not the executable's default of 1 MiB or more: a 32-bit
  // host may run a thread per synchronised event and one per firing of a
  // worker event, hundreds of them when asked.
  return win::UniqueHandle(CreateThread(nullptr, kScheduleThreadStackBytes, procedure, parameter,
                                        flags | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
}

}  // namespace

// ---------------------------------------------------------------------------
// TScheduleThread

TScheduleThread::TScheduleThread(TScheduledEvent& event, std::uint32_t signal_token, HANDLE wake_event,
                                 bool first_run, bool use_timer)
    : event_(event),
      signal_token_(signal_token),
      wake_event_(wake_event),
      loop_(event.schedule_, *this, first_run) {
  if (use_timer) {
    timer_ = std::make_unique<TqelTimerEx>();
    // A first run fires at the first pass, and that pass comes at once: half
    // the time to a due time months away would defer it by a day.
    const std::int64_t first_tick_ms = loop_.FirstRun() ? 1 : loop_.Interval() / 2;
    timer_->SetInterval(static_cast<std::uint32_t>(std::clamp<std::int64_t>(first_tick_ms, 1, kScheduleMaxWaitMs)));
    timer_->SetOnTimer([this](TObject*) { TimerTick(); });
    timer_->SetEnabled(true);
    WatchTimeChanges();
    return;
  }
  if (event.signal_type_ != TSignalType::stSynchronized) {
    // Delivering posts a message or starts a worker: nothing that holds the
    // thread up, so one thread serves all such events.
    shared_entry_ = std::make_unique<ScheduleQueue::Entry>(
        loop_, [this](std::exception_ptr error) { LoopEndedOnSharedThread(error); });
    return;
  }
  time_changed_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  left_module_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (left_module_) handle_ = StartThread(ThreadProc, this, CREATE_SUSPENDED);
  if (!handle_) throw EOutOfResources("Cannot create a schedule thread");
  WatchTimeChanges();
}

TScheduleThread::~TScheduleThread() {
  // No report may come once this goes.
  time_changes_.Reset();
  LeaveSharedThread();
  // The timer first: its destruction waits for a tick running on its owner.
  FreeTimer(timer_);
  if (handle_) win::WaitForModuleThread(handle_.get(), left_module_.get(), INFINITE);
}

// A report of the system that the time may have changed. The callback only
// flags and wakes: it runs on the watcher's thread under its lock.
void TScheduleThread::WatchTimeChanges() {
  try {
    if (timer_) {
      time_changes_ = win::TimeChangeSubscription([this] {
        loop_.TimeChanged();
        timer_->Trigger();
      });
    } else if (time_changed_) {
      const HANDLE time_changed = time_changed_.get();
      time_changes_ = win::TimeChangeSubscription([time_changed] { SetEvent(time_changed); });
    }
  } catch (const std::exception& e) {
    // The loop still notices a clock that jumped, at its next pass.
    win::DebugLog({"the schedule of \"", event_.Name(), "\" does not hear of time changes: ", e.what()});
  }
}

void TScheduleThread::Start() {
  if (shared_entry_) {
    SharedScheduleThread::Add(*shared_entry_);
    in_shared_thread_ = true;
  }
  if (handle_) ResumeThread(handle_.get());
}

bool TScheduleThread::WaitFor(DWORD timeout_ms) {
  LeaveSharedThread();
  return !handle_ || win::WaitForModuleThread(handle_.get(), left_module_.get(), timeout_ms);
}

void TScheduleThread::LeaveSharedThread() {
  if (!in_shared_thread_) return;
  in_shared_thread_ = false;
  SharedScheduleThread::Remove(*shared_entry_);
}

void TScheduleThread::LoopEndedOnSharedThread(std::exception_ptr error) {
  // As a thread of its own would: an error ends the loop quietly, then the
  // end is reported like any other.
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    win::DebugLog({"the schedule of \"", event_.Name(), "\" ended: ", e.what()});
  } catch (...) {
    win::DebugLog({"the schedule of \"", event_.Name(), "\" ended: Unknown error"});
  }
  try {
    event_.ThreadEndedByItself();
  } catch (const std::exception& e) {
    win::DebugLog({"the end of the schedule of \"", event_.Name(), "\" was not reported: ", e.what()});
  } catch (...) {
    win::DebugLog({"the end of the schedule of \"", event_.Name(), "\" was not reported"});
  }
}

void TScheduleThread::Kill() {
  if (handle_) TerminateThread(handle_.get(), 0);
}

bool TScheduleThread::InTickOnThisThread() const { return tick_thread_ != 0 && tick_thread_ == GetCurrentThreadId(); }

DWORD WINAPI TScheduleThread::ThreadProc(void* parameter) {
  auto& self = *static_cast<TScheduleThread*>(parameter);
  // Stop may free this object once the thread has left the module's code.
  const HANDLE left_module = self.left_module_.get();
  if (self.RunLoop()) {
    // Nothing may leave a thread procedure: the runtime would end the host.
    try {
      self.event_.ThreadEndedByItself();
    } catch (const std::exception& e) {
      win::DebugLog({"the end of the schedule of \"", self.event_.Name(), "\" was not reported: ", e.what()});
    } catch (...) {
      win::DebugLog({"the end of the schedule of \"", self.event_.Name(), "\" was not reported"});
    }
  }
  win::ExitModuleThread(left_module, 0);
}

bool TScheduleThread::RunLoop() {
  try {
    for (;;) {
      const ScheduleLoop::Pass pass = loop_.RunPass();
      if (pass.next == ScheduleLoop::Next::kLeave) return true;
      if (pass.next == ScheduleLoop::Next::kTerminated) return false;
      if (!SleepUntilNextPass(pass.wait_ms)) return false;
    }
  } catch (const std::exception& e) {
    win::DebugLog({"the schedule of \"", event_.Name(), "\" ended: ", e.what()});
  } catch (...) {
    win::DebugLog({"the schedule of \"", event_.Name(), "\" ended: Unknown error"});
  }
  return true;
}

bool TScheduleThread::SleepUntilNextPass(std::int64_t wait_ms) {
  const HANDLE handles[2] = {wake_event_, time_changed_.get()};
  const DWORD count = handles[1] != nullptr ? 2 : 1;
  switch (WaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(wait_ms))) {
    case WAIT_TIMEOUT:
      return true;
    case WAIT_OBJECT_0 + 1:
      loop_.TimeChanged();
      return true;
    default:
      return false;  // Stop, or a wait that failed
  }
}

void TScheduleThread::TimerTick() {
  timer_->SetEnabled(false);
  tick_thread_ = GetCurrentThreadId();
  ScheduleLoop::Pass pass;
  std::exception_ptr error;
  try {
    pass = loop_.RunPass();
  } catch (...) {
    error = std::current_exception();
  }
  tick_thread_ = 0;
  if (delete_after_tick_) {
    delete this;
  } else if (!error && pass.next == ScheduleLoop::Next::kWait) {
    timer_->SetInterval(static_cast<std::uint32_t>(pass.timer_ms));
    timer_->SetEnabled(true);
  }
  // The timer shows it; the schedule stays stopped, as a thread would end.
  if (error) std::rethrow_exception(error);
}

bool TScheduleThread::HandlerAssigned() const { return static_cast<bool>(event_.OnSchedule); }

bool TScheduleThread::Deliver() {
  switch (event_.signal_type_) {
    case TSignalType::stWorkerThread:
      event_.StartWorker();
      return true;
    case TSignalType::stSynchronized: {
      TScheduledEvent* event = &event_;
      const std::shared_ptr<MainThreadCall> call = PostToMainThread([event] { event->Fire(); });
      if (!call) throw Exception("The main thread takes no calls");
      event_.SetSyncCall(call);
      const HANDLE handles[2] = {call->DoneEvent(), wake_event_};
      if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // Stop: a firing not yet started never starts; one that runs is
        // Stop's to wait for (it may be what called Stop).
        call->Cancel();
        return false;
      }
      event_.SetSyncCall(nullptr);
      if (call->GetState() == MainThreadCall::State::kCancelled) throw Exception("The main thread takes no calls");
      if (call->Error()) std::rethrow_exception(call->Error());
      return true;
    }
    case TSignalType::stMessage:
      // The event's window outlives this run: Stop releases it only once
      // the pass in progress is over.
      if (event_.signal_window_) event_.signal_window_->Signal(signal_token_);
      return true;
    case TSignalType::stTimer:
      if (event_.OnSchedule) event_.Fire();
      return event_.running_;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TWorkerThread

std::unique_ptr<TWorkerThread> TWorkerThread::Start(TScheduledEvent& event) {
  std::unique_ptr<TWorkerThread> worker(new TWorkerThread(event));
  worker->left_module_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!worker->left_module_) return nullptr;
  worker->handle_ = StartThread(ThreadProc, worker.get(), 0);
  if (!worker->handle_) return nullptr;
  return worker;
}

TWorkerThread::~TWorkerThread() {
  if (handle_ && GetThreadId(handle_.get()) != GetCurrentThreadId()) {
    win::WaitForModuleThread(handle_.get(), left_module_.get(), INFINITE);
  }
}

bool TWorkerThread::Ended() const { return WaitForSingleObject(left_module_.get(), 0) == WAIT_OBJECT_0; }

DWORD WINAPI TWorkerThread::ThreadProc(void* parameter) {
  auto& self = *static_cast<TWorkerThread*>(parameter);
  const HANDLE left_module = self.left_module_.get();
  TScheduledEvent& event = self.event_;
  try {
    event.Fire();
  } catch (const std::exception& e) {
    win::DebugLog({"scheduled event \"", event.Name(), "\": ", e.what()});
  } catch (...) {
    win::DebugLog({"scheduled event \"", event.Name(), "\": Unknown error"});
  }
  win::ExitModuleThread(left_module, 0);
}

}  // namespace zv
