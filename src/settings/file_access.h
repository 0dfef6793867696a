#pragma once
// How files that the module keeps (INI settings) are read and written: read
// whole, and replaced whole through a temporary file in the same folder, so
// that a crash or a full disk in the middle of a write leaves the old file as
// it was. Paths are 8-bit texts in the system's code page.

#include <string>
#include <string_view>

#include "base/errors.h"

namespace zv {

// A file that cannot be read or written; the message names the file.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

class TFileAccess {
 public:
  TFileAccess() = default;
  TFileAccess(const TFileAccess&) = delete;
  TFileAccess& operator=(const TFileAccess&) = delete;
  virtual ~TFileAccess() = default;

  // The whole file into `bytes`; false when it does not exist. Raises
  // EFileError when it exists but cannot be read.
  virtual bool ReadFile(const std::string& path, std::string& bytes);

  // Makes `bytes` the content of `path`: writes them to a new temporary file
  // beside it and only then puts that file in its place. Raises EFileError
  // when any step fails; the old file is then untouched and the temporary
  // file removed.
  void ReplaceFile(const std::string& path, std::string_view bytes);

 protected:
  // The steps of ReplaceFile, apart so that a test can make one fail.
  // Creates `path`, which must not exist, with `bytes`; raises EFileError.
  virtual void WriteNewFile(const std::string& path, std::string_view bytes);
  // Puts `from` in the place of `to`; raises EFileError.
  virtual void MoveOver(const std::string& from, const std::string& to);
  virtual bool FileExists(const std::string& path);
  virtual void RemoveFile(const std::string& path) noexcept;

 private:
  std::string TemporaryName(const std::string& path);
};

// The file system as it is.
TFileAccess& DefaultFileAccess();

}  // namespace zv
