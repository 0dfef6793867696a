#include "cron/scheduled_event_win.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "base/errors.h"
#include "component/class_builder.h"
#include "cron/schedule_thread_win.h"
#include "cron/signal_window_win.h"
#include "platform/message_window_win.h"

namespace zv {
namespace {

std::atomic<std::uint32_t> g_forced_ends{0};

}  // namespace

std::uint32_t ForcedScheduleThreadEnds() { return g_forced_ends; }

const EnumInfo& SignalTypeInfo() {
  static const EnumInfo info{"TSignalType", {"stWorkerThread", "stSynchronized", "stMessage", "stTimer"}};
  return info;
}

TScheduledEvent::TScheduledEvent(std::string name, const Clock& clock) : name_(std::move(name)), schedule_(clock) {}

TScheduledEvent::~TScheduledEvent() {
  Stop();
  ReapWorkers(true);
}

const ClassDesc& TScheduledEvent::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TScheduledEvent>("TScheduledEvent", Persistent::StaticClass())
          .Text("Name", &TScheduledEvent::Name)
          .Enumeration("SignalType", SignalTypeInfo(), &TScheduledEvent::SignalType, &TScheduledEvent::SetSignalType)
          .Default(TSignalType::stMessage)
          .Int64("MaxRuns", &TScheduledEvent::MaxRuns, &TScheduledEvent::SetMaxRuns)
          .Default(0)
          .Int64("RunCount", &TScheduledEvent::RunCount)
          .NotStored()
          .Boolean("Running", &TScheduledEvent::Running)
          .NotStored()
          .Event("OnSchedule", &TScheduledEvent::OnSchedule)
          .Event("OnStarted", &TScheduledEvent::OnStarted)
          .Event("OnStopped", &TScheduledEvent::OnStopped)
          .Event("OnExpired", &TScheduledEvent::OnExpired)
          .Event("OnFinished", &TScheduledEvent::OnFinished)
          .Event("OnRunLimit", &TScheduledEvent::OnRunLimit)
          .Build();
  return desc;
}

void TScheduledEvent::SetSignalType(TSignalType value) {
  if (running_) throw Exception("Cannot change signaling type while running");
  signal_type_ = value;
}

HANDLE TScheduledEvent::WakeEvent() const {
  if (!wake_event_ && running_ && thread_ && thread_->UsesSharedThread()) {
    wake_event_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  }
  return wake_event_.get();
}

HWND TScheduledEvent::MessageWindow() const { return signal_window_ ? signal_window_->Handle() : nullptr; }

bool TScheduledEvent::Run(bool first_run) {
  // A running event would lose its thread: it starts afresh instead.
  if (running_) Stop();
  running_ = false;
  if (!schedule_.Restart()) return false;
  const bool use_timer = signal_type_ == TSignalType::stTimer;
  try {
    if (signal_type_ == TSignalType::stMessage) {
      signal_window_ = SignalWindow::ForThisThread();
      if (!signal_window_) throw EOutOfResources("AllocateHWND failed");
      signal_token_ = signal_window_->Register(this);
    }
    // Synchronised firings and thread-done notices go to the main thread;
    // without one yet, this thread (the one loading the tasks) becomes it.
    if (!use_timer) InitMainThread();
    running_ = true;
    if (signal_type_ == TSignalType::stSynchronized) {
      wake_event_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
      if (!wake_event_) throw EOutOfResources("Cannot create the wake event");
    }
    thread_ = std::make_unique<TScheduleThread>(*this, signal_token_, wake_event_.get(), first_run, use_timer);
    if (!use_timer) {
      // Created suspended: a thread that ends at once must still find its
      // done handler attached.
      {
        std::lock_guard lock(mutex_);
        done_handler_attached_ = true;
      }
      if (thread_->Handle() != nullptr) SetThreadPriority(thread_->Handle(), THREAD_PRIORITY_TIME_CRITICAL);
      thread_->Start();
    }
  } catch (...) {
    running_ = false;
    {
      std::lock_guard lock(mutex_);
      done_handler_attached_ = false;
    }
    ReleaseRunState();
    throw;
  }
  if (OnStarted) OnStarted(this);
  return true;
}

