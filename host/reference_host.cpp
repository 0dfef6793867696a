/*
 * Simulates a data-logging host for the module in two parts. SimulatedHost, one per process
 * through HostState, answers the host exports: it keeps the data sources and their ids under lock_
 * and records each call as text, handing it to on_call. ReferenceHost loads the module, resolves
 * its exports and drives each instance with commands carried in a fresh parameter list. Its
 * message-only window is named to the module as MessagesProcessorHandle, so notices of waiting log
 * lines, waiting events and reloads arrive in HandleMessage on the thread that runs Pump. Events
 * to be reported back are queued there and sent later as EVENT commands from Pump.
 */
#include "reference_host.h"

#include <oleauto.h>

#include <cstring>

#include "tasks/task_file.h"

namespace zhost {
namespace {

constexpr wchar_t kWindowClass[] = L"ZorvaneReferenceHost";

// Converts through the ANSI code page, measuring first and then filling; empty text returns at
// once without a conversion call.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::string result(WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, result.data(), static_cast<int>(result.size()), nullptr, nullptr);
  return result;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  std::wstring result(MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, result.data(), static_cast<int>(result.size()));
  return result;
}

template <typename T>
void Resolve(HMODULE module, const char* name, T& target) {
  // An export the module lacks leaves its pointer null; OptionsCommand, CollectLog and
  // CollectEvents test theirs before use.
  target = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Pointers travel as 32-bit numbers in parameter lists and call records; the cast keeps the
// pointer's low 32 bits.
std::uint32_t Address(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

}  // namespace

// Three default data sources with ids 101 to 103; SetSources or SetSourceNames replaces them.
SimulatedHost::SimulatedHost() { sources_ = {{"Line-1", 101}, {"Line-2", 102}, {"Lab scale", 103}}; }

std::string TaskSettingsText(const std::vector<std::string>& lines) {
  // The settings file text: the tasks section header, then a single key holding every task line in
  // the form EncodeTaskLines gives, with CRLF line ends.
  return std::string("[") + zv::kTasksSection + "]\r\n" + zv::kTasksKey + "=" + zv::EncodeTaskLines(lines) + "\r\n";
}

bool WriteTaskSettings(const std::string& path, const std::vector<std::string>& lines) {
  const std::string text = TaskSettingsText(lines);
  // CREATE_ALWAYS replaces any existing file. The result is false if the file cannot be opened or
  // not every byte is written.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                  written == text.size();
  CloseHandle(file);
  return ok;
}

SimulatedHost& HostState() {
  // A function-local static: one object for the process, built on first use, which every exported
  // function reaches.
  static SimulatedHost state;
  return state;
}

std::vector<DataSource> SimulatedHost::Sources() {
  std::lock_guard lock(lock_);
  return sources_;
}

void SimulatedHost::SetSources(std::vector<DataSource> sources) {
  std::lock_guard lock(lock_);
  sources_ = std::move(sources);
}

void SimulatedHost::SetSourceNames(const std::vector<std::string>& names) {
  std::vector<DataSource> sources;
  // Ids follow the order of the names, starting at 101: {"A", "B"} gives 101 and 102.
  for (const std::string& name : names) sources.push_back({name, 101 + static_cast<std::int32_t>(sources.size())});
  SetSources(std::move(sources));
}

std::vector<std::string> SimulatedHost::Calls() {
  std::lock_guard lock(lock_);
  return calls_;
}

void SimulatedHost::ClearCalls() {
  std::lock_guard lock(lock_);
  calls_.clear();
}

void SimulatedHost::Record(const std::string& call) {
  // The callback is copied under the lock and called after the lock is released, so the callback
  // itself may take lock_, for example through Calls.
  std::function<void(const std::string&)> print;
  {
    std::lock_guard lock(lock_);
    calls_.push_back(call);
    print = on_call;
  }
  if (print) print(call);
}

// Names compare exactly, as the host shows them; a name it does not know
// has no configuration, -1.
std::int32_t SimulatedHost::ConfigId(const std::wstring& name) {
  const std::string narrow = Narrow(name);
  std::int32_t id = -1;
  {
    std::lock_guard lock(lock_);
    for (const auto& source : sources_) {
      // There is no break, so with duplicate names the last matching source's id is returned.
      if (source.name == narrow) id = source.id;
    }
  }
  Record("Dorvell_GetConfigID(" + narrow + ") = " + std::to_string(id));
  return id;
}

void SimulatedHost::StartPause(std::int32_t id, bool start) {
  std::string name;
  {
    std::lock_guard lock(lock_);
    // Every source with that id changes. If none has it, name stays empty and the record says so.
    for (auto& source : sources_) {
      if (source.id == id) {
        source.started = start;
        name = source.name;
      }
    }
  }
  Record("Dorvell_StartPause(" + std::to_string(id) + ", " + (start ? "1): start " : "0): pause ") +
         (name.empty() ? "(no such data source)" : name));
}

// The only option the module sets is the code U+0001 U+0001: start a new
// log file.
void SimulatedHost::NewLogFile(std::int32_t id, const std::wstring& option) {
  // Only exactly two U+0001 characters count. Any other option is recorded as unknown and changes
  // no counter.
  const bool new_log = option == L"\x0001\x0001";
  std::string name;
  int files = 0;
  {
    std::lock_guard lock(lock_);
    for (auto& source : sources_) {
      if (source.id == id && new_log) {
        files = ++source.log_files;
        name = source.name;
      }
    }
  }
  std::string code;
  for (const wchar_t ch : option) code += "\\u" + std::to_string(static_cast<unsigned>(ch));
  std::string what = !new_log         ? "unknown option"
                     : name.empty()   ? "new log file for (no such data source)"
                                      : "new log file " + std::to_string(files) + " for " + name;
  Record("Dorvell_SetOption(" + std::to_string(id) + ", " + code + "): " + what);
}

void SimulatedHost::SendString(std::uint32_t module_index, const char* text) {
  // A null text is recorded as an empty one.
  Record("fSendString(" + std::to_string(module_index) + ", " + (text != nullptr ? text : "") + ")");
}

// One name a line: the task editor offers each line as a data source name.
std::wstring SimulatedHost::ConfigurationsText() {
  std::wstring text;
  std::string names;
  {
    std::lock_guard lock(lock_);
    for (const auto& source : sources_) {
      // Each name is followed by CRLF, the last one too; the record lists the same names separated
      // by commas.
      text += Widen(source.name) + L"\r\n";
      names += (names.empty() ? "" : ", ") + source.name;
    }
  }
  Record("Dorvell_GetConfigurations: " + names);
  return text;
}

ReferenceHost::ReferenceHost() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);  // a second host in the process finds it registered
  // A message-only window that is never shown and only receives messages. This object is passed as
  // the create parameter, which WindowProc stores at WM_NCCREATE.
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
}

