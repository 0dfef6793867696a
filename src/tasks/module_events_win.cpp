// Named happenings that reach the task engine: host events, which start the
// EVENT tasks waiting for them, and the task editor's queries.

#include <windows.h>
#include <oleauto.h>

#include <array>
#include <memory>

#include "base/codepage.h"
#include "plugin/params_list.h"
#include "tasks/plugin_dm.h"
#include "platform/timer_ex_win.h"

namespace zv {
namespace {

// The host events of the plug-in framework, in its order; the answer to
// "GetEventIds" lists the first eleven.
constexpr std::array<std::string_view, 13> kEventIds = {
    "LOG-MESSAGE", "NEW-LOG-FILE", "LOG-FILE-DELETE", "NEW-DATA-PACKET", "ERROR-WRITE-FILE",
    "PORT-OPEN",   "PORT-CLOSE",   "CONFIG-CHANGE",   "USER-LOGOOF",     "USER-LOGON",
    "STOP-SERVICE", "",            "DUMMY"};
constexpr std::size_t kAnsweredEventIds = 11;

struct BstrDeleter {
  void operator()(OLECHAR* text) const { SysFreeString(text); }
};

std::string Utf8Of(const wchar_t* text, std::size_t length) {
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

}  // namespace

win::Variant Utf8Answer(std::string_view utf8) {
  std::wstring chars(utf8.size(), L'\0');
  for (std::size_t i = 0; i < utf8.size(); ++i) chars[i] = static_cast<unsigned char>(utf8[i]);
  BSTR text = SysAllocStringLen(chars.data(), static_cast<UINT>(chars.size()));
  if (text == nullptr) throw std::bad_alloc();
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = text;
  return win::Variant::Adopt(value);
}

void TaPlugin::qelPluginEvent(TObject*, const std::string& name, TPluginCallRec* rec, int& result) {
  result = 0;
  TqelParamsList* params = rec != nullptr ? rec->Params : nullptr;
  if (name.empty()) return;
  const bool query = name == "GetConfigs" || name == "GetShortDayNames" || name == "GetEventIds";
  if (query && params == nullptr) return;  // nowhere to answer
  if (name == "GetConfigs") {
    AnswerConfigs(params);
  } else if (name == "GetShortDayNames") {
    AnswerShortDayNames(params);
  } else if (name == "GetEventIds") {
    AnswerEventIds(params);
  } else {
    MarkEventTasks(name);
  }
}

// Marks the EVENT tasks waiting for `name` (exact match); the check timer
// runs them on its own thread, so the host's thread returns at once.
void TaPlugin::MarkEventTasks(const std::string& name) {
  TThreadObjectList* tasks = Tasks();
  if (tasks == nullptr) return;
  int count = 0;
  {
    ReadLockedList list(*tasks);
    for (std::size_t i = 0; i < list->Count(); ++i) {
      auto* entry = static_cast<TTaskListItem*>((*list)[i]);
      if (entry->Mode != kModeEvent || entry->Param5 != name) continue;
      ++count;
      entry->FireNow = 1;
    }
  }
  if (count > 0 && CheckTimer() != nullptr) CheckTimer()->Trigger();
}

void TaPlugin::AnswerConfigs(TqelParamsList* params) {
  std::string text;
  if (const auto get_configurations = get_configurations_.load()) {
    BSTR raw = nullptr;
    get_configurations(&raw);
    const std::unique_ptr<OLECHAR, BstrDeleter> configurations(raw);
    if (configurations) text = Utf8Of(configurations.get(), SysStringLen(configurations.get()));
  }
  SetValue(params, "RESULT", Utf8Answer(text), true);
}

void TaPlugin::AnswerShortDayNames(TqelParamsList* params) {
  // The locale numbers its abbreviated day names from Monday (1) to
  // Sunday (7); the answer starts with Sunday.
  constexpr std::array<LCTYPE, 7> kSundayFirst = {LOCALE_SABBREVDAYNAME7, LOCALE_SABBREVDAYNAME1,
                                                  LOCALE_SABBREVDAYNAME2, LOCALE_SABBREVDAYNAME3,
                                                  LOCALE_SABBREVDAYNAME4, LOCALE_SABBREVDAYNAME5,
                                                  LOCALE_SABBREVDAYNAME6};
  std::string text;
  for (const LCTYPE day : kSundayFirst) {
    wchar_t name[80] = {};
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, day, name, static_cast<int>(std::size(name)));
    text += "\r\n";
    if (length > 1) text += Utf8Of(name, static_cast<std::size_t>(length - 1));
  }
  SetValue(params, "RESULT", Utf8Answer(text), true);
}

void TaPlugin::AnswerEventIds(TqelParamsList* params) {
  std::string text;
  for (std::size_t i = 0; i < kAnsweredEventIds; ++i) {
    text += kEventIds[i];
    text += "\r\n";
  }
  SetValue(params, "RESULT", win::Variant::FromText(text), true);
}

}  // namespace zv
