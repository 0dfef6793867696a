// The module's exports as a host sees them: zorvane.dll loaded with
// LoadLibrary, records and parameter lists built by the reference host.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "../win/own_window.h"
#include "reference_host.h"

namespace {

using zhost::ReferenceHost;

// How many written lines one delivered line stands for: "text xN" is N.
long long LinesIn(const std::string& line) {
  // The count comes from the last " x" in the line: nothing after it, or any non-digit after it,
  // means the line stands for one; "Invalid call parameters x2" gives 2, "box xray" gives 1.
  const std::size_t x = line.rfind(" x");
  if (x == std::string::npos || x + 2 >= line.size()) return 1;
  for (std::size_t i = x + 2; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return 1;
  }
  return std::stoll(line.substr(x + 2));
}

class Boundary : public testing::Test {
 protected:
  // A fresh ReferenceHost loads the library for every test, so no instance or queued log line
  // carries over from another test.
  void SetUp() override { ASSERT_TRUE(host.LoadModule(L"zorvane.dll")) << "LoadLibrary failed: " << GetLastError(); }

  // A data call that never creates: -1 when the instance does not exist
  // (or is unloading), the worker's result otherwise.
  std::int32_t ProbeGetData(const ReferenceHost::Instance& instance) {
    zhost::ListPtr params(zhost::NewList());
    TPluginCallRec rec = host.MakeRecord(instance, params.get());
    return host.GetData(&rec);
  }

  // Runs a command with a parameter list that fails the integrity check:
  // the module logs one error line for it.
  std::int32_t BrokenCommand(const ReferenceHost::Instance& instance) {
    zhost::ListPtr params(zhost::NewList());
    zhost::AddText(params.get(), "COMMAND", "EVENTS-SUPPORT");
    // Clearing the mark makes the list fail the module's integrity check while the COMMAND item is
    // still there.
    params->Magic = 0;
    TPluginCallRec rec = host.MakeRecord(instance, params.get());
    const std::int32_t result = host.ExecutePluginCommand(&rec);
    // Restored once the call returns, leaving the list as NewList made it when ListPtr frees it.
    params->Magic = QEL_PARAMS_LIST_MAGIC;
    return result;
  }

  ReferenceHost host;
};

TEST_F(Boundary, AnswersWithoutAnInstanceForHandleZero) {
  EXPECT_EQ(host.GetPluginIntfVersion(), 4);
  // A record with no instance behind it: every query below gets a neutral answer and none creates
  // one.
  ReferenceHost::Instance none{0, 7};
  TPluginCallRec rec = host.MakeRecord(none, nullptr);
  EXPECT_EQ(host.GetModuleType(&rec), 0u);
  EXPECT_FLOAT_EQ(host.GetAppMinVersion(&rec), -1.0f);
  EXPECT_EQ(host.MultiThreadSupport(&rec), 0);
  EXPECT_EQ(host.GetModuleDescription(&rec), nullptr);
  std::uint32_t size = 99;
  // The size is preset to 99 so its drop to 0 shows the call wrote it.
  EXPECT_EQ(host.GetModuleInfo(&rec, nullptr, &size), 0);
  EXPECT_EQ(size, 0u);
  // A null record is refused with PLUGIN_RESULT_INVALID rather than read.
  EXPECT_EQ(host.ExecutePluginCommand(nullptr), PLUGIN_RESULT_INVALID);
  EXPECT_EQ(host.GetData(nullptr), PLUGIN_RESULT_INVALID);
  host.ShowOptionsDialog(nullptr);  // accepted: nothing to report into
  rec.Params = nullptr;
  host.ShowOptionsDialog(&rec);
  // With no parameter list, the dialog call reports 2 in Result instead of showing anything.
  EXPECT_EQ(rec.Result.Value, 2u) << "no instance";
}

TEST_F(Boundary, TheModuleDescribesItselfFromItsStoredForm) {
  const auto instance = host.AddInstance();
  TPluginCallRec rec = host.MakeRecord(instance, nullptr);
  EXPECT_EQ(host.GetModuleType(&rec), 8u) << "mttEventsHandling, no options";
  EXPECT_FLOAT_EQ(host.GetAppMinVersion(&rec), 4.0f);
  EXPECT_EQ(host.MultiThreadSupport(&rec), 1);
  ASSERT_NE(host.GetModuleDescription(&rec), nullptr);
  EXPECT_STREQ(host.GetModuleDescription(&rec), "Zorvane");

  std::uint32_t needed = 0;
  EXPECT_EQ(host.GetModuleInfo(&rec, nullptr, &needed), 0);
  // The first call, with no buffer, only reports the size: 33 bytes of head plus the 7 bytes of
  // the description text.
  EXPECT_EQ(needed, 33u + 7u) << "the head and \"Zorvane\" in UTF-8";
  std::vector<std::uint8_t> buffer(needed);
  auto* info = reinterpret_cast<TModuleInfoRec*>(buffer.data());
  // Size is what the host says it supplied; the module checks it against what it needs before
  // writing.
  info->Size = needed;
  ASSERT_EQ(host.GetModuleInfo(&rec, info, &needed), 1);
  EXPECT_EQ(info->ModuleType, 8u);
  EXPECT_FLOAT_EQ(info->MinVersion, 4.0f);
  EXPECT_EQ(info->IsMultiThreadSupported, 1);
  EXPECT_EQ(info->DescriptionLength, 7u);
  // The description text is placed right after the head, inside the host's buffer, and Description
  // points at it there.
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(info->Description), buffer.data() + 33);
  EXPECT_EQ(std::string(info->Description, 7), "Zorvane");

