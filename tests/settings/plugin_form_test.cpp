// The data module's stored form description, read into real components:
// its values must be the module's own.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component/class_builder.h"
#include "component/form_reader.h"
#include "component/form_writer.h"
#include "component/properties.h"
#include "plugin/module_types.h"
#include "settings/msg_array.h"
#include "settings/str_holder.h"

#ifndef ZV_FORMS_DIR
#error "ZV_FORMS_DIR must name the folder of the form descriptions"
#endif

namespace zv {
namespace {

// The published face of the plug-in data module as the form description
// addresses it: its properties, its events and the names of its handlers.
// Each handler records that it ran.
class TaPluginFace : public DataModule {
 public:
  using CommandEvent = Event<void(TObject* sender, const void* call_rec, int& result)>;
  using CustomCommandEvent = Event<void(TObject* sender, const std::string& command, const void* call_rec, int& result)>;
  using ShowOptionsDialogEvent = Event<void(TObject* sender, const void* call_rec, bool& success)>;

  // The owner is passed on to DataModule. The tests use the default, so each face they build has
  // no owner.
  explicit TaPluginFace(Component* owner = nullptr) : DataModule(owner) {}

  // Builds, once on first call, the class description through which the form's properties, events
  // and handler names reach this object. It holds the class name TaPlugin over DataModule's
  // description and ties each stored property to its member. ModuleType and ModuleOptions are sets
  // described by their enum info. It also lists the events and the handler methods under the names
  // the form uses.
  static const ClassDesc& StaticClass() {
    static const ClassDesc desc =
        ClassBuilder<TaPluginFace>("TaPlugin", DataModule::StaticClass())
            .Text("MsgNoData", &TaPluginFace::msg_no_data)
            .Text("MsgWriteComplete", &TaPluginFace::msg_write_complete)
            .Text("MsgWriteCompleteError", &TaPluginFace::msg_write_complete_error)
            .Float("MinVersion", &TaPluginFace::min_version)
            .Text("Description", &TaPluginFace::description)
            .Text("LogTitle", &TaPluginFace::log_title)
            .Set("ModuleType", ModuleTypeInfo(), &TaPluginFace::module_type)
            .Set("ModuleOptions", ModuleOptionInfo(), &TaPluginFace::module_options)
            .Default(0)
            .Text("EventsSupported", &TaPluginFace::events_supported)
            .Boolean("IsMultiThreadSupported", &TaPluginFace::is_multi_thread_supported)
            .Event("OnShowOptionsDialog", &TaPluginFace::OnShowOptionsDialog)
            .Event("OnExecuteCustomCommand", &TaPluginFace::OnExecuteCustomCommand)
            .Event("OnEvent", &TaPluginFace::OnEvent)
            .Event("OnLoad", &TaPluginFace::OnLoad)
            .Event("OnUnload", &TaPluginFace::OnUnload)
            .Event("OnSaveSettingsNow", &TaPluginFace::OnSaveSettingsNow)
            .Event("OnLoadSettingsNow", &TaPluginFace::OnLoadSettingsNow)
            .Event("OnSetParserItems", &TaPluginFace::OnSetParserItems)
            .Handler("qelPluginCreate", &TaPluginFace::qelPluginCreate)
            .Handler("qelPluginDestroy", &TaPluginFace::qelPluginDestroy)
            .Handler("qelPluginShowOptionsDialog", &TaPluginFace::qelPluginShowOptionsDialog)
            .Handler("qelPluginEvent", &TaPluginFace::qelPluginEvent)
            .Handler("qelPluginLoad", &TaPluginFace::qelPluginLoad)
            .Handler("qelPluginUnload", &TaPluginFace::qelPluginUnload)
            .Handler("qelPluginSaveSettingsNow", &TaPluginFace::qelPluginSaveSettingsNow)
            .Handler("qelPluginLoadSettingsNow", &TaPluginFace::qelPluginLoadSettingsNow)
            .Build();
    return desc;
  }
  // Returns the static description, so code holding the object by a base type still sees these
  // properties and handlers.
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Each handler only appends its own name to ran, so ran shows which events were bound and the
  // order in which they fired. The parameter lists match the event types they are attached to.
  void qelPluginCreate(TObject*) { ran.push_back("qelPluginCreate"); }
  void qelPluginDestroy(TObject*) { ran.push_back("qelPluginDestroy"); }
  void qelPluginShowOptionsDialog(TObject*, const void*, bool&) { ran.push_back("qelPluginShowOptionsDialog"); }
  void qelPluginEvent(TObject*, const std::string&, const void*, int&) { ran.push_back("qelPluginEvent"); }
  void qelPluginLoad(TObject*, const void*, int&) { ran.push_back("qelPluginLoad"); }
  void qelPluginUnload(TObject*, const void*, int&) { ran.push_back("qelPluginUnload"); }
  void qelPluginSaveSettingsNow(TObject*) { ran.push_back("qelPluginSaveSettingsNow"); }
  void qelPluginLoadSettingsNow(TObject*) { ran.push_back("qelPluginLoadSettingsNow"); }

