/*
 * Implements the platform services with POSIX and the C++ clocks. Wall time and zone offset come
 * through localtime_r, ticks and the performance counter from the steady clock. Windows-1252 text
 * converts through a table for the bytes 0x80..0x9F, and other code pages convert through iconv.
 * Files are raw descriptors: the FileHandle that CreateNewFile fills carries the descriptor
 * through the write, flush and close calls, and CloseFile resets it to -1.
 */
#include "base/system.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace zv::sys {
namespace {

// Windows-1252 code points of the bytes 0x80..0x9F; the undefined ones map
// to themselves, as Windows does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char ByteOf(char16_t c) {
  // Bytes 0x00..0x7F and 0xA0..0xFF are the same code points here, so only the 0x80..0x9F block
  // needs the table search; any other unit becomes '?'.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
    if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

LocalTime ReadLocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  // The milliseconds come from the same clock reading as the seconds, so the two cannot disagree
  // across a second boundary.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
          parts.tm_min,         parts.tm_sec,     static_cast<int>(ms)};
}

// The C library's zone, which follows TZ.
bool ReadUtcOffset(std::int64_t utc_seconds, std::int32_t& offset_seconds) {
  const auto seconds = static_cast<std::time_t>(utc_seconds);
  // A 64-bit count that does not fit time_t is refused rather than truncated.
  if (static_cast<std::int64_t>(seconds) != utc_seconds) return false;
  std::tm parts{};
  if (localtime_r(&seconds, &parts) == nullptr) return false;
  offset_seconds = static_cast<std::int32_t>(parts.tm_gmtoff);
  return true;
}

std::uint64_t ReadTickCount64() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

bool ReadPerformanceCounter(std::int64_t& count, std::int64_t& frequency) {
  // Nanoseconds of the steady clock at a fixed frequency of 1e9; this counter always exists, so
  // the result is never false.
  count = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
  frequency = 1'000'000'000;
  return true;
}

std::u16string AnsiToUtf16(std::string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    // Every byte outside 0x80..0x9F is zero-extended to the code point of the same value.
    result.push_back(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t{byte});
  }
  return result;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Only a high surrogate followed by a low one is taken as a pair; a lone surrogate reaches
    // ByteOf and becomes '?'.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // a character outside the BMP has no byte in this code page
      result.push_back('?');
      continue;
    }
    result.push_back(ByteOf(c));
  }
  return result;
}

// 1252 (and 0, the system's) from the table above; the other code pages
// through the C library's converters, which know them all by these names.
std::u16string CodePageToUtf16(std::string_view text, std::uint32_t code_page) {
  if (code_page == 0 || code_page == 1252 || text.empty()) return AnsiToUtf16(text);
  std::string name = "CP" + std::to_string(code_page);
  if (code_page == 950) name = "BIG5";
  if (code_page == 1361) name = "JOHAB";
  const iconv_t converter = iconv_open("UTF-16LE", name.c_str());
  // A code page that iconv does not know falls back to the Windows-1252 table instead of failing.
  if (converter == reinterpret_cast<iconv_t>(-1)) return AnsiToUtf16(text);
  std::u16string result;
  result.reserve(text.size());
  std::string input(text);
  char* in = input.data();
  std::size_t in_left = input.size();
  char buffer[512];
  while (in_left > 0) {
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t done = iconv(converter, &in, &in_left, &out, &out_left);
    const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
    // Each pair of output bytes gives one unit, low byte first. The converted part is collected
    // after every call, whether that call stopped on a full buffer, a bad byte or the end of the
    // input.
    for (const char* p = buffer; p + 1 < out; p += 2) {
      result.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));
    }
    // E2BIG only means the 512-byte buffer filled, and the loop resumes with the remaining input;
    // any other error ends the conversion with what was converted so far.
    if (error == EILSEQ || error == EINVAL) {
      // A byte the code page does not define, or a sequence cut off at the end.
      result.push_back(u'\uFFFD');
      ++in;
      --in_left;
    } else if (error != 0 && error != E2BIG) {
      break;
    }
  }
  iconv_close(converter);
  return result;
}

CreateResult CreateNewFile(const std::string& path, FileHandle& file, std::string& error) {
  int fd;
  do {
    // O_EXCL makes the creation and the check for an existing name one step, which is how kExists
    // is told apart. The open is retried on EINTR, and the mode 0666 is narrowed by the process
    // umask.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    file.value = fd;
    return CreateResult::kCreated;
  }
  if (errno == EEXIST) return CreateResult::kExists;
  error = std::generic_category().message(errno);
  return CreateResult::kFailed;
}

bool WriteToFile(FileHandle file, std::string_view bytes, std::string& error) {
  const int fd = static_cast<int>(file.value);
  while (!bytes.empty()) {
    // write may take fewer bytes than asked, so the rest goes out on the next pass.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = std::generic_category().message(errno);
      return false;
    }
    if (written == 0) {  // a success that writes nothing would never end
      error = std::generic_category().message(EIO);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool FlushFileToDisk(FileHandle file, std::string& error) {
  if (::fsync(static_cast<int>(file.value)) == 0) return true;
  error = std::generic_category().message(errno);
  return false;
}

bool CloseFile(FileHandle& file, std::string& error) {
  const int fd = static_cast<int>(file.value);
  // The handle is reset before close, so it reads as closed even when close reports an error.
  file.value = -1;
  // After EINTR the descriptor is released all the same on Linux: no retry.
  if (::close(fd) == 0) return true;
  error = std::generic_category().message(errno);
  return false;
}

// rename() replaces the target atomically on POSIX file systems.
bool ReplaceFileByMove(const std::string& from, const std::string& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = std::generic_category().message(errno);
  return false;
}

}  // namespace zv::sys
