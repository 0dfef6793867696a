// The host's commands to a plug-in object: the command entry, the table
// that maps a command name to its handler, and the handlers.

#include <array>
#include <string_view>

#include "base/errors.h"
#include "base/text.h"
#include "plugin/call_record.h"
#include "plugin/diagnostics.h"
#include "plugin/plugin_object.h"

namespace zv {
namespace {

// Loads of instances that were given a host module, process-wide; the
// first takes the host's icon for the module's windows, the last frees it.
std::mutex g_process_load_lock;
// Raised by Load only for instances that got a host module, and lowered by Unload only for those
// that counted.
int g_process_loads = 0;
// Freed with DestroyIcon when the count comes back to zero.
HICON g_host_icon = nullptr;

// Leaves the command lock and the depth on every way out.
class CommandScope {
 public:
  // The lock is taken before the depth rises, and the destructor lowers the depth before
  // unlocking, so the depth only changes under the lock.
  CommandScope(std::recursive_mutex& lock, std::atomic<int>& depth) : lock_(lock), depth_(depth) {
    lock_.lock();
    ++depth_;
  }
  ~CommandScope() {
    --depth_;
    lock_.unlock();
  }
  int Depth() const { return depth_.load(); }

 private:
  std::recursive_mutex& lock_;
  std::atomic<int>& depth_;
};

}  // namespace

// The handlers, one per command; each returns the command's result.
class TqelPlugin::Commands {
 public:
  using Handler = int (*)(TqelPlugin& plugin, const std::string& name, TPluginCallRec* rec);
  struct Entry {
    std::string_view name;
    Handler run;
  };

  // Without an EVENT-TYPE value the command is invalid. With no OnEvent handler it counts as
  // handled with 0.
  static int Event(TqelPlugin& plugin, const std::string&, TPluginCallRec* rec) {
    const auto event_type = ParamText(rec->Params, "EVENT-TYPE");
    if (!event_type) return PLUGIN_RESULT_INVALID;
    if (!plugin.OnEvent) return 0;
    // The handler sets the result. It starts as invalid, so a handler that leaves it alone reports
    // invalid.
    int result = PLUGIN_RESULT_INVALID;
    try {
      plugin.OnEvent(&plugin, *event_type, rec, result);
    } catch (const std::exception& e) {
      ReportException(&plugin, "EVENT", e.what());
      result = PLUGIN_RESULT_EXCEPTION;
    }
    return result;
  }

  static int Load(TqelPlugin& plugin, const std::string& name, TPluginCallRec* rec) {
    try {
      plugin.Load(rec);
      return 0;
    } catch (const std::exception& e) {
      ReportException(&plugin, name, e.what());
      return PLUGIN_RESULT_EXCEPTION;
    }
  }

  static int Unload(TqelPlugin& plugin, const std::string& name, TPluginCallRec* rec) {
    try {
      plugin.Unload(rec);
      return 0;
    } catch (const std::exception& e) {
      ReportException(&plugin, name, e.what());
      return PLUGIN_RESULT_EXCEPTION;
    }
  }

  static int SetItems(TqelPlugin& plugin, const std::string&, TPluginCallRec* rec) {
    // ITEMS must be an OLE string, so a number is refused even though it would convert to text.
    // The items read replace all earlier ones.
    const auto items = ParamTextStrict(rec->Params, "ITEMS");
    if (!items) return PLUGIN_RESULT_INVALID;
    plugin.parser_items_ = ReadParserItems(*items);
    if (plugin.OnSetParserItems) plugin.OnSetParserItems(&plugin);
    return 0;
  }

  static int SetState(TqelPlugin& plugin, const std::string&, TPluginCallRec* rec) { return plugin.SetState(rec); }

  // The answer goes only into a "RESULT" item that the host supplied.
  static int Items(TqelPlugin& plugin, const std::string&, TPluginCallRec* rec) {
    // Without a RESULT item the command is invalid; this handler never creates one.
    TqelParamsListItem* answer = FindItem(rec->Params, "RESULT");
    if (answer == nullptr) return PLUGIN_RESULT_INVALID;
    if (plugin.OnBeforeGetParserItems) plugin.OnBeforeGetParserItems(&plugin);
    // OnBeforeGetParserItems runs first, so changes it makes to the items are included in the
    // text.
    plugin.parser_items_text_ = WriteParserItems(plugin.parser_items_);
    SetItemValue(answer, win::Variant::FromText(plugin.parser_items_text_));
    return 0;
  }

  static int EventsSupport(TqelPlugin& plugin, const std::string&, TPluginCallRec* rec) {
    // false: the answer is written only into a RESULT item that the host already supplied.
    SetValue(rec->Params, "RESULT", win::Variant::FromText(plugin.EventsSupported), false);
    return 0;
  }

  static int GetModuleParameter(TqelPlugin& plugin, const std::string&, TPluginCallRec* rec) {
    const auto param = ParamText(rec->Params, "PARAM");
    // A PARAM that is missing or does not convert to text gives not handled rather than invalid.
    if (!param) return PLUGIN_RESULT_NOT_HANDLED;
    SetValue(rec->Params, "RESULT", plugin.GetModuleParameter(*param), false);
    return 0;
  }