  // Plain storage for the text properties that the builder maps by name.
  std::string msg_no_data, msg_write_complete, msg_write_complete_error, description, log_title, events_supported;
  float min_version = 0;
  // The two set properties are kept in one byte each; with the form's [mttEventsHandling],
  // module_type reads 8.
  std::uint8_t module_type = 0;
  std::uint8_t module_options = 0;
  bool is_multi_thread_supported = false;
  // Events that the form binds to handlers by name; an event left unbound tests false.
  ShowOptionsDialogEvent OnShowOptionsDialog;
  CustomCommandEvent OnExecuteCustomCommand;
  CustomCommandEvent OnEvent;
  CommandEvent OnLoad;
  CommandEvent OnUnload;
  NotifyEvent OnSaveSettingsNow;
  NotifyEvent OnLoadSettingsNow;
  NotifyEvent OnSetParserItems;
  // The names of the handlers that ran, in call order.
  std::vector<std::string> ran;
};

// Reads the whole file as bytes, so line endings reach the reader unchanged. It throws, rather
// than returning an empty text, when the file cannot be opened.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PluginFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both classes are registered before the form is read, because the form holds string holders
    // and a message table among its components.
    RegisterClasses({&TqelStrHolder::StaticClass(), &TMsgArray::StaticClass()});
    // ZV_FORMS_DIR is a string literal joined to the file name at compile time; without it the
    // build stops at the #error above.
    ReadForm(plugin_, ReadFile(ZV_FORMS_DIR "/plugin_dm.form"));
  }

  static std::vector<std::string> Lines(const TStringList& list) { return list.Lines(); }

  TaPluginFace plugin_;
};

TEST_F(PluginFormTest, DataModulePropertiesAndHandlers) {
  EXPECT_EQ(plugin_.Name(), "aPlugin");
  EXPECT_EQ(plugin_.msg_no_data, "No data for processing");
  EXPECT_EQ(plugin_.msg_write_complete, "Data have been processed successfully");
  EXPECT_EQ(plugin_.msg_write_complete_error, "Data have been processed with errors");
  EXPECT_EQ(plugin_.min_version, 4.0f);
  EXPECT_EQ(plugin_.description, "Zorvane");
  EXPECT_EQ(plugin_.log_title, "Zorvane");
  // The set reads through its published info as the bracketed names of its members.
  EXPECT_EQ(GetSetProp(plugin_, GetPropInfo(plugin_, "ModuleType")), "[mttEventsHandling]");
  EXPECT_EQ(plugin_.module_type, 8) << "the module type word of this module";
  EXPECT_EQ(plugin_.module_options, 0);
  EXPECT_EQ(plugin_.events_supported,
            "LOG-MESSAGE;NEW-LOG-FILE;LOG-FILE-DELETE;NEW-DATA-PACKET;ERROR-WRITE-FILE;PORT-OPEN;PORT-CLOSE;"
            "CONFIG-CHANGE;USER-LOGOFF;USER-LOGON;STOP-SERVICE");
  EXPECT_TRUE(plugin_.is_multi_thread_supported);

  // Every attached event runs its handler; the others stay unbound.
  int result = 0;
  bool success = false;
  // DoCreate and DoDestroy fire the create and destroy handlers. The calls between them run in the
  // order that ran is expected to hold.
  plugin_.DoCreate();
  plugin_.OnShowOptionsDialog(&plugin_, nullptr, success);
  plugin_.OnEvent(&plugin_, "PORT-OPEN", nullptr, result);
  plugin_.OnLoad(&plugin_, nullptr, result);
  plugin_.OnUnload(&plugin_, nullptr, result);
  plugin_.OnSaveSettingsNow(&plugin_);
  plugin_.OnLoadSettingsNow(&plugin_);
  plugin_.DoDestroy();
  EXPECT_EQ(plugin_.ran, (std::vector<std::string>{"qelPluginCreate", "qelPluginShowOptionsDialog", "qelPluginEvent",
                                                   "qelPluginLoad", "qelPluginUnload", "qelPluginSaveSettingsNow",
                                                   "qelPluginLoadSettingsNow", "qelPluginDestroy"}));
  // The builder lists no handler methods for these two events, so they stay unbound.
  EXPECT_FALSE(plugin_.OnExecuteCustomCommand);
  EXPECT_FALSE(plugin_.OnSetParserItems);
}

