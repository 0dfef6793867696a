// The module's exported entry points. Every export is a barrier: nothing
// thrown inside ever leaves it (an exception crossing a MinGW stdcall
// boundary would end the host process).

#include <windows.h>

#include <cstring>
#include <string>

#include "module/exports.h"

#include "base/codepage.h"
#include "base/errors.h"
#include "plugin/call_record.h"
#include "plugin/diagnostics.h"
#include "plugin/instance_table.h"
#include "plugin/plugin_object.h"
#include "settings/msg_array.h"
#include "settings/str_holder.h"
#include "tasks/plugin_dm.h"
#include "ui/task_editor_win.h"

namespace zv {
namespace {

// A data call that arrives during an unload waits at most this long in total for the busy call of
// the same instance.
constexpr DWORD kUnloadWaitMs = 30000;
// MsgWaitForMultipleObjects wakes at least this often, so the deadline and the shutdown flag are
// rechecked every 50 ms even when no input arrives.
constexpr DWORD kUnloadWaitStepMs = 50;

// Set when the process is going away: waits stop early.
std::atomic<bool> g_shutting_down{false};

std::uint32_t ModuleTypeWord(const TqelPlugin& plugin) {
  return PLUGIN_MODULE_TYPE_WORD(plugin.ModuleType, plugin.ModuleOptions);
}

std::string AnsiToUtf8Text(const std::string& text) { return AnsiToUtf8(text); }

// A data call that arrives while an unload runs and another data call of
// the same instance is still busy waits for it, keeping this thread's
// messages flowing (the unload may need them). False on time-out.
bool WaitWhileUnloading(TqelPlugin& plugin) {
  // The deadline is fixed once, so dispatching many messages cannot stretch the total wait beyond
  // kUnloadWaitMs.
  const ULONGLONG deadline = GetTickCount64() + kUnloadWaitMs;
  // The loop waits only while both conditions hold; when no unload runs, it returns true at once
  // even if the instance is busy.
  while (plugin.Busy && plugin.TerminateNow()) {
    // Both a shutdown and a time-out give false, which RunDataCall turns into
    // PLUGIN_RESULT_INVALID.
    if (g_shutting_down || GetTickCount64() >= deadline) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is posted again so the thread's own message loop still sees it and ends; this wait
      // gives up.
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The return value is ignored: whatever woke the wait, the loop condition is tested again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kUnloadWaitStepMs, QS_ALLINPUT);
  }
  return true;
}

// The order of the values matches the kContexts table in RunDataCall, which is indexed by it.
enum class DataCall { kGetData, kGetEvents, kProcessData };

// The call runs in two phases. Checks that refuse it return before Busy is set. The worker then
// runs with Busy set, so a concurrent call's WaitWhileUnloading can see it. Both phases report
// exceptions under the call's context.
std::int32_t RunDataCall(TPluginCallRec* rec, DataCall kind) {
  static constexpr const char* kContexts[] = {"GETDATA", "GETEVENTS", "PROCESS"};
  const char* context = kContexts[static_cast<int>(kind)];
  PluginRef plugin;
  try {
    if (!CheckCallRec(rec)) return PLUGIN_RESULT_INVALID;
    plugin = FindPlugin(rec, kind == DataCall::kProcessData);
    if (!plugin) return PLUGIN_RESULT_INVALID;
    if (!WaitWhileUnloading(*plugin)) return PLUGIN_RESULT_INVALID;
    // This is checked again after the wait, which can end with Busy cleared while the unload still
    // runs; the call is then refused.
    if (plugin->TerminateNow()) return PLUGIN_RESULT_INVALID;
    if (kind == DataCall::kProcessData && !InstanceTableAlive()) return PLUGIN_RESULT_INVALID;
  } catch (const std::exception& e) {
    ReportException(plugin.get(), context, e.what());
    return PLUGIN_RESULT_EXCEPTION;
  } catch (...) {
    ReportException(plugin.get(), context, "Unknown error");
    return PLUGIN_RESULT_EXCEPTION;
  }

  plugin->Busy = true;
  // GetEvents keeps the Result.Value the host passed in; the other two calls start from 0.
  if (kind != DataCall::kGetEvents) rec->Result.Value = 0;
  // If the worker throws, this value stays and is returned after the report.
  std::int32_t result = PLUGIN_RESULT_EXCEPTION;
  try {
    switch (kind) {
      case DataCall::kGetData: result = plugin->GetDataWorker(rec); break;
      case DataCall::kGetEvents: result = plugin->GetEventsWorker(rec); break;
      case DataCall::kProcessData: result = plugin->ProcessDataWorker(rec); break;
    }
  } catch (const std::exception& e) {
    ReportException(plugin.get(), context, e.what());
  } catch (...) {
    ReportException(plugin.get(), context, "Unknown error");
  }
  // Both catches above swallow, so Busy is always cleared here, including after a worker
  // exception.
  plugin->Busy = false;
  return result;
}

// Nothing thrown leaves an export: an exception that crosses a MinGW
// stdcall boundary ends the host process. Every export runs its body
// through a barrier (a test checks that each one of the export list does);
// the body reports what it can with its own context, the barrier the rest.
template <typename Result, typename Body>
Result ExportBarrier(const char* context, Result on_error, Body&& body) noexcept {
  // An exception the body let escape is reported with no instance, and the export returns
  // on_error: for example -1 from GetAppMinVersion or PLUGIN_RESULT_EXCEPTION from GetData.
  try {
    return body();
  } catch (const std::exception& e) {
    ReportException(nullptr, context, e.what());
  } catch (...) {
    ReportException(nullptr, context, "Unknown error");
  }
  return on_error;
}

// This overload is for exports that return nothing (ShowOptionsDialog, madTraceProcess); there is
// no on_error value to give.
template <typename Body>
void ExportBarrier(const char* context, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    ReportException(nullptr, context, e.what());
  } catch (...) {
    ReportException(nullptr, context, "Unknown error");
  }
}