  zhost::ListPtr params(zhost::NewList());
  zhost::AddText(params.get(), "COMMAND", "EVENTS-SUPPORT");
  zhost::AddNull(params.get(), "RESULT");
  rec.Params = params.get();
  ASSERT_EQ(host.ExecutePluginCommand(&rec), 0);
  EXPECT_EQ(zhost::FindText(params.get(), "RESULT"),
            "LOG-MESSAGE;NEW-LOG-FILE;LOG-FILE-DELETE;NEW-DATA-PACKET;ERROR-WRITE-FILE;PORT-OPEN;PORT-CLOSE;"
            "CONFIG-CHANGE;USER-LOGOFF;USER-LOGON;STOP-SERVICE");
}

TEST_F(Boundary, ExportWithoutDataSaysSoAtOnce) {
  const auto instance = host.AddInstance();
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  // Pumping after the load and clearing the records leaves only what the export call itself
  // delivers.
  host.Pump(50);
  host.ClearRecords();
  zhost::ListPtr params(zhost::NewList());
  TPluginCallRec rec = host.MakeRecord(instance, params.get());
  // Only the export bit is set, and no data packet is given.
  rec.ModuleTypes = 1u << mttDataExport;
  EXPECT_EQ(host.ProcessData(&rec), 0);
  const auto log = host.Log();  // delivered during the call, by WM_COPYDATA
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].level, 1);
  EXPECT_EQ(log[0].text, "Zorvane. No data for processing");
  // Delivered synchronously by WM_COPYDATA while ProcessData was still running, so the log holds
  // it as soon as the call returns.
  EXPECT_EQ(log[0].via, "WM_COPYDATA/2");
}

