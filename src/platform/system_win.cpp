#include "base/system.h"

#include <windows.h>

namespace zv::sys {

LocalTime ReadLocalTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

std::uint64_t ReadTickCount64() { return GetTickCount64(); }

bool ReadPerformanceCounter(std::int64_t& count, std::int64_t& frequency) {
  LARGE_INTEGER value{};
  LARGE_INTEGER ticks_per_second{};
  if (!QueryPerformanceFrequency(&ticks_per_second) || ticks_per_second.QuadPart == 0) return false;
  QueryPerformanceCounter(&value);
  count = value.QuadPart;
  frequency = ticks_per_second.QuadPart;
  return true;
}

std::u16string AnsiToUtf16(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::u16string result(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, reinterpret_cast<wchar_t*>(result.data()), length);
  return result;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_ACP, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, size, result.data(), length, nullptr, nullptr);
  return result;
}

// MOVEFILE_WRITE_THROUGH: the call returns only when the move is on disk, so
// a settings file is either the old one or the complete new one.
bool ReplaceFileByMove(const std::string& from, const std::string& to, std::string& error) {
  const std::u16string from_w = AnsiToUtf16(from);
  const std::u16string to_w = AnsiToUtf16(to);
  if (MoveFileExW(reinterpret_cast<const wchar_t*>(from_w.c_str()), reinterpret_cast<const wchar_t*>(to_w.c_str()),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  error = length > 0 ? std::string(text, length) : "system error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!error.empty() && (error.back() == '\r' || error.back() == '\n' || error.back() == ' ')) error.pop_back();
  return false;
}

}  // namespace zv::sys