void TScheduledEvent::Stop() {
  {
    std::unique_lock lock(mutex_);
    if (stopping_thread_ != 0) {
      // Another Stop is under way. From inside a firing it waits for this
      // very firing: return. Elsewhere, return only once it is done, so that
      // the caller may free the event.
      if (stopping_thread_ == GetCurrentThreadId() || IsFiringOnThisThread()) return;
      stopped_cv_.wait(lock, [this] { return stopping_thread_ == 0; });
      return;
    }
    if (!running_) return;
    stopping_thread_ = GetCurrentThreadId();
    done_handler_attached_ = false;
    running_ = false;
  }
  struct StopDone {
    TScheduledEvent& event;
    ~StopDone() {
      {
        std::lock_guard lock(event.mutex_);
        event.stopping_thread_ = 0;
      }
      event.stopped_cv_.notify_all();
    }
  } stop_done{*this};

  std::shared_ptr<MainThreadCall> done_call;
  {
    std::lock_guard lock(mutex_);
    done_call = std::move(done_call_);
  }
  if (done_call) done_call->Cancel();
  if (wake_event_) SetEvent(wake_event_.get());
  if (thread_ && !thread_->UsesTimer() && !thread_->WaitFor(kScheduleStopWaitMs)) {
    // Every wait of the thread also waits for the wake event, so this
    // should not happen; ending a thread by force may leave locks held.
    win::DebugLog("the schedule thread of \"" + name_ + "\" did not end within 3000 ms and was terminated");
    thread_->Kill();
    ++g_forced_ends;
  }
  // A notice or a synchronised firing already running on the main thread
  // uses this event: wait for it, unless it is what called Stop.
  std::shared_ptr<MainThreadCall> sync_call;
  {
    std::lock_guard lock(mutex_);
    sync_call = std::move(sync_call_);
  }
  for (const auto& call : {done_call, sync_call}) {
    if (call && !call->Cancel() && !call->RunsOnThisThread()) WaitForSingleObject(call->DoneEvent(), INFINITE);
  }
  ReleaseRunState();
  if (OnStopped) OnStopped(this);
}

void TScheduledEvent::ReleaseRunState() {
  if (thread_) {
    if (thread_->InTickOnThisThread()) {
      // Stopped from inside the timer tick (MaxRuns): the tick frees it.
      thread_->DeleteAfterTick();
      thread_.release();
    } else {
      thread_.reset();
    }
  }
  wake_event_.reset();
  if (signal_window_) {
    // From another thread this waits for a firing in progress, as the
    // caller may free the event next.
    signal_window_->Unregister(signal_token_);
    signal_window_.reset();
    signal_token_ = 0;
  }
}

// Kept by the event, not in a thread_local: a thread-local object with a
// destructor makes this runtime take a reference to the module for each
// host thread that touches it, held until that thread ends, so a host that
// frees the module would leave it mapped.
bool TScheduledEvent::IsFiringOnThisThread() const {
  return std::find(firing_threads_.begin(), firing_threads_.end(), GetCurrentThreadId()) != firing_threads_.end();
}

TScheduledEvent::FiringScope::FiringScope(TScheduledEvent& event) : event_(event) {
  std::lock_guard lock(event_.mutex_);
  event_.firing_threads_.push_back(GetCurrentThreadId());
}

TScheduledEvent::FiringScope::~FiringScope() {
  std::lock_guard lock(event_.mutex_);
  auto& threads = event_.firing_threads_;
  threads.erase(std::find(threads.begin(), threads.end(), GetCurrentThreadId()));
}

void TScheduledEvent::Fire() {
  if (!running_) return;
  std::int64_t count = run_count_;
  do {
    if (max_runs_ > 0 && count >= max_runs_) return;
  } while (!run_count_.compare_exchange_weak(count, count + 1));
  ++count;
  FiringScope scope(*this);
  const NotifyEvent handler = OnSchedule;
  if (handler) handler(this);
  if (max_runs_ > 0 && count == max_runs_) {
    if (OnRunLimit) OnRunLimit(this);
    Stop();
  }
}

void TScheduledEvent::StartWorker() {
  ReapWorkers(false);
  std::unique_ptr<TWorkerThread> worker = TWorkerThread::Start(*this);
  if (!worker) throw EOutOfResources("Cannot create a worker thread");
  std::lock_guard lock(mutex_);
  workers_.push_back(std::move(worker));
}

void TScheduledEvent::ReapWorkers(bool wait_all) {
  std::vector<std::unique_ptr<TWorkerThread>> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  std::vector<std::unique_ptr<TWorkerThread>> running;
  for (std::unique_ptr<TWorkerThread>& worker : workers) {
    if (!wait_all && !worker->Ended()) running.push_back(std::move(worker));
  }
  workers.clear();  // each waits for its thread
  if (running.empty()) return;
  std::lock_guard lock(mutex_);
  for (std::unique_ptr<TWorkerThread>& worker : running) workers_.push_back(std::move(worker));
}

void TScheduledEvent::ThreadEndedByItself() {
  std::lock_guard lock(mutex_);
  if (!done_handler_attached_) return;
  done_handler_attached_ = false;
  done_call_ = PostToMainThread([this] { RaiseThreadDone(); });
}

void TScheduledEvent::RaiseThreadDone() {
  try {
    switch (schedule_.State()) {
      case ScheduleState::kDueLast:
        if (OnFinished) OnFinished(this);
        break;
      case ScheduleState::kExpired:
        if (OnExpired) OnExpired(this);
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    win::ShowException(e.what());
  } catch (...) {
    win::ShowException("Unknown error");
  }
}

void TScheduledEvent::SetSyncCall(std::shared_ptr<MainThreadCall> call) {
  std::lock_guard lock(mutex_);
  sync_call_ = std::move(call);
}

}  // namespace zv