ReferenceHost::~ReferenceHost() {
  // Instances are released while the module is still loaded. The window's host pointer is then
  // cleared, so messages during DestroyWindow go to DefWindowProc.
  UnloadModule();
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

bool ReferenceHost::LoadModule(const std::wstring& path) {
  module_ = LoadLibraryW(path.c_str());
  if (module_ == nullptr) return false;
  Resolve(module_, "GetPluginIntfVersion", GetPluginIntfVersion);
  Resolve(module_, "GetModuleInfo", GetModuleInfo);
  Resolve(module_, "GetAppMinVersion", GetAppMinVersion);
  Resolve(module_, "GetModuleDescription", GetModuleDescription);
  Resolve(module_, "GetModuleType", GetModuleType);
  Resolve(module_, "MultiThreadSupport", MultiThreadSupport);
  Resolve(module_, "GetCustomCommands", GetCustomCommands);
  Resolve(module_, "GetLogEx", GetLogEx);
  Resolve(module_, "ShowOptionsDialog", ShowOptionsDialog);
  Resolve(module_, "ExecutePluginCommand", ExecutePluginCommand);
  Resolve(module_, "GetData", GetData);
  Resolve(module_, "GetEvents", GetEvents);
  Resolve(module_, "ProcessData", ProcessData);
  // Loading succeeds as long as ExecutePluginCommand exists; every other export may be missing and
  // stays null.
  return ExecutePluginCommand != nullptr;
}

void ReferenceHost::UnloadModule() {
  if (module_ == nullptr) return;
  // Iterates over a copy, because Release erases each instance from instances_.
  for (const Instance& instance : std::vector<Instance>(instances_)) Release(instance);
  FreeLibrary(module_);
  module_ = nullptr;
}

ReferenceHost::Instance ReferenceHost::AddInstance() {
  // Each instance gets a handle 0x10 above the previous one and the next index. The index is what
  // HandleMessage reads from wparam and what fSendString receives.
  Instance instance{next_handle_, next_index_++};
  next_handle_ += 0x10;
  instances_.push_back(instance);
  return instance;
}

ReferenceHost::Instance* ReferenceHost::FindInstance(std::uint32_t module_index) {
  for (Instance& instance : instances_) {
    if (instance.index == module_index) return &instance;
  }
  return nullptr;
}

TPluginCallRec ReferenceHost::MakeRecord(const Instance& instance, TqelParamsList* params) const {
  TPluginCallRec rec;
  // Zeroed, so every field not set here, results and data included, starts at zero; the module
  // types announce events handling only.
  std::memset(&rec, 0, sizeof rec);
  rec.Size = sizeof rec;
  rec.CallKind = PLUGIN_CALL_ORDINARY;
  rec.ModuleHandle = instance.handle;
  rec.ModuleIndex = instance.index;
  rec.ModuleTypes = 1u << mttEventsHandling;
  rec.Params = params;
  return rec;
}

std::int32_t ReferenceHost::Command(const Instance& instance, const std::string& name,
                                    const std::function<void(TqelParamsList*)>& fill,
                                    const std::function<void(const TqelParamsList*)>& read) {
  // A new list for each call, freed when Command returns, so `read` must copy anything it needs
  // before then.
  ListPtr params(NewList());
  AddText(params.get(), "COMMAND", name);
  // Names the message window, so the module's posted notices reach HandleMessage.
  AddInt(params.get(), "MessagesProcessorHandle", static_cast<std::int32_t>(Address(window_)));
  // LANGUAGE goes only with LOAD, and only once a language has been set.
  if (name == "LOAD" && !language.empty()) AddText(params.get(), "LANGUAGE", language);
  if (fill) fill(params.get());
  TPluginCallRec rec = MakeRecord(instance, params.get());
  const std::int32_t result = ExecutePluginCommand(&rec);
  if (read) read(params.get());
  return result;
}

std::int32_t ReferenceHost::LanguageCommand(const Instance& instance, const std::string& code) {
  // The language stays set for later LOAD and options calls. The instance is loaded in that
  // language and unloaded at once, and the LOAD result is returned.
  language = code;
  const std::int32_t result = Command(instance, "LOAD");
  UnloadCommand(instance);
  return result;
}

std::int32_t ReferenceHost::LoadCommand(const Instance& instance, const std::string& registry_path,
                                        const std::string& ini_file) {
  // Any earlier file of this instance is dropped first, so a LOAD without a file leaves later
  // settings and UNLOAD commands without INI-FILE.
  std::erase_if(ini_files_, [&](const auto& entry) { return entry.first == instance.handle; });
  if (!ini_file.empty()) ini_files_.emplace_back(instance.handle, ini_file);
  return Command(instance, "LOAD", [&](TqelParamsList* params) {
    AddInt(params, "HANDLE", static_cast<std::int32_t>(Address(GetModuleHandleW(nullptr))));
    AddText(params, "ApplicationName", "zhost.exe");
    AddText(params, "RegistryPath", registry_path);
    AddText(params, "INISectionPrefix", "Zorvane/");
    if (!ini_file.empty()) AddText(params, "INI-FILE", ini_file);
  });
}

// Returns the file given at LOAD for this handle, or empty when there was none.
std::string ReferenceHost::IniFileOf(const Instance& instance) const {
  for (const auto& [handle, file] : ini_files_) {
    if (handle == instance.handle) return file;
  }
  return {};
}

// A settings command without "INI-FILE" would make the module use the
// registry for it (and an "UNLOAD" would save the settings there): the
// host names the file it loaded with every time.
std::int32_t ReferenceHost::SettingsCommand(const Instance& instance, const std::string& name, bool no_save) {
  const std::string ini_file = IniFileOf(instance);
  return Command(instance, name, [&](TqelParamsList* params) {
    if (!ini_file.empty()) AddText(params, "INI-FILE", ini_file);
    if (no_save) AddInt(params, "NO-SAVE", 1);
  });
}

std::int32_t ReferenceHost::OptionsCommand(const Instance& instance, HWND owner) {
  // Returns -1 when the module has no options dialog; otherwise the dialog's result is read from
  // rec.Result.Value after the call.
  if (ShowOptionsDialog == nullptr) return -1;
  const std::string ini_file = IniFileOf(instance);
  ListPtr params(NewList());
  AddInt(params.get(), "OWNERFORM", static_cast<std::int32_t>(Address(owner)));
  if (!ini_file.empty()) AddText(params.get(), "INI-FILE", ini_file);
  if (!language.empty()) AddText(params.get(), "LANGUAGE", language);
  TPluginCallRec rec = MakeRecord(instance, params.get());
  ShowOptionsDialog(&rec);
  return static_cast<std::int32_t>(rec.Result.Value);
}

std::int32_t ReferenceHost::UnloadCommand(const Instance& instance) {
  const std::string ini_file = IniFileOf(instance);
  return Command(instance, "UNLOAD", [&](TqelParamsList* params) {
    if (!ini_file.empty()) AddText(params, "INI-FILE", ini_file);
  });
}

std::int32_t ReferenceHost::EventCommand(const Instance& instance, const std::string& event_type) {
  return Command(instance, "EVENT", [&](TqelParamsList* params) { AddText(params, "EVENT-TYPE", event_type); });
}

std::int32_t ReferenceHost::Release(const Instance& instance) {
  // The release call carries no parameter list. The instance and its file are forgotten whatever
  // the module returns.
  TPluginCallRec rec = MakeRecord(instance, nullptr);
  rec.CallKind = PLUGIN_CALL_RELEASE;
  const std::int32_t result = ExecutePluginCommand(&rec);
  std::erase_if(instances_, [&](const Instance& i) { return i.handle == instance.handle; });
  std::erase_if(ini_files_, [&](const auto& entry) { return entry.first == instance.handle; });
  return result;
}

void ReferenceHost::CollectLog(std::uint32_t module_index) {
  const Instance* instance = FindInstance(module_index);
  if (instance == nullptr || GetLogEx == nullptr) return;
  // Starts with 256 bytes and tries at most 4 times. A positive length means lines were copied.
  // Otherwise Result.Value holds the size the module needs: if 1000 bytes are needed, the second
  // call gets a 1000-byte buffer.
  std::vector<char> buffer(256);
  for (int attempt = 0; attempt < 4; ++attempt) {
    TPluginCallRec rec = MakeRecord(*instance, nullptr);
    rec.Data.Size = static_cast<std::int32_t>(buffer.size());
    rec.Data.Value = Address(buffer.data());
    const std::int32_t length = GetLogEx(&rec);
    if (length > 0) {
      AddLines(module_index, std::string(buffer.data(), static_cast<std::size_t>(length)), "GetLogEx");
      return;
    }
    if (rec.Result.Value <= buffer.size()) return;  // nothing waiting
    buffer.resize(rec.Result.Value);                // too small: the module said how much it needs
  }
}

void ReferenceHost::CollectEvents(std::uint32_t module_index) {
  const Instance* instance = FindInstance(module_index);
  if (instance == nullptr || GetEvents == nullptr) return;
  TPluginCallRec rec = MakeRecord(*instance, nullptr);
  ListPtr params(NewList());
  rec.Params = params.get();
  // The host's list goes along in Params, and the events come back as a separate list in
  // Result.Value. A nonzero return, another data type or a null value ends the collection here.
  if (GetEvents(&rec) != 0 || rec.Result.DataType != PLUGIN_DATA_PARAMS_LIST || rec.Result.Value == 0) return;
  // The list is read in place, then handed back as the acknowledgement.
  const auto* list = reinterpret_cast<const TqelParamsList*>(static_cast<std::uintptr_t>(rec.Result.Value));
  std::vector<Event> received;
  for (Row& row : ReadRows(list)) received.push_back({module_index, std::move(row)});
  // Called only after ReadRows has copied every name and value out of the list.
  GetEvents(&rec);
  std::function<void(const Event&)> print;
  {
    std::lock_guard lock(records_lock_);
    events_.insert(events_.end(), received.begin(), received.end());
    print = on_event;
    // With report_events_back set, each EVENT-TYPE value, its name matched ignoring case, is
    // queued for Pump rather than sent from here.
    if (report_events_back) {
      for (const Event& event : received) {
        for (const auto& [name, value] : event.values) {
          if (lstrcmpiA(name.c_str(), "EVENT-TYPE") == 0) reports_.emplace_back(module_index, value);
        }
      }
    }
  }
  // Printing runs after the lock is released, so on_event may itself call Events or Log.
  if (print) {
    for (const Event& event : received) print(event);
  }
}

void ReferenceHost::AddLines(std::uint32_t module_index, const std::string& text, const std::string& via) {
  std::vector<LogLine> lines;
  std::size_t start = 0;
  // Splits on CRLF. A final piece without CRLF runs to the end, empty pieces are skipped, and
  // start = end + 2 moves past the end to stop the loop.
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.empty()) {
      // The first byte carries the level plus one in its low 7 bits: byte 0x83 gives level 2 and
      // byte 0x01 gives level 0. The rest of the line is its text.
      const int level = (static_cast<unsigned char>(line[0]) & 0x7F) - 1;
      lines.push_back({module_index, level, line.substr(1), via});
    }
    start = end + 2;
  }
  std::function<void(const LogLine&)> print;
  {
    std::lock_guard lock(records_lock_);
    log_.insert(log_.end(), lines.begin(), lines.end());
    print = on_log;
  }
  if (print) {
    for (const LogLine& line : lines) print(line);
  }
}

