/*
 * Turns the current thread's stack into module-relative frame text and sends failure reports to
 * the instance log and the debugger output, catching anything thrown while reporting so callers at
 * the boundary stay unaffected.
 */
#include "plugin/diagnostics.h"

#include <windows.h>

#include "base/format.h"
#include "plugin/plugin_object.h"

namespace zv {

std::string CallStackText() {
  void* frames[32];
  // Skipping one frame leaves CallStackText itself out of the text; at most 32 frames are
  // captured.
  const USHORT count = CaptureStackBackTrace(1, 32, frames, nullptr);
  std::string text;
  for (USHORT i = 0; i < count; ++i) {
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(frames[i]), &module)) {
      char path[MAX_PATH];
      const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
      const char* base = path;
      // Keeps the text after the last slash or backslash, so a path ending in "\bin\tool.dll"
      // gives "tool.dll".
      for (DWORD k = 0; k < length; ++k) {
        if (path[k] == '\\' || path[k] == '/') base = path + k + 1;
      }
      lstrcpynA(name, length > 0 ? base : "?", MAX_PATH);
    }
    // When no module is found, module stays null, so the offset printed after "?" is the raw
    // address.
    const auto offset = reinterpret_cast<std::uintptr_t>(frames[i]) - reinterpret_cast<std::uintptr_t>(module);
    if (!text.empty()) text += "\r\n";
    text += Format("%s+%x", {name, static_cast<std::int64_t>(offset)});
  }
  return text;
}

void ReportException(TqelPlugin* plugin, std::string_view context, std::string_view message) {
  try {
    std::string text(message);
    if (!context.empty()) text = "{" + std::string(context) + "} " + text;
    if (plugin != nullptr) plugin->WriteLog(0, text);
    const std::string debug = text + ": " + CallStackText() + "\n";
    OutputDebugStringA(debug.c_str());
  } catch (...) {
    OutputDebugStringA("Zorvane: an error could not be reported\n");
  }
}

void LogCallStack(TqelPlugin* plugin) {
  if (plugin == nullptr) return;
  try {
    const std::string stack = CallStackText();
    if (!stack.empty()) plugin->WriteLog(0, "Call stack: " + stack);
  } catch (...) {
    OutputDebugStringA("Zorvane: a call stack could not be logged\n");
  }
}

}  // namespace zv
