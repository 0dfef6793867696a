// The task engine as a host sees it: task lines in an INI file, "LOAD",
// host events, and what the module then does in the host (the calls of the
// exported host functions, log lines collected with GetLogEx, events).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../../bench/process_stats_win.h"
#include "reference_host.h"

namespace {

using zhost::HostState;
using zhost::ReferenceHost;

constexpr char kRegistryPath[] = "Software\\Zorvane\\Tests\\TaskEngine";

std::string TempIniFile() {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "zv_task_engine_" + std::to_string(GetCurrentProcessId()) + ".ini";
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class TaskEngine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.LoadModule(L"zorvane.dll")) << "LoadLibrary failed: " << GetLastError();
    HostState().SetSourceNames({"Line-1", "Line-2"});
    HostState().ClearCalls();
  }

  void TearDown() override {
    if (loaded_) host.UnloadCommand(instance_);
    if (instance_.handle != 0) host.Release(instance_);
    host.UnloadModule();
    DeleteFileA(ini_.c_str());
  }

  void Load(const std::vector<std::string>& lines) { LoadStored(zhost::TaskSettingsText(lines)); }

  // Loads a settings file as it stands.
  void LoadStored(const std::string& settings_text) {
    const HANDLE file = CreateFileA(ini_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, settings_text.data(), static_cast<DWORD>(settings_text.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, settings_text.size());
    instance_ = host.AddInstance();
    ASSERT_EQ(host.LoadCommand(instance_, kRegistryPath, ini_), 0);
    loaded_ = true;
  }

  void Reload(const std::vector<std::string>& lines) {
    ASSERT_TRUE(zhost::WriteTaskSettings(ini_, lines));
    // The settings commands leave the result as they found it.
    ASSERT_EQ(host.SettingsCommand(instance_, "LOAD-SETTINGS-NOW", true), PLUGIN_RESULT_NOT_HANDLED);
  }

  std::int32_t HostEvent(const std::string& name) { return host.EventCommand(instance_, name); }

  // Log texts without the module's title.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    for (const auto& line : host.Log()) {
      std::string text = line.text;
      if (StartsWith(text, "Zorvane. ")) text.erase(0, 9);
      texts.push_back(text);
    }
    return texts;
  }

  // The texts fSendString received, in order.
  static std::vector<std::string> Sent() {
    std::vector<std::string> texts;
    for (const std::string& call : HostState().Calls()) {
      if (!StartsWith(call, "fSendString(")) continue;
      const std::size_t comma = call.find(", ");
      texts.push_back(call.substr(comma + 2, call.size() - comma - 3));
    }
    return texts;
  }

  static std::size_t CountOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
  }

  // Pumps until `count` texts have been sent, or `ms` have passed.
  void PumpUntilSent(std::size_t count, DWORD ms = 5000) {
    host.Pump(ms, [&] { return Sent().size() >= count; });
  }

  ReferenceHost host;
  ReferenceHost::Instance instance_;
  std::string ini_ = TempIniFile();
  bool loaded_ = false;
};

