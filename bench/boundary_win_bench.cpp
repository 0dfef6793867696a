// Round trips through the module's exports and its log queue, timed under
// Wine. Prints figures; asserts nothing.
//
//   bench_boundary_win [seconds per figure, default 2]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "plugin/log_queue.h"
#include "reference_host.h"

namespace {

// Converts two QueryPerformanceCounter readings to seconds by dividing their difference by the
// counter frequency.
double Seconds(LARGE_INTEGER start, LARGE_INTEGER end) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Calls "EVENTS-SUPPORT" with a RESULT item on `instance` until the deadline;
// returns the number of calls.
long long CommandLoop(zhost::ReferenceHost& host, const zhost::ReferenceHost::Instance& instance,
                      ULONGLONG deadline, std::vector<double>* latencies_us) {
  // The list is built once and the same call record is reused for every call, so the timed loop
  // measures only ExecutePluginCommand and not list building.
  zhost::ListPtr params(zhost::NewList());
  zhost::AddText(params.get(), "COMMAND", "EVENTS-SUPPORT");
  zhost::AddNull(params.get(), "RESULT");
  TPluginCallRec rec = host.MakeRecord(instance, params.get());
  long long calls = 0;
  LARGE_INTEGER before;
  LARGE_INTEGER after;
  // The deadline is checked with GetTickCount64, whose resolution is coarse, but each call itself
  // is timed with the performance counter.
  while (GetTickCount64() < deadline) {
    QueryPerformanceCounter(&before);
    host.ExecutePluginCommand(&rec);
    QueryPerformanceCounter(&after);
    // Samples stop at one million so the vector's memory stays bounded; later calls still count in
    // `calls`, so the rate stays correct while the percentiles come from the first million calls.
    if (latencies_us != nullptr && latencies_us->size() < 1'000'000) {
      latencies_us->push_back(Seconds(before, after) * 1e6);
    }
    ++calls;
  }
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  // Seconds come from argv[1] as a decimal and become whole milliseconds, so "0.5" gives 500 ms
  // and no argument gives 2000 ms; every figure below runs for this long.
  const DWORD period_ms = static_cast<DWORD>((argc > 1 ? std::atof(argv[1]) : 2.0) * 1000);
  zhost::ReferenceHost host;
  if (!host.LoadModule(L"zorvane.dll")) {
    std::fprintf(stderr, "cannot load zorvane.dll\n");
    return 1;
  }

  // One thread, one instance.
  {
    const auto instance = host.AddInstance();
    std::vector<double> latencies;
    const ULONGLONG start = GetTickCount64();
    const long long calls = CommandLoop(host, instance, start + period_ms, &latencies);
    const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
    std::sort(latencies.begin(), latencies.end());
    // Picks the sorted sample at index p × (n − 1), rounded down: with 1,001 samples p99 is index
    // 990 and p50 is index 500.
    auto percentile = [&](double p) { return latencies[static_cast<std::size_t>(p * (latencies.size() - 1))]; };
    std::printf("ExecutePluginCommand(EVENTS-SUPPORT), 1 thread:  %10.0f calls/s   p50 %.2f us  p99 %.2f us\n",
                calls / elapsed, percentile(0.5), percentile(0.99));
  }

  // Four threads, four instances.
  {
    std::vector<zhost::ReferenceHost::Instance> instances;
    // Each thread gets its own instance, so the four loops never share one instance's call record.
    for (int i = 0; i < 4; ++i) instances.push_back(host.AddInstance());
    std::atomic<long long> total{0};
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG deadline = start + period_ms;
    std::vector<std::thread> threads;
    for (const auto& instance : instances) {
      // The lambda copies `instance` and takes the host, deadline and atomic total by reference;
      // each thread adds its call count to `total` once, when its loop ends.
      threads.emplace_back([&, instance] { total += CommandLoop(host, instance, deadline, nullptr); });
    }
    for (auto& thread : threads) thread.join();
    // The rate divides the summed calls by wall time, so it is the combined throughput of all four
    // threads.
    const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
    std::printf("ExecutePluginCommand(EVENTS-SUPPORT), 4 threads: %10.0f calls/s\n", total / elapsed);
  }

  // The log queue as WriteLog fills it and GetLogEx drains it: distinct
  // lines (no merging), drained every 100 lines.
  {
    zv::TLogDataList queue(1024);
    long long lines = 0;
    std::size_t bytes = 0;
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() < start + period_ms) {
      for (int i = 0; i < 100; ++i) {
        // The post-increment gives every line a new number, so consecutive lines are always
        // distinct.
        queue.AddLogLine(zv::FormatLogLine(2, "Zorvane", "Executing task: line " + std::to_string(lines++), false));
      }
      // The queue is fetched and then cleared under the same lock, so no line can be added between
      // the fetch and the clear and then lost.
      zv::LockedList locked(queue);
      bytes += queue.FetchLogText().size();
      locked->Clear();
    }
    const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
    std::printf("log queue add + fetch (GetLogEx path):       %10.0f lines/s  (%.1f MB/s)\n", lines / elapsed,
                bytes / elapsed / 1e6);
  }

  // Lines through the DLL end to end: each broken command logs one line,
  // the host collects them with GetLogEx.
  {
    const auto instance = host.AddInstance();
    host.LoadCommand(instance, "Software\\Zorvane\\Bench");
    zhost::ListPtr broken(zhost::NewList());
    zhost::AddText(broken.get(), "COMMAND", "EVENTS-SUPPORT");
    // Zeroing the list's Magic makes each EVENTS-SUPPORT call fail.
    broken->Magic = 0;
    TPluginCallRec rec = host.MakeRecord(instance, broken.get());
    // One 1 MiB buffer receives each drain of at most 100 lines.
    std::vector<char> buffer(1 << 20);
    long long lines = 0;
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() < start + period_ms) {
      // `lines` counts calls, one logged line per failed call.
      for (int i = 0; i < 100; ++i, ++lines) host.ExecutePluginCommand(&rec);
      TPluginCallRec get = host.MakeRecord(instance, nullptr);
      get.Data.Size = static_cast<std::int32_t>(buffer.size());
      // The buffer's address goes into Data.Value as a 32-bit number and its size into Data.Size;
      // GetLogEx writes the collected log text there.
      get.Data.Value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer.data()));
      host.GetLogEx(&get);
    }
    // Timing is over, so QEL_PARAMS_LIST_MAGIC is put back and the list is no longer broken when
    // the block ends.
    broken->Magic = QEL_PARAMS_LIST_MAGIC;
    const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
    std::printf("failed command + log line + GetLogEx via DLL:  %10.0f lines/s\n", lines / elapsed);
    // The instance loaded with LoadCommand is unloaded before the module is released.
    host.Command(instance, "UNLOAD");
  }
  host.UnloadModule();
  return 0;
}