  static int SetModuleParameter(TqelPlugin& plugin, const std::string&, TPluginCallRec* rec) {
    const auto param = ParamText(rec->Params, "PARAM");
    if (!param) return PLUGIN_RESULT_NOT_HANDLED;
    // A missing VALUE reaches SetModuleParameter as null.
    win::Variant value = GetValueDef(rec->Params, "VALUE", win::Variant::Null());
    SetValue(rec->Params, "RESULT", win::Variant::FromBool(plugin.SetModuleParameter(*param, value)), false);
    return 0;
  }

  // The settings commands answer "not handled" whatever they did.
  static int SettingsNow(TqelPlugin& plugin, const std::string& name, TPluginCallRec* rec) {
    plugin.SettingsNow(name, rec);
    return PLUGIN_RESULT_NOT_HANDLED;
  }

  // A name that is none of the table's.
  static int Custom(TqelPlugin& plugin, const std::string& name, TPluginCallRec* rec) {
    int result = PLUGIN_RESULT_NOT_HANDLED;
    if (!plugin.OnExecuteCustomCommand) return result;
    try {
      plugin.OnExecuteCustomCommand(&plugin, name, rec, result);
    } catch (const std::exception& e) {
      ReportException(&plugin, name, e.what());
      result = PLUGIN_RESULT_EXCEPTION;
    }
    return result;
  }

  // Names compare exactly, letter case included ("load" is a custom
  // command), in this order.
  static constexpr std::array<Entry, 11> kTable{{
      {"EVENT", &Event},
      {"LOAD", &Load},
      {"UNLOAD", &Unload},
      {"SET-ITEMS", &SetItems},
      {"SET-STATE", &SetState},
      {"ITEMS", &Items},
      {"EVENTS-SUPPORT", &EventsSupport},
      {"GET-MODULE-PARAMETER", &GetModuleParameter},
      {"SET-MODULE-PARAMETER", &SetModuleParameter},
      {"SAVE-SETTINGS-NOW", &SettingsNow},
      {"LOAD-SETTINGS-NOW", &SettingsNow},
  }};

  // Linear search over the table. Any other name, including an empty one, goes to Custom.
  static Handler Find(std::string_view name) {
    for (const Entry& entry : kTable) {
      if (entry.name == name) return entry.run;
    }
    return &Custom;
  }
};

int TqelPlugin::ExecuteCommand(const std::string& name, TPluginCallRec* rec) {
  CommandScope scope(command_lock_, command_depth_);
  // The recursive lock lets the same thread enter again, for example a handler calling
  // ExecuteCommand. That entry sees a depth of 2 and raises, and the scope still restores the
  // depth and the lock.
  if (scope.Depth() != 1) throw EAssertionFailed("Nested plugin commands are not allowed");

  // What every command may carry, taken before the command runs.
  TqelParamsList* params = rec->Params;
  // Only LOAD applies the language parameter, and it does so before Load runs.
  if (name == "LOAD") ApplyLanguageParam(params);
  if (const auto window = ParamUInt32(params, "MessagesProcessorHandle")) {
    host_window_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*window));
  }
  ApplyOwnerFormParam(params);

  // The parameters above are applied for every command, including unknown ones that go to Custom.
  return Commands::Find(name)(*this, name, rec);
}

void TqelPlugin::Load(TPluginCallRec* rec) {
  // Only the first of nested loads initializes anything. Later LOADs only raise the count, which
  // each UNLOAD lowers again.
  if (++load_count_ > 1) return;
  TqelParamsList* params = rec->Params;
  load_thread_ = GetCurrentThreadId();
  in_options_dialog_ = false;
  module_index_ = rec->ModuleIndex;

  registry_path_ = ParamText(params, "RegistryPath").value_or("");
  ini_section_prefix_ = ParamText(params, "INISectionPrefix").value_or("");
  if (const auto handle = ParamUInt32(params, "HANDLE")) {
    host_module_ = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(*handle));
  }
  application_name_ = ParamText(params, "ApplicationName").value_or("");
  // Without a HANDLE, the host module is looked up by ApplicationName among the modules already
  // loaded in the process.
  if (host_module_ == nullptr && !application_name_.empty()) host_module_ = GetModuleHandleA(application_name_.c_str());

  load_for_config_ = 0;
  if (HasModuleType(ModuleOptions, moMultiConfig)) {
    if (const auto config = ParamInt(params, "CONFIG-ID")) load_for_config_ = static_cast<std::uint32_t>(*config);
  }
  ApplyIniFileParam(params);

  {
    std::lock_guard lock(lists_lock_);
    // Only missing lists are created; existing ones are kept with their contents.
    if (data_list_ == nullptr) data_list_ = NewRowsParamsList();
    if (events_ == nullptr) events_ = NewRowsParamsList();
    if (handed_events_ == nullptr) handed_events_ = NewRowsParamsList();
  }
  send_data_ = nullptr;
  send_string_ = nullptr;
  send_byte_ = nullptr;

  if (host_module_ != nullptr) {
    {
      std::lock_guard lock(g_process_load_lock);
      // Only the first counted load in the process loads the icon from the host module.
      if (g_process_loads++ == 0) g_host_icon = LoadIconW(host_module_, L"MAINICON");
      counted_process_load_ = true;
    }
    send_data_ = GetProcAddress(host_module_, "fSendData");
    // Each send pointer stays null when the host module exports no function by that name.
    send_string_ = reinterpret_cast<TfSendString>(reinterpret_cast<void*>(GetProcAddress(host_module_, "fSendString")));
    send_byte_ = GetProcAddress(host_module_, "fSendByte");
    send_notify_ = GetProcAddress(host_module_, "fSendNotify");
  }

  terminate_now_ = false;
  if (OnLoad) {
    int ignored = 0;
    OnLoad(this, rec, ignored);
  }
}