TEST_F(TaskEngine, EachActionCallsTheHostAndLogsItsRun) {
  Load({
      "00000001||OPEN||EVENT||GO||Line-1",
      "00000002||close||EVENT||GO||Line-1",
      "00000003||SEND||EVENT||GO||text with  spaces",
      "00000004||NEWLOG||EVENT||GO||Line-2",
      "00000005||EVENT||EVENT||GO||port-open",
      "00000006||OPEN||EVENT||GO",
      "00000007||LOCK||EVENT||GO||Line-1",
      "00000008||NEWLOG||EVENT||GO||Nowhere",
      "00000009||SEND||EVENT||GO||last",
  });
  ASSERT_EQ(HostEvent("GO"), 0);
  PumpUntilSent(2);
  host.Pump(200);

  const std::vector<std::string> expected_log = {
      "Task line 6 (00000006): the OPEN action has no argument: when the task runs it logs \"OPEN: Invalid "
      "argument\" and does nothing",
      "Task line 7 (00000007): unknown action \"LOCK\": when the task runs it only logs \"Executing task: LOCK\" "
      "and does nothing",
      "9 tasks loaded: 0 scheduled, 0 hot keys, 0 after another task, 9 on host events",
      "Executing task: Open data source", "Executing task: Close data source",
      "Executing task: Send data",        "Executing task: New log file",
      "Executing task: Generate event",   "Executing task: Open data source",
      "Open data source: Invalid argument", "Executing task: LOCK",
      "Executing task: New log file",     "Executing task: Send data",
  };
  EXPECT_EQ(LogTexts(), expected_log);
  for (const auto& line : host.Log()) {
    const int level = StartsWith(line.text, "Zorvane. Task line") ? 1
                      : line.text.find("Invalid argument") != std::string::npos ? 0
                                                                                 : 2;
    EXPECT_EQ(line.level, level) << line.text;
  }

  const std::vector<std::string> calls = HostState().Calls();
  const std::vector<std::string> expected_calls = {
      "Dorvell_GetConfigID(Line-1) = 101", "Dorvell_StartPause(101, 1)",
      "Dorvell_GetConfigID(Line-1) = 101", "Dorvell_StartPause(101, 0)",
      "fSendString(" + std::to_string(instance_.index) + ", text with  spaces)",
      "Dorvell_GetConfigID(Line-2) = 102", "Dorvell_SetOption(102, \\u1\\u1)",
      // An unknown data source: the host's answer goes on unchecked.
      "Dorvell_GetConfigID(Nowhere) = -1", "Dorvell_SetOption(-1, \\u1\\u1)",
      "fSendString(" + std::to_string(instance_.index) + ", last)",
  };
  ASSERT_EQ(calls.size(), expected_calls.size());
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_TRUE(StartsWith(calls[i], expected_calls[i])) << calls[i];

  const auto events = host.Events();
  ASSERT_EQ(events.size(), 1u);
  const zhost::Row expected_event = {{"EVENT-TYPE", "PORT-OPEN"}};
  EXPECT_EQ(events[0].values, expected_event) << "the event type goes to the host in upper case";
}

TEST_F(TaskEngine, HostEventsRunTheWaitingTasksOncePerCheckPass) {
  Load({
      "00000001||SEND||EVENT||PORT-OPEN||first",
      "00000002||SEND||EVENT||port-open||lower case",
      "00000003||SEND||EVENT||PORT-OPEN||second",
      "00000004||SEND||EVENT||PORT-CLOSE||other",
  });
  // Reported twice before the pass runs: each waiting task runs once.
  ASSERT_EQ(HostEvent("PORT-OPEN"), 0);
  ASSERT_EQ(HostEvent("PORT-OPEN"), 0);
  ASSERT_EQ(HostEvent("NOBODY-WAITS"), 0);
  PumpUntilSent(2);
  host.Pump(1200);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"first", "second"}));

  ASSERT_EQ(HostEvent("PORT-OPEN"), 0);
  PumpUntilSent(4);
  host.Pump(600);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"first", "second", "first", "second"}));
}

TEST_F(TaskEngine, EventsFromAnotherHostThreadRunTheTasksOnTheInstancesThread) {
  Load({"00000001||SEND||EVENT||GO||from the timer's thread"});
  DWORD action_thread = 0;
  HostState().on_call = [&](const std::string&) { action_thread = GetCurrentThreadId(); };
  std::int32_t result = -99;
  std::thread reporter([&] { result = HostEvent("GO"); });
  reporter.join();
  PumpUntilSent(1);
  HostState().on_call = nullptr;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"from the timer's thread"}));
  EXPECT_EQ(action_thread, GetCurrentThreadId());
}

