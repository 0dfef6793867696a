// Unloading the module as a host does: after its instances ran tasks, and
// while one is still loaded. A host that frees the module to update or
// reload it needs the old code gone (the next LoadLibrary must map the new
// file), and nothing of the old module may run or call the host afterwards.
//
// Each test starts from a process where the module is not loaded; this
// executable holds only these tests, so that a module left mapped by one of
// them cannot hide a fault in another suite.

#include <windows.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../../bench/process_stats_win.h"
#include "reference_host.h"

namespace {

// The process's threads, counted as the benchmarks count them.
using zv::bench::ThreadCount;

using zhost::HostState;
using zhost::ReferenceHost;

constexpr wchar_t kModule[] = L"zorvane.dll";
constexpr char kRegistryPath[] = "Software\\Zorvane\\Tests\\Unload";
// Ctrl+Alt+F9: a shortcut no other test uses.
constexpr char kHotKeyLine[] = "00000003||SEND||HOTKEY||Ctrl+Alt+F9;C078||pressed";

std::string TempIniFile() {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "zv_unload_" + std::to_string(GetCurrentProcessId()) + ".ini";
}

// Message-only windows of this process (the module's are all of that kind).
int MessageWindowCount() {
  int count = 0;
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
       window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) ++count;
  }
  return count;
}

// Bytes in use in a heap.
SIZE_T HeapBytesInUse(HANDLE heap) {
  SIZE_T bytes = 0;
  if (!HeapLock(heap)) return 0;
  PROCESS_HEAP_ENTRY entry{};
  while (HeapWalk(heap, &entry)) {
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
  }
  HeapUnlock(heap);
  return bytes;
}

struct HeapUse {
  SIZE_T crt = 0;      // the C run-time's heap (malloc, new)
  SIZE_T process = 0;  // the process heap (what crosses the boundary)
};

HeapUse ReadHeapUse() {
  return {HeapBytesInUse(reinterpret_cast<HANDLE>(_get_heap_handle())), HeapBytesInUse(GetProcessHeap())};
}

void ExpectGrowthBelow(const HeapUse& before, const HeapUse& after, SIZE_T limit, const std::string& what) {
  const auto growth = [](SIZE_T from, SIZE_T to) { return static_cast<long long>(to) - static_cast<long long>(from); };
  EXPECT_LT(after.crt, before.crt + limit) << what << ": the C run-time heap grew by " << growth(before.crt, after.crt)
                                           << " bytes";
  EXPECT_LT(after.process, before.process + limit)
      << what << ": the process heap grew by " << growth(before.process, after.process) << " bytes";
}

bool CombinationIsFree(UINT modifiers, UINT key) {
  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const bool free = RegisterHotKey(window, 1, modifiers, key) != FALSE;
  if (free) UnregisterHotKey(window, 1);
  DestroyWindow(window);
  return free;
}

std::size_t SentCount(const std::string& text) {
  std::size_t count = 0;
  for (const std::string& call : HostState().Calls()) {
    if (call.rfind("fSendString(", 0) == 0 && call.find(", " + text + ")") != std::string::npos) ++count;
  }
  return count;
}

