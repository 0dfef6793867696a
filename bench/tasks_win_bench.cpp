// The task engine through the real DLL, timed under Wine:
//   1. rebuilding 100 and 1,000 mixed task lines, and 10,000 time tasks:
//      "LOAD" (settings read and first build), a reload
//      ("LOAD-SETTINGS-NOW" with "NO-SAVE") of the same lines and one in
//      which every schedule changed, the process's threads and memory
//      before and after; then 10,000 time tasks due every 10 seconds, run
//      for 30 s: the sends that arrive for each due time;
//   2. a host event to the "EVENT" task's action (fSendString), 200 times,
//      alone and with the 1,000 lines loaded;
//   3. a chain of 100 immediate "AFTER" tasks behind one event task.
//
//   bench_tasks_win.exe [repetitions of the rebuild figures, default 5]
// Prints figures; asserts nothing.

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "task_lines_bench.h"
#include "process_stats_win.h"
#include "reference_host.h"

namespace {

using zhost::HostState;
using zhost::ReferenceHost;
using zv::bench::AddressSpace;
using zv::bench::ReadAddressSpace;
using zv::bench::ThreadCount;

// Registry path handed to LOAD next to the settings file; the task lines themselves come from
// `ini_`.
constexpr char kRegistryPath[] = "Software\\Zorvane\\Bench";
// Thresholds used only for the printed "met"/"NOT met" verdicts; nothing fails when they are
// missed.
constexpr double kLoadGoalMs = 150;
constexpr double kChangedReloadGoalMs = 200;
constexpr double kAddedAddressSpaceGoalMiB = 64;
constexpr int kAddedThreadsGoal = 5;
constexpr double kEventGoalMs = 20;
// How long ReportGo pumps for the watched send before it counts the event as lost.
constexpr DWORD kWaitMs = 5000;

// Takes the vector by value so sorting does not reorder the caller's figures.
double Percentile(std::vector<double> values, double p) {
  // An empty set yields 0.
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank with rounding. Example: 200 values at p 0.99 give 0.99 × 199 + 0.5 = 197.51, so
  // index 197. At p 1.0 it gives the last index, the maximum.
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// "median X ms (min A, max B)" over the repetitions.
std::string Spread(const std::vector<double>& ms) {
  // Needed because min_element and max_element on an empty vector return end(), which must not be
  // dereferenced.
  if (ms.empty()) return "no runs";
  char text[96];
  std::snprintf(text, sizeof text, "median %7.1f ms  (min %.1f, max %.1f, n %zu)", Percentile(ms, 0.5),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), ms.size());
  return text;
}

// Wine leaves PrivateUsage at 0: the private figure is the commit charge
// (PagefileUsage), as Windows counts it, next to the address-space walk.
std::string ProcessFigures() {
  PROCESS_MEMORY_COUNTERS counters{};
  // GetProcessMemoryInfo requires cb to be set to the structure size.
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  const AddressSpace space = ReadAddressSpace();
  constexpr double kMiB = 1024.0 * 1024.0;
  char text[240];
  std::snprintf(text, sizeof text,
                "threads %4d  working set %6.1f MiB  pagefile %6.1f MiB  committed private %6.1f MiB  "
                "address space in use %6.1f MiB, free %6.1f MiB",
                ThreadCount(), static_cast<double>(counters.WorkingSetSize) / kMiB,
                static_cast<double>(counters.PagefileUsage) / kMiB, space.private_mib, space.in_use_mib,
                space.free_mib);
  return text;
}

// Ten lines a block: six time-based (one of each time mode), one hot key,
// one event task, one immediate and one delayed follower of it. The
// schedules are due only in `quiet_hour`, so that none fires while the
// figures are taken. Without `schedules` the six are event tasks instead,
// which shows what the schedule threads cost; with `time_only` every line
// is one of the six.
std::vector<std::string> MixedTasks(int count, int quiet_hour, bool schedules = true, bool time_only = false) {
  // Event names cycled over the blocks, one per block.
  static const char* const kEvents[] = {"PORT-OPEN", "PORT-CLOSE", "NEW-LOG-FILE", "CONFIG-CHANGE"};
  const std::string hour = zv::bench::TwoDigits(quiet_hour);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    // Block number: it picks the event name and the hot key, so each block of ten lines gets its
    // own.
    const int block = i / 10;
    // Identifiers count up from 0x10000000, so every line of one call has a distinct id. The AFTER
    // lines name the id just before theirs.
    const std::string id = zv::bench::TaskId(0x10000000u + static_cast<unsigned>(i));
    // For i = 0 this wraps to 0FFFFFFF. It is only used by slots 8 and 9, whose predecessor is
    // always slot 7 or 8 of the same block.
    const std::string previous = zv::bench::TaskId(0x10000000u + static_cast<unsigned>(i - 1));
    // Spreads the minutes over the hour. Example: i = 9 gives 63 % 60 = 3, so "03".
    const std::string minute = zv::bench::TwoDigits((i * 7) % 60);
    const std::string time = hour + ":" + minute;
    // Keeps ten lines per block by putting USER-LOGON event tasks in slots 0–5, so slots 6–9 and
    // their AFTER links stay as they are.
    if (!schedules && i % 10 < 6) {
      lines.push_back(id + "||SEND||EVENT||USER-LOGON||event");
      continue;
    }
    // With `time_only` the slot cycles through the six time modes only, so no hot-key, EVENT or
    // AFTER line is produced.
    switch (time_only ? i % 6 : i % 10) {
      case 0: lines.push_back(id + "||OPEN||DAILY||" + time + ";NN;1;1||Line-1"); break;
      case 1: lines.push_back(id + "||SEND||WEEKLY||" + time + ";NY;1;15;1-5||weekly"); break;
      case 2: lines.push_back(id + "||CLOSE||WEEKDAY||" + time + ";NN;1;1;1,6;5||Line-1"); break;
      case 3: lines.push_back(id + "||NEWLOG||MONTHLY||" + time + ";NN;1;1;1,32||Line-2"); break;
      // The HOURLY line carries the quiet hour as its last parameter rather than in its time text.
      case 4: lines.push_back(id + "||SEND||HOURLY||00:" + minute + ";NN;1;1;" + hour + "||hourly"); break;
      case 5: lines.push_back(id + "||SEND||CRON||*;*;*;" + hour + ";" + minute + ";0||cron"); break;
      // One shortcut per block. HotKeyParams gives 144 distinct ones, so the 100 blocks of 1,000
      // lines never repeat a shortcut.
      case 6: lines.push_back(id + "||EVENT||HOTKEY||" + zv::bench::HotKeyParams(block) + "||HOT-KEY"); break;
      case 7: lines.push_back(id + "||SEND||EVENT||" + kEvents[block % 4] + "||event"); break;
      // The immediate follower of slot 7's event task.
      case 8: lines.push_back(id + "||SEND||AFTER||N;1;0;" + previous + "||after"); break;
      // Slot 9 follows slot 8, so it sits one step further down the chain.
      default: lines.push_back(id + "||SEND||AFTER||Y;5;1;" + previous + "||later"); break;
    }
  }
  return lines;
}

