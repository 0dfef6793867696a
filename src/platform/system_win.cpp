#include "base/system.h"

#include <windows.h>

namespace zv::sys {

LocalTime ReadLocalTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

// The system's time-zone rules for the year of the instant.
bool ReadUtcOffset(std::int64_t utc_seconds, std::int32_t& offset_seconds) {
  // FILETIME counts 100 ns from 1601-01-01 UTC.
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  if (utc_seconds < -kSecondsFrom1601To1970 || utc_seconds > 250'000'000'000) return false;
  ULARGE_INTEGER utc_ticks{};
  utc_ticks.QuadPart = static_cast<ULONGLONG>((utc_seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
  const FILETIME utc_file{utc_ticks.LowPart, utc_ticks.HighPart};
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FILETIME local_file{};
  if (!FileTimeToSystemTime(&utc_file, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
      !SystemTimeToFileTime(&local, &local_file)) {
    return false;
  }
  const ULARGE_INTEGER local_ticks{{local_file.dwLowDateTime, local_file.dwHighDateTime}};
  offset_seconds = static_cast<std::int32_t>(
      (static_cast<std::int64_t>(local_ticks.QuadPart) - static_cast<std::int64_t>(utc_ticks.QuadPart)) /
      kTicksPerSecond);
  return true;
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

std::u16string CodePageToUtf16(std::string_view text, std::uint32_t code_page) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const UINT page = code_page == 0 ? CP_ACP : code_page;
  const int length = MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
  // A code page that this system does not have: the system's own is the
  // closest reading there is.
  if (length <= 0) return AnsiToUtf16(text);
  std::u16string result(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(page, 0, text.data(), size, reinterpret_cast<wchar_t*>(result.data()), length);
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

namespace {

// The system's text for an error code, without the line end it comes with.
std::string SystemErrorText(DWORD code) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string error = length > 0 ? std::string(text, length) : "system error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!error.empty() && (error.back() == '\r' || error.back() == '\n' || error.back() == ' ')) error.pop_back();
  return error;
}

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

HANDLE HandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

}  // namespace

// CREATE_NEW checks and creates in one step. The file is not shared while it
// is written: nobody reads half of it.
CreateResult CreateNewFile(const std::string& path, FileHandle& file, std::string& error) {
  const std::u16string path_w = AnsiToUtf16(path);
  const HANDLE handle =
      CreateFileW(Wide(path_w), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    file.value = reinterpret_cast<std::intptr_t>(handle);
    return CreateResult::kCreated;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return CreateResult::kExists;
  // A folder, or a file waiting to be deleted, holds the name but answers
  // "access denied": the name is taken all the same.
  if (code == ERROR_ACCESS_DENIED && GetFileAttributesW(Wide(path_w)) != INVALID_FILE_ATTRIBUTES) {
    return CreateResult::kExists;
  }
  error = SystemErrorText(code);
  return CreateResult::kFailed;
}

bool WriteToFile(FileHandle file, std::string_view bytes, std::string& error) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(HandleOf(file), bytes.data(), chunk, &written, nullptr)) {
      error = SystemErrorText(GetLastError());
      return false;
    }
    if (written == 0) {  // a success that writes nothing would never end
      error = SystemErrorText(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool FlushFileToDisk(FileHandle file, std::string& error) {
  if (FlushFileBuffers(HandleOf(file))) return true;
  error = SystemErrorText(GetLastError());
  return false;
}

bool CloseFile(FileHandle& file, std::string& error) {
  const HANDLE handle = HandleOf(file);
  file.value = -1;
  if (CloseHandle(handle)) return true;
  error = SystemErrorText(GetLastError());
  return false;
}

// MOVEFILE_WRITE_THROUGH: the call returns only when the move is on disk, so
// a settings file is either the old one or the complete new one.
bool ReplaceFileByMove(const std::string& from, const std::string& to, std::string& error) {
  const std::u16string from_w = AnsiToUtf16(from);
  const std::u16string to_w = AnsiToUtf16(to);
  if (MoveFileExW(Wide(from_w), Wide(to_w), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = SystemErrorText(GetLastError());
  return false;
}

}  // namespace zv::sys
