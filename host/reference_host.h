#pragma once
// The reference host: loads zorvane.dll as a data-logging host does, drives
// its exports with real call records, answers its messages on a window of
// the calling thread, and records everything it sees.
//
//   ReferenceHost host;                    // on the thread that pumps messages
//   host.LoadModule(L"zorvane.dll");
//   Instance& a = host.AddInstance();      // module handle and index
//   host.LoadCommand(a, registry_path, ini_file);
//   host.Pump(500);                        // collects logs and events
//   host.UnloadCommand(a);
//   host.Release(a);
//
// The host functions the module looks up (fSendString, Dorvell_...) are
// exported by the executable that links host_exports.cpp; they act on the
// simulated data sources of HostState() and are recorded there as texts:
//
//   fSendString(1, hello)
//   Dorvell_GetConfigID(Line-1) = 101             (-1 for a name it does not know)
//   Dorvell_StartPause(101, 1): start Line-1      (0: pause)
//   Dorvell_SetOption(101, \u1\u1): new log file 2 for Line-1
//   Dorvell_GetConfigurations: Line-1, Line-2

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host_params.h"
#include "zorvane/plugin_abi.h"

namespace zhost {

struct LogLine {
  std::uint32_t module_index = 0;
  int level = 0;  // 0 error, 1 warning, 2 information
  std::string text;
  std::string via;  // "GetLogEx", "WM_COPYDATA/1", "WM_COPYDATA/2"
};

struct Event {
  std::uint32_t module_index = 0;
  Row values;
};

// One named data source of the simulated host.
struct DataSource {
  std::string name;
  std::int32_t id = 0;
  bool started = false;
  int log_files = 1;
};

// What the host functions did, shared by every ReferenceHost of the process.
class SimulatedHost {
 public:
  SimulatedHost();
  std::vector<DataSource> Sources();
  void SetSources(std::vector<DataSource> sources);
  // Sources of these names, numbered 101, 102, ...
  void SetSourceNames(const std::vector<std::string>& names);
  std::vector<std::string> Calls();
  void ClearCalls();

  // Called by the exported host functions.
  std::int32_t ConfigId(const std::wstring& name);
  void StartPause(std::int32_t id, bool start);
  void NewLogFile(std::int32_t id, const std::wstring& option);
  void SendString(std::uint32_t module_index, const char* text);
  // The source names, each followed by CR LF.
  std::wstring ConfigurationsText();

  // Printed as each call happens when set.
  std::function<void(const std::string&)> on_call;

 private:
  void Record(const std::string& call);

  std::mutex lock_;
  std::vector<DataSource> sources_;
  std::vector<std::string> calls_;
};

SimulatedHost& HostState();

// A settings file holding `lines` as the module's task list, in the section
// that LoadCommand names ("[Zorvane]"): one value, encoded as the module's
// settings store writes it (EncodeTaskLines).
std::string TaskSettingsText(const std::vector<std::string>& lines);
// Writes it to `path`; false when the file cannot be written.
bool WriteTaskSettings(const std::string& path, const std::vector<std::string>& lines);

class ReferenceHost {
 public:
  struct Instance {
    std::uint32_t handle = 0;
    std::uint32_t index = 0;
  };

  ReferenceHost();
  ~ReferenceHost();
  ReferenceHost(const ReferenceHost&) = delete;
  ReferenceHost& operator=(const ReferenceHost&) = delete;

  bool LoadModule(const std::wstring& path);
  void UnloadModule();
  HMODULE Module() const { return module_; }
  HWND Window() const { return window_; }

  Instance AddInstance();

  // A call record for the instance, with a parameter list the caller fills.
  TPluginCallRec MakeRecord(const Instance& instance, TqelParamsList* params) const;

