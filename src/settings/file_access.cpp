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

// Closes a file that a failed step left open, so that it can be removed.
struct OpenFile {
  sys::FileHandle handle;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    std::string ignored;
    if (handle.IsOpen()) sys::CloseFile(handle, ignored);
  }
};

// Names tried for the temporary file before giving up; each is taken only by
// a leftover or a stranger's file, so more than a few in a row means
// something else is wrong.
constexpr int kNameAttempts = 100;

std::string ErrnoText(int code) { return std::generic_category().message(code); }

[[noreturn]] void Fail(std::string_view what, const std::string& path, const std::string& reason) {
  throw EFileError(Format("%s \"%s\": %s", {what, path, reason}));
}

}  // namespace

bool FileAccess::ReadFile(const std::string& path, std::string& bytes) {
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

void FileAccess::WriteNewFile(const std::string& path, std::string_view bytes) {
  OpenFile file;
  if (!CreateNewFile(path, file.handle)) throw EFileExists(Format("The file \"%s\" exists already", {path}));
  WriteToFile(file.handle, bytes, path);
  FlushToDisk(file.handle, path);
  std::string reason;
  // Closing may report a failed write too (on a network drive).
  if (!sys::CloseFile(file.handle, reason)) Fail("Cannot write the file", path, reason);
}

bool FileAccess::CreateNewFile(const std::string& path, sys::FileHandle& file) {
  std::string reason;
  switch (sys::CreateNewFile(path, file, reason)) {
    case sys::CreateResult::kCreated:
      return true;
    case sys::CreateResult::kExists:
      return false;
    case sys::CreateResult::kFailed:
      break;
  }
  Fail("Cannot create the file", path, reason);
}

void FileAccess::WriteToFile(sys::FileHandle file, std::string_view bytes, const std::string& path) {
  std::string reason;
  if (!sys::WriteToFile(file, bytes, reason)) Fail("Cannot write the file", path, reason);
}

void FileAccess::FlushToDisk(sys::FileHandle file, const std::string& path) {
  std::string reason;
  if (!sys::FlushFileToDisk(file, reason)) Fail("Cannot write the file", path, reason);
}

void FileAccess::MoveOver(const std::string& from, const std::string& to) {
  std::string reason;
  if (!sys::ReplaceFileByMove(from, to, reason)) Fail("Cannot replace the file", to, reason);
}

void FileAccess::RemoveFile(const std::string& path) noexcept { std::remove(path.c_str()); }

// A name beside `path` for a temporary file, different at every call. Writers
// of one settings file are serialised by the settings lock; the varying part
// keeps apart the temporary files of different files and of crashed runs,
// and the exclusive creation settles the rest.
std::string FileAccess::TemporaryName(const std::string& path) {
  static std::atomic<std::uint32_t> counter{0};
  const auto seed = static_cast<std::uint32_t>(sys::ReadTickCount64()) ^
                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this) >> 4);
  const std::uint32_t tag = seed * 2654435761u + counter.fetch_add(1, std::memory_order_relaxed);
  return path + ".~" + IntToHex(tag, 8) + ".tmp";
}

void FileAccess::ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string temporary;
  for (int attempt = 1;; ++attempt) {
    temporary = TemporaryName(path);
    try {
      WriteNewFile(temporary, bytes);
      break;
    } catch (const EFileExists&) {
      // Not ours: left as it is, and another name is tried.
      if (attempt == kNameAttempts) Fail("Cannot create a temporary file for", path, "no free name");
    } catch (...) {
      RemoveFile(temporary);
      throw;
    }
  }
  try {
    MoveOver(temporary, path);
  } catch (...) {
    RemoveFile(temporary);
    throw;
  }
}

FileAccess& DefaultFileAccess() {
  static FileAccess access;
  return access;
}

}  // namespace zv
