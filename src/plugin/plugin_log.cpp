// Log lines for the host: queued with a notification, or handed over at
// once with WM_COPYDATA.

#include "plugin/plugin_object.h"

namespace zv {
namespace {

constexpr UINT kSendTimeoutMs = 1000;

// Sends text to the host window as WM_COPYDATA; false when it did not arrive.
bool SendCopyData(HWND window, std::uint32_t module_index, ULONG_PTR tag, const std::string& text) {
  COPYDATASTRUCT data{};
  data.dwData = tag;
  data.cbData = static_cast<DWORD>(text.size());
  data.lpData = const_cast<char*>(text.data());
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, WM_COPYDATA, module_index, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer) != 0;
}

}  // namespace

void TqelPlugin::NotifyHost(UINT message, LPARAM lparam) {
  const HWND window = host_window_.load();
  if (window == nullptr) return;
  const WPARAM index = module_index_.load();
  if (!PostMessageW(window, message, index, lparam)) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, message, index, lparam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer);
  }
}

void TqelPlugin::WriteLog(int level, const std::string& message, bool flag) {
  try {
    if (host_window_.load() == nullptr) return;
    log_queue_.AddLogLine(FormatLogLine(level, LogTitle, message, flag));
    NotifyHost(PLUGIN_MSG_LOG_WAITING, 0);
  } catch (...) {
    OutputDebugStringA("Zorvane: a log line was lost\n");
  }
}

void TqelPlugin::WriteLogDirect(int level, const std::string& message, bool flag) {
  try {
    const HWND window = host_window_.load();
    if (window == nullptr) return;
    const std::string queued = log_queue_.TakeLogText();
    if (!queued.empty() && !SendCopyData(window, module_index_, PLUGIN_COPYDATA_QUEUED_LINES, queued)) {
      // Older lines go back ahead of anything queued meanwhile.
      log_queue_.PutBackLogText(queued);
      WriteLog(level, message, flag);
      return;
    }
    if (!SendCopyData(window, module_index_, PLUGIN_COPYDATA_ONE_LINE, FormatLogLine(level, LogTitle, message, flag))) {
      WriteLog(level, message, flag);
    }
  } catch (...) {
    OutputDebugStringA("Zorvane: a log line was lost\n");
  }
}

}  // namespace zv