TEST_F(Boundary, RefusedRecordsCreateNothing) {
  const auto instance = host.AddInstance();
  zhost::ListPtr params(zhost::NewList());
  zhost::AddText(params.get(), "COMMAND", "EVENTS-SUPPORT");

  TPluginCallRec rec = host.MakeRecord(instance, params.get());
  // Neither record is accepted: one by its Size, one for lacking Params; the probe then shows
  // neither call created an instance.
  rec.Size = 101;
  EXPECT_EQ(host.ExecutePluginCommand(&rec), PLUGIN_RESULT_INVALID);
  rec.Size = 102;
  rec.Params = nullptr;
  EXPECT_EQ(host.ExecutePluginCommand(&rec), PLUGIN_RESULT_INVALID);
  EXPECT_EQ(ProbeGetData(instance), PLUGIN_RESULT_INVALID) << "an instance was created";

  rec.Params = params.get();
  // The same record with its Size restored and its list back is accepted and creates the instance.
  EXPECT_EQ(host.ExecutePluginCommand(&rec), 0);
  EXPECT_EQ(ProbeGetData(instance), 0) << "the instance exists now";
}

TEST_F(Boundary, ReleaseFreesTheInstanceAndTheNextCallMakesAFreshOne) {
  const auto instance = host.AddInstance();
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  ASSERT_EQ(ProbeGetData(instance), 0);

  TPluginCallRec release = host.MakeRecord(instance, nullptr);
  release.CallKind = PLUGIN_CALL_RELEASE;
  // Release frees the instance and itself answers PLUGIN_RESULT_INVALID; releasing again or a
  // final call on the freed handle gives the same answer and changes nothing.
  EXPECT_EQ(host.ExecutePluginCommand(&release), PLUGIN_RESULT_INVALID) << "no instance remains for the call";
  EXPECT_EQ(ProbeGetData(instance), PLUGIN_RESULT_INVALID);
  EXPECT_EQ(host.ExecutePluginCommand(&release), PLUGIN_RESULT_INVALID) << "releasing twice is harmless";

  TPluginCallRec final_call = host.MakeRecord(instance, nullptr);
  final_call.CallKind = PLUGIN_CALL_FINAL;
  EXPECT_EQ(host.ExecutePluginCommand(&final_call), PLUGIN_RESULT_INVALID);

  // The next ordinary command on the same handle creates a new instance.
  EXPECT_EQ(host.Command(instance, "EVENTS-SUPPORT"), 0) << "a fresh instance";
  EXPECT_EQ(ProbeGetData(instance), 0);
}

TEST_F(Boundary, CommandNamesAndResults) {
  const auto instance = host.AddInstance();
  zhost::ListPtr params(zhost::NewList());
  zhost::AddText(params.get(), "NOT-A-COMMAND", "LOAD");
  TPluginCallRec rec = host.MakeRecord(instance, params.get());
  EXPECT_EQ(host.ExecutePluginCommand(&rec), PLUGIN_RESULT_INVALID) << "no COMMAND";

  // Command names compare exactly, so lower-case "load" is not handled; an unknown name is also
  // not handled rather than invalid.
  EXPECT_EQ(host.Command(instance, "load"), PLUGIN_RESULT_NOT_HANDLED) << "commands compare exactly";
  EXPECT_EQ(host.Command(instance, "NO-SUCH-COMMAND"), PLUGIN_RESULT_NOT_HANDLED);
  EXPECT_EQ(host.Command(instance, "SAVE-SETTINGS-NOW", [](TqelParamsList* p) { zhost::AddInt(p, "NO-SAVE", 1); }),
            PLUGIN_RESULT_NOT_HANDLED);
  // A known command missing a required item is refused as invalid, except GET-MODULE-PARAMETER
  // without PARAM, which is only not handled.
  EXPECT_EQ(host.Command(instance, "EVENT"), PLUGIN_RESULT_INVALID) << "EVENT without EVENT-TYPE";
  EXPECT_EQ(host.Command(instance, "GET-MODULE-PARAMETER"), PLUGIN_RESULT_NOT_HANDLED) << "without PARAM";
  EXPECT_EQ(host.Command(instance, "ITEMS"), PLUGIN_RESULT_INVALID) << "without a RESULT item";
  EXPECT_EQ(host.Command(instance, "SET-STATE"), PLUGIN_RESULT_INVALID) << "without RESULT";
  EXPECT_EQ(host.Command(instance, "SET-ITEMS", [](TqelParamsList* p) { zhost::AddInt(p, "ITEMS", 5); }),
            PLUGIN_RESULT_INVALID)
      << "ITEMS must be text";

  // Parser items round trip through the host's RESULT item.
  ASSERT_EQ(host.Command(instance, "SET-ITEMS",
                         [](TqelParamsList* p) { zhost::AddText(p, "ITEMS", "Desc|NAME|integer|x\r\nD2|N2|nosuchtype"); }),
            0);
  zhost::ListPtr query(zhost::NewList());
  zhost::AddText(query.get(), "COMMAND", "ITEMS");
  zhost::AddNull(query.get(), "RESULT");
  TPluginCallRec items = host.MakeRecord(instance, query.get());
  ASSERT_EQ(host.ExecutePluginCommand(&items), 0);
  // The stored items come back normalised: "integer" as "Integer", and the unknown type
  // "nosuchtype" as an empty type with an empty last field.
  EXPECT_EQ(zhost::FindText(query.get(), "result"), "Desc|NAME|Integer|x\r\nD2|N2||");
  EXPECT_EQ(zhost::ItemClassName(zhost::Find(query.get(), "RESULT")), zhost::kItemClassName);
}