void TqelPlugin::Unload(TPluginCallRec* rec) {
  // An UNLOAD without a matching LOAD would take the count below zero. The count is reset to 0 and
  // nothing else happens.
  const int count = --load_count_;
  if (count < 0) {
    load_count_ = 0;
    return;
  }
  if (count > 0) return;

  if (counted_process_load_) {
    std::lock_guard lock(g_process_load_lock);
    counted_process_load_ = false;
    if (--g_process_loads == 0 && g_host_icon != nullptr) {
      DestroyIcon(g_host_icon);
      g_host_icon = nullptr;
    }
  }
  terminate_now_ = true;
  for (auto& flag : enabled_) flag = false;

  const std::string ini_file = ParamText(rec->Params, "INI-FILE").value_or("");
  // Settings are saved only when the INI-FILE given now differs from the remembered one. The new
  // name is stored first, so OnSaveSettingsNow works with it.
  if (ini_file != ini_file_) {
    ini_file_ = ini_file;
    if (OnSaveSettingsNow) {
      try {
        OnSaveSettingsNow(this);
      } catch (const std::exception& e) {
        OutputDebugStringA(e.what());  // settings are best effort while unloading
      }
    }
  }
  if (OnUnload) {
    try {
      int ignored = 0;
      OnUnload(this, rec, ignored);
    } catch (const std::exception& e) {
      OutputDebugStringA(e.what());
    }
  }
  in_options_dialog_ = false;
  FreeDataLists();
  host_module_ = nullptr;
  host_window_ = nullptr;
}

int TqelPlugin::SetState(TPluginCallRec* rec) {
  int result = PLUGIN_RESULT_INVALID;
  TqelParamsList* params = rec->Params;
  // Each line is split at ";" into up to three trimmed fields, and lines whose first field is not
  // an integer are skipped. A line that throws is reported and the loop goes on, but because a
  // RESULT item makes the command return 0, exception is returned only when RESULT is missing.
  if (const auto sources = ParamText(params, "DATA-SOURCES-IN-CFG")) {
    config_data_sources_.clear();
    for (const std::string& line : SplitLines(*sources)) {
      try {
        const std::vector<std::string> fields = SplitText(line, ";");
        const std::int32_t id = StrToIntDef(Trim(fields[0]), -1);
        if (id == -1) continue;
        config_data_sources_.push_back({line, id, fields.size() > 1 ? std::string(Trim(fields[1])) : "",
                                        fields.size() > 2 ? std::string(Trim(fields[2])) : ""});
      } catch (const std::exception& e) {
        result = PLUGIN_RESULT_EXCEPTION;
        ReportException(this, "SETSTATE", e.what());
      }
    }
  }
  if (const auto load = ParamText(params, "DATA-SOURCE-LOAD")) data_source_to_load_ = *load;
  if (FindItem(params, "RESULT") == nullptr) return result;
  // Any RESULT other than the integer 1, including one that does not convert, disables the listed
  // module types.
  const bool enable = ParamInt(params, "RESULT").value_or(0) == 1;
  // Only the module type bits 0 to 7 are checked.
  for (int type = 0; type < 8; ++type) {
    if (HasModuleType(rec->ModuleTypes, type)) enabled_[type] = enable;
  }
  if (OnStateChanged) OnStateChanged(this, rec->ModuleTypes);
  return 0;
}

void TqelPlugin::SettingsNow(const std::string& name, TPluginCallRec* rec) {
  // The INI file from the parameters is in effect only during this call, and every way out
  // restores the previous one.
  const std::string remembered = ini_file_;
  try {
    ApplyIniFileParam(rec->Params);
    if (name == "LOAD-SETTINGS-NOW") {
      if (OnLoadSettingsNow) OnLoadSettingsNow(this);
      // For LOAD-SETTINGS-NOW the remembered file is restored before the save, so the following
      // save, unless NO-SAVE is nonzero, goes to that file.
      ini_file_ = remembered;
    }
    if (OnSaveSettingsNow && ParamInt(rec->Params, "NO-SAVE").value_or(0) == 0) OnSaveSettingsNow(this);
  } catch (...) {
    ini_file_ = remembered;
    throw;
  }
  ini_file_ = remembered;
}

}  // namespace zv