// The time at which the host received two given fSendString texts, taken in
// the host function itself.
struct SendWatch {
  std::string first;
  std::string last;
  // Atomic because the times are stored from the host function and read in the pump predicates of
  // ReportGo.
  std::atomic<LONGLONG> first_at{0};
  std::atomic<LONGLONG> last_at{0};

  void Watch(std::uint32_t index, const std::string& first_text, const std::string& last_text) {
    // The texts must match exactly the call string the host records, e.g. "fSendString(1, go)".
    // When first and last are the same text, one call sets both times.
    first = "fSendString(" + std::to_string(index) + ", " + first_text + ")";
    last = "fSendString(" + std::to_string(index) + ", " + last_text + ")";
    Reset();
  }
  void Reset() {
    first_at = 0;
    last_at = 0;
  }
  void Seen(const std::string& call) noexcept {
    // The timestamp is taken before the string comparisons.
    const LONGLONG now = zv::bench::Now();
    if (call == first) first_at = now;
    if (call == last) last_at = now;
  }
};

class Bench {
 public:
  explicit Bench(ReferenceHost& host) : host_(host) {
    // Every host call passes through the watch. The destructor clears this callback, so the host
    // never calls into a destroyed Bench.
    HostState().on_call = [this](const std::string& call) { watch_.Seen(call); };
  }
  ~Bench() {
    HostState().on_call = {};
    // A nonzero handle means an instance is still loaded. Unload resets `instance_`, so it is
    // never released twice.
    if (instance_.handle != 0) Unload();
    // Removes the per-process settings file written by the benchmarks.
    DeleteFileA(ini_.c_str());
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  void Rebuilds(int count, int quiet_hour, int repetitions, bool schedules = true, bool time_only = false);
  void ManyFiring(int count, int seconds);
  void EventLatency(const std::vector<std::string>& other_lines, const char* label);
  void AfterChain(int length, int repetitions);

 private:
  // The "LOAD" of a new instance; returns its time in ms, or -1.
  double Load() {
    // Clears what earlier instances left behind, so log counts and watched calls belong only to
    // this instance.
    host_.ClearRecords();
    HostState().ClearCalls();
    instance_ = host_.AddInstance();
    const LONGLONG start = zv::bench::Now();
    const std::int32_t result = host_.LoadCommand(instance_, kRegistryPath, ini_);
    const LONGLONG end = zv::bench::Now();
    // On -1 the instance added above still exists; callers must still Unload it.
    return result == 0 ? zv::bench::MsBetween(start, end) : -1;
  }
  // Times UNLOAD and release together.
  double Unload() {
    const LONGLONG start = zv::bench::Now();
    host_.UnloadCommand(instance_);
    host_.Release(instance_);
    const LONGLONG end = zv::bench::Now();
    instance_ = {};
    return zv::bench::MsBetween(start, end);
  }
  // Reports the host event GO and pumps until the watched last text is
  // sent; false when it is not sent in time. `start` is when GO went out.
  bool ReportGo(LONGLONG& start) {
    // Cleared before GO goes out, so a send from an earlier round cannot end this wait.
    watch_.Reset();
    start = zv::bench::Now();
    host_.EventCommand(instance_, "GO");
    // Returns as soon as the last watched text has been sent, or after kWaitMs.
    host_.Pump(kWaitMs, [&] { return watch_.last_at != 0; });
    return watch_.last_at != 0;
  }
  std::size_t LogLinesWith(const std::string& text) {
    std::size_t count = 0;
    // Counts lines that contain the text, not occurrences within a line.
    for (const auto& line : host_.Log()) count += line.text.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  ReferenceHost& host_;
  ReferenceHost::Instance instance_;
  std::string ini_ = zv::bench::TempIniFile("tasks_bench");
  SendWatch watch_;
};

void Bench::Rebuilds(int count, int quiet_hour, int repetitions, bool schedules, bool time_only) {
  const std::vector<std::string> lines = MixedTasks(count, quiet_hour, schedules, time_only);
  // Counts lines whose second field is `mode`: the position of "||mode||" must equal the position
  // of the second "||". Example: "10000006||EVENT||HOTKEY||…" has its second "||" at 15, where
  // "||HOTKEY||" is found. "||EVENT||" is found at 8, so the action field is not mistaken for the
  // mode.
  const auto with_mode = [&lines](const std::string& mode) {
    return static_cast<long>(std::count_if(lines.begin(), lines.end(), [&mode](const std::string& line) {
      return line.find("||" + mode + "||") == line.find("||", line.find("||") + 2);
    }));
  };
  // Whatever is neither a hot key, an event task nor an AFTER task is counted as time-based.
  const long time_based =
      static_cast<long>(lines.size()) - with_mode("HOTKEY") - with_mode("EVENT") - with_mode("AFTER");
  std::printf("\n%d task lines: %ld time-based (due only at %02d:xx), %ld hot keys, "
              "%ld event tasks, %ld AFTER tasks%s\n",
              count, time_based, quiet_hour, with_mode("HOTKEY"), with_mode("EVENT"), with_mode("AFTER"),
              schedules ? "" : " (no schedules: what the lines cost without their threads)");
  // Returns before any instance is made, so nothing needs unloading.
  if (!zhost::WriteTaskSettings(ini_, lines)) {
    std::printf("  cannot write %s\n", ini_.c_str());
    return;
  }
  std::printf("  before:        %s\n", ProcessFigures().c_str());
  const int threads_before = ThreadCount();
  const double in_use_before_mib = ReadAddressSpace().in_use_mib;
  int threads_loaded = 0;
  double in_use_loaded_mib = 0;
  // The same lines an hour later: every schedule text changes.
  const std::vector<std::string> changed = MixedTasks(count, (quiet_hour + 1) % 24, schedules, time_only);
  std::vector<double> load_ms, reload_ms, changed_ms, unload_ms;
  std::size_t unable = 0;
  std::string after_load;
  // Each repetition loads a fresh instance from the same file and unloads it at the end.
  for (int r = 0; r < repetitions; ++r) {
    const double ms = Load();
    if (ms < 0) {
      std::printf("  LOAD failed\n");
      // Releases the instance Load added even though LOAD failed.
      Unload();
      return;
    }
    load_ms.push_back(ms);
    // Lets the module's posted messages be handled before figures are taken or reloads start.
    host_.Pump(100);
    // Thread and address-space figures come from the first load only; the time-only goal compares
    // them with the figures from before the loop.
    if (r == 0) {
      after_load = ProcessFigures();
      threads_loaded = ThreadCount();
      in_use_loaded_mib = ReadAddressSpace().in_use_mib;
    }
    for (int k = 0; k < 3; ++k) {
      const LONGLONG start = zv::bench::Now();
      // Per the file header, `true` sends NO-SAVE, so the reload does not write the settings back
      // over the file being benchmarked.
      host_.SettingsCommand(instance_, "LOAD-SETTINGS-NOW", true);
      reload_ms.push_back(zv::bench::MsBetween(start, zv::bench::Now()));
      host_.Pump(50);
    }
    // The first pass loads the hour-later lines and the second writes the original lines back.
    // Both count as changed reloads, and the next repetition starts from the original file.
    for (int k = 0; k < 2; ++k) {
      if (!zhost::WriteTaskSettings(ini_, k == 0 ? changed : lines)) break;
      const LONGLONG start = zv::bench::Now();
      host_.SettingsCommand(instance_, "LOAD-SETTINGS-NOW", true);
      changed_ms.push_back(zv::bench::MsBetween(start, zv::bench::Now()));
      host_.Pump(50);
    }
    host_.Pump(100);
    // Keeps the worst count seen over all repetitions.
    unable = std::max(unable, LogLinesWith("Unable to add task #"));
    if (r == 0) {
      for (const auto& line : host_.Log()) {
        // Prints only the first level-0 line from the first repetition.
        if (line.level == 0) {
          std::printf("  first error:   %s\n", line.text.c_str());
          break;
        }
      }
    }
    unload_ms.push_back(Unload());
  }
  std::printf("  after LOAD:    %s\n", after_load.c_str());
  // Gives the module's remaining messages time to be handled before the after-UNLOAD figures.
  host_.Pump(200);
  std::printf("  after UNLOAD:  %s\n", ProcessFigures().c_str());
  std::printf("  LOAD (settings read + first build)      %s\n", Spread(load_ms).c_str());
  std::printf("  reload (LOAD-SETTINGS-NOW, NO-SAVE)     %s\n", Spread(reload_ms).c_str());
  std::printf("  reload, every schedule changed          %s\n", Spread(changed_ms).c_str());
  std::printf("  UNLOAD + release                        %s\n", Spread(unload_ms).c_str());
  std::printf("  \"Unable to add task\" lines per build:   %zu\n", unable);
  // The LOAD and changed-reload goals are judged only for the 1,000 mixed lines with schedules.
  if (count == 1000 && schedules && !time_only) {
    const double load = Percentile(load_ms, 0.5);
    const double all_changed = Percentile(changed_ms, 0.5);
    std::printf("  goal: LOAD under %.0f ms: %.1f ms %s; reload with every schedule changed under %.0f ms: %.1f ms %s\n",
                kLoadGoalMs, load, load < kLoadGoalMs ? "met" : "NOT met", kChangedReloadGoalMs, all_changed,
                all_changed < kChangedReloadGoalMs ? "met" : "NOT met");
  }
  if (time_only) {
    const int added_threads = threads_loaded - threads_before;
    const double added_mib = in_use_loaded_mib - in_use_before_mib;
    std::printf("  added by LOAD: %d threads, %.1f MiB of address space in use\n", added_threads, added_mib);
    std::printf("  goal: at most %d threads and under %.0f MiB added, every line scheduled: %s\n", kAddedThreadsGoal,
                kAddedAddressSpaceGoalMiB,
                added_threads <= kAddedThreadsGoal && added_mib < kAddedAddressSpaceGoalMiB && unable == 0 ? "met"
                                                                                                       : "NOT met");
  }
}

// `count` CRON tasks due every 10 seconds, run for `seconds`: for each due
// time, how many of their sends reached the host and when the last one
// came (after the due time, by the performance counter).
void Bench::ManyFiring(int count, int seconds) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    // Every task has the same schedule, so all of them fall due at the same moments.
    lines.push_back(zv::bench::TaskId(0x20000000u + static_cast<unsigned>(i)) + "||SEND||CRON||*;*;*;*;*;*/10||t");
  }
  std::atomic<long> sends{0};
  // Replaces the watch callback with a plain count of sends. Both exits restore the watch
  // callback, which later benchmarks need.
  HostState().on_call = [&sends](const std::string& call) {
    if (call.compare(0, 12, "fSendString(") == 0) ++sends;
  };
  const int threads_before = ThreadCount();
  if (!zhost::WriteTaskSettings(ini_, lines) || Load() < 0) {
    std::printf("  LOAD failed\n");
    HostState().on_call = [this](const std::string& call) { watch_.Seen(call); };
    return;
  }
  std::printf("\n%d CRON tasks due every 10 seconds, run for %d s:\n", count, seconds);
  std::printf("  after LOAD:    %s\n", ProcessFigures().c_str());
  // Counted per 10-second window of the wall clock, each window starting at
  // its due time.
  std::vector<long> per_due_time;
  std::vector<double> last_after_ms;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Wait for the next due time, then take each window.
  const int to_next_ms = (10 - now.wSecond % 10) * 1000 - now.wMilliseconds;
  host_.Pump(static_cast<DWORD>(to_next_ms));
  long counted = sends;
  for (int window = 0; window < seconds / 10; ++window) {
    const LONGLONG due = zv::bench::Now();
    LONGLONG last = due;
    long seen = counted;
    // The predicate always returns false, so the pump runs the full 9.9 s. Along the way it
    // records when the count of sends last changed.
    host_.Pump(9'900, [&] {
      if (sends != seen) {
        seen = sends;
        last = zv::bench::Now();
      }
      return false;
    });
    per_due_time.push_back(sends - counted);
    // With no send in the window, `last` stays at `due` and this reports 0 ms.
    last_after_ms.push_back(zv::bench::MsBetween(due, last));
    counted = sends;
    // Sends that arrive in this 100 ms gap are counted in neither window, because `counted` is
    // read again after it. The 9,900 + 100 ms brings the next window close to the next due time.
    host_.Pump(100);
    counted = sends;
  }
  std::printf("  running:       %s\n", ProcessFigures().c_str());
  std::printf("  threads added: %d\n", ThreadCount() - threads_before);
  for (std::size_t i = 0; i < per_due_time.size(); ++i) {
    std::printf("  due time %zu: %ld sends, the last %.0f ms after the due time\n", i + 1, per_due_time[i],
                last_after_ms[i]);
  }
  Unload();
  HostState().on_call = [this](const std::string& call) { watch_.Seen(call); };
}