TEST_F(Boundary, AnswersGoOnlyIntoAResultItemTheHostSupplied) {
  const auto instance = host.AddInstance();
  zhost::ListPtr without(zhost::NewList());
  zhost::AddText(without.get(), "COMMAND", "EVENTS-SUPPORT");
  TPluginCallRec rec = host.MakeRecord(instance, without.get());
  ASSERT_EQ(host.ExecutePluginCommand(&rec), 0);
  // Without a RESULT item in the list the answer is dropped; the list gains no item.
  EXPECT_EQ(zhost::Find(without.get(), "RESULT"), nullptr) << "the module never adds RESULT";

  zhost::ListPtr with(zhost::NewList());
  zhost::AddText(with.get(), "COMMAND", "EVENTS-SUPPORT");
  // An integer item named in lower case is still taken as the result item and overwritten with the
  // text answer.
  zhost::AddInt(with.get(), "result", 0);
  rec.Params = with.get();
  ASSERT_EQ(host.ExecutePluginCommand(&rec), 0);
  const TqelParamsListItem* answer = zhost::Find(with.get(), "RESULT");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->Value.vt, VT_BSTR);
  // Two items before and after: COMMAND and the rewritten result.
  EXPECT_EQ(with->Count, 2) << "answered in place, nothing added";
}

TEST_F(Boundary, LoadsNestAndOnlyTheOutermostUnloadUnloads) {
  const auto instance = host.AddInstance();
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  // A second load on a loaded instance raises its load count instead of failing.
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  EXPECT_EQ(host.Command(instance, "UNLOAD"), 0);
  // One unload after two loads leaves the instance answering; only the second ends it.
  EXPECT_EQ(ProbeGetData(instance), 0) << "still loaded after one of two unloads";
  EXPECT_EQ(host.Command(instance, "UNLOAD"), 0);
  EXPECT_EQ(ProbeGetData(instance), PLUGIN_RESULT_INVALID) << "terminating after the last unload";
  // Once the count has reached zero, a further unload succeeds and has no effect.
  EXPECT_EQ(host.Command(instance, "UNLOAD"), 0) << "a third unload does nothing";
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  EXPECT_EQ(ProbeGetData(instance), 0) << "a new load after the last unload loads again";
}