// Copies text into a host buffer of `capacity` bytes when it fits.
bool CopyToHost(const std::string& text, const TPluginDataRec& buffer) {
  // Refuses empty text, text longer than buffer.Size, or a zero address. Exactly text.size() bytes
  // are copied with no terminator. For example, 10 bytes fit a Size of 10 but not a Size of 9.
  if (text.empty() || static_cast<std::int64_t>(text.size()) > buffer.Size || buffer.Value == 0) return false;
  std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(buffer.Value)), text.data(), text.size());
  return true;
}


// Result.Value always ends up holding the byte count of the pending log text (0 if there is none).
// The lines are cleared only when they were copied or when the host offered Size 0.
std::int32_t FetchLog(TPluginCallRec* rec) {
  if (rec == nullptr) return 0;
  rec->Result.Value = 0;
  rec->Result.DataType = PLUGIN_DATA_INTEGER;
  PluginRef plugin = FindPlugin(rec, false);
  if (!plugin) return 0;
  TLogDataList& queue = plugin->LogQueue();
  LockedList lines(queue);
  const std::string text = queue.FetchLogText();
  // This is set before any copy, so a host whose buffer was too small learns the size it needs
  // while the lines stay queued for a retry.
  rec->Result.Value = text.size();
  if (text.empty()) return 0;
  if (rec->Data.Size == 0) {
    lines->Clear();  // a host that has no room for lines discards them
    return 0;
  }
  if (!CopyToHost(text, rec->Data)) return 0;
  lines->Clear();
  return static_cast<std::int32_t>(text.size());
}

// Result.Value records how far the call got: 2 while no instance is found, 3 when it has no dialog
// handler, 4 once setup has begun. It becomes 1 or 0 for the dialog's outcome. An exception after
// setup leaves 4.
void RunOptionsDialog(TPluginCallRec* rec) {
  if (rec == nullptr) return;
  PluginRef plugin;
  try {
    rec->Result.DataType = PLUGIN_DATA_INTEGER;
    rec->Result.Size = 4;
    rec->Result.Value = 2;
    plugin = FindPlugin(rec, true);
    if (!plugin) return;
    if (!plugin->OnShowOptionsDialog) {
      rec->Result.Value = 3;
      return;
    }
    rec->Result.Value = 4;
    // The ini, language and owner-form params are applied before BeginOptionsDialog, so the dialog
    // starts with them in place.
    if (rec->Params != nullptr) {
      plugin->ApplyIniFileParam(rec->Params);
      plugin->ApplyLanguageParam(rec->Params);
      plugin->ApplyOwnerFormParam(rec->Params);
    }
    // Data is read as a params list only when it is typed PLUGIN_DATA_PARAMS_LIST and non-zero;
    // otherwise null is passed.
    TqelParamsList* data = rec->Data.DataType == PLUGIN_DATA_PARAMS_LIST && rec->Data.Value != 0
                               ? reinterpret_cast<TqelParamsList*>(static_cast<std::uintptr_t>(rec->Data.Value))
                               : nullptr;
    plugin->BeginOptionsDialog(rec->ModuleTypes, data);
    bool success = false;
    // Only std::exception is caught here and counted as failure; any other exception goes to the
    // outer catch(...) with Result.Value still 4.
    try {
      plugin->OnShowOptionsDialog(plugin.get(), rec, success);
    } catch (const std::exception& e) {
      plugin->WriteLog(0, std::string(e.what()) + " {SHOWOPTIONS}");
      success = false;
    }
    rec->Result.Value = success ? 1 : 0;
    if (success) {
      // Other configurations that share these settings reread them.
      TqelPlugin* self = plugin.get();
      // Other instances with the same RegistryPath reload their settings. An instance loaded on
      // this thread does so directly; any other is asked through its host notification. A failure
      // in one only goes to debug output, so the rest still reload.
      ForEachPlugin([&](TqelPlugin& other) {
        if (&other == self || !other.OnLoadSettingsNow || other.RegistryPath() != self->RegistryPath()) return;
        try {
          if (other.LoadThread() == GetCurrentThreadId()) {
            other.OnLoadSettingsNow(&other);
          } else {
            other.NotifyHost(PLUGIN_MSG_RELOAD_SETTINGS, 0);
          }
        } catch (const std::exception& e) {
          OutputDebugStringA(e.what());
        }
      });
    }
  } catch (const std::exception& e) {
    if (plugin) plugin->WriteLog(0, std::string(e.what()) + " {SHOWOPTIONS}");
  } catch (...) {
    if (plugin) plugin->WriteLog(0, "Unknown error {SHOWOPTIONS}");
  }
  // The early returns above skip this. It runs after the dialog, or after an exception, once an
  // instance was found.
  if (plugin) plugin->EndOptionsDialog();
}

