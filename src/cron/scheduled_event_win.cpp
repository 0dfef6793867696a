#include "cron/scheduled_event_win.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/errors.h"
#include "component/class_builder.h"
#include "platform/message_window_win.h"
#include "platform/timer_ex_win.h"

namespace zv {
namespace {

std::atomic<std::uint32_t> g_forced_ends{0};
std::atomic<std::uint32_t> g_last_signal_token{0};

// The events whose firing rule runs on this thread (innermost last): a Stop
// made from inside a firing must not wait for a Stop that waits for that
// firing.
thread_local std::vector<const TScheduledEvent*> t_firing;

class FiringScope {
 public:
  explicit FiringScope(const TScheduledEvent* event) { t_firing.push_back(event); }
  ~FiringScope() { t_firing.pop_back(); }
  FiringScope(const FiringScope&) = delete;
  FiringScope& operator=(const FiringScope&) = delete;
};

// The schedule thread's sleep: the event's WakeEvent, which only Stop sets.
class EventWaiter final : public Waiter {
 public:
  explicit EventWaiter(HANDLE event) : event_(event) {}
  bool Wait(std::uint32_t timeout_ms) override { return WaitForSingleObject(event_, timeout_ms) == WAIT_TIMEOUT; }
  void Signal() override { SetEvent(event_); }