TEST_F(TaskEngine, AnInstanceMadeOnAThreadThatHasEndedStillRunsEventTasks) {
  ASSERT_TRUE(zhost::WriteTaskSettings(ini_, {"00000001||SEND||EVENT||GO||after all"}));
  instance_ = host.AddInstance();
  // A host asking for the module type on a worker thread makes the instance there.
  std::thread([&] {
    TPluginCallRec rec = host.MakeRecord(instance_, nullptr);
    host.GetModuleType(&rec);
  }).join();
  ASSERT_EQ(host.LoadCommand(instance_, kRegistryPath, ini_), 0);
  loaded_ = true;
  ASSERT_EQ(HostEvent("GO"), 0);
  PumpUntilSent(1);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"after all"}));
}

TEST_F(TaskEngine, AfterTasksFollowAtOnceOrAfterTheirDelay) {
  Load({
      "0000000A||SEND||EVENT||GO||A",
      "0000000C||SEND||AFTER||Y;1;0;0000000B||C after 1 s",
      "0000000B||SEND||AFTER||N;1;0;0000000A||B at once",
      "0000000D||SEND||AFTER||N;1;0;0000000B||D at once",
      // The chain meets an identifier it has run: it stops there.
      "0000000A||SEND||AFTER||N;1;0;0000000D||A again",
      // A reference to itself counts as none.
      "0000000E||SEND||AFTER||N;1;0;0000000E||never",
  });
  ASSERT_EQ(HostEvent("GO"), 0);
  PumpUntilSent(3);
  // Immediate followers run depth-first in the same pass, in list order.
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A", "B at once", "D at once"}));
  PumpUntilSent(4);
  host.Pump(1500);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A", "B at once", "D at once", "C after 1 s"}));
}

TEST_F(TaskEngine, APredecessorRunningAgainRestartsTheDelay) {
  Load({
      "00000001||SEND||EVENT||GO||first",
      "00000002||SEND||AFTER||Y;3;0;00000001||follower",
  });
  ASSERT_EQ(HostEvent("GO"), 0);
  PumpUntilSent(1);
  host.Pump(1000);
  ASSERT_EQ(HostEvent("GO"), 0);
  PumpUntilSent(2);
  // Past the first deadline, before the restarted one.
  host.Pump(2600);
  EXPECT_EQ(CountOf(Sent(), "follower"), 0u) << "the second run restarted the deadline";
  PumpUntilSent(3, 5000);
  host.Pump(1000);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"first", "first", "follower"}));
}

TEST_F(TaskEngine, DelayedRunsDeepInAChainStartedByACheckPassStillRun) {
  // The event task runs in a check pass; its immediate follower arms a
  // delay. The pass must keep the timer for it.
  Load({
      "00000001||SEND||EVENT||GO||event",
      "00000002||SEND||AFTER||N;1;0;00000001||at once",
      "00000003||SEND||AFTER||Y;1;0;00000002||one second later",
  });
  ASSERT_EQ(HostEvent("GO"), 0);
  PumpUntilSent(3, 6000);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"event", "at once", "one second later"}));
}

TEST_F(TaskEngine, ABadScheduleIsReportedAndTheOtherLinesStillRun) {
  Load({
      "00000001||SEND||CRON||*;*;*;*;*;*||tick",
      "a||b||c",
      "00000003||SEND||CRON||*;*;*;*;*;99||never",
      "00000004||SEND||MONTHLY||00:00;NN;1;1;40||never either",
      "00000005||SEND||CRON||*;*;*;*;*;*||tock",
  });
  host.Pump(3500, [&] { return CountOf(Sent(), "tick") >= 2 && CountOf(Sent(), "tock") >= 2; });
  EXPECT_GE(CountOf(Sent(), "tick"), 2u);
  EXPECT_GE(CountOf(Sent(), "tock"), 2u);
  EXPECT_EQ(CountOf(Sent(), "never") + CountOf(Sent(), "never either"), 0u);

  std::vector<std::string> errors;
  for (const auto& line : host.Log()) {
    if (line.level == 0) errors.push_back(line.text);
  }
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(StartsWith(errors[0], "Zorvane. Unable to add task #2: ")) << errors[0];
  EXPECT_TRUE(StartsWith(errors[1], "Zorvane. Unable to add task #3: Invalid cron format")) << errors[1];
}

