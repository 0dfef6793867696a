/*
 * Builds and configures a TqelPlugin instance. The constructor records whether the load is
 * temporary, derives the module's file name, folder and version, and prepares a translator whose
 * language file sits beside the module. StaticClass describes the published properties and events
 * once. Initialize must follow construction: it reads the stored form, runs DoCreate and then
 * translates. The Apply...Param methods take host parameters, the options-dialog pair brackets the
 * dialog's state, and the destructor frees the data and event lists under lists_lock_.
 */
#include "plugin/plugin_object.h"

#include <filesystem>

#include "base/codepage.h"
#include "base/format.h"
#include "component/class_builder.h"
#include "plugin/diagnostics.h"
#include "platform/module_win.h"

namespace zv {
namespace {

// Copies each UTF-16 unit of the wide path into a u16string and converts it with Utf16ToAnsi.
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

}  // namespace

const ClassDesc& TqelPlugin::StaticClass() {
  // Built once, on the first call, with DataModule's class as parent; each entry binds a published
  // name to its member.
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
    // A record without Params marks a temporary load; a "TEMPORARY-LOAD" Boolean in Params, when
    // present and readable, decides instead.
    is_temporary_load_ = rec->Params == nullptr;
    ReadTemporaryLoadParam(rec->Params);
  }
  const std::wstring full = win::ModuleFileName(library_ != nullptr ? library_ : win::ModuleInstance());
  display_version_ = FileVersionText(full);

  const std::filesystem::path file(full);
  module_name_ = NarrowPath(file.filename().wstring());
  module_path_ = NarrowPath(file.parent_path().wstring());
  // A trailing backslash lets file names be appended directly, e.g. "C:\Mods" becomes "C:\Mods\".
  if (module_path_.empty() || module_path_.back() != '\\') module_path_ += '\\';

  // The translator reads a language file beside the library, whose
  // default language the instance speaks; without one it speaks English.
  static const bool platform_set = [] {
    // Runs once per process, at the first construction: code page and locale applier are set on
    // TWtransl, not per instance.
    TWtransl::SetSystemCodePage(GetACP());
    TWtransl::SetLocaleApplier([](std::int32_t locale) { SetThreadLocale(static_cast<LCID>(locale)); });
    return true;
  }();
  (void)platform_set;
  translator_ = std::make_unique<TWtransl>();
  translator_->SetSourceLanguage("EN");
  language_ = "EN";
  translator_->LanguageFile = module_path_ + NarrowPath(file.stem().wstring()) + ".lng";
  // e.g. "tool.dll" looks for "tool.lng" in its folder; when missing, LanguageFile is emptied so
  // Initialize skips translation; when present, a nonempty ReadLanguages result replaces "EN".
  if (GetFileAttributesA(translator_->LanguageFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
    translator_->LanguageFile.clear();
  } else if (std::string language = translator_->ReadLanguages(); !language.empty()) {
    language_ = std::move(language);
  }
  for (const char* name : {"MsgNoData", "MsgWriteComplete", "MsgWriteCompleteError"}) {
    translator_->ComponentProperties().Add(name);
  }
}

TqelPlugin::~TqelPlugin() { FreeDataLists(); }

// Translation runs last, after the stored form and DoCreate, so it acts on the texts those steps
// set.
void TqelPlugin::Initialize() {
  ReadStoredForm();
  DoCreate();
  if (!translator_->LanguageFile.empty()) ApplyLanguage();
}

void TqelPlugin::ApplyLanguage() {
  // The flag is set before Translate, so a language is applied once until ApplyLanguageParam
  // resets it, even when translation fails; failures are reported, not raised.
  if (language_applied_ || language_.empty()) return;
  language_applied_ = true;
  try {
    translator_->Translate(language_, this, "EN");
  } catch (const std::exception& e) {
    ReportException(this, "TRANSL", e.what());
  }
}

void TqelPlugin::ReadTemporaryLoadParam(TqelParamsList* params) {
  try {
    if (const auto value = ParamBool(params, "TEMPORARY-LOAD")) is_temporary_load_ = *value;
  } catch (...) {
    // A value that is not a Boolean leaves the flag as it is.
  }
}

void TqelPlugin::ApplyLanguageParam(TqelParamsList* params) {
  const auto language = ParamText(params, "LANGUAGE");
  // A missing or empty LANGUAGE, or an instance with no language, changes nothing.
  if (!language || language->empty() || language_.empty()) return;
  if (*language != language_) {
    // Another language: the texts go back to English through the same file
    // (its blocks pair both ways), then into the new one.
    if (language_applied_ && language_ != "EN") {
      // Texts already translated into a language other than EN are first turned back to EN, so the
      // next Translate starts from English.
      try {
        translator_->Translate("EN", this, language_);
      } catch (const std::exception& e) {
        ReportException(this, "TRANSL", e.what());
      }
    }
    language_ = *language;
  }
  // Clearing the flag makes ApplyLanguage translate even when the language has not changed.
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
  // A missing OWNERFORM keeps the earlier owner; the number is taken as a window handle.
  if (const auto owner = ParamUInt32(params, "OWNERFORM")) {
    owner_window_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*owner));
  }
}

void TqelPlugin::BeginOptionsDialog(std::uint8_t module_types, TqelParamsList* data) {
  in_options_dialog_ = true;
  dialog_module_types_ = module_types;
  dialog_data_ = data;
}

// Resets all three dialog fields; the dialog's list is only referenced here, never freed.
void TqelPlugin::EndOptionsDialog() {
  in_options_dialog_ = false;
  dialog_module_types_ = 0;
  dialog_data_ = nullptr;
}

void TqelPlugin::FreeDataLists() {
  std::lock_guard lock(lists_lock_);
  for (TqelParamsList** list : {&data_list_, &events_, &handed_events_}) {
    // Each pointer is nulled before its list is freed, under lists_lock_ so the data workers never
    // see a freed list.
    if (*list != nullptr) FreeParamsList(std::exchange(*list, nullptr));
  }
}

}  // namespace zv