class ModuleUnload : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetModuleHandleW(kModule), nullptr) << "the module is mapped before the test";
    ASSERT_TRUE(zhost::WriteTaskSettings(ini_, {
                                                   "00000001||SEND||CRON||*;*;*;*;*;*||tick",
                                                   "00000002||SEND||EVENT||GO||went",
                                                   kHotKeyLine,
                                               }));
    HostState().SetSourceNames({"Line-1"});
    HostState().ClearCalls();
    threads_before_ = ThreadCount();
    windows_before_ = MessageWindowCount();
  }
  void TearDown() override { DeleteFileA(ini_.c_str()); }

  // LOAD with the task list, then waits for the cron task and runs the
  // event task: the module's schedule thread, windows, timer and hot key
  // are all in use when the test goes on.
  void LoadAndRunTasks(ReferenceHost& host, const ReferenceHost::Instance& instance) {
    ASSERT_EQ(host.LoadCommand(instance, kRegistryPath, ini_), 0);
    host.Pump(5000, [] { return SentCount("tick") >= 1; });
    ASSERT_GE(SentCount("tick"), 1u) << "the cron task did not run";
    ASSERT_EQ(host.EventCommand(instance, "GO"), 0);
    host.Pump(5000, [] { return SentCount("went") >= 1; });
    ASSERT_EQ(SentCount("went"), 1u) << "the event task did not run";
    EXPECT_FALSE(CombinationIsFree(MOD_CONTROL | MOD_ALT, VK_F9)) << "the hot-key task holds its shortcut";
  }

  // For a host that loads the module itself rather than with LoadModule,
  // and so never releases its instances.
  static void UseExports(ReferenceHost& host, HMODULE module) {
    host.ExecutePluginCommand = reinterpret_cast<TExecutePluginCommand>(
        reinterpret_cast<void*>(GetProcAddress(module, "ExecutePluginCommand")));
    host.GetLogEx = reinterpret_cast<TGetLogEx>(reinterpret_cast<void*>(GetProcAddress(module, "GetLogEx")));
    ASSERT_NE(host.ExecutePluginCommand, nullptr);
  }
  // A host calls nothing of a module it has freed.
  static void ForgetExports(ReferenceHost& host) {
    host.ExecutePluginCommand = nullptr;
    host.GetLogEx = nullptr;
  }

  // FreeLibrary, which must not have to end a schedule thread by force.
  static void FreeAndCheckDetach(HMODULE module) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FreeLibrary(module));
    const std::string detach_output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(detach_output.find("terminated"), std::string::npos)
        << "a schedule thread had to be ended by force:\n" << detach_output;
  }

  void ExpectNothingLeft() {
    EXPECT_EQ(GetModuleHandleW(kModule), nullptr) << "FreeLibrary left the module mapped";
    EXPECT_EQ(ThreadCount(), threads_before_) << "a thread of the module is left";
    EXPECT_EQ(MessageWindowCount(), windows_before_) << "a window of the module is left";
    EXPECT_TRUE(CombinationIsFree(MOD_CONTROL | MOD_ALT, VK_F9)) << "the shortcut is still registered";
  }

  ReferenceHost host;
  std::string ini_ = TempIniFile();
  int threads_before_ = 0;
  int windows_before_ = 0;
};

TEST_F(ModuleUnload, UnloadReleaseAndFreeLibraryUnmapTheModuleAndALoadMapsItAfresh) {
  // Twice: the second LoadLibrary maps the module afresh. (No SCOPED_TRACE
  // here: GoogleTest starts a thread for it under Windows.)
  for (int round = 0; round < 2; ++round) {
    HostState().ClearCalls();
    ASSERT_TRUE(host.LoadModule(kModule));
    const ReferenceHost::Instance instance = host.AddInstance();
    LoadAndRunTasks(host, instance);
    ASSERT_EQ(host.UnloadCommand(instance), 0);
    host.Release(instance);
    host.UnloadModule();  // FreeLibrary
    host.Pump(100);
    ExpectNothingLeft();
  }
}

TEST_F(ModuleUnload, FreeLibraryWithAnInstanceLoadedStopsItsTasksAndCallsTheHostNoMore) {
  // The host's own bookkeeping stays out of it: it loads, LOADs and frees,
  // and never releases the instance.
  const HMODULE module = LoadLibraryW(kModule);
  ASSERT_NE(module, nullptr);
  UseExports(host, module);
  const ReferenceHost::Instance instance = host.AddInstance();
  LoadAndRunTasks(host, instance);
  host.Pump(200);  // what the module told the host so far is handled
  HostState().ClearCalls();
  const std::size_t log_lines = host.Log().size();

  FreeAndCheckDetach(module);
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, host.Window(), 0, 0, PM_NOREMOVE))
      << "the module posted message " << msg.message << " to the host while it was freed";
  ForgetExports(host);
  host.Pump(2500);  // the cron task was due every second
  EXPECT_TRUE(HostState().Calls().empty()) << "the freed module called the host: " << HostState().Calls().front();
  EXPECT_EQ(host.Log().size(), log_lines) << "the freed module sent log lines";
  ExpectNothingLeft();

  // And it loads again.
  const HMODULE again = LoadLibraryW(kModule);
  ASSERT_NE(again, nullptr);
  FreeLibrary(again);
  EXPECT_EQ(GetModuleHandleW(kModule), nullptr);
}