TEST_F(Boundary, BrokenParameterListsAreLoggedAndCollectedWithTheSizeProtocol) {
  const auto instance = host.AddInstance();
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);  // gives the module our window
  host.Pump(100);
  host.ClearRecords();

  // Two identical error lines in a row are merged into one line ending in " x2".
  EXPECT_EQ(BrokenCommand(instance), PLUGIN_RESULT_EXCEPTION);
  EXPECT_EQ(BrokenCommand(instance), PLUGIN_RESULT_EXCEPTION);

  // Collect by hand before the notifications are dispatched.
  char small[8];
  TPluginCallRec rec = host.MakeRecord(instance, nullptr);
  // Eight bytes are too few: GetLogEx returns 0 and puts the needed size in Result as an integer,
  // leaving the lines queued.
  rec.Data.Size = sizeof small;
  // Data.Value carries the buffer address in a 32-bit field, so the cast holds only where
  // addresses fit in 32 bits.
  rec.Data.Value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(small));
  EXPECT_EQ(host.GetLogEx(&rec), 0);
  const std::uint32_t needed = rec.Result.Value;
  EXPECT_GT(needed, sizeof small);
  EXPECT_EQ(rec.Result.DataType, PLUGIN_DATA_INTEGER);

  std::vector<char> buffer(needed);
  rec.Data.Size = static_cast<std::int32_t>(needed);
  rec.Data.Value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer.data()));
  // With a buffer of exactly the needed size the whole text is copied and its length returned.
  ASSERT_EQ(host.GetLogEx(&rec), static_cast<std::int32_t>(needed));
  const std::string text(buffer.data(), needed);
  // The first byte marks the level of the line that follows it; here an error.
  EXPECT_EQ(text[0], '\x01') << "an error line";
  EXPECT_NE(text.find("{CMD?} Invalid call parameters x2\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  // Collecting empties the queue: the next call returns 0 with 0 needed.
  EXPECT_EQ(host.GetLogEx(&rec), 0) << "the queue is empty now";
  EXPECT_EQ(rec.Result.Value, 0u);

  // Capacity 0 discards what waits.
  EXPECT_EQ(BrokenCommand(instance), PLUGIN_RESULT_EXCEPTION);
  // A capacity of 0 reports the waiting size and drops the waiting lines, so the next call with a
  // full buffer finds nothing.
  rec.Data.Size = 0;
  EXPECT_EQ(host.GetLogEx(&rec), 0);
  EXPECT_GT(rec.Result.Value, 0u);
  rec.Data.Size = static_cast<std::int32_t>(needed);
  EXPECT_EQ(host.GetLogEx(&rec), 0);
  EXPECT_EQ(rec.Result.Value, 0u) << "discarded";
}

TEST_F(Boundary, NotificationsReachTheHostWindow) {
  const auto instance = host.AddInstance();
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  host.ClearRecords();
  EXPECT_EQ(BrokenCommand(instance), PLUGIN_RESULT_EXCEPTION);
  // Pumps the host's window for up to two seconds, stopping once a line arrives, since the module
  // delivers it by notification rather than during the call.
  host.Pump(2000, [&] { return !host.Log().empty(); });
  const auto log = host.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].level, 0);
  // The host prefixes the module name and, for a single line, shows no " x" count.
  EXPECT_EQ(log[0].text, "Zorvane. {CMD?} Invalid call parameters");
  EXPECT_EQ(log[0].module_index, instance.index);
  // The host fetched this line itself through GetLogEx after a notification, unlike the
  // WM_COPYDATA delivery in the export test.
  EXPECT_EQ(log[0].via, "GetLogEx");
}

