#include "cron/shared_schedule_thread_win.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "base/errors.h"
#include "cron/schedule_thread_win.h"
#include "platform/handle_win.h"
#include "platform/message_window_win.h"
#include "platform/module_win.h"
#include "platform/time_change_win.h"

namespace zv {
namespace {

struct Shared {
  std::mutex lifecycle;  // starting and ending the thread, the count
  ScheduleQueue queue{SystemClock()};
  std::size_t entries = 0;
  win::UniqueHandle thread;
  win::UniqueHandle left_module;
  win::UniqueHandle kick;  // auto-reset: the queue changed, the time changed, or quit
  std::atomic<DWORD> thread_id{0};
  std::atomic<bool> quit{false};
  win::TimeChangeSubscription time_changes;
};

Shared& TheShared() {
  static Shared* shared = new Shared;  // outlives static destruction
  return *shared;
}

DWORD WINAPI ServeProc(void*) {
  Shared& shared = TheShared();
  const HANDLE left_module = shared.left_module.get();
  const HANDLE kick = shared.kick.get();
  while (!shared.quit) {
    DWORD timeout_ms = INFINITE;
    // Each pass's own errors end only its loop (the queue hands them to the
    // entry); what comes here is the queue itself failing, say for memory.
    try {
      if (const std::optional<std::uint64_t> wait_ms = shared.queue.RunDuePasses()) {
        timeout_ms = static_cast<DWORD>(std::min<std::uint64_t>(*wait_ms, kScheduleMaxWaitMs));
      }
    } catch (const std::exception& e) {
      win::DebugLog({"the shared schedule thread: ", e.what()});
      timeout_ms = kScheduleMinWaitMs;
    } catch (...) {
      win::DebugLog("the shared schedule thread: Unknown error");
      timeout_ms = kScheduleMinWaitMs;
    }
    WaitForSingleObject(kick, timeout_ms);
  }
  win::ExitModuleThread(left_module, 0);
}

// With `lifecycle` held.
void Start(Shared& shared) {
  shared.quit = false;
  shared.kick.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  shared.left_module.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  DWORD thread_id = 0;
  if (shared.kick && shared.left_module) {
    shared.thread.reset(CreateThread(nullptr, kScheduleThreadStackBytes, ServeProc, nullptr,
                                     CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &thread_id));
  }
  if (!shared.thread) {
    shared.kick.reset();
    shared.left_module.reset();
    throw EOutOfResources("Cannot create a schedule thread");
  }
  shared.thread_id = thread_id;
  SetThreadPriority(shared.thread.get(), THREAD_PRIORITY_TIME_CRITICAL);
  ResumeThread(shared.thread.get());
  try {
    const HANDLE kick = shared.kick.get();
    shared.time_changes = win::TimeChangeSubscription([&shared, kick] {
      shared.queue.TimeChanged();
      SetEvent(kick);
    });
  } catch (const std::exception& e) {
    // The loops still notice a clock that jumped, at their next pass.
    win::DebugLog({"the schedules do not hear of time changes: ", e.what()});
  }
}

// With `lifecycle` held.
void Stop(Shared& shared) {
  shared.time_changes.Reset();
  shared.quit = true;
  SetEvent(shared.kick.get());
  win::WaitForModuleThread(shared.thread.get(), shared.left_module.get(), INFINITE);
  shared.thread.reset();
  shared.left_module.reset();
  shared.kick.reset();
  shared.thread_id = 0;
}

}  // namespace

void SharedScheduleThread::Add(ScheduleQueue::Entry& entry) {
  Shared& shared = TheShared();
  {
    std::lock_guard lock(shared.lifecycle);
    if (!shared.thread) Start(shared);
    ++shared.entries;
  }
  // The first pass runs here, outside the lock; the count keeps the thread.
  try {
    if (shared.queue.Add(entry)) SetEvent(shared.kick.get());
  } catch (...) {
    Remove(entry);
    throw;
  }
}

void SharedScheduleThread::Remove(ScheduleQueue::Entry& entry) {
  Shared& shared = TheShared();
  // Outside the lock: a pass in progress may take its time (a thread to
  // start), and other events may come and go meanwhile.
  shared.queue.Remove(entry);
  std::lock_guard lock(shared.lifecycle);
  if (shared.entries > 0 && --shared.entries == 0) {
    if (GetCurrentThreadId() == shared.thread_id) {
      win::DebugLog("the shared schedule thread was left running: its last event went from inside it");
      return;
    }
    Stop(shared);
  }
}

DWORD SharedScheduleThread::ThreadId() { return TheShared().thread_id; }

std::size_t SharedScheduleThread::EntryCount() {
  Shared& shared = TheShared();
  std::lock_guard lock(shared.lifecycle);
  return shared.entries;
}

}  // namespace zv
