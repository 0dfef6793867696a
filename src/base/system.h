#pragma once
// The few platform services that the portable core needs. The Windows build
// implements them with Win32 (src/platform/system_win.cpp); the native build
// with stand-ins that make the portable tests deterministic where it matters
// (system_native.cpp: Windows-1252 as the 8-bit code page).

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::sys {

struct LocalTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The local wall clock.
LocalTime ReadLocalTime();

// Milliseconds since an arbitrary start, never wrapping.
std::uint64_t ReadTickCount64();

// The high-resolution counter and its ticks per second; false when there is
// none.
bool ReadPerformanceCounter(std::int64_t& count, std::int64_t& frequency);

// Conversions between the system's 8-bit code page and UTF-16.
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);

// Puts the file `from` in the place of `to` in one step, replacing an existing
// `to`; both are 8-bit paths in the system's code page, in the same folder.
// False when it failed, with the system's reason in `error`.
bool ReplaceFileByMove(const std::string& from, const std::string& to, std::string& error);

}  // namespace zv::sys
