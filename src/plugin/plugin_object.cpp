#include "plugin/plugin_object.h"

#include <filesystem>

#include "base/codepage.h"
#include "base/errors.h"
#include "base/format.h"
#include "base/text.h"
#include "component/class_builder.h"
#include "plugin/call_record.h"
#include "plugin/diagnostics.h"
#include "platform/module_win.h"

namespace zv {
namespace {

// Loads of instances that were given a host module, process-wide; the
// first takes the host's icon for the module's windows, the last frees it.
std::mutex g_process_load_lock;
int g_process_loads = 0;
HICON g_host_icon = nullptr;

std::string NarrowPath(const std::wstring& path) { return Utf16ToAnsi(std::u16string(path.begin(), path.end())); }

std::string FileVersionText(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr) return {};
  return Format("%d.%d.%d.%d", {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                                HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS)});
}

// Leaves the command lock and the depth on every way out.
class CommandScope {
 public:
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

const ClassDesc& TqelPlugin::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TqelPlugin>("TqelPlugin", DataModule::StaticClass())
                                    .Text("MsgNoData", &TqelPlugin::MsgNoData)
                                    .Text("MsgWriteComplete", &TqelPlugin::MsgWriteComplete)
                                    .Text("MsgWriteCompleteError", &TqelPlugin::MsgWriteCompleteError)
                                    .Float("MinVersion", &TqelPlugin::MinVersion)
                                    .Text("Description", &TqelPlugin::Description)
                                    .Text("LogTitle", &TqelPlugin::LogTitle)
                                    .Set("ModuleType", ModuleTypeInfo(), &TqelPlugin::ModuleType)
                                    .Set("ModuleOptions", ModuleOptionInfo(), &TqelPlugin::ModuleOptions)
                                    .Default(0)
                                    .Text("EventsSupported", &TqelPlugin::EventsSupported)
                                    .Boolean("IsMultiThreadSupported", &TqelPlugin::IsMultiThreadSupported)
                                    .Event("OnShowOptionsDialog", &TqelPlugin::OnShowOptionsDialog)
                                    .Event("OnExecuteCustomCommand", &TqelPlugin::OnExecuteCustomCommand)
                                    .Event("OnEvent", &TqelPlugin::OnEvent)
                                    .Event("OnLoad", &TqelPlugin::OnLoad)
                                    .Event("OnUnload", &TqelPlugin::OnUnload)
                                    .Event("OnSaveSettingsNow", &TqelPlugin::OnSaveSettingsNow)
                                    .Event("OnLoadSettingsNow", &TqelPlugin::OnLoadSettingsNow)
                                    .Event("OnSetParserItems", &TqelPlugin::OnSetParserItems)
                                    .Event("OnStateChanged", &TqelPlugin::OnStateChanged)
                                    .Event("OnProcessData", &TqelPlugin::OnProcessData)
                                    .Event("OnGetData", &TqelPlugin::OnGetData)
                                    .Event("OnBeforeGetParserItems", &TqelPlugin::OnBeforeGetParserItems)
                                    .Event("OnChangeLanguage", &TqelPlugin::OnChangeLanguage)
                                    .Build();
  return desc;
}

TqelPlugin::TqelPlugin(const TPluginCallRec* rec, HMODULE library) : DataModule(nullptr), library_(library) {
  if (rec != nullptr) {
    is_temporary_load_ = rec->Params == nullptr;
    ReadTemporaryLoadParam(rec->Params);
  }
  const std::wstring full = win::ModuleFileName(library_ != nullptr ? library_ : win::ModuleInstance());
  display_version_ = FileVersionText(full);

  // The translator reads a language file beside the library; without one
  // the module speaks English.
  language_ = "EN";

  const std::filesystem::path file(full);
  module_name_ = NarrowPath(file.filename().wstring());
  module_path_ = NarrowPath(file.parent_path().wstring());
  if (module_path_.empty() || module_path_.back() != '\\') module_path_ += '\\';
}

TqelPlugin::~TqelPlugin() { FreeDataLists(); }

void TqelPlugin::Initialize() {
  ReadStoredForm();
  DoCreate();
  ApplyLanguage();
}

void TqelPlugin::ApplyLanguage() {
  if (language_applied_ || language_.empty()) return;
  language_applied_ = true;
}

win::Variant TqelPlugin::GetModuleParameter(const std::string&) { return win::Variant::Null(); }

bool TqelPlugin::SetModuleParameter(const std::string&, const win::Variant&) { return false; }

void TqelPlugin::ReadTemporaryLoadParam(TqelParamsList* params) {
  try {
    if (const auto value = ParamBool(params, "TEMPORARY-LOAD")) is_temporary_load_ = *value;
  } catch (...) {
    // A value that is not a Boolean leaves the flag as it is.
  }
}

void TqelPlugin::ApplyLanguageParam(TqelParamsList* params) {
  const auto language = ParamText(params, "LANGUAGE");
  if (!language || language->empty() || language_.empty() || *language != language_) return;
  language_applied_ = false;
  ApplyLanguage();
  if (OnChangeLanguage) {
    language_ = *language;
    try {
      OnChangeLanguage(this);
    } catch (const std::exception& e) {
      ReportException(this, "TRANSL", e.what());
    }
  }
}

void TqelPlugin::ApplyIniFileParam(TqelParamsList* params) { ini_file_ = ParamText(params, "INI-FILE").value_or(""); }

void TqelPlugin::ApplyOwnerFormParam(TqelParamsList* params) {
  if (const auto owner = ParamUInt32(params, "OWNERFORM")) {
    owner_window_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*owner));
  }
}

