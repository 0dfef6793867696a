#include "zhost_output.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace zhost {
namespace {

// Every line starts with the local time; lines come from the main thread and
// from whatever thread the module calls the host on.
std::mutex g_print_lock;

// The module's texts are 8-bit text in the system's code page; the output
// is UTF-8, which terminals (and Wine's, on Linux) show as they are.
std::string Utf8Of(const std::string& ansi) {
  if (ansi.empty()) return ansi;
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(wide_length, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), wide_length);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace

void Print(const std::string& text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string line = Utf8Of(text);
  std::lock_guard lock(g_print_lock);
  std::printf("%02u:%02u:%02u.%03u %s\n", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, line.c_str());
  std::fflush(stdout);
}

const char* LevelName(int level) {
  switch (level) {
    case 0: return "error";
    case 1: return "warning";
    default: return "info";
  }
}

// What a command's result means, next to the number. The settings
// commands answer -2 ("not handled") even when they did their work, and a
// release answers -1, as no instance is left to answer for.
std::string ResultText(std::int32_t result, const char* done) {
  const char* meaning = nullptr;
  switch (result) {
    case 0: meaning = done; break;
    case -1: meaning = "refused: no instance, no COMMAND, or the instance is unloading"; break;
    case -2: meaning = "not handled: the module has no such command"; break;
    case -3: meaning = "failed inside the module: its log says why"; break;
    default: return std::to_string(result);
  }
  return std::to_string(result) + " (" + meaning + ")";
}

std::string SettingsResultText(std::int32_t result, const char* done) {
  if (result != -2) return ResultText(result);
  return "-2 (" + std::string(done) + "; the settings commands always answer -2)";
}

}  // namespace zhost
