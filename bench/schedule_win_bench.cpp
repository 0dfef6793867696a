// Scheduled events under Wine (Windows build), timed for real:
//   1. 20 events, then 1,000 events, due every second, signalled by message
//      (the task engine's mode), for 30 s each: how late each callback runs
//      after its due time (median, p99, max) and the CPU time the process
//      used;
//   2. 1,000 and then 10,000 running events with a daily expression:
//      schedule threads made, private bytes and reserved address space, and
//      the time to start and to stop all of them.
//
//   bench_schedule_win.exe [seconds] [events]     (default 30 and 1000;
//                                                  the second count is 10x)
// Prints figures; asserts nothing.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_thread_win.h"
#include "process_stats_win.h"
#include "cron/sch_event_list_win.h"

namespace {

using namespace zv;
using SteadyClock = std::chrono::steady_clock;
using zv::bench::AddressSpace;
using zv::bench::ReadAddressSpace;
using zv::bench::ThreadCount;

double MsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Milliseconds past the current whole second: the lateness of a callback
// whose due time was that second (local and universal time differ by whole
// minutes).
double MsPastTheSecond() {
  // GetSystemTimePreciseAsFileTime gives the time as 100 ns ticks.
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // There are 10,000,000 ticks in a second, so the remainder is the ticks past the whole second,
  // and dividing by 10,000 gives milliseconds: a remainder of 1,234,567 gives 123.5 ms.
  return static_cast<double>(ticks % 10'000'000) / 10'000.0;
}

double CpuMs() {
  FILETIME created{}, exited{}, kernel{}, user{};
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto value = [](const FILETIME& t) {
    // Kernel and user times are 100 ns counts; dividing by 10,000 gives milliseconds.
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10'000.0;
  };
  return value(kernel) + value(user);
}

// Dispatches this thread's messages for `ms` milliseconds, sleeping in MsgWaitForMultipleObjects
// until a message arrives or the remaining time (rounded down, plus 1 ms) is up; both measurements
// rely on this loop so that the message-signalled events are handled on this thread.
void Pump(double ms) {
  const auto start = SteadyClock::now();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const double left = ms - MsSince(start);
    if (left <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left) + 1, QS_ALLINPUT);
  }
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // The index is rounded to the nearest rank: with 600 values p99 gives 0.99 × 599 + 0.5 = 593.51,
  // so index 593; the vector is taken by value, so the caller's order is left alone.
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void Lateness(int seconds, int event_count) {
  std::vector<double> late_ms;
  // The reservation allows for two extra seconds of firings per event; for 1,000 events over 30 s
  // that is 32,000 entries.
  late_ms.reserve(static_cast<std::size_t>(event_count * (seconds + 2)));
  const int threads_before = ThreadCount();
  TSchEventList events;
  for (int i = 0; i < event_count; ++i) {
    TScheduledEvent& event = events.Add(std::to_string(i));
    event.Schedule().SetCronText("*/1 * * * * *");
    // The vector is captured by reference and is filled while Pump dispatches messages; it must
    // outlive the events, which are cleared below.
    event.OnSchedule = [&late_ms](TObject*) { late_ms.push_back(MsPastTheSecond()); };
    event.Run(false);
  }
  const double cpu_before = CpuMs();
  Pump(seconds * 1000.0);
  const double cpu_ms = CpuMs() - cpu_before;
  const int threads_running = ThreadCount();
  // Stops the events from last to first; `i-- > 0` also ends the loop at once when the list is
  // empty. Every event is stopped before Clear.
  for (std::size_t i = events.Count(); i-- > 0;) events.Items(i).Stop();
  events.Clear();

  std::printf("stMessage, %d events due every second, %d s:\n", event_count, seconds);
  std::printf("  firings           %zu\n", late_ms.size());
  std::printf("  lateness median   %.1f ms\n", Percentile(late_ms, 0.5));
  std::printf("  lateness p99      %.1f ms\n", Percentile(late_ms, 0.99));
  std::printf("  lateness max      %.1f ms\n", late_ms.empty() ? 0.0 : *std::max_element(late_ms.begin(), late_ms.end()));
  int buckets[12] = {};
  // Each bucket is 10 ms wide and the last one takes everything from 110 ms up: 37.2 ms goes to
  // bucket 3.
  for (const double ms : late_ms) ++buckets[std::min(11, static_cast<int>(ms / 10))];
  std::printf("  by 10 ms          ");
  for (const int n : buckets) std::printf(" %d", n);
  std::printf("\n");
  // CPU time is given as a share of the wall period: 300 ms used over 30 s prints 1.00%.
  std::printf("  process CPU time  %.0f ms (%.2f%% of one core)\n", cpu_ms, 100.0 * cpu_ms / (seconds * 1000.0));
  std::printf("  threads           %d running (%d before)\n", threads_running, threads_before);
  if (event_count >= 1000) {
    const double p99 = Percentile(late_ms, 0.99);
    const double max = late_ms.empty() ? 0.0 : *std::max_element(late_ms.begin(), late_ms.end());
    std::printf("  goal: p99 <= 60 ms and max <= 100 ms: %s\n", p99 <= 60 && max <= 100 ? "met" : "NOT met");
  }
}

