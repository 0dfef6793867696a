#pragma once
// Exception classes of the module. Messages are the system's own texts; every
// export, window procedure, thread procedure and timer callback catches them.

#include <stdexcept>
#include <string>

namespace zv {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that does not convert: integers, dates, format strings.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The platform has run out of something: window timers, windows.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// A broken internal rule (a lock released by a thread that does not hold it).
class EAssertionFailed : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace zv
