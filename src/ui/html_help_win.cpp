/*
 * Finds, loads and drives the system's HTML Help for THtmlHelp components. Each component joins a
 * shared, mutex-guarded list when it is constructed and leaves it when destroyed, and
 * ApplicationHelp hands out the newest one. A component loads the HTML Help server on its first
 * Call, finding it through HtmlHelpServerPath, and unloads it in its destructor after closing the
 * help windows. The Show methods build a path from ChmFile, the topic and WinDef and send it with
 * an HTML Help command on behalf of the owning form's window. HelpCommand maps the forms' help
 * commands onto these methods.
 */
#include "ui/html_help_win.h"

#include <htmlhelp.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "component/class_builder.h"
#include "ui/controls_win.h"

namespace zv {
namespace {

// The registry key whose default value names the file of HTML Help's in-process server.
constexpr wchar_t kHtmlHelpServerKey[] = L"CLSID\\{adb880a6-d8ff-11cf-9377-00aa003b7a11}\\InprocServer32";
constexpr wchar_t kSystemFolderMacro[] = L"%SystemRoot%\\System32\\";

// The help components alive, oldest first: the newest answers. A list
// rather than a saved-and-restored pointer, so dialogs that close out of
// order (on two host threads) never leave a freed one in charge.
std::mutex g_handlers_guard;
std::vector<THtmlHelp*> g_handlers;

std::wstring LowerCase(std::wstring text) {
  for (wchar_t& ch : text) ch = static_cast<wchar_t>(towlower(ch));
  return text;
}

// The 32-bit system folder, also for a 32-bit process on a 64-bit system.
std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  UINT length = GetSystemWow64DirectoryW(folder, MAX_PATH);
  // A zero result means this system has no WOW64 folder, and a result at or above MAX_PATH is the
  // buffer size that would be needed; in either case the native system folder is tried instead.
  if (length == 0 || length >= MAX_PATH) length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring text(folder, length);
  // length is above zero here, so back() always has a character to read.
  if (text.back() != L'\\') text += L'\\';
  return text;
}

}  // namespace

std::wstring HtmlHelpServerPath() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kHtmlHelpServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  wchar_t value[MAX_PATH * 2] = {};
  // One character is held back and the buffer starts zeroed, so the text stays terminated even
  // when the stored value lacks its own terminator.
  DWORD size = sizeof(value) - sizeof(wchar_t);
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  std::wstring path(value);
  // Both texts are lowered only for the search; lowering keeps every character in place, so the
  // position found is also valid in the original path, which is the one that gets changed.
  const std::wstring macro = LowerCase(kSystemFolderMacro);
  if (const std::size_t at = LowerCase(path).find(macro); at != std::wstring::npos) {
    path.replace(at, macro.size(), SystemFolder());
  }
  return path;
}

const ClassDesc& THtmlHelp::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<THtmlHelp>("THtmlHelp", Component::StaticClass())
          .Text("ChmFile", &THtmlHelp::ChmFile, &THtmlHelp::SetChmFile)
          .Text("WinDef", &THtmlHelp::WinDef)
          .Boolean("DefaultFile", &THtmlHelp::DefaultFile, &THtmlHelp::SetDefaultFile)
          .Default(true)
          .Build();
  return desc;
}

const ClassDesc& TPluginCfgHelp::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TPluginCfgHelp>("TPluginCfgHelp", THtmlHelp::StaticClass()).Build();
  return desc;
}

THtmlHelp::THtmlHelp(Component* owner) : Component(owner) {
  std::lock_guard lock(g_handlers_guard);
  g_handlers.push_back(this);
}

THtmlHelp::~THtmlHelp() {
  {
    // The component leaves the list before it unloads, so ApplicationHelp stops handing it out
    // before its HTML Help goes away.
    std::lock_guard lock(g_handlers_guard);
    std::erase(g_handlers, this);
  }
  UnloadHtmlHelp();
}

THtmlHelp* ApplicationHelp() {
  std::lock_guard lock(g_handlers_guard);
  return g_handlers.empty() ? nullptr : g_handlers.back();
}

void THtmlHelp::SetDefaultFile(bool value) {
  default_file_ = value;
  if (value) chm_file_.clear();
}