void ManyEvents(int count) {
  const int threads_before = ThreadCount();
  const AddressSpace before = ReadAddressSpace();
  TSchEventList events;
  for (int i = 0; i < count; ++i) {
    TScheduledEvent& event = events.Add(std::to_string(i));
    // This daily time is due once a day, so the events are measured while they wait, not while
    // they fire.
    event.Schedule().SetCronText("0 0 3 * * *");
    event.OnSchedule = [](TObject*) {};
  }
  const auto start = SteadyClock::now();
  int started = 0;
  std::string failure;
  // The loop stops at the first exception; its message is printed after the count of events that
  // started.
  for (int i = 0; i < count && failure.empty(); ++i) {
    try {
      started += events.Items(static_cast<std::size_t>(i)).Run(false) ? 1 : 0;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  const double start_ms = MsSince(start);
  // The events get 200 ms of dispatching before threads and memory are counted.
  Pump(200);
  const int threads_running = ThreadCount();
  const AddressSpace running = ReadAddressSpace();

  const auto stop = SteadyClock::now();
  for (std::size_t i = events.Count(); i-- > 0;) events.Items(i).Stop();
  const double stop_ms = MsSince(stop);
  events.Clear();

  std::printf("%d running events, daily expression, stMessage:\n", count);
  std::printf("  started                 %d%s%s\n", started, failure.empty() ? "" : ", then: ", failure.c_str());
  std::printf("  threads created         %d (%d before, %d running)\n", threads_running - threads_before,
              threads_before, threads_running);
  // Per-event figures divide by the events that actually started, and are zero when none started.
  const double per_event = started > 0 ? 1.0 / started : 0.0;
  std::printf("  private bytes           %.1f MiB (+%.1f MiB, %.3f MiB per event)\n", running.private_mib,
              running.private_mib - before.private_mib, (running.private_mib - before.private_mib) * per_event);
  std::printf("  reserved address space  %.1f MiB (+%.1f MiB, %.3f MiB per event)\n", running.in_use_mib,
              running.in_use_mib - before.in_use_mib, (running.in_use_mib - before.in_use_mib) * per_event);
  std::printf("  free address space      %.1f MiB before, %.1f MiB running\n", before.free_mib, running.free_mib);
  std::printf("  start all               %.0f ms\n", start_ms);
  std::printf("  stop all                %.0f ms\n", stop_ms);
  std::printf("  start + stop            %.0f ms\n", start_ms + stop_ms);
  std::printf("  forced thread ends      %u\n", ForcedScheduleThreadEnds());
  // The goal is checked only for runs of 10,000 or more: all events started, at most five threads
  // added and under 64 MiB of address space added.
  if (count >= 10000) {
    const double added_mib = running.in_use_mib - before.in_use_mib;
    const int added_threads = threads_running - threads_before;
    std::printf("  goal: a handful of threads and under 64 MiB of address space added: %s\n",
                started == count && added_threads <= 5 && added_mib < 64 ? "met" : "NOT met");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
  // All the events are made and cleared between InitMainThread and ShutdownMainThread.
  InitMainThread();
  Lateness(seconds, 20);
  Lateness(seconds, 1000);
  ManyEvents(count);
  // The second ManyEvents run uses ten times the count, 10,000 by default, which is the size the
  // goal line reports on.
  ManyEvents(count * 10);
  ShutdownMainThread();
  return 0;
}