void Bench::EventLatency(const std::vector<std::string>& other_lines, const char* label) {
  constexpr int kEvents = 200;
  std::vector<std::string> lines = other_lines;
  // The watched task: host event GO sends "go".
  lines.push_back("EEEE0001||SEND||EVENT||GO||go");
  if (!zhost::WriteTaskSettings(ini_, lines) || Load() < 0) {
    std::printf("  LOAD failed\n");
    return;
  }
  // Lets the module finish handling LOAD before events are timed.
  host_.Pump(200);
  watch_.Watch(instance_.index, "go", "go");
  std::vector<double> latency_ms;
  int lost = 0;
  for (int i = 0; i < kEvents; ++i) {
    LONGLONG start = 0;
    // A lost event adds no latency sample, only to `lost`.
    if (!ReportGo(start)) {
      ++lost;
      continue;
    }
    // From just before EventCommand to the moment the host function saw the send.
    latency_ms.push_back(zv::bench::MsBetween(start, watch_.last_at));
  }
  Unload();
  std::printf("host event GO -> EVENT task's fSendString, %d events, %s:\n", kEvents, label);
  std::printf("  median %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms  (not sent within %lu ms: %d)\n",
              Percentile(latency_ms, 0.5), Percentile(latency_ms, 0.9), Percentile(latency_ms, 0.99),
              Percentile(latency_ms, 1.0), kWaitMs, lost);
  const double p99 = Percentile(latency_ms, 0.99);
  std::printf("  goal: p99 under %.0f ms: %s\n", kEventGoalMs, p99 < kEventGoalMs && lost == 0 ? "met" : "NOT met");
}