void TqelPlugin::BeginOptionsDialog(std::uint8_t module_types, TqelParamsList* data) {
  in_options_dialog_ = true;
  dialog_module_types_ = module_types;
  dialog_data_ = data;
}

void TqelPlugin::EndOptionsDialog() {
  in_options_dialog_ = false;
  dialog_module_types_ = 0;
  dialog_data_ = nullptr;
}

int TqelPlugin::ExecuteCommand(const std::string& name, TPluginCallRec* rec) {
  int result = PLUGIN_RESULT_NOT_HANDLED;
  CommandScope scope(command_lock_, command_depth_);
  if (scope.Depth() != 1) throw EAssertionFailed("Nested plugin commands are not allowed");

  TqelParamsList* params = rec->Params;
  if (name == "LOAD") ApplyLanguageParam(params);
  if (const auto window = ParamUInt32(params, "MessagesProcessorHandle")) {
    host_window_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*window));
  }
  ApplyOwnerFormParam(params);

  if (name == "EVENT") {
    const auto event_type = ParamText(params, "EVENT-TYPE");
    if (!event_type) return PLUGIN_RESULT_INVALID;
    if (!OnEvent) return 0;
    result = PLUGIN_RESULT_INVALID;
    try {
      OnEvent(this, *event_type, rec, result);
    } catch (const std::exception& e) {
      ReportException(this, "EVENT", e.what());
      result = PLUGIN_RESULT_EXCEPTION;
    }
    return result;
  }
  if (name == "LOAD" || name == "UNLOAD") {
    try {
      name == "LOAD" ? Load(rec) : Unload(rec);
      return 0;
    } catch (const std::exception& e) {
      ReportException(this, name, e.what());
      return PLUGIN_RESULT_EXCEPTION;
    }
  }
  if (name == "SET-ITEMS") {
    const auto items = ParamTextStrict(params, "ITEMS");
    if (!items) return PLUGIN_RESULT_INVALID;
    parser_items_ = ReadParserItems(*items);
    if (OnSetParserItems) OnSetParserItems(this);
    return 0;
  }
  if (name == "SET-STATE") return SetState(rec);
  if (name == "ITEMS") {
    TqelParamsListItem* answer = FindItem(params, "RESULT");
    if (answer == nullptr) return PLUGIN_RESULT_INVALID;
    if (OnBeforeGetParserItems) OnBeforeGetParserItems(this);
    parser_items_text_ = WriteParserItems(parser_items_);
    SetItemValue(answer, win::Variant::FromText(parser_items_text_));
    return 0;
  }
  if (name == "EVENTS-SUPPORT") {
    SetValue(params, "RESULT", win::Variant::FromText(EventsSupported), false);
    return 0;
  }
  if (name == "GET-MODULE-PARAMETER") {
    const auto param = ParamText(params, "PARAM");
    if (!param) return PLUGIN_RESULT_NOT_HANDLED;
    SetValue(params, "RESULT", GetModuleParameter(*param), false);
    return 0;
  }
  if (name == "SET-MODULE-PARAMETER") {
    const auto param = ParamText(params, "PARAM");
    if (!param) return PLUGIN_RESULT_NOT_HANDLED;
    win::Variant value = GetValueDef(params, "VALUE", win::Variant::Null());
    SetValue(params, "RESULT", win::Variant::FromBool(SetModuleParameter(*param, value)), false);
    return 0;
  }
  if (name == "SAVE-SETTINGS-NOW" || name == "LOAD-SETTINGS-NOW") {
    SettingsNow(name, rec);
    return result;
  }
  if (!OnExecuteCustomCommand) return result;
  try {
    OnExecuteCustomCommand(this, name, rec, result);
  } catch (const std::exception& e) {
    ReportException(this, name, e.what());
    result = PLUGIN_RESULT_EXCEPTION;
  }
  return result;
}

void TqelPlugin::Load(TPluginCallRec* rec) {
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
  if (host_module_ == nullptr && !application_name_.empty()) host_module_ = GetModuleHandleA(application_name_.c_str());

  load_for_config_ = 0;
  if (HasModuleType(ModuleOptions, moMultiConfig)) {
    if (const auto config = ParamInt(params, "CONFIG-ID")) load_for_config_ = static_cast<std::uint32_t>(*config);
  }
  ApplyIniFileParam(params);

  {
    std::lock_guard lock(lists_lock_);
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
      if (g_process_loads++ == 0) g_host_icon = LoadIconW(host_module_, L"MAINICON");
      counted_process_load_ = true;
    }
    send_data_ = GetProcAddress(host_module_, "fSendData");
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

void TqelPlugin::FreeDataLists() {
  std::lock_guard lock(lists_lock_);
  for (TqelParamsList** list : {&data_list_, &events_, &handed_events_}) {
    if (*list != nullptr) FreeParamsList(std::exchange(*list, nullptr));
  }
}

int TqelPlugin::SetState(TPluginCallRec* rec) {
  int result = PLUGIN_RESULT_INVALID;
  TqelParamsList* params = rec->Params;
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
  const bool enable = ParamInt(params, "RESULT").value_or(0) == 1;
  for (int type = 0; type < 8; ++type) {
    if (HasModuleType(rec->ModuleTypes, type)) enabled_[type] = enable;
  }
  if (OnStateChanged) OnStateChanged(this, rec->ModuleTypes);
  return 0;
}

void TqelPlugin::SettingsNow(const std::string& name, TPluginCallRec* rec) {
  const std::string remembered = ini_file_;
  try {
    ApplyIniFileParam(rec->Params);
    if (name == "LOAD-SETTINGS-NOW") {
      if (OnLoadSettingsNow) OnLoadSettingsNow(this);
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