// Failures before the command name is known are reported as "CMD?". Failures inside the command
// are reported under its name, followed by the call stack.
std::int32_t RunCommand(TPluginCallRec* rec) {
  PluginRef plugin;
  std::string name;
  try {
    if (!CheckCallRec(rec)) return PLUGIN_RESULT_INVALID;
    plugin = FindPlugin(rec, true);
    if (!plugin) return PLUGIN_RESULT_INVALID;
    // Bad params are thrown rather than returned, so they are reported and give
    // PLUGIN_RESULT_EXCEPTION, not PLUGIN_RESULT_INVALID.
    if (!CheckMagic(rec->Params)) throw EAssertionFailed("Invalid call parameters");
    plugin->ReadTemporaryLoadParam(rec->Params);
    const auto command = ParamText(rec->Params, "COMMAND");
    if (!command) return PLUGIN_RESULT_INVALID;
    name = *command;
  } catch (const std::exception& e) {
    ReportException(plugin.get(), "CMD?", e.what());
    return PLUGIN_RESULT_EXCEPTION;
  } catch (...) {
    ReportException(plugin.get(), "CMD?", "Unknown error");
    return PLUGIN_RESULT_EXCEPTION;
  }

  try {
    return plugin->ExecuteCommand(name, rec);
  } catch (const std::exception& e) {
    ReportException(plugin.get(), name, e.what());
  } catch (...) {
    ReportException(plugin.get(), name, "Unknown error");
  }
  // Reached only when ExecuteCommand threw.
  LogCallStack(plugin.get());
  return PLUGIN_RESULT_EXCEPTION;
}
}  // namespace

// DllMain sets this at process detach; WaitWhileUnloading reads it to stop waiting.
void ShutdownExports() { g_shutting_down = true; }

// Called from DllMain at process attach.
void RegisterModuleClasses() {
  RegisterClasses({&TqelStrHolder::StaticClass(), &TMsgArray::StaticClass()});
  RegisterUiClasses();
  RegisterPluginClass(&CreatePlugin<TaPlugin>);
}

}  // namespace zv

using namespace zv;