void Bench::AfterChain(int length, int repetitions) {
  std::vector<std::string> lines;
  for (int i = 0; i < length; ++i) {
    const std::string id = zv::bench::TaskId(0xC0000000u + static_cast<unsigned>(i));
    const std::string text = "chain " + std::to_string(i);
    // Task 0 is the EVENT task on GO. Each further task is an immediate AFTER task of the one
    // before it, so a single GO runs the whole chain in order.
    lines.push_back(i == 0 ? id + "||SEND||EVENT||GO||" + text
                           : id + "||SEND||AFTER||N;1;0;" + zv::bench::TaskId(0xC0000000u + static_cast<unsigned>(i - 1)) +
                                 "||" + text);
  }
  if (!zhost::WriteTaskSettings(ini_, lines) || Load() < 0) {
    std::printf("  LOAD failed\n");
    return;
  }
  host_.Pump(200);
  watch_.Watch(instance_.index, "chain 0", "chain " + std::to_string(length - 1));
  std::vector<double> total_ms, per_task_us;
  int lost = 0;
  for (int r = 0; r < repetitions; ++r) {
    LONGLONG start = 0;
    // A run that never saw "chain 0" is counted as incomplete too.
    if (!ReportGo(start) || watch_.first_at == 0) {
      ++lost;
      continue;
    }
    total_ms.push_back(zv::bench::MsBetween(start, watch_.last_at));
    // Per hop between sends. Example: 100 tasks whose first and last sends are 9.9 ms apart give
    // 9.9 × 1000 / 99 = 100 µs.
    per_task_us.push_back(zv::bench::MsBetween(watch_.first_at, watch_.last_at) * 1000.0 / (length - 1));
    host_.Pump(20);  // the log lines of the run
  }
  Unload();
  std::printf("chain of %d immediate AFTER tasks behind one EVENT task, %d runs:\n", length, repetitions);
  std::printf("  event -> last send: median %.2f ms  p99 %.2f ms  max %.2f ms  (incomplete: %d)\n",
              Percentile(total_ms, 0.5), Percentile(total_ms, 0.99), Percentile(total_ms, 1.0), lost);
  std::printf("  per task (first send -> last send / %d): median %.1f us  p99 %.1f us\n", length - 1,
              Percentile(per_task_us, 0.5), Percentile(per_task_us, 0.99));
}

