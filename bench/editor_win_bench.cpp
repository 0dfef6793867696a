// Opening the task editor through the real DLL, timed under Wine: from the
// host's call of ShowOptionsDialog to the dialog shown (a visible window of
// its title) and idle (a WM_NULL sent to it comes back, so the opening's
// messages have been handled), with 10 and with 1,000 stored task lines of
// every mode. A second thread watches for the dialog, then closes it with
// WM_CLOSE (unconfirmed: the lines stay as stored).
//
//   bench_editor_win.exe [repetitions per figure, default 7]
// Prints figures; asserts nothing.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "task_lines_bench.h"
#include "reference_host.h"

namespace {

using zhost::HostState;
using zhost::ReferenceHost;

constexpr wchar_t kDialogTitle[] = L"Zorvane 1.0.0.0";
constexpr char kRegistryPath[] = "Software\\Zorvane\\Bench\\Editor";
constexpr double kGoalMs = 300;
constexpr int kGoalLines = 1000;
constexpr ULONGLONG kWaitMs = 30000;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Max(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string Spread(const std::vector<double>& ms) {
  if (ms.empty()) return "no runs";
  char text[96];
  std::snprintf(text, sizeof text, "median %7.1f ms  max %7.1f ms  (min %.1f, n %zu)", Median(ms), Max(ms),
                *std::min_element(ms.begin(), ms.end()), ms.size());
  return text;
}

// Ten lines a block, one of each mode and a second AFTER task; the
// schedules are due only in `quiet_hour`, so none fires while the dialog is
// timed (the tasks run in the module meanwhile, as in a host).
std::vector<std::string> MixedTasks(int count, int quiet_hour) {
  static const char* const kEvents[] = {"PORT-OPEN", "PORT-CLOSE", "NEW-LOG-FILE", "CONFIG-CHANGE"};
  const std::string hour = zv::bench::TwoDigits(quiet_hour);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int block = i / 10;
    const std::string id = zv::bench::TaskId(0x20000000u + static_cast<unsigned>(i));
    const std::string previous = zv::bench::TaskId(0x20000000u + static_cast<unsigned>(i - 1));
    const std::string minute = zv::bench::TwoDigits((i * 7) % 60);
    const std::string time = hour + ":" + minute;
    switch (i % 10) {
      case 0: lines.push_back(id + "||OPEN||DAILY||" + time + ";NN;1;1||Line-1"); break;
      case 1: lines.push_back(id + "||SEND||WEEKLY||" + time + ";NY;1;15;1-5||weekly"); break;
      case 2: lines.push_back(id + "||CLOSE||WEEKDAY||" + time + ";NN;1;1;1,6;5||Line-1"); break;
      case 3: lines.push_back(id + "||NEWLOG||MONTHLY||" + time + ";NN;1;1;1,32||Line-2"); break;
      case 4: lines.push_back(id + "||SEND||HOURLY||00:" + minute + ";NN;1;1;" + std::to_string(quiet_hour) + "||hourly"); break;
      case 5: lines.push_back(id + "||SEND||CRON||*;*;*;" + hour + ";" + minute + ";0||cron"); break;
      case 6: lines.push_back(id + "||EVENT||HOTKEY||" + zv::bench::HotKeyParams(block) + "||HOT-KEY"); break;
      case 7: lines.push_back(id + "||SEND||EVENT||" + kEvents[block % 4] + "||event"); break;
      case 8: lines.push_back(id + "||SEND||AFTER||N;1;0;" + previous + "||after"); break;
      default: lines.push_back(id + "||SEND||AFTER||Y;5;1;" + previous + "||later"); break;
    }
  }
  return lines;
}

// One opening: milliseconds from the call to the dialog shown, to idle, and
// to the call's return after WM_CLOSE; false when the dialog did not
// appear (it is then closed all the same, if it came late).
struct Opening {
  double shown_ms = 0;
  double idle_ms = 0;
  double closed_ms = 0;
  bool ok = false;
};

Opening OpenOnce(ReferenceHost& host, const ReferenceHost::Instance& instance, HWND owner) {
  Opening opening;
  std::atomic<LONGLONG> shown_at{0};
  std::atomic<LONGLONG> idle_at{0};
  std::atomic<bool> done{false};
  LONGLONG start = 0;
  std::thread watcher([&] {
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    HWND dialog = nullptr;
    while (!done && GetTickCount64() < deadline) {
      dialog = FindWindowW(nullptr, kDialogTitle);
      if (dialog != nullptr && IsWindowVisible(dialog)) break;
      dialog = nullptr;
      // Not a busy wait: on a small machine it would slow down the very
      // thread that builds the dialog.
      Sleep(1);
    }
    if (dialog == nullptr) return;
    shown_at = zv::bench::Now();
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kWaitMs), &ignored) != 0) {
      idle_at = zv::bench::Now();
    }
    while (!done && IsWindow(dialog) && IsWindowVisible(dialog)) {
      PostMessageW(dialog, WM_CLOSE, 0, 0);
      Sleep(20);
    }
  });
  start = zv::bench::Now();
  host.OptionsCommand(instance, owner);
  const LONGLONG end = zv::bench::Now();
  done = true;
  watcher.join();
  if (shown_at == 0 || idle_at == 0) return opening;
  opening.shown_ms = zv::bench::MsBetween(start, shown_at);
  opening.idle_ms = zv::bench::MsBetween(start, idle_at);
  opening.closed_ms = zv::bench::MsBetween(idle_at, end);
  opening.ok = true;
  return opening;
}