TEST_F(PluginFormTest, StringHoldersHoldTheStatedLines) {
  // The module owns two string holders and the message table.
  ASSERT_EQ(plugin_.ComponentCount(), 3u);
  auto* properties = plugin_.FindComponentAs<TqelStrHolder>("Properties");
  auto* action_args = plugin_.FindComponentAs<TqelStrHolder>("lstActionArgs");
  ASSERT_TRUE(properties && action_args);
  // The ";---short---" marker is stored as a line of the list like any other.
  EXPECT_EQ(Lines(properties->Strings()),
            (std::vector<std::string>{"Left,Left", "Top,Top", "Height,Height", "Width,Width", ";---short---",
                                      "lstTasks.Strings,Tasks"}));
  // The empty fourth line is kept, so the positions of the lines stay as stored.
  EXPECT_EQ(Lines(action_args->Strings()), (std::vector<std::string>{"COMBO", "COMBO", "TEXT", "", "TEXT"}));
  for (const TqelStrHolder* holder : {properties, action_args}) {
    EXPECT_EQ(holder->Tag(), 9999) << "left alone by the translator";
    EXPECT_EQ(holder->StreamVersion(), 2);
    EXPECT_EQ(holder->KeyString(), "");
    EXPECT_FALSE(holder->Sorted());
  }
  // The settings store finds the list by published name.
  EXPECT_EQ(&GetStringsProp(*properties, GetPropInfo(*properties, "strings")), &properties->Strings());
}

TEST_F(PluginFormTest, MessageTableHoldsTheModulesMessages) {
  auto* table = plugin_.FindComponentAs<TMsgArray>("MsgArray");
  ASSERT_NE(table, nullptr);
  // Eight messages and an empty last line.
  ASSERT_EQ(table->MessagesArray().Count(), 9u);
  EXPECT_EQ(table->MessagesArray()[8], "") << "the table's last line is empty";
  EXPECT_EQ(table->MessagesArray()[0], "MsgExecTask||Executing task||||||D||||||||");
  static const struct {
    const char* id;
    const char* text;
  } kMessages[] = {
      {"MsgExecTask", "Executing task"},     {"MsgInvArg", "Invalid argument"},
      {"MsgInvTask", "Unable to add task #%d"}, {"idOPEN", "Open data source"},
      {"idCLOSE", "Close data source"},      {"idSEND", "Send data"},
      {"idNEWLOG", "New log file"},          {"idEVENT", "Generate event"},
  };
  for (const auto& m : kMessages) EXPECT_EQ(table->GetText(m.id), m.text) << m.id;
  EXPECT_EQ(table->MessagesText()[1], "Invalid argument ") << "stored with its trailing space";
  // The first three messages store "D" in field 4, and idOPEN stores nothing there.
  // DontShowAgainText still shows "D" for idOPEN, while GetField reads the field as stored.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table->GetField(4, kMessages[i].id), "D");
  EXPECT_EQ(table->GetField(4, "idOPEN"), "");
  EXPECT_EQ(table->DontShowAgainText()[3], "D");
  EXPECT_EQ(table->FormatText("MsgInvTask", {3}), "Unable to add task #3");
  // A default-built table serves as the reference: the form leaves the button captions at their
  // defaults.
  TMsgArray defaults;
  EXPECT_EQ(table->ButtonCaptions().Text(), defaults.ButtonCaptions().Text());
  EXPECT_FALSE(table->UseSystemCaptions);
}

TEST_F(PluginFormTest, WritesBackToTheSameValues) {
  // The text written from the loaded module is read into a fresh face and written again, and it
  // must come out identical. The lists and one handler name are then compared directly.
  const std::string text = WriteForm(plugin_);
  TaPluginFace copy;
  ReadForm(copy, text);
  EXPECT_EQ(WriteForm(copy), text);
  EXPECT_EQ(copy.FindComponentAs<TMsgArray>("MsgArray")->MessagesArray().Text(),
            plugin_.FindComponentAs<TMsgArray>("MsgArray")->MessagesArray().Text());
  EXPECT_EQ(copy.FindComponentAs<TqelStrHolder>("Properties")->Strings().Text(),
            plugin_.FindComponentAs<TqelStrHolder>("Properties")->Strings().Text());
  EXPECT_EQ(copy.OnLoad.HandlerName(), "qelPluginLoad");
}

}  // namespace
}  // namespace zv
