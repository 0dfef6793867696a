// Module parameters: the named values of an instance that the host reads
// with "GET-MODULE-PARAMETER" and writes with "SET-MODULE-PARAMETER". Most
// expose the instance's state; a few are computed (folders, identifier);
// names that start with "Custom" are the host's own values, kept per
// instance in a guarded parameter list.

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string_view>

#include "base/codepage.h"
#include "base/text.h"
#include "plugin/module_params.h"
#include "plugin/plugin_object.h"

namespace zv {
namespace {

// Wraps text in a variant; shared by every text parameter in the getter table below.
win::Variant Text(std::string_view text) { return win::Variant::FromText(text); }

// Registry root codes go to the host as an unsigned byte variant (VT_UI1), not as a 32-bit
// integer; Adopt takes over the initialised VARIANT as it is.
win::Variant Byte(std::uint8_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI1;
  v.bVal = value;
  return win::Variant::Adopt(v);
}

// Parser item types go out as a signed byte variant (VT_I1), so an item with no type still reads
// as the byte 0.
win::Variant ShortInt(std::int8_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I1;
  v.cVal = static_cast<CHAR>(value);
  return win::Variant::Adopt(v);
}

// Passes a handle or pointer as an unsigned 32-bit integer variant: only the low 32 bits of the
// address reach the host.
win::Variant Handle(const void* handle) {
  return win::Variant::FromUInt32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)));
}

// The system's folder for application data shared by all users; empty when
// the shell cannot say.
std::string CommonAppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  const std::wstring_view view(path);
  // On Windows wchar_t is 16 bits wide, so each element copies one to one into the u16string that
  // Utf16ToAnsi takes.
  return Utf16ToAnsi(std::u16string(view.begin(), view.end()));
}

// Translators start the host with /TESTTRANSL to check their language file;
// only that exact spelling counts.
bool HostHasTestTranslSwitch() {
  int count = 0;
  // Element 0 of the split command line is the program itself, so the search starts at 1. The
  // comparison is exact and case-sensitive, and the array must go back through LocalFree.
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return false;
  bool found = false;
  for (int i = 1; i < count && !found; ++i) found = std::wstring_view(arguments[i]) == L"/TESTTRANSL";
  LocalFree(arguments);
  return found;
}

}  // namespace

std::string TqelPlugin::TranslatorComponentProperties() const { return translator_->ComponentProperties().Text(); }

TqelThreadParamsList& TqelPlugin::CustomParams() {
  // call_once creates the list on the first access from any thread. Getters and setters both come
  // through here, so the list exists before either of them locks it.
  std::call_once(custom_params_once_, [this] { custom_params_ = std::make_unique<TqelThreadParamsList>(); });
  return *custom_params_;
}