extern "C" {

std::int32_t __stdcall GetPluginIntfVersion() {
  return ExportBarrier("VERSION", std::int32_t{0}, [] { return std::int32_t{PLUGIN_INTERFACE_VERSION}; });
}

// The call serves a two-step protocol. *size always receives the bytes needed. The header is
// filled whenever info->Size covers it, but the texts are copied only if everything fits. For
// example, with a 12-byte description and 30 bytes of commands, needed is the header plus 42; a
// capacity of the header plus 40 gets the header filled and a return of 0.
std::uint8_t __stdcall GetModuleInfo(TPluginCallRec* rec, TModuleInfoRec* info, std::uint32_t* size) {
  return ExportBarrier("INFO", std::uint8_t{0}, [&] {
    if (size != nullptr) *size = 0;
    PluginRef plugin = FindPlugin(rec, true);
    if (!plugin) return 0;
    const std::string description = AnsiToUtf8Text(plugin->Description);
    const std::string commands = AnsiToUtf8Text(plugin->CustomCommands().CommandsText());
    // The sizes are of the UTF-8 texts, since those are what get copied.
    const std::uint32_t needed = sizeof(TModuleInfoRec) + description.size() + commands.size();
    if (size != nullptr) *size = needed;
    if (info == nullptr || info->Size < sizeof(TModuleInfoRec)) return 0;

    const std::uint32_t capacity = info->Size;
    // Zeroing and then restoring Size keeps the host's capacity, and leaves the lengths and
    // pointers at zero unless a text is set below.
    std::memset(info, 0, sizeof(TModuleInfoRec));
    info->Size = capacity;
    info->ModuleType = ModuleTypeWord(*plugin);
    info->InterfaceVersion = PLUGIN_INTERFACE_VERSION;
    info->MinVersion = plugin->MinVersion;
    info->IsMultiThreadSupported = plugin->IsMultiThreadSupported ? 1 : 0;
    if (needed > capacity) return 0;

    // The texts follow the header in the host's own buffer, description first, without
    // terminators; their lengths mark where each ends.
    char* text = reinterpret_cast<char*>(info) + sizeof(TModuleInfoRec);
    if (!description.empty()) {
      std::memcpy(text, description.data(), description.size());
      info->DescriptionLength = description.size();
      info->Description = text;
      text += description.size();
    }
    if (!commands.empty()) {
      std::memcpy(text, commands.data(), commands.size());
      info->CustomCommandsLength = commands.size();
      info->CustomCommands = text;
    }
    return 1;
  });
}

// -1 stands for no instance found, and is also returned by the barrier on error.
float __stdcall GetAppMinVersion(TPluginCallRec* rec) {
  return ExportBarrier("VERSION", -1.0f, [&] {
    PluginRef plugin = FindPlugin(rec, true);
    return plugin ? plugin->MinVersion : -1.0f;
  });
}

const char* __stdcall GetModuleDescription(TPluginCallRec* rec) {
  return ExportBarrier("DESCRIPTION", static_cast<const char*>(nullptr), [&] {
    PluginRef plugin = FindPlugin(rec, true);
    // Returns a pointer to the instance's own string, not a copy.
    return plugin ? plugin->Description.c_str() : nullptr;
  });
}

std::uint32_t __stdcall GetModuleType(TPluginCallRec* rec) {
  return ExportBarrier("TYPE", std::uint32_t{0}, [&] {
    PluginRef plugin = FindPlugin(rec, true);
    return plugin ? ModuleTypeWord(*plugin) : 0;
  });
}

std::uint8_t __stdcall MultiThreadSupport(TPluginCallRec* rec) {
  return ExportBarrier("THREADS", std::uint8_t{0}, [&] {
    PluginRef plugin = FindPlugin(rec, true);
    return plugin && plugin->IsMultiThreadSupported ? 1 : 0;
  });
}

std::int32_t __stdcall GetCustomCommands(TPluginCallRec* rec) {
  return ExportBarrier("COMMANDS", std::int32_t{0}, [&] {
    if (rec == nullptr) return 0;
    rec->Result.Value = 0;
    rec->Result.DataType = PLUGIN_DATA_INTEGER;
    PluginRef plugin = FindPlugin(rec, true);
    if (!plugin || !HasModuleType(plugin->ModuleType, mttMenuExt)) return 0;
    const std::string text = plugin->CustomCommands().CommandsText();
    rec->Result.Value = text.size();
    return CopyToHost(text, rec->Data) ? static_cast<std::int32_t>(text.size()) : 0;
  });
}

std::int32_t __stdcall GetLogEx(TPluginCallRec* rec) {
  return ExportBarrier("LOG", std::int32_t{0}, [&] { return FetchLog(rec); });
}

void __stdcall ShowOptionsDialog(TPluginCallRec* rec) {
  ExportBarrier("SHOWOPTIONS", [&] { RunOptionsDialog(rec); });
}

std::int32_t __stdcall ExecutePluginCommand(TPluginCallRec* rec) {
  // The barrier's error value matches what RunCommand itself returns on failure.
  return ExportBarrier("CMD?", std::int32_t{PLUGIN_RESULT_EXCEPTION}, [&] { return RunCommand(rec); });
}

std::int32_t __stdcall GetData(TPluginCallRec* rec) {
  return ExportBarrier("GETDATA", std::int32_t{PLUGIN_RESULT_EXCEPTION}, [&] { return RunDataCall(rec, DataCall::kGetData); });
}

std::int32_t __stdcall GetEvents(TPluginCallRec* rec) {
  return ExportBarrier("GETEVENTS", std::int32_t{PLUGIN_RESULT_EXCEPTION},
                       [&] { return RunDataCall(rec, DataCall::kGetEvents); });
}

std::int32_t __stdcall ProcessData(TPluginCallRec* rec) {
  return ExportBarrier("PROCESS", std::int32_t{PLUGIN_RESULT_EXCEPTION},
                       [&] { return RunDataCall(rec, DataCall::kProcessData); });
}

// Crash reporting attaches to the process here; this module has none.
void __stdcall madTraceProcess() {
  // The body is empty; the barrier keeps this export in line with all the others.
  ExportBarrier("TRACE", [] {});
}

}  // extern "C"
