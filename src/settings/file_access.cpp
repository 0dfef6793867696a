#include "settings/file_access.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

#include "base/format.h"
#include "base/system.h"
#include "base/text.h"

namespace zv {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string ErrnoText(int code) { return std::generic_category().message(code); }

[[noreturn]] void Fail(std::string_view what, const std::string& path, const std::string& reason) {
  throw EFileError(Format("%s \"%s\": %s", {what, path, reason}));
}

}  // namespace

bool TFileAccess::ReadFile(const std::string& path, std::string& bytes) {
  errno = 0;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) return false;
    Fail("Cannot open the file", path, ErrnoText(code));
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) Fail("Cannot read the file", path, ErrnoText(errno));
  return true;
}

void TFileAccess::WriteNewFile(const std::string& path, std::string_view bytes) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) Fail("Cannot create the file", path, ErrnoText(errno));
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
  const int code = errno;
  // Closing flushes what is left; a full disk may show only here.
  const bool closed = std::fclose(file) == 0;
  if (!written) Fail("Cannot write the file", path, ErrnoText(code));
  if (!closed) Fail("Cannot write the file", path, ErrnoText(errno));
}

void TFileAccess::MoveOver(const std::string& from, const std::string& to) {
  std::string reason;
  if (!sys::ReplaceFileByMove(from, to, reason)) Fail("Cannot replace the file", to, reason);
}

bool TFileAccess::FileExists(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  return file != nullptr || errno != ENOENT;
}

void TFileAccess::RemoveFile(const std::string& path) noexcept { std::remove(path.c_str()); }

// A name beside `path` that no file has yet. Writers of one settings file
// are serialised by the settings lock; the varying part only has to keep
// apart the temporary files of different files and of crashed runs.
std::string TFileAccess::TemporaryName(const std::string& path) {
  static std::atomic<std::uint32_t> counter{0};
  const auto seed = static_cast<std::uint32_t>(sys::ReadTickCount64()) ^
                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this) >> 4);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint32_t tag = seed * 2654435761u + counter.fetch_add(1, std::memory_order_relaxed);
    std::string name = path + ".~" + IntToHex(tag, 8) + ".tmp";
    if (!FileExists(name)) return name;
  }
  Fail("Cannot create a temporary file for", path, "no free name");
}

void TFileAccess::ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string temporary = TemporaryName(path);
  try {
    WriteNewFile(temporary, bytes);
    MoveOver(temporary, path);
  } catch (...) {
    RemoveFile(temporary);
    throw;
  }
}

TFileAccess& DefaultFileAccess() {
  static TFileAccess access;
  return access;
}

}  // namespace zv
