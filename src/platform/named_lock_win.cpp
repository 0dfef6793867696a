#include "platform/named_lock_win.h"

#include <windows.h>

#include <utility>

#include "base/codepage.h"
#include "base/format.h"
#include "platform/handle_win.h"

namespace zv::win {
namespace {

// A mutex taken: released, then closed by its owner.
class MutexHold : public NamedLockHold {
 public:
  explicit MutexHold(UniqueHandle mutex) : mutex_(std::move(mutex)) {}
  ~MutexHold() override { ReleaseMutex(mutex_.get()); }

 private:
  UniqueHandle mutex_;
};

bool Acquired(DWORD wait_result) { return wait_result == WAIT_OBJECT_0 || wait_result == WAIT_ABANDONED; }

}  // namespace

std::unique_ptr<NamedLockHold> Win32NamedLocks::Acquire(const std::string& name, int spin_count) {
  const std::u16string wide = AnsiToUtf16(name);
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(wide.c_str())));
  if (!mutex) {
    throw Exception(Format("Cannot create the lock %s (error %d)", {name, static_cast<int>(GetLastError())}));
  }
  // Holders keep the lock for one read or write of a settings file: a short
  // spin usually gets it without sleeping.
  bool held = false;
  for (int i = 0; i < spin_count && !held; ++i) {
    held = Acquired(WaitForSingleObject(mutex.get(), 0));
    if (!held) YieldProcessor();
  }
  if (!held && !Acquired(WaitForSingleObject(mutex.get(), INFINITE))) {
    const DWORD error = GetLastError();
    throw Exception(Format("Cannot take the lock %s (error %d)", {name, static_cast<int>(error)}));
  }
  return std::make_unique<MutexHold>(std::move(mutex));
}

Win32NamedLocks& SystemNamedLocks() {
  static Win32NamedLocks locks;
  return locks;
}

}  // namespace zv::win