TEST_F(Boundary, ModuleInfoUsesTheTwoCallSizeProtocol) {
  const auto instance = host.AddInstance();
  TPluginCallRec rec = host.MakeRecord(instance, nullptr);
  std::uint32_t needed = 0;
  EXPECT_EQ(host.GetModuleInfo(&rec, nullptr, &needed), 0);
  ASSERT_GE(needed, sizeof(TModuleInfoRec));

  // Sixteen extra bytes of 0xCC past the needed size catch any write beyond it.
  std::vector<std::uint8_t> buffer(needed + 16, 0xCC);
  auto* info = reinterpret_cast<TModuleInfoRec*>(buffer.data());
  info->Size = needed;
  ASSERT_EQ(host.GetModuleInfo(&rec, info, &needed), 1);
  // The module fills the record but leaves the Size the host gave.
  EXPECT_EQ(info->Size, needed) << "Size is the host's and stays";
  EXPECT_EQ(info->InterfaceVersion, 4u);
  EXPECT_EQ(info->ModuleType, host.GetModuleType(&rec));
  if (info->DescriptionLength > 0) {
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(info->Description), buffer.data() + sizeof(TModuleInfoRec));
  }
  EXPECT_EQ(info->CustomCommandsLength, 0u);
  EXPECT_EQ(buffer[needed], 0xCC) << "nothing written beyond the needed size";

  // Only meaningful when there is description text: one byte short of the needed size gets the
  // head but no text.
  if (needed > sizeof(TModuleInfoRec)) {
    std::vector<std::uint8_t> short_buffer(needed - 1, 0xCC);
    auto* head = reinterpret_cast<TModuleInfoRec*>(short_buffer.data());
    head->Size = needed - 1;
    EXPECT_EQ(host.GetModuleInfo(&rec, head, &needed), 0);
    EXPECT_EQ(head->InterfaceVersion, 4u) << "the head is filled";
    EXPECT_EQ(short_buffer[sizeof(TModuleInfoRec)], 0xCC) << "but no text written";
  }

  // Twenty bytes are fewer than the head, so nothing is written and byte 8 keeps its 0.
  std::vector<std::uint8_t> tiny(20, 0);
  reinterpret_cast<TModuleInfoRec*>(tiny.data())->Size = 20;
  EXPECT_EQ(host.GetModuleInfo(&rec, reinterpret_cast<TModuleInfoRec*>(tiny.data()), &needed), 0);
  EXPECT_EQ(tiny[8], 0) << "a buffer below the head gets nothing";
}

TEST_F(Boundary, OptionsDialogReportsItsOutcomeInResult) {
  const auto instance = host.AddInstance();
  zhost::ListPtr params(zhost::NewList());
  zhost::AddText(params.get(), "INI-FILE", "");
  TPluginCallRec rec = host.MakeRecord(instance, params.get());
  // The user closes the dialog from its title bar.
  std::atomic<bool> closed{false};
  std::thread user([&] {
    // Polls for the dialog for up to 400 × 50 ms, 20 seconds, and closes it from the title bar as
    // soon as it is found.
    for (int i = 0; i < 400 && !closed; ++i) {
      if (HWND dialog = zv::test::FindOwnWindow(L"Zorvane 1.0.0.0")) {
        closed = PostMessageW(dialog, WM_CLOSE, 0, 0) != FALSE;
      }
      Sleep(50);
    }
  });
  // Blocks until the dialog closes, so it returns only after the user thread has posted WM_CLOSE.
  host.ShowOptionsDialog(&rec);
  user.join();
  EXPECT_TRUE(closed) << "the dialog was shown";
  EXPECT_EQ(rec.Result.DataType, PLUGIN_DATA_INTEGER);
  EXPECT_EQ(rec.Result.Size, 4);
  // Closing from the title bar counts as not confirmed: an integer result of 4 bytes with value 0.
  EXPECT_EQ(rec.Result.Value, 0u) << "the dialog was not confirmed";
}

TEST_F(Boundary, CustomCommandsAreOnlyForMenuModules) {
  const auto instance = host.AddInstance();
  char buffer[64];
  TPluginCallRec rec = host.MakeRecord(instance, nullptr);
  rec.Data.Size = sizeof buffer;
  rec.Data.Value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer));
  // Preset to 77 so the drop to 0 shows the module wrote an answer of no commands.
  rec.Result.Value = 77;
  EXPECT_EQ(host.GetCustomCommands(&rec), 0);
  EXPECT_EQ(rec.Result.Value, 0u);
  EXPECT_EQ(rec.Result.DataType, PLUGIN_DATA_INTEGER);
}