// A 32-bit host has room for a few hundred thread stacks, and a task list
// of 2,000 schedules once took the process's last memory and ended it.
// Schedules share a thread now: every line is scheduled, a handful of
// threads serve them, the host still has memory to work with, and the
// tasks run.
TEST_F(TaskEngine, StressTwoThousandSchedulesLeaveTheHostItsThreadsAndMemory) {
  constexpr int kLines = 2000;
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%08Xi||SEND||CRON||*;*;*;*;*;*/5||s%04d", 1000000 + i, i);
    lines.push_back(line);
  }
  const int threads_before = zv::bench::ThreadCount();
  Load(lines);
  EXPECT_LE(zv::bench::ThreadCount(), threads_before + 4) << "2,000 schedules, a handful of threads";

  const auto log = host.Log();
  for (const auto& line : log) EXPECT_NE(line.level, 0) << line.text;
  const std::string summary = "Zorvane. 2000 tasks loaded: 2000 scheduled, ";
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const auto& line) { return StartsWith(line.text, summary); }));

  void* block = VirtualAlloc(nullptr, 256u << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  EXPECT_NE(block, nullptr) << "the host can still take 256 MiB";
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
  PumpUntilSent(kLines, 7000);
  EXPECT_GE(Sent().size(), static_cast<std::size_t>(kLines)) << "every task ran at its due time";
}

// After a load the host hears what will not run as written: the refusals
// as errors, one warning per line that runs otherwise than it reads, the
// shortcuts another program holds, and a summary of what was loaded.
TEST_F(TaskEngine, ALoadReportsWhatRunsOtherwiseThanWritten) {
  const HWND other_program = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(other_program, nullptr);
  ASSERT_TRUE(RegisterHotKey(other_program, 1, MOD_CONTROL | MOD_ALT, VK_F10));
  std::string settings = zhost::TaskSettingsText({
      "00000001||SEND||DAILY||8:30;NN;1;1||x",
      "00000002 || send || cron || *;*;*;*;*;*/3 || y",
      "00000003||SEND||DAILLY||00:00;NN;1;1||x",
      "00000004||SEND||WEEKLY||07:00;NN;1;1;Mon-Fri||x",
      "00000005||SEND||CRON||*;*;*;*;*;99||refused",
      "00000006||SEND||HOTKEY||Ctrl+Alt+F10;C079||taken",
      "00000007||OPEN||AFTER||N;1;0;DEADBEEF||Line-1",
      "00000008||SEND||EVENT||GO||SET +5V",
  });
  // Written by hand: "+" where a space is meant is "+" in the stored value.
  settings.replace(settings.find("SET %2B5V"), 9, "SET +5V");
  LoadStored(settings);
  UnregisterHotKey(other_program, 1);
  DestroyWindow(other_program);

  std::vector<std::string> log;
  for (const auto& line : host.Log()) log.push_back(std::to_string(line.level) + " " + line.text.substr(9));
  ASSERT_EQ(log.size(), 9u) << testing::PrintToString(log);
  EXPECT_TRUE(StartsWith(log[0], "0 Unable to add task #4: ")) << log[0];
  const std::vector<std::string> warnings_and_summary(log.begin() + 1, log.end());
  EXPECT_EQ(warnings_and_summary, (std::vector<std::string>{
      "1 Task line 1 (00000001): the time \"8:30\" is not HH:MM: the engine uses the schedule 0 0 0 * * * *",
      "1 Task line 2 (00000002 ): spaces around \"||\" are part of the items: the engine reads action \" SEND \" "
      "(unknown: the task does nothing), mode \" CRON \" (unknown: run as DAILY), identifier \"00000002 \": the "
      "engine uses the schedule 0 0 0 * * * *",
      "1 Task line 3 (00000003): unknown mode \"DAILLY\", run as DAILY: the engine uses the schedule 0 0 0 * * * *",
      "1 Task line 4 (00000004): the day-of-week list item \"Mon-Fri\" is not a number or a range: the engine "
      "drops it: the engine uses the schedule 0 0 7 * * * *",
      "1 Task line 6 (00000006): the hot key Ctrl+Alt+F10 is taken by another program: pressing it does not run "
      "the task",
      "1 Task line 7 (00000007): the preceding task DEADBEEF is not in the list: this task never runs",
      "1 Task line 8 (00000008): \"+\" in the stored value reads as a space: the argument is \"SET  5V\" (write "
      "%2B for a plus sign)",
      "2 8 tasks loaded: 4 scheduled, 1 hot key, 1 after another task, 1 on host events, 1 line refused",
  }));

  // A well-formed list: nothing but the summary.
  host.ClearRecords();
  Reload({"00000001||SEND||DAILY||08:30;NN;1;1||x", "00000002||SEND||HOTKEY||Ctrl+Alt+F10;C079||free now"});
  log.clear();
  for (const auto& line : host.Log()) log.push_back(std::to_string(line.level) + " " + line.text.substr(9));
  EXPECT_EQ(log, (std::vector<std::string>{"2 2 tasks loaded: 1 scheduled, 1 hot key, 0 after another task, "
                                           "0 on host events"}));
}

