#pragma once
// TqelPlugin: one instance per host module handle. It keeps what the host
// told it at load time, dispatches the host's commands to its handlers,
// queues log lines and events for the host, and offers the task engine its
// services (logging, events, settings, translation).
//
// Lifecycle: created by the first export call for its handle (FindPlugin),
// "LOAD"/"UNLOAD" nest by count and only the outermost pair does work, freed
// by a release call (CallKind -1) or at library shutdown.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "component/component.h"
#include "plugin/custom_commands.h"
#include "plugin/log_queue.h"
#include "plugin/module_types.h"
#include "plugin/params_list.h"
#include "plugin/parser_items.h"
#include "settings/settings_ops.h"
#include "settings/translator.h"
#include "zorvane/plugin_abi.h"

namespace zv {

// One line of "DATA-SOURCES-IN-CFG".
struct TConfigDataSource {
  std::string line;
  std::int32_t id = 0;
  std::string field2;
  std::string field3;
};

class TqelPlugin : public DataModule {
 public:
  using ShowOptionsDialogEvent = Event<void(TObject* sender, TPluginCallRec* rec, bool& success)>;
  using CustomCommandEvent = Event<void(TObject* sender, const std::string& command, TPluginCallRec* rec, int& result)>;
  using CommandEvent = Event<void(TObject* sender, TPluginCallRec* rec, int& result)>;
  using StateChangeEvent = Event<void(TObject* sender, std::uint8_t module_types)>;

  explicit TqelPlugin(const TPluginCallRec* rec, HMODULE library = nullptr);
  ~TqelPlugin() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Second construction step, run by CreatePlugin once the most derived
  // class exists: reads the stored form description (values, handlers,
  // owned components), runs the creation handler (OnCreate), applies the
  // language. The most derived destructor runs OnDestroy (DoDestroy) first.
  void Initialize();

  // Published properties.
  std::string MsgNoData;
  std::string MsgWriteComplete;
  std::string MsgWriteCompleteError;
  float MinVersion = 0;
  std::string Description;
  std::string LogTitle;
  std::uint8_t ModuleType = 0;     // set of TModuleType bits
  std::uint8_t ModuleOptions = 0;  // set of TModuleOption bits
  std::string EventsSupported;
  bool IsMultiThreadSupported = false;

  // Published events.
  ShowOptionsDialogEvent OnShowOptionsDialog;
  CustomCommandEvent OnExecuteCustomCommand;
  CustomCommandEvent OnEvent;
  CommandEvent OnLoad;
  CommandEvent OnUnload;
  NotifyEvent OnSaveSettingsNow;
  NotifyEvent OnLoadSettingsNow;
  NotifyEvent OnSetParserItems;
  StateChangeEvent OnStateChanged;
  CommandEvent OnProcessData;
  CommandEvent OnGetData;
  NotifyEvent OnBeforeGetParserItems;
  NotifyEvent OnChangeLanguage;

  // The command entry of ExecutePluginCommand.
  int ExecuteCommand(const std::string& name, TPluginCallRec* rec);

  // Data exports' workers (run inside the export frame).
  int GetEventsWorker(TPluginCallRec* rec);
  int GetDataWorker(TPluginCallRec* rec);
  int ProcessDataWorker(TPluginCallRec* rec);

  // Events for the host: a row in the event list and message 1811.
  void GenerateEvent(bool global, const std::string& event_type, TqelParamsList* values);
  void GenerateEventValues(bool global, const std::string& event_type, const std::vector<win::Variant>& values);

  // Posts `message` to the host window (wParam = ModuleIndex); a failed post
  // is followed by one send that gives up after 1000 ms or on a hung window.
  void NotifyHost(UINT message, LPARAM lparam);

  // Logging (levels 0 error, 1 warning, 2 information). Never raise.
  void WriteLog(int level, const std::string& message, bool flag = false);
  void WriteLogDirect(int level, const std::string& message, bool flag = false);
  TLogDataList& LogQueue() { return log_queue_; }

  // Settings: the properties that `properties` names, copied by a fresh
  // settings store between `root` and this instance's registry key or INI
  // file (its registry roots, registry path, section prefix and INIFile).
  // SaveShortSettings saves only the items before ";---short---". Never
  // raise; false when nothing could be loaded or saved.
  virtual bool LoadSettings(const TStringList& properties, Persistent& root);
  virtual bool SaveSettings(const TStringList& properties, Persistent& root);
  virtual void SaveShortSettings(const TStringList& properties, Persistent& root);
  SettingsStoreLocation SettingsLocation() const;
  void ApplyLanguage();
  // The instance's translator: its language file is the module's name with
  // ".lng" beside the module (none when that file is missing).
  TWtransl& Translator() { return *translator_; }

  // Module parameters ("GET-/SET-MODULE-PARAMETER", plugin_params.cpp).
  // Names compare without regard to letter case, except the prefixes
  // "Custom" and "ParserItemName"/"Desc"/"Type"; an unknown name reads as an
  // unassigned value and cannot be written (false).
  virtual win::Variant GetModuleParameter(const std::string& name);
  virtual bool SetModuleParameter(const std::string& name, const win::Variant& value);
  // The properties the translator translates, one per line: the answer to
  // "TranslatorComponentProperties".
  std::string TranslatorComponentProperties() const;

