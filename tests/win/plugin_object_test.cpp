// The plug-in object's command dispatch and events, driven directly with
// handlers attached in code.

#include "plugin/plugin_object.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/errors.h"
#include "plugin/call_record.h"

namespace zv {
namespace {

// Creates one plug-in per test and releases it in the destructor; each Run rebuilds the parameter
// list and call record so no command sees an earlier one's items.
class PluginObject : public testing::Test {
 protected:
  PluginObject() : plugin_(CreatePlugin<TqelPlugin>(nullptr)) {}
  ~PluginObject() override { plugin_->Release(); }

  // Runs a command with the items `fill` adds; COMMAND is not needed here.
  int Run(const std::string& name, const std::function<void(TqelParamsList*)>& fill = {}) {
    // Replacing the list frees the previous command's list; the current one lives until the next
    // Run.
    params_.reset(NewParamsList());
    if (fill) fill(params_.get());
    InitCallRec(rec_, nullptr);
    rec_.Params = params_.get();
    // Only the event-handling module type is set, which is the type SET-STATE later enables.
    rec_.ModuleTypes = 1u << mttEventsHandling;
    return plugin_->ExecuteCommand(name, &rec_);
  }

  TqelPlugin* plugin_;
  ParamsListPtr params_;
  TPluginCallRec rec_{};
};

TEST_F(PluginObject, EventHandlerResultAndErrors) {
  // With no OnEvent handler, EVENT returns 0.
  EXPECT_EQ(Run("EVENT", [](TqelParamsList* p) { Add(p, "EVENT-TYPE", win::Variant::FromText("PORT-OPEN")); }), 0)
      << "no handler: 0";
  std::string seen;
  plugin_->OnEvent = [&](TObject*, const std::string& type, TPluginCallRec*, int&) { seen = type; };
  EXPECT_EQ(Run("EVENT", [](TqelParamsList* p) { Add(p, "EVENT-TYPE", win::Variant::FromText("PORT-OPEN")); }),
            PLUGIN_RESULT_INVALID)
      << "a handler that leaves Result untouched";
  EXPECT_EQ(seen, "PORT-OPEN");
  // An exception from the handler becomes PLUGIN_RESULT_EXCEPTION instead of escaping
  // ExecuteCommand.
  plugin_->OnEvent = [](TObject*, const std::string&, TPluginCallRec*, int&) { throw Exception("broken"); };
  EXPECT_EQ(Run("EVENT", [](TqelParamsList* p) { Add(p, "EVENT-TYPE", win::Variant::FromText("X")); }),
            PLUGIN_RESULT_EXCEPTION);
}

// Each command's result with and without the parameters it needs; only
// names that are none of the commands (letter case counts) reach the custom
// command handler.
TEST_F(PluginObject, EveryCommandAnswersItsResult) {
  using Fill = std::function<void(TqelParamsList*)>;
  const Fill none;
  const Fill result_item = [](TqelParamsList* p) { Add(p, "RESULT", win::Variant::FromInt(0)); };
  const Fill param = [](TqelParamsList* p) { Add(p, "PARAM", win::Variant::FromText("Unknown")); };
  // Commands that need RESULT, ITEMS or PARAM answer invalid or not handled without them; UNLOAD
  // is listed twice to show an extra unload is accepted.
  const struct {
    const char* name;
    Fill fill;
    int expected;
  } kCases[] = {
      {"EVENT", none, PLUGIN_RESULT_INVALID},
      {"LOAD", none, 0},
      {"UNLOAD", none, 0},
      {"UNLOAD", none, 0},  // one too many: nothing to undo
      {"SET-ITEMS", none, PLUGIN_RESULT_INVALID},
      {"SET-ITEMS", [](TqelParamsList* p) { Add(p, "ITEMS", win::Variant::FromText("")); }, 0},
      {"SET-STATE", none, PLUGIN_RESULT_INVALID},
      {"SET-STATE", result_item, 0},
      {"ITEMS", none, PLUGIN_RESULT_INVALID},
      {"ITEMS", result_item, 0},
      {"EVENTS-SUPPORT", none, 0},
      {"GET-MODULE-PARAMETER", none, PLUGIN_RESULT_NOT_HANDLED},
      {"GET-MODULE-PARAMETER", param, 0},
      {"SET-MODULE-PARAMETER", none, PLUGIN_RESULT_NOT_HANDLED},
      {"SET-MODULE-PARAMETER", param, 0},
      {"SAVE-SETTINGS-NOW", none, PLUGIN_RESULT_NOT_HANDLED},
      {"LOAD-SETTINGS-NOW", none, PLUGIN_RESULT_NOT_HANDLED},
      {"load", none, PLUGIN_RESULT_NOT_HANDLED},
      {"OTHER", none, PLUGIN_RESULT_NOT_HANDLED},
  };
  // Collects the names that reach the custom handler, which leaves the result untouched, so they
  // answer not handled.
  std::string custom;
  plugin_->OnExecuteCustomCommand = [&](TObject*, const std::string& name, TPluginCallRec*, int&) {
    custom += name + " ";
  };
  for (const auto& c : kCases) EXPECT_EQ(Run(c.name, c.fill), c.expected) << c.name;
  EXPECT_EQ(custom, "load OTHER ");
  // After one LOAD and two UNLOADs the count stays at 0 and does not go below it.
  EXPECT_EQ(plugin_->LoadCount(), 0);

  // The result set before the throw is discarded, and the exception result is returned.
  plugin_->OnExecuteCustomCommand = [](TObject*, const std::string&, TPluginCallRec*, int& result) {
    result = 5;
    throw Exception("broken");
  };
  EXPECT_EQ(Run("OTHER"), PLUGIN_RESULT_EXCEPTION);
}

TEST_F(PluginObject, NestedCommandsOnOneThreadAreRefusedOthersWait) {
  // A second command on the same thread throws EAssertionFailed; another thread runs freely
  // because it never calls into the plug-in.
  plugin_->OnExecuteCustomCommand = [&](TObject*, const std::string&, TPluginCallRec* rec, int& result) {
    EXPECT_THROW(plugin_->ExecuteCommand("INNER", rec), EAssertionFailed);
    int other_thread_result = 99;
    std::thread other([&] { other_thread_result = -5; });  // does not need the lock
    other.join();
    result = other_thread_result;
  };
  EXPECT_EQ(Run("OUTER"), -5);
  plugin_->OnExecuteCustomCommand = nullptr;
  EXPECT_EQ(Run("OUTER"), PLUGIN_RESULT_NOT_HANDLED) << "the depth is back to 0 after the refusal";
}

TEST_F(PluginObject, SettingsNowKeepsTheIniFileAndHonoursNoSave) {
  int saves = 0;
  int loads = 0;
  std::string file_during_save;
  // Records which INI file the plug-in holds at the moment the save runs.
  plugin_->OnSaveSettingsNow = [&](TObject*) {
    ++saves;
    file_during_save = plugin_->INIFile();
  };
  plugin_->OnLoadSettingsNow = [&](TObject*) { ++loads; };
  plugin_->SetINIFile("own.ini");

  // NO-SAVE skips the save entirely and the given file is never put in place.
  EXPECT_EQ(Run("SAVE-SETTINGS-NOW", [](TqelParamsList* p) {
              Add(p, "INI-FILE", win::Variant::FromText("other.ini"));
              Add(p, "NO-SAVE", win::Variant::FromInt(1));
            }),
            PLUGIN_RESULT_NOT_HANDLED);
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(plugin_->INIFile(), "own.ini");

  // The given INI-FILE is used only during the save; own.ini is put back afterwards.
  EXPECT_EQ(Run("SAVE-SETTINGS-NOW", [](TqelParamsList* p) { Add(p, "INI-FILE", win::Variant::FromText("x.ini")); }),
            PLUGIN_RESULT_NOT_HANDLED);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(file_during_save, "x.ini") << "saved into the given file";

  EXPECT_EQ(Run("LOAD-SETTINGS-NOW", [](TqelParamsList* p) { Add(p, "INI-FILE", win::Variant::FromText("y.ini")); }),
            PLUGIN_RESULT_NOT_HANDLED);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(file_during_save, "own.ini") << "loaded from the given file, then saved into the own one";
  EXPECT_EQ(plugin_->INIFile(), "own.ini");
}

TEST_F(PluginObject, SetStateReadsDataSourcesAndEnablesModuleTypes) {
  std::uint8_t changed = 0;
  plugin_->OnStateChanged = [&](TObject*, std::uint8_t types) { changed = types; };
  EXPECT_EQ(Run("SET-STATE", [](TqelParamsList* p) {
              // Lines split at CRLF and fields at ';' with spaces trimmed; the line whose first
              // field is not a number is dropped, leaving ids 12 and 7.
              Add(p, "DATA-SOURCES-IN-CFG", win::Variant::FromText(" 12 ; COM1 ; x \r\nnot a number;a\r\n7;b"));
              Add(p, "DATA-SOURCE-LOAD", win::Variant::FromText("COM1"));
            }),
            PLUGIN_RESULT_INVALID)
      << "without RESULT";
  ASSERT_EQ(plugin_->ConfigDataSources().size(), 2u);
  EXPECT_EQ(plugin_->ConfigDataSources()[0].id, 12);
  EXPECT_EQ(plugin_->ConfigDataSources()[0].field2, "COM1");
  EXPECT_EQ(plugin_->ConfigDataSources()[0].field3, "x");
  EXPECT_EQ(plugin_->ConfigDataSources()[1].id, 7);
  EXPECT_EQ(plugin_->DataSourceToLoad(), "COM1");

  // RESULT 1 enables the module types of the record, here only event handling, and OnStateChanged
  // receives that mask.
  EXPECT_EQ(Run("SET-STATE", [](TqelParamsList* p) { Add(p, "RESULT", win::Variant::FromInt(1)); }), 0);
  EXPECT_TRUE(plugin_->Enabled(mttEventsHandling));
  EXPECT_FALSE(plugin_->Enabled(mttDataQuery));
  EXPECT_EQ(changed, 1u << mttEventsHandling);
}

TEST_F(PluginObject, GeneratedEventsAreRowsAndTheHostNeverReadsAListBeingFilled) {
  // Events are generated only after a successful LOAD.
  ASSERT_EQ(Run("LOAD"), 0);
  ParamsListPtr values(NewParamsList());
  Add(values.get(), "PORT", win::Variant::FromText("COM1"));
  // The event type is stored upper-cased, followed by the given values and a row marker.
  plugin_->GenerateEvent(false, "port-open", values.get());
  plugin_->GenerateEventValues(true, "x", {win::Variant::FromText("A"), win::Variant::FromInt(1),
                                          win::Variant::FromText("unpaired")});

  TPluginCallRec rec;
  InitCallRec(rec, nullptr);
  ASSERT_EQ(plugin_->GetEventsWorker(&rec), 0);
  ASSERT_EQ(rec.Result.DataType, PLUGIN_DATA_PARAMS_LIST);
  // Result.Value carries the list's address as an integer.
  auto* handed = reinterpret_cast<TqelParamsList*>(static_cast<std::uintptr_t>(rec.Result.Value));
  ASSERT_EQ(handed->Count, 7);
  EXPECT_EQ(ItemName(handed->Items[0]), "EVENT-TYPE");
  EXPECT_EQ(ItemValue(handed->Items[0]).ToText(), "PORT-OPEN");
  EXPECT_EQ(ItemName(handed->Items[1]), "PORT");
  EXPECT_EQ(ItemName(handed->Items[2]), QEL_NEW_ROW);
  EXPECT_EQ(ItemName(handed->Items[3]), "EVENT-GLOBAL");
  EXPECT_EQ(ItemName(handed->Items[5]), "A");
  EXPECT_EQ(ItemName(handed->Items[6]), QEL_NEW_ROW);

  // Raised while the host reads: not in the handed list.
  plugin_->GenerateEvent(false, "LATE", nullptr);
  EXPECT_EQ(handed->Count, 7);

  ASSERT_EQ(plugin_->GetEventsWorker(&rec), 0) << "the same record back acknowledges";
  // Returning the same record acknowledges the delivery and empties the handed list.
  EXPECT_EQ(handed->Count, 0);

  TPluginCallRec next;
  InitCallRec(next, nullptr);
  ASSERT_EQ(plugin_->GetEventsWorker(&next), 0);
  auto* second = reinterpret_cast<TqelParamsList*>(static_cast<std::uintptr_t>(next.Result.Value));
  // 2 = EVENT-TYPE plus the row marker; the late event was kept back and is now delivered.
  ASSERT_EQ(second->Count, 2) << "the late event, delivered once";
  EXPECT_EQ(ItemValue(second->Items[0]).ToText(), "LATE");

  // An explicit acknowledgement code in Data clears the handed list too.
  next.Result.Value = 0;
  next.Data.DataType = PLUGIN_DATA_CONTROL;
  next.Data.Value = PLUGIN_CONTROL_ACKNOWLEDGE;
  ASSERT_EQ(plugin_->GetEventsWorker(&next), 0);
  EXPECT_EQ(second->Count, 0) << "the acknowledgement code clears too";
}

}  // namespace
}  // namespace zv