 private:
  HANDLE event_;
};

HANDLE StartThread(LPTHREAD_START_ROUTINE procedure, void* parameter, DWORD flags) {
  // A reservation, not the executable's default of 1 MiB or more: a 32-bit
  // host runs a thread per scheduled event, a thousand of them when asked.
  return CreateThread(nullptr, kScheduleThreadStackBytes, procedure, parameter,
                      flags | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

}  // namespace

// Runs the firing rule once on a thread of its own (stWorkerThread). The
// event keeps the handle and joins the thread before it is freed.
class TWorkerThread {
 public:
  static DWORD WINAPI ThreadProc(void* parameter) {
    auto* event = static_cast<TScheduledEvent*>(parameter);
    try {
      event->Fire();
    } catch (const std::exception& e) {
      win::DebugLog("scheduled event \"" + event->Name() + "\": " + e.what());
    } catch (...) {
      win::DebugLog("scheduled event \"" + event->Name() + "\": Unknown error");
    }
    return 0;
  }
};

std::uint32_t ForcedScheduleThreadEnds() { return g_forced_ends; }

// ---------------------------------------------------------------------------
// SignalWindow

// The hidden window of one thread that its running stMessage events share:
// a window per event cost about a millisecond each to make (under Wine) and
// a USER handle each from the process's 10,000. It lives while an event holds it (the last one
// to stop destroys it, so no window of this module outlives the events).
// Messages carry a token, not the event's address: a token withdrawn by Stop
// finds nothing, however long its message stayed queued.
class SignalWindow {
 public:
  // The calling thread's window, made when it has none; null when the
  // platform refused.
  static std::shared_ptr<SignalWindow> ForThisThread();

  HWND Handle() const { return window_->Handle(); }
  std::uint32_t Register(TScheduledEvent* event);
  // From now on the token's messages fire nothing. From another thread it
  // also waits until a firing of the token in progress has returned (on
  // the owner thread such a firing is the caller itself or an outer frame).
  void Unregister(std::uint32_t token);

 private:
  void Dispatch(std::uint32_t token);

  std::mutex mutex_;
  std::condition_variable idle_cv_;
  std::unordered_map<std::uint32_t, TScheduledEvent*> events_;
  std::vector<std::uint32_t> firing_;  // tokens whose firing runs (nested ones included)
  // Last, so destroyed first: no handler call outlives the members above.
  std::unique_ptr<win::MessageWindow> window_;
};

std::shared_ptr<SignalWindow> SignalWindow::ForThisThread() {
  thread_local std::weak_ptr<SignalWindow> t_window;
  if (std::shared_ptr<SignalWindow> window = t_window.lock()) return window;
  auto window = std::make_shared<SignalWindow>();
  // The handler holds the window only while it fires: an event stopped by
  // its own firing may release the window's last reference there.
  window->window_ = std::make_unique<win::MessageWindow>(
      [weak = std::weak_ptr<SignalWindow>(window)](UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
        result = 0;
        if (message != kScheduleMessage) return false;
        if (const std::shared_ptr<SignalWindow> self = weak.lock()) self->Dispatch(static_cast<std::uint32_t>(wparam));
        return true;
      });
  if (window->Handle() == nullptr) return nullptr;
  t_window = window;
  return window;
}

std::uint32_t SignalWindow::Register(TScheduledEvent* event) {
  const std::uint32_t token = ++g_last_signal_token;
  std::lock_guard lock(mutex_);
  events_[token] = event;
  return token;
}

void SignalWindow::Unregister(std::uint32_t token) {
  std::unique_lock lock(mutex_);
  events_.erase(token);
  if (!window_->IsOwnerThread()) {
    idle_cv_.wait(lock, [&] { return std::find(firing_.begin(), firing_.end(), token) == firing_.end(); });
  }
}

void SignalWindow::Dispatch(std::uint32_t token) {
  TScheduledEvent* event = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto it = events_.find(token);
    if (it == events_.end()) return;  // stopped since the message was posted
    event = it->second;
    firing_.push_back(token);
  }
  struct FiringDone {
    SignalWindow& window;
    std::uint32_t token;
    ~FiringDone() {
      {
        std::lock_guard lock(window.mutex_);
        window.firing_.erase(std::find(window.firing_.begin(), window.firing_.end(), token));
      }
      window.idle_cv_.notify_all();
    }
  } done{*this, token};
  if (event->OnSchedule) event->Fire();
}

const EnumInfo& SignalTypeInfo() {
  static const EnumInfo info{"TSignalType", {"stWorkerThread", "stSynchronized", "stMessage", "stTimer"}};
  return info;
}

// ---------------------------------------------------------------------------
// TScheduledEvent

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
    if (!use_timer) {
      wake_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (wake_event_ == nullptr) throw EOutOfResources("Cannot create the wake event");
    }
    thread_ =
        std::make_unique<TScheduleThread>(*this, MessageWindow(), signal_token_, wake_event_, first_run, use_timer);
    if (!use_timer) {
      // Created suspended: a thread that ends at once must still find its
      // done handler attached.
      {
        std::lock_guard lock(mutex_);
        done_handler_attached_ = true;
      }
      SetThreadPriority(thread_->Handle(), THREAD_PRIORITY_TIME_CRITICAL);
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
  if (wake_event_ != nullptr) SetEvent(wake_event_);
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
  if (wake_event_ != nullptr) {
    CloseHandle(wake_event_);
    wake_event_ = nullptr;
  }
  if (signal_window_) {
    // From another thread this waits for a firing in progress, as the
    // caller may free the event next.
    signal_window_->Unregister(signal_token_);
    signal_window_.reset();
    signal_token_ = 0;
  }
}

bool TScheduledEvent::IsFiringOnThisThread() const {
  return std::find(t_firing.begin(), t_firing.end(), this) != t_firing.end();
}

void TScheduledEvent::Fire() {
  if (!running_) return;
  std::int64_t count = run_count_;
  do {
    if (max_runs_ > 0 && count >= max_runs_) return;
  } while (!run_count_.compare_exchange_weak(count, count + 1));
  ++count;
  FiringScope scope(this);
  const NotifyEvent handler = OnSchedule;
  if (handler) handler(this);
  if (max_runs_ > 0 && count == max_runs_) {
    if (OnRunLimit) OnRunLimit(this);
    Stop();
  }
}

void TScheduledEvent::StartWorker() {
  ReapWorkers(false);
  const HANDLE handle = StartThread(TWorkerThread::ThreadProc, this, 0);
  if (handle == nullptr) throw EOutOfResources("Cannot create a worker thread");
  std::lock_guard lock(mutex_);
  workers_.push_back(handle);
}

void TScheduledEvent::ReapWorkers(bool wait_all) {
  std::vector<HANDLE> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  std::vector<HANDLE> running;
  for (const HANDLE handle : workers) {
    if (wait_all) {
      if (GetThreadId(handle) != GetCurrentThreadId()) WaitForSingleObject(handle, INFINITE);
    } else if (WaitForSingleObject(handle, 0) == WAIT_TIMEOUT) {
      running.push_back(handle);
      continue;
    }
    CloseHandle(handle);
  }
  if (running.empty()) return;
  std::lock_guard lock(mutex_);
  workers_.insert(workers_.end(), running.begin(), running.end());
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
      case TScheduleState::DueLast:
        if (OnFinished) OnFinished(this);
        break;
      case TScheduleState::Expired:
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

// ---------------------------------------------------------------------------
// TScheduleThread

TScheduleThread::TScheduleThread(TScheduledEvent& event, HWND message_window, std::uint32_t signal_token,
                                 HANDLE wake_event, bool first_run, bool use_timer)
    : event_(event),
      message_window_(message_window),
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
    return;
  }
  handle_ = StartThread(ThreadProc, this, CREATE_SUSPENDED);
  if (handle_ == nullptr) throw EOutOfResources("Cannot create a schedule thread");
}

TScheduleThread::~TScheduleThread() {
  // The timer first: its destruction waits for a tick running on its owner.
  FreeTimer(timer_);
  if (handle_ != nullptr) {
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
  }
}

void TScheduleThread::Start() {
  if (handle_ != nullptr) ResumeThread(handle_);
}

bool TScheduleThread::WaitFor(DWORD timeout_ms) {
  return handle_ == nullptr || WaitForSingleObject(handle_, timeout_ms) != WAIT_TIMEOUT;
}

void TScheduleThread::Kill() {
  if (handle_ != nullptr) TerminateThread(handle_, 0);
}

bool TScheduleThread::InTickOnThisThread() const { return tick_thread_ != 0 && tick_thread_ == GetCurrentThreadId(); }

DWORD WINAPI TScheduleThread::ThreadProc(void* parameter) {
  auto& self = *static_cast<TScheduleThread*>(parameter);
  bool ended_by_itself = true;
  try {
    EventWaiter waiter(self.wake_event_);
    ended_by_itself = self.loop_.Run(waiter);
  } catch (const std::exception& e) {
    win::DebugLog("the schedule of \"" + self.event_.Name() + "\" ended: " + e.what());
  } catch (...) {
    win::DebugLog("the schedule of \"" + self.event_.Name() + "\" ended: Unknown error");
  }
  if (ended_by_itself) self.event_.ThreadEndedByItself();
  return 0;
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
      PostMessageW(message_window_, kScheduleMessage, signal_token_, 0);
      return true;
    case TSignalType::stTimer:
      if (event_.OnSchedule) event_.Fire();
      return event_.running_;
  }
  return true;
}

// ---------------------------------------------------------------------------
// TSchEventList

TScheduledEvent& TSchEventList::Add(std::string name) {
  items_.push_back(std::make_unique<TScheduledEvent>(std::move(name), *clock_));
  TScheduledEvent& event = *items_.back();
  if (OnEventAdded) OnEventAdded(this, &event);
  return event;
}

void TSchEventList::Delete(std::size_t index) {
  std::unique_ptr<TScheduledEvent> event = std::move(items_.at(index));
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<std::unique_ptr<TScheduledEvent>> TSchEventList::ExtractAll() { return std::exchange(items_, {}); }

TScheduledEvent& TSchEventList::Append(std::unique_ptr<TScheduledEvent> event) {
  items_.push_back(std::move(event));
  return *items_.back();
}

void TSchEventList::Clear() {
  while (!items_.empty()) {
    std::unique_ptr<TScheduledEvent> event = std::move(items_.back());
    items_.pop_back();
  }
}

}  // namespace zv