  std::uint32_t ModuleHandle() const { return module_handle_; }
  void SetModuleHandle(std::uint32_t handle) { module_handle_ = handle; }
  std::uint32_t ModuleIndex() const { return module_index_.load(); }
  HWND HostWindow() const { return host_window_.load(); }
  HWND OwnerWindow() const { return owner_window_; }
  HMODULE HostModule() const { return host_module_; }
  DWORD LoadThread() const { return load_thread_; }
  const std::string& RegistryPath() const { return registry_path_; }
  const std::string& IniSectionPrefix() const { return ini_section_prefix_; }
  const std::string& INIFile() const { return ini_file_; }
  void SetINIFile(std::string file) { ini_file_ = std::move(file); }
  std::uint8_t RegistryRoot1() const { return registry_root1_; }
  std::uint8_t RegistryRoot2() const { return registry_root2_; }
  const std::string& ModulePath() const { return module_path_; }
  const std::string& ModuleName() const { return module_name_; }
  const std::string& DisplayVersion() const { return display_version_; }
  const std::string& Language() const { return language_; }
  bool TerminateNow() const { return terminate_now_.load(); }
  bool IsTemporaryLoad() const { return is_temporary_load_; }
  int LoadCount() const { return load_count_.load(); }
  bool Enabled(int module_type) const { return enabled_[module_type].load(); }
  const std::vector<TConfigDataSource>& ConfigDataSources() const { return config_data_sources_; }
  const std::string& DataSourceToLoad() const { return data_source_to_load_; }
  TqelPluginCustomCmdList& CustomCommands() { return custom_commands_; }
  TfSendString SendStringFunction() const { return send_string_.load(); }

  // Data calls and unloading meet here (see the data export frame).
  std::atomic<bool> Busy{false};

  // The options dialog's state while ShowOptionsDialog runs.
  bool InOptionsDialog() const { return in_options_dialog_; }
  void BeginOptionsDialog(std::uint8_t module_types, TqelParamsList* data);
  void EndOptionsDialog();
  std::uint8_t DialogModuleTypes() const { return dialog_module_types_; }
  TqelParamsList* DialogData() const { return dialog_data_; }
  RECT DialogBounds{};

  // Host parameters that several commands and the options dialog apply.
  void ApplyLanguageParam(TqelParamsList* params);
  void ApplyIniFileParam(TqelParamsList* params);
  void ApplyOwnerFormParam(TqelParamsList* params);
  // "TEMPORARY-LOAD", read with every command.
  void ReadTemporaryLoadParam(TqelParamsList* params);

  // Counted references (see PluginRef).
  void AddRef() { use_count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (use_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  // Reads the stored form description of the most derived class.
  virtual void ReadStoredForm() {}

 private:
  // The table of the host's commands and their handlers
  // (plugin_commands.cpp).
  class Commands;

  void Load(TPluginCallRec* rec);
  void Unload(TPluginCallRec* rec);
  int SetState(TPluginCallRec* rec);
  void SettingsNow(const std::string& name, TPluginCallRec* rec);
  void FreeDataLists();

  std::atomic<int> use_count_{1};

  HMODULE library_;
  std::recursive_mutex command_lock_;
  std::atomic<int> command_depth_{0};
  std::uint32_t module_handle_ = 0;
  std::atomic<int> load_count_{0};
  bool counted_process_load_ = false;
  std::atomic<std::uint32_t> module_index_{0};

  std::string parser_items_text_;
  std::vector<ParserItem> parser_items_;
  std::string module_path_;
  std::string module_name_;
  std::uint32_t load_for_config_ = 0;
  std::string application_name_;
  std::string display_version_;
  std::string language_;
  bool language_applied_ = false;
  std::unique_ptr<TWtransl> translator_;

  TqelPluginCustomCmdList custom_commands_;
  // The host's "Custom..." values, made when first used.
  TqelThreadParamsList& CustomParams();
  std::once_flag custom_params_once_;
  std::unique_ptr<TqelThreadParamsList> custom_params_;
  // "AppDataPath" for the current registry path.
  std::string AppDataPathText() const;
  TLogDataList log_queue_{1024};

  // Data and events for the host. Module threads append events to
  // `events_` while the host reads the list it was handed (`handed_events_`)
  // in place between its calls; the two never are the same list.
  std::mutex lists_lock_;
  TqelParamsList* data_list_ = nullptr;
  TqelParamsList* events_ = nullptr;
  TqelParamsList* handed_events_ = nullptr;

  std::atomic<bool> terminate_now_{false};
  std::vector<TConfigDataSource> config_data_sources_;
  std::string data_source_to_load_;
  std::string ini_file_;
  std::uint8_t registry_root1_ = 2;  // rrHKEY_LOCAL_MACHINE
  std::uint8_t registry_root2_ = 1;  // rrHKEY_CURRENT_USER
  std::string registry_path_;
  std::string ini_section_prefix_;
  std::atomic<bool> enabled_[8]{};
  bool is_temporary_load_ = false;
  HWND owner_window_ = nullptr;
  HMODULE host_module_ = nullptr;
  std::atomic<HWND> host_window_{nullptr};
  bool in_options_dialog_ = false;
  std::uint8_t dialog_module_types_ = 0;
  TqelParamsList* dialog_data_ = nullptr;
  DWORD load_thread_ = 0;

  std::atomic<TfSendString> send_string_{nullptr};
  FARPROC send_data_ = nullptr;
  FARPROC send_byte_ = nullptr;
  FARPROC send_notify_ = nullptr;
};

// Makes a fully initialised instance of T (a TqelPlugin) for a call record.
template <typename T>
TqelPlugin* CreatePlugin(const TPluginCallRec* rec) {
  std::unique_ptr<T> plugin(new T(rec));
  plugin->Initialize();
  return plugin.release();
}

}  // namespace zv
