#include "tasks/plugin_dm.h"

#include "component/class_builder.h"
#include "component/form_reader.h"
#include "platform/resource_win.h"
#include "plugin/instance_table.h"
#include "settings/msg_array.h"
#include "settings/str_holder.h"

namespace zv {

const ClassDesc& TaPlugin::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TaPlugin>("TaPlugin", TqelPlugin::StaticClass())
                                    .Handler("qelPluginCreate", &TaPlugin::qelPluginCreate)
                                    .Handler("qelPluginDestroy", &TaPlugin::qelPluginDestroy)
                                    .Handler("qelPluginShowOptionsDialog", &TaPlugin::qelPluginShowOptionsDialog)
                                    .Handler("qelPluginEvent", &TaPlugin::qelPluginEvent)
                                    .Handler("qelPluginLoad", &TaPlugin::qelPluginLoad)
                                    .Handler("qelPluginUnload", &TaPlugin::qelPluginUnload)
                                    .Handler("qelPluginSaveSettingsNow", &TaPlugin::qelPluginSaveSettingsNow)
                                    .Handler("qelPluginLoadSettingsNow", &TaPlugin::qelPluginLoadSettingsNow)
                                    .Build();
  return desc;
}

TaPlugin::TaPlugin(const TPluginCallRec* rec, HMODULE library) : TqelPlugin(rec, library) {}

TaPlugin::~TaPlugin() {
  // The destruction handler still uses the components: it runs first.
  DoDestroy();
  DestroyComponents();
}

void TaPlugin::ReadStoredForm() {
  const std::string_view form = win::ModuleResourceText(L"TAPLUGIN");
  if (form.empty()) throw Exception("The module's form description is missing");
  ReadForm(*this, form);
}

TqelStrHolder* TaPlugin::Properties() const { return FindComponentAs<TqelStrHolder>("Properties"); }

TMsgArray* TaPlugin::MsgArray() const { return FindComponentAs<TMsgArray>("MsgArray"); }

// The task engine's work in these handlers (tasks, schedules, hot keys,
// settings, the options dialog) builds on this data module.
void TaPlugin::qelPluginCreate(TObject*) {}

void TaPlugin::qelPluginDestroy(TObject*) {}

void TaPlugin::qelPluginShowOptionsDialog(TObject*, TPluginCallRec*, bool& success) { success = false; }

void TaPlugin::qelPluginEvent(TObject*, const std::string&, TPluginCallRec*, int&) {}

void TaPlugin::qelPluginLoad(TObject*, TPluginCallRec*, int&) {}

void TaPlugin::qelPluginUnload(TObject*, TPluginCallRec*, int&) {}

void TaPlugin::qelPluginSaveSettingsNow(TObject*) {}

void TaPlugin::qelPluginLoadSettingsNow(TObject*) {}

void RegisterTaskEngine() {
  RegisterClasses({&TqelStrHolder::StaticClass(), &TMsgArray::StaticClass()});
  RegisterPluginClass(&CreatePlugin<TaPlugin>);
}

}  // namespace zv
