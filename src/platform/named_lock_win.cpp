#include "platform/named_lock_win.h"

#include <windows.h>

#include "base/codepage.h"
#include "base/format.h"

namespace zv::win {
namespace {

class MutexHold : public TNamedLockHold {
 public:
  explicit MutexHold(HANDLE mutex) : mutex_(mutex) {}
  ~MutexHold() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

bool Acquired(DWORD wait_result) { return wait_result == WAIT_OBJECT_0 || wait_result == WAIT_ABANDONED; }

}  // namespace

std::unique_ptr<TNamedLockHold> TWin32NamedLocks::Acquire(const std::string& name, int spin_count) {
  const std::u16string wide = AnsiToUtf16(name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (mutex == nullptr) {
    throw Exception(Format("Cannot create the lock %s (error %d)", {name, static_cast<int>(GetLastError())}));
  }
  // Holders keep the lock for one read or write of a settings file: a short
  // spin usually gets it without sleeping.
  bool held = false;
  for (int i = 0; i < spin_count && !held; ++i) {
    held = Acquired(WaitForSingleObject(mutex, 0));
    if (!held) YieldProcessor();
  }
  if (!held && !Acquired(WaitForSingleObject(mutex, INFINITE))) {
    const DWORD error = GetLastError();
    CloseHandle(mutex);
    throw Exception(Format("Cannot take the lock %s (error %d)", {name, static_cast<int>(error)}));
  }
  return std::make_unique<MutexHold>(mutex);
}

TWin32NamedLocks& SystemNamedLocks() {
  static TWin32NamedLocks locks;
  return locks;
}

}  // namespace zv::win
