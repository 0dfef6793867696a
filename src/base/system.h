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

// The local time zone's offset from UTC, in seconds (east positive), at the
// UTC instant `utc_seconds` (seconds since 1970-01-01 00:00 UTC); false
// when the system cannot tell.
bool ReadUtcOffset(std::int64_t utc_seconds, std::int32_t& offset_seconds);

// Milliseconds since an arbitrary start, never wrapping.
std::uint64_t ReadTickCount64();

// The high-resolution counter and its ticks per second; false when there is
// none.
bool ReadPerformanceCounter(std::int64_t& count, std::int64_t& frequency);

// Conversions between the system's 8-bit code page and UTF-16.
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view text);
// Text in the 8-bit or multi-byte code page `code_page` (0: the system's) to
// UTF-16; what the code page does not define becomes U+FFFD.
std::u16string CodePageToUtf16(std::string_view text, std::uint32_t code_page);

// A file opened for writing by CreateNewFile: a descriptor in the native
// build, a HANDLE in the Windows one; -1 when none.
struct FileHandle {
  std::intptr_t value = -1;
  bool IsOpen() const { return value != -1; }
};

enum class CreateResult { kCreated, kExists, kFailed };

// Creates the file `path` (8-bit, the system's code page) for writing, in one
// step with the check that nothing has that name yet: kExists when something
// has, which is then left alone. kFailed with the system's reason in `error`
// when it cannot be created for another reason.
CreateResult CreateNewFile(const std::string& path, FileHandle& file, std::string& error);
// Writes all of `bytes` at the file's position; false with the reason.
bool WriteToFile(FileHandle file, std::string_view bytes, std::string& error);
// Returns once everything written to the file is on the disk, not only in the
// system's cache; false with the reason.
bool FlushFileToDisk(FileHandle file, std::string& error);
// Closes the file, which is no longer open afterwards even when it fails.
bool CloseFile(FileHandle& file, std::string& error);

// Puts the file `from` in the place of `to` in one step, replacing an existing
// `to`; both are 8-bit paths in the system's code page, in the same folder.
// False when it failed, with the system's reason in `error`.
bool ReplaceFileByMove(const std::string& from, const std::string& to, std::string& error);

}  // namespace zv::sys