TEST_F(Boundary, ProcessDataPassesFiltersThroughAndClearsWhatItWasGiven) {
  const auto instance = host.AddInstance();
  zhost::ListPtr params(zhost::NewList());
  zhost::ListPtr packet(zhost::NewList());
  zhost::AddText(packet.get(), "VALUE", "42");

  TPluginCallRec rec = host.MakeRecord(instance, params.get());
  rec.ModuleTypes = 1u << mttFilter;
  // Extra and Size are given odd values so the byte comparison below checks every field of the
  // data record.
  rec.Data.Extra = 0xABCD;
  rec.Data.Size = 4;
  rec.Data.DataType = PLUGIN_DATA_PARAMS_LIST;
  rec.Data.Value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(packet.get()));
  const TPluginDataRec given = rec.Data;
  EXPECT_EQ(host.ProcessData(&rec), 0);
  // As a filter the module hands the data on unchanged in Result and clears Data.Value, so the
  // caller no longer holds the packet there.
  EXPECT_EQ(std::memcmp(&rec.Result, &given, sizeof given), 0) << "a byte-for-byte copy";
  EXPECT_EQ(rec.Data.Value, 0u);

  rec.ModuleTypes = 0;
  rec.Data = given;
  // Nonzero results preset so their clearing is visible: with no module type bits Result is zeroed
  // and the data is still taken from Data.
  rec.Result.DataType = 9;
  rec.Result.Value = 9;
  EXPECT_EQ(host.ProcessData(&rec), 0);
  EXPECT_EQ(rec.Result.DataType, 0);
  EXPECT_EQ(rec.Result.Value, 0u);
  EXPECT_EQ(rec.Data.Value, 0u);

  // A broken parameter list turns ProcessData into an exception result even with a valid data
  // packet.
  params->Magic = 0;
  rec.Data = given;
  EXPECT_EQ(host.ProcessData(&rec), PLUGIN_RESULT_EXCEPTION) << "a list without its mark";
  params->Magic = QEL_PARAMS_LIST_MAGIC;
}

TEST_F(Boundary, ConcurrentFirstCallsForOneHandleShareOneInstance) {
  const auto instance = host.AddInstance();
  constexpr int kThreads = 8;
  // All eight threads build their record first and spin on go, so their first calls on the new
  // handle overlap as closely as possible.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      zhost::ListPtr params(zhost::NewList());
      zhost::AddText(params.get(), "COMMAND", "LOAD");
      zhost::AddText(params.get(), "RegistryPath", "Software\\Zorvane\\Tests");
      TPluginCallRec rec = host.MakeRecord(instance, params.get());
      while (!go) std::this_thread::yield();
      if (host.ExecutePluginCommand(&rec) != 0) ++failures;
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // One instance counted every load: it stays loaded until the last unload.
  for (int i = 0; i < kThreads - 1; ++i) ASSERT_EQ(host.Command(instance, "UNLOAD"), 0);
  // Seven unloads after eight loads leave the instance loaded; the eighth ends it, which holds
  // only if every thread's load reached one shared instance.
  EXPECT_EQ(ProbeGetData(instance), 0);
  ASSERT_EQ(host.Command(instance, "UNLOAD"), 0);
  EXPECT_EQ(ProbeGetData(instance), PLUGIN_RESULT_INVALID);
}

