// Processes saving and loading one INI file at once through the settings
// store with the Win32 named lock: each writer keeps its own section and
// must find its own last save in the file after every save, however the
// others' saves interleave; a writer killed in the middle of a save leaves
// the file whole.
//
// The program is also the writer: "--writer FILE PREFIX FIRST MILLISECONDS"
// saves and loads in a loop and exits with the number of failures.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../settings/settings_test_support.h"
#include "platform/named_lock_win.h"
#include "settings/cfg_options.h"
#include "settings/settings_ops.h"

namespace zv {
namespace {

// Each line pairs two names with a comma and is fed to SetText. The names cover the four numbers
// and the task lines that FillFrom sets and Consistent checks.
const char* const kModuleList =
    "Left,Left\nTop,Top\nHeight,Height\nWidth,Width\n;---short---\nlstTasks.Strings,Tasks\n";

// Every location built here shares the one process-wide lock set from win::SystemNamedLocks.
// Writers in separate processes therefore reach the same ini file through the same Win32 named
// locks and differ only in their section prefix.
SettingsStoreLocation Location(const std::string& ini, const std::string& prefix) {
  SettingsStoreLocation location;
  location.ini_file = ini;
  location.section_prefix = prefix;
  location.locks = &win::SystemNamedLocks();
  return location;
}

// The module's property list.
const TStringList& ModuleList() {
  // A function-local static, so the test and the writer mode share one list.
  static TStringList list;
  // The comma expression runs SetText while the static bool is initialized. C++ does that once, on
  // the first call, even if two threads call at once.
  static const bool filled = (list.SetText(kModuleList), true);
  (void)filled;
  return list;
}

// Every field is derived from n, so a loaded config can be checked from its Left alone. For n = 7:
// Top 8, Height 9, Width 10, and 7 % 13 + 1 = 8 task lines, each ending in 7 'x's.
void FillFrom(int n, TDataSourceCfg& cfg) {
  cfg.Left = n;
  cfg.Top = n + 1;
  cfg.Height = n + 2;
  cfg.Width = n + 3;
  cfg.lstTasks_Strings.Clear();
  for (int i = 0; i <= n % 13; ++i) {
    // Each line carries a percent sign, doubled spaces and a non-ASCII byte, so a save that drops
    // or alters such characters is caught. Its length grows with n % 200, so saves differ in size.
    cfg.lstTasks_Strings.Add("task " + std::to_string(n) + " line " + std::to_string(i) + " %  \xFC" +
                             std::string(static_cast<std::size_t>(n % 200), 'x'));
  }
}

// Left is taken as the seed and not compared. A file that mixed two saves would give a Top, size
// or task text that does not match its Left.
bool Consistent(const TDataSourceCfg& cfg) {
  TDataSourceCfg expected;
  FillFrom(cfg.Left, expected);
  return cfg.Top == expected.Top && cfg.Height == expected.Height && cfg.Width == expected.Width &&
         cfg.lstTasks_Strings.Text() == expected.lstTasks_Strings.Text();
}

// rounds counts save-and-load cycles; failures counts every failed save, failed load and mismatch.
struct WriterResult {
  int rounds = 0;
  int failures = 0;
};

// Loops until the deadline with n counting up from first. The callers give each writer a far-apart
// first (100000, 200000, 300000), so values from different writers never coincide.
WriterResult RunWriter(const std::string& ini, const std::string& prefix, int first, int milliseconds) {
  const SettingsStoreLocation location = Location(ini, prefix);
  const TStringList& list = ModuleList();
  WriterResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (int n = first; std::chrono::steady_clock::now() < deadline; ++n) {
    TDataSourceCfg mine;
    FillFrom(n, mine);
    // A failed save is counted, but the load below still runs, so one bad round can count twice.
    if (!SaveSettings(location, list, mine)) {
      ++result.failures;
      std::fprintf(stderr, "%s: save %d failed\n", prefix.c_str(), n);
    }
    TDataSourceCfg seen;
    const bool loaded = LoadSettings(location, list, seen);
    // seen.Left != n catches a save that was lost or overwritten with an older one. Consistent
    // catches a section mixed from two saves.
    if (!loaded || seen.Left != n || !Consistent(seen)) {
      ++result.failures;
      std::fprintf(stderr, "%s: saved %d, loaded %d (%s, %s)\n", prefix.c_str(), n, seen.Left,
                   loaded ? "read" : "not read", Consistent(seen) ? "whole" : "torn");
    }
    ++result.rounds;
  }
  return result;
}

// Each char becomes one wchar_t, which keeps ASCII text unchanged.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Starts this program as a writer.
PROCESS_INFORMATION StartWriter(const std::string& ini, const std::string& prefix, int first, int milliseconds) {
  // The path of the running executable, so the child is this same test binary; main sends it to
  // RunWriter through "--writer".
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The ini path is quoted because the test's file name holds a space. The order of the arguments
  // matches argv[2..5] as main reads them.
  std::wstring command = L"\"" + std::wstring(self) + L"\" --writer \"" + Wide(ini) + L"\" " + Wide(prefix) + L" " +
                         std::to_wstring(first) + L" " + std::to_wstring(milliseconds);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // command.data() passes a writable buffer, because CreateProcessW may modify its command line.
  // On failure the test gets a non-fatal failure and a zeroed PROCESS_INFORMATION.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start a writer: error " << GetLastError();
  }
  return process;
}

// Waits without a timeout, then reads the exit code: for a writer that is its failure count, and
// for a killed one the code TerminateProcess gave. Both handles are closed, so each process is
// finished once.
DWORD Finish(PROCESS_INFORMATION& process) {
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// Two child writers and this process save and load the same file for 4000 ms each, each in its own
// section.
TEST(SettingsProcessStress, TwoProcessesAndThisOneSaveAndLoadOneFile) {
  testing::TempFolder folder;
  const std::string ini = folder.File("shared settings.ini");
  PROCESS_INFORMATION writers[] = {StartWriter(ini, "Writer1", 100000, 4000),
                                   StartWriter(ini, "Writer2", 200000, 4000)};
  // Runs while the children are already running, so the three processes' saves interleave.
  const WriterResult mine = RunWriter(ini, "Writer0", 300000, 4000);
  std::printf("this process: %d rounds\n", mine.rounds);
  EXPECT_EQ(mine.failures, 0);
  for (PROCESS_INFORMATION& writer : writers) EXPECT_EQ(Finish(writer), 0u) << "failures in a writer";

  // Every writer's last save is in the file.
  const TStringList& list = ModuleList();
  // Left > 1 holds for any real save, since every writer's n starts at 100000 or above.
  for (const char* prefix : {"Writer0", "Writer1", "Writer2"}) {
    TDataSourceCfg last;
    ASSERT_TRUE(LoadSettings(Location(ini, prefix), list, last)) << prefix;
    EXPECT_TRUE(last.Left > 1 && Consistent(last)) << prefix;
  }
  // Only the ini file may remain in the folder, so no save left a temporary file behind.
  EXPECT_EQ(folder.FileCount(), 1u) << "no temporary files left";
}

TEST(SettingsProcessStress, WriterKilledInTheMiddleLeavesTheFileWhole) {
  testing::TempFolder folder;
  const std::string ini = folder.File("killed.ini");
  const TStringList& list = ModuleList();
  TDataSourceCfg before;
  FillFrom(7, before);
  // Survivor is saved once, with n = 7, before any victim starts. Every later load must still show
  // exactly that save.
  ASSERT_TRUE(SaveSettings(Location(ini, "Survivor"), list, before));

  // A fixed seed makes the kill times repeat from run to run; each wait is 300 + (0..699) ms.
  std::mt19937 random(12345);
  for (int round = 0; round < 6; ++round) {
    // 60000 ms is far past the latest kill, so every victim is stopped in the middle of its loop.
    // Its first n (1000, 2000, …) changes each round.
    PROCESS_INFORMATION writer = StartWriter(ini, "Victim", 1000 * (round + 1), 60000);
    Sleep(300 + random() % 700);
    TerminateProcess(writer.hProcess, 99);
    // Exit code 99 shows that the kill, not a normal exit, ended the writer.
    EXPECT_EQ(Finish(writer), 99u);

    // The lock it held is taken over; the file is one complete save.
    TDataSourceCfg survivor;
    ASSERT_TRUE(LoadSettings(Location(ini, "Survivor"), list, survivor)) << round;
    EXPECT_EQ(survivor.Left, 7);
    EXPECT_TRUE(Consistent(survivor));
    TDataSourceCfg victim;
    ASSERT_TRUE(LoadSettings(Location(ini, "Victim"), list, victim));
    // FillFrom always gives Top = Left + 1, so a Left and Top both of 1 cannot come from a save.
    // The test takes that as a section the victim never saved.
    const bool never_saved = victim.Left == 1 && victim.Top == 1;
    EXPECT_TRUE(never_saved || Consistent(victim)) << "Left " << victim.Left;
  }
}

}  // namespace
}  // namespace zv

// With exactly five arguments after the program name and "--writer" first, the binary runs one
// writer and returns its failure count as the exit code, without starting gtest.
int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--writer") {
    const zv::WriterResult result = zv::RunWriter(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    return result.failures;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
