#pragma once
// TaPlugin: the task engine's data module, the class of every instance the
// host creates. Its stored form description ("TAPLUGIN" in the module's
// resources) sets the published values, binds the handlers below and creates
// its components: the settings map `Properties`, the editor's argument kinds
// `lstActionArgs` and the message table `MsgArray`.

#include "plugin/plugin_object.h"

namespace zv {

class TqelStrHolder;
class TMsgArray;

class TaPlugin : public TqelPlugin {
 public:
  explicit TaPlugin(const TPluginCallRec* rec, HMODULE library = nullptr);
  ~TaPlugin() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Handlers bound by the form description.
  void qelPluginCreate(TObject* sender);
  void qelPluginDestroy(TObject* sender);
  void qelPluginShowOptionsDialog(TObject* sender, TPluginCallRec* rec, bool& success);
  void qelPluginEvent(TObject* sender, const std::string& event_type, TPluginCallRec* rec, int& result);
  void qelPluginLoad(TObject* sender, TPluginCallRec* rec, int& result);
  void qelPluginUnload(TObject* sender, TPluginCallRec* rec, int& result);
  void qelPluginSaveSettingsNow(TObject* sender);
  void qelPluginLoadSettingsNow(TObject* sender);

  TqelStrHolder* Properties() const;
  TMsgArray* MsgArray() const;

 protected:
  void ReadStoredForm() override;
};

// Registers TaPlugin as the class of new instances, and the component
// classes its form description uses. Called once at library start.
void RegisterTaskEngine();

}  // namespace zv
