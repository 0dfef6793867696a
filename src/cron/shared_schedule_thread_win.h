#pragma once
// The schedule thread shared by every running event whose signalling never
// makes the schedule thread wait: stMessage (a posted message) and
// stWorkerThread (a thread started per due time). Their loops are entries
// of one ScheduleQueue (schedule_queue.h), served by one thread of the
// process at time-critical priority, so that a thousand events cost one
// thread, not a thousand stacks and kernel threads.
//
// Lifecycle: the first Add starts the thread, the last Remove ends it and
// waits for it. The thread also takes the system's reports of time changes
// (platform/time_change_win.h) and makes every loop look again at once.
// stSynchronized events keep a thread each (it waits for the main thread),
// stTimer events their window timer.

#include <windows.h>

#include <cstddef>

#include "cron/schedule_queue.h"

namespace zv {

class SharedScheduleThread {
 public:
  SharedScheduleThread() = delete;

  // Queues the entry; its first pass runs at once. Raises EOutOfResources
  // "Cannot create a schedule thread" when the thread cannot be started.
  static void Add(ScheduleQueue::Entry& entry);
  // Takes out an entry that Add queued (once for each Add), waiting for a
  // pass of it in progress; the last one ends the thread. Not from the
  // shared thread itself.
  static void Remove(ScheduleQueue::Entry& entry);

  // The running thread's id, 0 when none runs; and the entries it holds.
  static DWORD ThreadId();
  static std::size_t EntryCount();
};

}  // namespace zv