void ReferenceHost::Pump(DWORD ms, const std::function<bool()>& until) {
  // Each round drains every queued message, sends queued event reports, then checks `until`. It
  // waits for new input only until the deadline, so ms 0 gives a single round.
  const ULONGLONG deadline = GetTickCount64() + ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    ReportEventsBack();
    if (until && until()) return;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

// Sent here, outside the window procedure that collected the events: the
// module may raise further events while it handles these, and those wait
// for the next round.
void ReferenceHost::ReportEventsBack() {
  std::vector<std::pair<std::uint32_t, std::string>> reports;
  std::function<void(std::uint32_t, const std::string&, std::int32_t)> print;
  {
    std::lock_guard lock(records_lock_);
    // Swapped out under the lock, so the EVENT commands below run without records_lock_ held.
    reports.swap(reports_);
    print = on_report;
  }
  for (const auto& [module_index, event_type] : reports) {
    const Instance* found = FindInstance(module_index);
    if (found == nullptr) continue;  // released meanwhile
    // Copied, so the command works on its own value even if instances_ changes while it runs.
    const Instance instance = *found;
    const std::int32_t result = EventCommand(instance, event_type);
    if (print) print(module_index, event_type, result);
  }
}

std::vector<LogLine> ReferenceHost::Log() {
  std::lock_guard lock(records_lock_);
  return log_;
}

std::vector<Event> ReferenceHost::Events() {
  std::lock_guard lock(records_lock_);
  return events_;
}

void ReferenceHost::ClearRecords() {
  std::lock_guard lock(records_lock_);
  log_.clear();
  events_.clear();
}

LRESULT CALLBACK ReferenceHost::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE carries the host pointer from CreateWindowExW. Messages that come before it, or
  // after the destructor clears it, find no host and go to DefWindowProc.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* host = reinterpret_cast<ReferenceHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (host == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return host->HandleMessage(window, message, wparam, lparam);
}

LRESULT ReferenceHost::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Each case below reads wparam as the module index.
  const auto module_index = static_cast<std::uint32_t>(wparam);
  switch (message) {
    case PLUGIN_MSG_LOG_WAITING:
      CollectLog(module_index);
      return 0;
    case PLUGIN_MSG_EVENTS_WAITING:
      CollectEvents(module_index);
      return 0;
    case PLUGIN_MSG_RELOAD_SETTINGS:
      // A reload notice is answered with LOAD-SETTINGS-NOW, which names the instance's settings
      // file as SettingsCommand always does.
      if (const Instance* instance = FindInstance(module_index)) SettingsCommand(*instance, "LOAD-SETTINGS-NOW");
      return 0;
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      // Takes exactly cbData bytes, so no NUL is needed, and dwData becomes part of the source
      // tag. Returning TRUE tells the sender the data was taken.
      const std::string text(static_cast<const char*>(data->lpData), data->cbData);
      AddLines(module_index, text, "WM_COPYDATA/" + std::to_string(data->dwData));
      return TRUE;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace zhost