// Threads create, command, collect logs from and release instances while
// the main thread answers the module's notifications. Every line written
// must arrive exactly once, merged lines counted by their " xN".
TEST_F(Boundary, StressManyThreadsManyInstancesNoLineLost) {
  constexpr int kThreads = 8;
  constexpr int kInstancesPerThread = 2;
  std::vector<ReferenceHost::Instance> instances;
  // Sixteen instances, two per thread, so no two threads ever use the same handle.
  for (int i = 0; i < kThreads * kInstancesPerThread; ++i) instances.push_back(host.AddInstance());

  // Splits the text on CRLF and weighs each line by LinesIn; "a x3\r\nb\r\n" counts 4, and the
  // trailing CRLF adds no empty line.
  auto count_lines = [](const std::string& text) {
    long long count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      count += LinesIn(text.substr(start, end - start));
      start = end + 2;
    }
    return count;
  };

  // Every call that writes a log line adds one here; the two collected totals must add up to this.
  std::atomic<long long> written{0};
  std::atomic<long long> collected_by_workers{0};
  std::atomic<int> failures{0};
  std::atomic<int> running{kThreads};
  // All threads stop starting rounds after four seconds of real time.
  const ULONGLONG deadline = GetTickCount64() + 4000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // 64 KiB per thread, so one GetLogEx call can take many queued lines.
      std::vector<char> buffer(1 << 16);
      unsigned round = 0;
      while (GetTickCount64() < deadline) {
        // Each thread alternates between its own two instances, so every round loads one that the
        // previous round released.
        const auto& instance = instances[t * kInstancesPerThread + (round++ % kInstancesPerThread)];
        zhost::ListPtr load(zhost::NewList());
        zhost::AddText(load.get(), "COMMAND", "LOAD");
        // Gives the module the host's window for notifications, as a 32-bit integer.
        zhost::AddInt(load.get(), "MessagesProcessorHandle",
                      static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(host.Window())));
        TPluginCallRec rec = host.MakeRecord(instance, load.get());
        if (host.ExecutePluginCommand(&rec) != 0) ++failures;
        // The load writes one line summing up its task list.
        ++written;  // the load's summary of the task list

        for (int i = 0; i < 5; ++i) {
          zhost::ListPtr broken(zhost::NewList());
          zhost::AddText(broken.get(), "COMMAND", "EVENTS-SUPPORT");
          broken->Magic = 0;
          TPluginCallRec bad = host.MakeRecord(instance, broken.get());
          // Each broken call must give an exception result and writes one error line, possibly
          // merged with the previous into " xN".
          if (host.ExecutePluginCommand(&bad) != PLUGIN_RESULT_EXCEPTION) ++failures;
          broken->Magic = QEL_PARAMS_LIST_MAGIC;
          ++written;
        }
        // Collect what the main thread has not, then release.
        for (;;) {
          TPluginCallRec get = host.MakeRecord(instance, nullptr);
          get.Data.Size = static_cast<std::int32_t>(buffer.size());
          get.Data.Value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer.data()));
          const std::int32_t length = host.GetLogEx(&get);
          // Zero or less means nothing is waiting for this instance; lines the main thread fetched
          // first are counted there instead.
          if (length <= 0) break;
          collected_by_workers += count_lines(std::string(buffer.data(), static_cast<std::size_t>(length)));
        }
        zhost::ListPtr unload(zhost::NewList());
        zhost::AddText(unload.get(), "COMMAND", "UNLOAD");
        rec.Params = unload.get();
        if (host.ExecutePluginCommand(&rec) != 0) ++failures;
        TPluginCallRec release = host.MakeRecord(instance, nullptr);
        release.CallKind = PLUGIN_CALL_RELEASE;
        // Releases the instance right after unloading; the next round on the handle creates a new
        // one.
        host.ExecutePluginCommand(&release);
      }
      --running;
    });
  }
  while (running > 0) host.Pump(20);
  // The main thread pumped notifications while any worker was running; all workers have finished
  // once the join returns.
  for (auto& t : threads) t.join();
  // A last pump delivers notifications still queued after the workers stopped.
  host.Pump(200);

  long long collected_by_host = 0;
  // Merged lines count by their " xN", so a line standing for three written lines adds three.
  for (const auto& line : host.Log()) collected_by_host += LinesIn(line.text);
  EXPECT_EQ(failures, 0);
  EXPECT_GT(written, 0);
  // Every written line arrives once, by a worker's GetLogEx or by the host's notification path; a
  // loss or a duplicate breaks the equality.
  EXPECT_EQ(collected_by_workers + collected_by_host, written.load())
      << "workers " << collected_by_workers << ", host " << collected_by_host;
}

}  // namespace