TEST_F(TaskEngine, AReloadWithoutLinesStopsEverySchedulesAndReleasesEveryHotKey) {
  Load({
      "00000001||SEND||CRON||*;*;*;*;*;*||tick",
      "00000002||SEND||HOTKEY||Ctrl+Alt+F12;C07B||pressed",
      "00000003||SEND||HOTKEY||Ctrl+Alt+F12;C07B||pressed too",
  });
  PumpUntilSent(1, 3000);
  ASSERT_EQ(CountOf(Sent(), "tick"), 1u);

  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(RegisterHotKey(window, 1, MOD_CONTROL | MOD_ALT, VK_F12)) << "the module holds Ctrl+Alt+F12";

  Reload({});
  HostState().ClearCalls();
  host.Pump(2200);
  EXPECT_TRUE(Sent().empty()) << "no schedule is left";
  EXPECT_TRUE(RegisterHotKey(window, 1, MOD_CONTROL | MOD_ALT, VK_F12)) << "the shortcut is free again";
  UnregisterHotKey(window, 1);
  DestroyWindow(window);
}

TEST_F(TaskEngine, AReloadRunsTheNewTasksOnSchedulesItKeeps) {
  Load({
      "00000001||SEND||CRON||*;*;*;*;*;*||tick",
      "00000002||SEND||CRON||*;*;*;*;*;*/2||every other second",
  });
  PumpUntilSent(1, 3000);
  // The first line keeps its schedule text, so its schedule may keep
  // running; it must run the task that now stands at its place.
  Reload({
      "00000003||SEND||CRON||*;*;*;*;*;*||tock",
      "00000004||SEND||DAILY||08:30;NN;1;1||not now",
  });
  HostState().ClearCalls();
  host.Pump(2500);
  const std::vector<std::string> sent = Sent();
  EXPECT_GE(CountOf(sent, "tock"), 1u);
  EXPECT_EQ(CountOf(sent, "tock"), sent.size()) << "only the new tasks run";
}