// Hosts often make instances on a thread of their own and free the module
// from another: the module's windows then belong to a thread that is not the
// one in DllMain, which may be waiting for the loader lock and will dispatch
// their messages once the module's code is gone.
TEST_F(ModuleUnload, FreeLibraryFromAnotherThreadLeavesTheLoadingThreadsWindowsHarmless) {
  const HMODULE module = LoadLibraryW(kModule);
  ASSERT_NE(module, nullptr);
  const HANDLE loaded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const HANDLE freed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::string> calls_after;
  std::size_t log_lines = 0;
  std::size_t log_lines_after = 0;
  int windows_after = -1;
  std::thread loading([&] {
    ReferenceHost other;  // its window and the module's windows are this thread's
    UseExports(other, module);
    const ReferenceHost::Instance instance = other.AddInstance();
    LoadAndRunTasks(other, instance);
    other.Pump(200);
    HostState().ClearCalls();
    log_lines = other.Log().size();
    SetEvent(loaded);
    WaitForSingleObject(freed, INFINITE);  // dispatching nothing meanwhile
    ForgetExports(other);
    other.Pump(2500);  // the module's windows get their last messages, due times pass
    calls_after = HostState().Calls();
    log_lines_after = other.Log().size();
    windows_after = MessageWindowCount() - 1;  // without this host's own
  });
  const bool ready = WaitForSingleObject(loaded, 30000) == WAIT_OBJECT_0;
  if (ready) FreeAndCheckDetach(module);
  SetEvent(freed);
  loading.join();
  CloseHandle(loaded);
  CloseHandle(freed);
  ASSERT_TRUE(ready) << "the loading thread did not get its tasks running";

  EXPECT_TRUE(calls_after.empty()) << "the freed module called the host: " << calls_after.front();
  EXPECT_EQ(log_lines_after, log_lines) << "the freed module sent log lines";
  EXPECT_EQ(windows_after, windows_before_) << "a window of the module outlived its thread's messages";
  ExpectNothingLeft();
  const HMODULE again = LoadLibraryW(kModule);
  ASSERT_NE(again, nullptr) << "the module does not load again";
  FreeLibrary(again);
}

TEST_F(ModuleUnload, StressInstancesCreatedAndReleasedLeaveTheHeapsAsTheyWere) {
  constexpr int kWarmUp = 20;
  constexpr int kCycles = 400;
  ASSERT_TRUE(host.LoadModule(kModule));
  const auto cycle = [&](bool with_load) {
    const ReferenceHost::Instance instance = host.AddInstance();
    TPluginCallRec rec = host.MakeRecord(instance, nullptr);
    ASSERT_NE(host.GetModuleType(&rec), 0u);  // the first call makes the instance
    if (with_load) {
      ASSERT_EQ(host.LoadCommand(instance, kRegistryPath, ini_), 0);
      ASSERT_EQ(host.UnloadCommand(instance), 0);
    }
    host.Release(instance);
    // The host's record of the load's log lines is the host's memory.
    host.ClearRecords();
  };
  for (const bool with_load : {false, true}) {
    for (int i = 0; i < kWarmUp; ++i) cycle(with_load);
    host.Pump(50);
    const HeapUse before = ReadHeapUse();
    const int threads_before = ThreadCount();
    for (int i = 0; i < kCycles; ++i) cycle(with_load);
    host.Pump(50);
    // A leak of a few bytes per instance adds up to thousands here; the
    // run may leave less than one byte per cycle.
    ExpectGrowthBelow(before, ReadHeapUse(), kCycles,
                      std::to_string(kCycles) + (with_load ? " instances with LOAD and UNLOAD" : " instances"));
    EXPECT_EQ(ThreadCount(), threads_before);
  }
  host.UnloadModule();
  EXPECT_EQ(GetModuleHandleW(kModule), nullptr);
}

TEST_F(ModuleUnload, StressReloadingTheModuleLeavesOnlyTheRuntimesCrumbs) {
  constexpr int kWarmUp = 5;
  constexpr int kReloads = 50;
  // Each load's copy of the C++ and thread run-times leaves a few hundred
  // bytes of its own (locks of its statics, its data for this thread);
  // the exception-handling reserve of about 19 KB a load must not be left.
  constexpr SIZE_T kCrumbsPerReload = 1024;
  const auto reload = [&] {
    ASSERT_TRUE(host.LoadModule(kModule));
    const ReferenceHost::Instance instance = host.AddInstance();
    ASSERT_EQ(host.LoadCommand(instance, kRegistryPath, ini_), 0);
    ASSERT_EQ(host.UnloadCommand(instance), 0);
    host.Release(instance);
    host.UnloadModule();
    ASSERT_EQ(GetModuleHandleW(kModule), nullptr);
  };
  for (int i = 0; i < kWarmUp; ++i) reload();
  host.Pump(50);
  const HeapUse before = ReadHeapUse();
  for (int i = 0; i < kReloads; ++i) reload();
  host.Pump(50);
  ExpectGrowthBelow(before, ReadHeapUse(), kReloads * kCrumbsPerReload, std::to_string(kReloads) + " reloads");
}

}  // namespace