void THtmlHelp::Loaded() {
  Component::Loaded();
  // A plug-in has no application help file of its own to default to: the
  // dialog preparation names the module's file.
}

std::string THtmlHelp::HelpPath(const std::string& topic) const {
  // Example: ChmFile a.chm, topic t and WinDef main give a.chm::t>main; with no topic and no
  // WinDef the result is just a.chm.
  std::string path = chm_file_;
  if (!topic.empty()) path += "::" + topic;
  if (!WinDef.empty()) path += ">" + WinDef;
  return path;
}

bool THtmlHelp::LoadHtmlHelp() {
  // Each component loads the server only once; a failed attempt leaves nothing set, so the next
  // request tries again.
  if (html_help_w_ != nullptr) return true;
  const std::wstring server = HtmlHelpServerPath();
  if (server.empty() || GetFileAttributesW(server.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  library_ = LoadLibraryW(server.c_str());
  if (library_ == nullptr) return false;
  html_help_a_ = reinterpret_cast<HtmlHelpFunctionA>(reinterpret_cast<void*>(GetProcAddress(library_, "HtmlHelpA")));
  html_help_w_ = reinterpret_cast<HtmlHelpFunctionW>(reinterpret_cast<void*>(GetProcAddress(library_, "HtmlHelpW")));
  // Both entry points must be present: a half-usable library is freed, so HtmlHelpLoaded stays
  // false.
  if (html_help_a_ == nullptr || html_help_w_ == nullptr) {
    html_help_a_ = nullptr;
    html_help_w_ = nullptr;
    FreeLibrary(library_);
    library_ = nullptr;
    return false;
  }
  // The cookie filled in here is handed back to HH_UNINITIALIZE on unload.
  html_help_w_(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&cookie_));
  return true;
}

void THtmlHelp::UnloadHtmlHelp() {
  if (library_ == nullptr) return;
  if (html_help_w_ != nullptr) {
    // The help windows are closed before uninitializing and before FreeLibrary, because their code
    // lives in the library.
    html_help_w_(nullptr, nullptr, HH_CLOSE_ALL, 0);
    // The help windows go with messages of their own: let them run once.
    Sleep(0);
    html_help_w_(nullptr, nullptr, HH_UNINITIALIZE, cookie_);
  }
  html_help_a_ = nullptr;
  html_help_w_ = nullptr;
  cookie_ = 0;
  FreeLibrary(library_);
  library_ = nullptr;
}

HWND THtmlHelp::CallerWindow() const {
  if (const auto* form = dynamic_cast<const TControl*>(Owner()); form != nullptr && form->Handle() != nullptr) {
    return form->Handle();
  }
  return GetActiveWindow();
}

HWND THtmlHelp::Call(const std::string& path, UINT command, DWORD_PTR data) {
  if (!LoadHtmlHelp()) return nullptr;
  const std::wstring wide = WideOf(path);
  // The result is null when the server can't be loaded, and otherwise HTML Help's own result for
  // the command.
  return html_help_w_(CallerWindow(), wide.c_str(), command, data);
}

HWND THtmlHelp::ShowContext(int context) {
  // Example: ShowContext(80) sends HH_HELP_CONTEXT with data 80 for ChmFile plus any WinDef, with
  // no topic.
  return Call(HelpPath({}), HH_HELP_CONTEXT, static_cast<DWORD_PTR>(context));
}

HWND THtmlHelp::ShowTopic(const std::string& topic) { return Call(HelpPath(topic), HH_DISPLAY_TOPIC, 0); }

// The table of contents is asked of ChmFile alone, without WinDef.
HWND THtmlHelp::ShowContents() { return Call(chm_file_, HH_DISPLAY_TOC, 0); }

bool THtmlHelp::HelpCommand(UINT command, DWORD_PTR data, bool& call_help) {
  call_help = false;
  switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
      // Context commands count as handled whatever ShowContext returned; only HELP_FINDER reports
      // whether HTML Help could be loaded.
      ShowContext(static_cast<int>(data));
      return true;
    case HELP_FINDER:
      ShowContents();
      return HtmlHelpLoaded();
    default:
      return true;
  }
}

}  // namespace zv