  // "COMMAND" = name, "MessagesProcessorHandle" = this host's window, then
  // `fill` adds the rest; `read` sees the list after the call (the module's
  // answers). Returns the export's result.
  std::int32_t Command(const Instance& instance, const std::string& name,
                       const std::function<void(TqelParamsList*)>& fill = {},
                       const std::function<void(const TqelParamsList*)>& read = {});
  // The "LOAD" a host sends: HANDLE, RegistryPath, INISectionPrefix,
  // ApplicationName and, when given, INI-FILE. The INI file is remembered
  // for the instance and goes with its settings commands and its "UNLOAD".
  std::int32_t LoadCommand(const Instance& instance, const std::string& registry_path,
                           const std::string& ini_file = {});
  // "LOAD-SETTINGS-NOW" or "SAVE-SETTINGS-NOW" with the instance's INI file
  // and, when `no_save`, "NO-SAVE" = 1.
  std::int32_t SettingsCommand(const Instance& instance, const std::string& name, bool no_save = false);
  // "UNLOAD" with the instance's INI file.
  std::int32_t UnloadCommand(const Instance& instance);
  // A host event: "EVENT" with "EVENT-TYPE".
  std::int32_t EventCommand(const Instance& instance, const std::string& event_type);
  // ShowOptionsDialog with "OWNERFORM" = `owner`, the instance's INI file
  // and `language`; the record's result (1 when the user confirmed).
  std::int32_t OptionsCommand(const Instance& instance, HWND owner);
  // The host's user-interface language changes to `code`: it becomes
  // `language` and reaches the loaded instance at once through a nested
  // "LOAD" (which carries "LANGUAGE") and its "UNLOAD". Returns the result
  // of the "LOAD".
  std::int32_t LanguageCommand(const Instance& instance, const std::string& code);
  // CallKind -1: frees the module's instance.
  std::int32_t Release(const Instance& instance);

  // Collects waiting lines with the two-call size protocol of GetLogEx.
  void CollectLog(std::uint32_t module_index);
  // Collects waiting events with GetEvents and acknowledges them.
  void CollectEvents(std::uint32_t module_index);

  // Dispatches this thread's messages for `ms` milliseconds (or until
  // `until`, called after each round of messages, returns true). Reports
  // collected events back when report_events_back is set.
  void Pump(DWORD ms, const std::function<bool()>& until = {});

  // When set, every event the module raises is reported back to its
  // instance as a host event ("EVENT" with the row's "EVENT-TYPE"), as a
  // host reports its own events to every module. The reports are sent from
  // Pump, after the message that announced the events has been handled.
  bool report_events_back = false;
  // Sends the reports collected so far (Pump does this).
  void ReportEventsBack();

  // The host's language code: when not empty, "LANGUAGE" goes with every
  // "LOAD" and every ShowOptionsDialog, as the module reads it only there.
  std::string language;

  std::vector<LogLine> Log();
  std::vector<Event> Events();
  void ClearRecords();
  std::function<void(const LogLine&)> on_log;
  std::function<void(const Event&)> on_event;
  // Called after each event reported back, with the command's result.
  std::function<void(std::uint32_t module_index, const std::string& event_type, std::int32_t result)> on_report;

  // The exports, resolved at LoadModule.
  TGetPluginIntfVersion GetPluginIntfVersion = nullptr;
  TGetModuleInfo GetModuleInfo = nullptr;
  TGetAppMinVersion GetAppMinVersion = nullptr;
  TGetModuleDescription GetModuleDescription = nullptr;
  TGetModuleType GetModuleType = nullptr;
  TMultiThreadSupport MultiThreadSupport = nullptr;
  TGetCustomCommands GetCustomCommands = nullptr;
  TGetLogEx GetLogEx = nullptr;
  TShowOptionsDialog ShowOptionsDialog = nullptr;
  TExecutePluginCommand ExecutePluginCommand = nullptr;
  TGetData GetData = nullptr;
  TGetEvents GetEvents = nullptr;
  TProcessData ProcessData = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  Instance* FindInstance(std::uint32_t module_index);
  void AddLines(std::uint32_t module_index, const std::string& text, const std::string& via);

  HMODULE module_ = nullptr;
  HWND window_ = nullptr;
  std::vector<Instance> instances_;
  std::uint32_t next_handle_ = 0x1000;
  std::uint32_t next_index_ = 1;

  // INI files given at "LOAD", by instance handle.
  std::vector<std::pair<std::uint32_t, std::string>> ini_files_;
  std::string IniFileOf(const Instance& instance) const;

  std::mutex records_lock_;
  std::vector<LogLine> log_;
  std::vector<Event> events_;
  // Event types waiting to be reported back, by module index.
  std::vector<std::pair<std::uint32_t, std::string>> reports_;
};

}  // namespace zhost