void Figures(ReferenceHost& host, HWND owner, int count, int quiet_hour, int repetitions) {
  const std::string ini = zv::bench::TempIniFile("editor_bench");
  const std::vector<std::string> lines = MixedTasks(count, quiet_hour);
  if (!zhost::WriteTaskSettings(ini, lines)) {
    std::printf("  cannot write %s\n", ini.c_str());
    return;
  }
  const auto instance = host.AddInstance();
  if (host.LoadCommand(instance, kRegistryPath, ini) != 0) {
    std::printf("  LOAD failed\n");
    host.Release(instance);
    DeleteFileA(ini.c_str());
    return;
  }
  host.Pump(100);
  std::vector<double> shown, idle, closed;
  double first_idle = -1;
  int failed = 0;
  for (int r = 0; r < repetitions; ++r) {
    const Opening opening = OpenOnce(host, instance, owner);
    host.Pump(20);
    if (!opening.ok) {
      ++failed;
      continue;
    }
    if (first_idle < 0) first_idle = opening.idle_ms;
    shown.push_back(opening.shown_ms);
    idle.push_back(opening.idle_ms);
    closed.push_back(opening.closed_ms);
  }
  host.UnloadCommand(instance);
  host.Release(instance);
  host.Pump(50);
  DeleteFileA(ini.c_str());

  std::printf("\n%d task lines (every mode), %d openings%s:\n", count, repetitions,
              failed > 0 ? (", " + std::to_string(failed) + " without a dialog within 30 s").c_str() : "");
  std::printf("  call -> dialog shown              %s\n", Spread(shown).c_str());
  std::printf("  call -> dialog shown and idle     %s  (first opening %.1f ms)\n", Spread(idle).c_str(), first_idle);
  // Under Xvfb this includes about 2 s in which Wine waits for a window
  // manager to confirm that the hidden dialog is withdrawn (there is none).
  std::printf("  WM_CLOSE -> call returned         %s\n", Spread(closed).c_str());
  if (failed == repetitions) {
    std::printf("  (the dialog needs an X display: run under xvfb-run, as make bench does without one)\n");
  }
  if (count >= kGoalLines && !idle.empty()) {
    std::printf("  goal: shown and idle in under %.0f ms with %d lines: median %.1f ms %s, max %.1f ms %s\n", kGoalMs,
                kGoalLines, Median(idle), Median(idle) < kGoalMs ? "met" : "NOT met", Max(idle),
                Max(idle) < kGoalMs ? "met" : "NOT met");
  }
}

int Run(int repetitions) {
  ReferenceHost host;
  if (!host.LoadModule(L"zorvane.dll")) {
    std::fprintf(stderr, "cannot load zorvane.dll: %lu\n", GetLastError());
    return 1;
  }
  HostState().SetSourceNames({"Line-1", "Line-2"});
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const int quiet_hour = (now.wHour + 12) % 24;
  const HWND owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 900, 620,
                                     nullptr, nullptr, nullptr, nullptr);
  std::printf("task editor through zorvane.dll: ShowOptionsDialog until the dialog is shown and idle, then WM_CLOSE\n");
  for (const int count : {10, 1000}) Figures(host, owner, count, quiet_hour, repetitions);
  DestroyWindow(owner);
  host.UnloadModule();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    return Run(repetitions);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_editor_win: %s\n", e.what());
    return 1;
  }
}
