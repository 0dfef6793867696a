#pragma once
// How files that the module keeps (INI settings) are read and written: read
// whole, and replaced whole through a temporary file in the same folder that
// is on the disk before it takes the old file's place, so that a crash, a
// power cut or a full disk in the middle of a write leaves either the old
// file or the complete new one. Paths are 8-bit texts in the system's code
// page.

#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/system.h"

namespace zv {

// A file that cannot be read or written; the message names the file.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

// A new file could not be made because something has its name already; that
// was left alone.
class EFileExists : public EFileError {
 public:
  using EFileError::EFileError;
};

class FileAccess {
 public:
  FileAccess() = default;
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;
  virtual ~FileAccess() = default;

  // The whole file into `bytes`; false when it does not exist. Raises
  // EFileError when it exists but cannot be read.
  virtual bool ReadFile(const std::string& path, std::string& bytes);

  // Makes `bytes` the content of `path`: writes them to a new temporary file
  // beside it, waits until they are on the disk and only then puts that file
  // in its place. Raises EFileError when any step fails; the old file is then
  // untouched and the temporary file removed.
  void ReplaceFile(const std::string& path, std::string_view bytes);

 protected:
  // The steps of ReplaceFile, apart so that a test can make one fail.
  //
  // Creates `path` with `bytes` and returns once they are on the disk:
  // CreateNewFile, WriteToFile, FlushToDisk, then the file is closed. Raises
  // EFileExists when the name is taken, EFileError when another step fails.
  virtual void WriteNewFile(const std::string& path, std::string_view bytes);
  // Creates `path` for writing only if nothing has that name, checked in the
  // same step as the creation, so that nobody else's file is ever written
  // over: false when the name is taken. Raises EFileError.
  virtual bool CreateNewFile(const std::string& path, sys::FileHandle& file);
  virtual void WriteToFile(sys::FileHandle file, std::string_view bytes, const std::string& path);
  // Returns once what was written is on the disk: a rename can reach the
  // disk before the data it names, and a power cut would then leave an empty
  // file in the old one's place. Raises EFileError.
  virtual void FlushToDisk(sys::FileHandle file, const std::string& path);
  // Puts `from` in the place of `to`; raises EFileError.
  virtual void MoveOver(const std::string& from, const std::string& to);
  virtual void RemoveFile(const std::string& path) noexcept;

 private:
  std::string TemporaryName(const std::string& path);
};

// The file system as it is.
FileAccess& DefaultFileAccess();

}  // namespace zv