win::Variant TqelPlugin::GetModuleParameter(const std::string& name) {
  using Getter = win::Variant (*)(TqelPlugin&);
  // Captureless lambdas turn into plain function pointers, which lets the table be a static
  // constexpr array. It is searched in order, and the first name that SameText accepts wins.
  static constexpr std::pair<std::string_view, Getter> kGetters[] = {
      {"LogTitle", [](TqelPlugin& p) { return Text(p.LogTitle); }},
      {"Description", [](TqelPlugin& p) { return Text(p.Description); }},
      {"EventsSupported", [](TqelPlugin& p) { return Text(p.EventsSupported); }},
      {"CustomCommands", [](TqelPlugin& p) { return Text(p.custom_commands_.CommandsText()); }},
      {"TranslatorComponentProperties", [](TqelPlugin& p) { return Text(p.TranslatorComponentProperties()); }},
      {"ModuleType", [](TqelPlugin& p) { return win::Variant::FromUInt32(p.ModuleType); }},
      {"ModuleEnabled",
       [](TqelPlugin& p) {
         // Bit n is set when enabled_[n] is true. For example, enabled_ = {true, false, true}
         // gives the mask 0b101 = 5.
         std::uint32_t mask = 0;
         for (std::uint32_t type = 0; type < std::size(p.enabled_); ++type) {
           if (p.enabled_[type]) mask |= 1u << type;
         }
         return win::Variant::FromUInt32(mask);
       }},
      {"ModuleDllHandle", [](TqelPlugin& p) { return Handle(p.library_); }},
      {"ModuleIndex", [](TqelPlugin& p) { return win::Variant::FromUInt32(p.module_index_); }},
      {"ModuleHandle", [](TqelPlugin& p) { return win::Variant::FromUInt32(p.module_handle_); }},
      {"ModuleLoadForConfig", [](TqelPlugin& p) { return win::Variant::FromUInt32(p.load_for_config_); }},
      {"ParentApp", [](TqelPlugin& p) { return Handle(p.host_module_); }},
      {"OWNERFORM", [](TqelPlugin& p) { return Handle(p.owner_window_); }},
      {"ModuleLoadCount", [](TqelPlugin& p) { return win::Variant::FromInt(p.load_count_); }},
      {"ParserItemsCount",
       [](TqelPlugin& p) { return win::Variant::FromInt(static_cast<std::int32_t>(p.parser_items_.size())); }},
      {"ModulePath", [](TqelPlugin& p) { return Text(p.module_path_); }},
      {"ModuleName", [](TqelPlugin& p) { return Text(p.module_name_); }},
      {"ApplicationFullName", [](TqelPlugin& p) { return Text(p.application_name_); }},
      {"INIFile", [](TqelPlugin& p) { return Text(p.ini_file_); }},
      {"ModuleRegistryPath", [](TqelPlugin& p) { return Text(p.registry_path_); }},
      {"INISectionPrefix", [](TqelPlugin& p) { return Text(p.ini_section_prefix_); }},
      {"DisplayFullVersion", [](TqelPlugin& p) { return Text(p.display_version_); }},
      {"DataSourceLoadFor", [](TqelPlugin& p) { return Text(p.data_source_to_load_); }},
      {"ModuleRegistryRoot1", [](TqelPlugin& p) { return Byte(p.registry_root1_); }},
      {"ModuleRegistryRoot2", [](TqelPlugin& p) { return Byte(p.registry_root2_); }},
      {"AppDataPath", [](TqelPlugin& p) { return Text(p.AppDataPathText()); }},
      {"ModuleConfigId", [](TqelPlugin& p) { return Text(ModuleConfigId(p.ini_section_prefix_)); }},
      {"ModuleDataPath",
       [](TqelPlugin& p) {
         // Computed at every read from the common application data folder, the config id derived
         // from the section prefix, the description and the module name; nothing is cached.
         return Text(ModuleDataPath(p.AppDataPathText(), ModuleConfigId(p.ini_section_prefix_), p.Description,
                                    p.module_name_));
       }},
      {"ParserItems", [](TqelPlugin& p) { return Text(WriteParserItems(p.parser_items_)); }},
      {"TerminateNow", [](TqelPlugin& p) { return win::Variant::FromBool(p.terminate_now_); }},
      {"IsTemporaryLoad", [](TqelPlugin& p) { return win::Variant::FromBool(p.is_temporary_load_); }},
      {"TESTTRANSL", [](TqelPlugin&) { return win::Variant::FromBool(HostHasTestTranslSwitch()); }},
  };
  for (const auto& [known, get] : kGetters) {
    if (SameText(name, known)) return get(*this);
  }

  // Names of single parser item fields. A negative index yields an empty value of the field's own
  // kind: 0 as a signed byte for Type, empty text for Name and Description.
  if (const auto item = ParseParserItemParamName(name)) {
    const bool type = item->field == ParserItemField::Type;
    if (item->index < 0) return type ? ShortInt(0) : Text("");
    const ParserItem& entry = ParserItemAt(parser_items_, static_cast<std::size_t>(item->index));
    switch (item->field) {
      case ParserItemField::Name: return Text(entry.Name);
      case ParserItemField::Description: return Text(entry.Description);
      case ParserItemField::Type: return ShortInt(static_cast<std::int8_t>(entry.DataType));
    }
  }

  // Custom values are only read here, so a read lock is enough, and the ReadLockedList releases it
  // on every return path.
  if (const auto custom = ParseCustomParamName(name)) {
    ReadLockedList<TqelThreadParamsList> list(CustomParams());
    TqelParamsList* values = &*list;
    // "COUNT" is checked first, so it always gives the number of values and never looks up a value
    // stored under that name.
    if (custom->name == "COUNT") return win::Variant::FromInt(values->Count);
    // Index -1 means lookup by name; a missing name gives Null.
    if (custom->index == -1) return GetValueDef(values, custom->name, win::Variant::Null());
    // Lookup by position. An index outside 0..Count-1 falls through to Null.
    if (custom->index >= 0 && custom->index < values->Count) return ItemValue(GetItem(values, custom->index));
    return win::Variant::Null();
  }
  // The unassigned variant lets the host tell a name this module does not know from a known custom
  // name that has no value (Null).
  return win::Variant();  // unassigned: a name this module does not know
}

// Returns false only for a name with no setter here or a ModuleType that cannot be read as an
// integer. Everything else returns true, including a custom index that is out of range and so
// changes nothing.
bool TqelPlugin::SetModuleParameter(const std::string& name, const win::Variant& value) {
  const auto is = [&](std::string_view known) { return SameText(name, known); };
  if (is("LogTitle")) {
    LogTitle = value.ToText();
  } else if (is("Description")) {
    Description = value.ToText();
  } else if (is("EventsSupported")) {
    EventsSupported = value.ToText();
  } else if (is("CustomCommands")) {
    // The list only grows: every text the host sets is appended.
    custom_commands_.AddCommandsText(value.ToText());
  } else if (is("ParserItems")) {
    // Replaces the whole parser item list with what the text holds.
    parser_items_ = ReadParserItems(value.ToText());
  } else if (is("ModuleType")) {
    // An empty or null value resets the type to 0 rather than failing.
    if (value.IsEmpty() || value.IsNull()) {
      ModuleType = 0;
    } else {
      const auto bits = value.TryToInt64();
      if (!bits) return false;
      // Keeps the low byte: 0x1FF becomes 0xFF, and -1 becomes 255.
      ModuleType = static_cast<std::uint8_t>(*bits & 0xFF);
    }
  } else if (is("OWNERFORM")) {
    // Widens the 32-bit value back to a window handle, the reverse of what the OWNERFORM getter
    // hands out.
    owner_window_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value.ToUInt32()));
  } else if (const auto custom = ParseCustomParamName(name)) {
    // Writes need the exclusive lock, held until the end of this block.
    LockedList<TqelThreadParamsList> list(CustomParams());
    TqelParamsList* values = &*list;
    if (custom->name == "COUNT") {
      // Setting "COUNT" clears every custom value, whatever value is passed.
      zv::Clear(values);
    } else if (custom->index == -1) {
      zv::SetValue(values, custom->name, value, true);
    } else if (custom->index >= 0 && custom->index < values->Count) {
      SetItemValue(GetItem(values, custom->index), value);
    }
  } else {
    return false;
  }
  return true;
}

// Asks the shell again at every call, so a failed lookup yields a path built on an empty folder.
std::string TqelPlugin::AppDataPathText() const { return AppDataPath(CommonAppDataFolder(), registry_path_); }

}  // namespace zv