int Run(int repetitions) {
  ReferenceHost host;
  if (!host.LoadModule(L"zorvane.dll")) {
    std::fprintf(stderr, "cannot load zorvane.dll: %lu\n", GetLastError());
    return 1;
  }
  // The source names used by the OPEN, CLOSE and NEWLOG lines.
  HostState().SetSourceNames({"Line-1", "Line-2"});
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Twelve hours from now. Example: at 14:xx the quiet hour is 2, well clear of the benchmark's
  // run time.
  const int quiet_hour = (now.wHour + 12) % 24;
  {
    Bench bench(host);
    std::printf("task engine through zorvane.dll, %d LOADs, each with 3 reloads and 2 changed reloads, per figure\n", repetitions);
    bench.Rebuilds(100, quiet_hour, repetitions);
    bench.Rebuilds(1000, quiet_hour, repetitions);
    bench.Rebuilds(1000, quiet_hour, repetitions, false);
    // 10,000 time-only lines, loaded once.
    bench.Rebuilds(10000, quiet_hour, 1, true, true);
    bench.ManyFiring(10000, 30);
    std::printf("\n");
    bench.EventLatency({}, "one task");
    bench.EventLatency(MixedTasks(1000, quiet_hour), "with the 1,000 mixed lines loaded");
    std::printf("\n");
    bench.AfterChain(100, 20);
  }
  host.UnloadModule();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric or negative argument still gives one repetition.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  try {
    // Any exception from Run is reported here and exits with 1.
    return Run(repetitions);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tasks_win: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "bench_tasks_win: unknown error\n");
  }
  return 1;
}