// Host threads report events while the instance's thread reloads the tasks
// and runs them: every run is of a task that existed, nothing hangs, and
// the last event after the storm still runs its task.
TEST_F(TaskEngine, StressEventsDuringReloads) {
  const std::vector<std::string> first = {
      "00000001||SEND||EVENT||GO||one",
      "00000002||SEND||AFTER||N;1;0;00000001||one follows",
      "00000003||SEND||CRON||*;*;*;*;*;*||tick",
  };
  const std::vector<std::string> second = {
      "00000004||SEND||EVENT||GO||two",
      "00000005||SEND||AFTER||Y;1;0;00000004||two later",
      "00000006||SEND||HOTKEY||Ctrl+Alt+F11;C07A||never pressed",
  };
  Load(first);
  std::atomic<bool> stop{false};
  std::vector<std::thread> reporters;
  for (int t = 0; t < 3; ++t) {
    reporters.emplace_back([&] {
      while (!stop) {
        HostEvent("GO");
        Sleep(1);
      }
    });
  }
  const ULONGLONG end = GetTickCount64() + 4000;
  for (int round = 0; GetTickCount64() < end; ++round) {
    Reload(round % 2 == 0 ? second : first);
    host.Pump(60);
  }
  stop = true;
  for (auto& reporter : reporters) reporter.join();

  Reload(first);
  HostState().ClearCalls();
  ASSERT_EQ(HostEvent("GO"), 0);
  host.Pump(5000, [&] { return CountOf(Sent(), "one follows") >= 1; });
  EXPECT_EQ(CountOf(Sent(), "one"), 1u);
  EXPECT_EQ(CountOf(Sent(), "one follows"), 1u);
  for (const std::string& text : Sent()) EXPECT_TRUE(text == "one" || text == "one follows" || text == "tick") << text;
}

class Queries : public TaskEngine {
 protected:
  // Asks the module through the host's EVENT command; the module adds the
  // "RESULT" item.
  VARIANT Ask(const std::string& name, zhost::ListPtr& params) {
    params.reset(zhost::NewList());
    zhost::AddText(params.get(), "EVENT-TYPE", name);
    zhost::AddText(params.get(), "COMMAND", "EVENT");
    TPluginCallRec rec = host.MakeRecord(instance_, params.get());
    EXPECT_EQ(host.ExecutePluginCommand(&rec), 0);
    const TqelParamsListItem* result = zhost::Find(params.get(), "RESULT");
    VARIANT empty;
    VariantInit(&empty);
    return result != nullptr ? result->Value : empty;
  }

  // The UTF-8 answers carry one byte per character.
  std::string AskUtf8(const std::string& name) {
    zhost::ListPtr params;
    const VARIANT value = Ask(name, params);
    if (value.vt != VT_BSTR) return "(not a text)";
    std::string bytes;
    for (UINT i = 0; i < SysStringLen(value.bstrVal); ++i) bytes += static_cast<char>(value.bstrVal[i] & 0xFF);
    return bytes;
  }
};

TEST_F(Queries, TheEditorsQuestionsAreAnswered) {
  HostState().SetSourceNames({"Line-1", "W\xE4geband"});  // "Wägeband" in Windows-1252
  Load({});

  EXPECT_EQ(AskUtf8("GetConfigs"), "Line-1\r\nW\xC3\xA4geband\r\n") << "UTF-8 of the host's text";
  EXPECT_EQ(AskUtf8("GetShortDayNames"), "\r\nSun\r\nMon\r\nTue\r\nWed\r\nThu\r\nFri\r\nSat");

  zhost::ListPtr params;
  const VARIANT ids = Ask("GetEventIds", params);
  EXPECT_EQ(zhost::ValueText(ids),
            "LOG-MESSAGE\r\nNEW-LOG-FILE\r\nLOG-FILE-DELETE\r\nNEW-DATA-PACKET\r\nERROR-WRITE-FILE\r\nPORT-OPEN\r\n"
            "PORT-CLOSE\r\nCONFIG-CHANGE\r\nUSER-LOGOOF\r\nUSER-LOGON\r\nSTOP-SERVICE\r\n");
}

TEST_F(Queries, AHostWithoutItsConfigurationListGetsAnEmptyAnswer) {
  // A module loaded by a host module that exports no host functions.
  instance_ = host.AddInstance();
  ASSERT_EQ(host.Command(instance_, "LOAD",
                         [&](TqelParamsList* params) {
                           zhost::AddInt(params, "HANDLE", static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(
                                                               GetModuleHandleW(L"kernel32.dll"))));
                           zhost::AddText(params, "RegistryPath", kRegistryPath);
                           zhost::AddText(params, "INI-FILE", ini_);
                         }),
            0);
  loaded_ = true;
  EXPECT_EQ(AskUtf8("GetConfigs"), "");
}

}  // namespace
