#pragma once
// Locks that all processes of the session share by name: Win32 mutexes. A
// mutex left by a process that ended while holding it is taken over (the
// settings file it guarded is whole either way: it is replaced in one step).

#include "base/settings_platform.h"

namespace zv::win {

class Win32NamedLocks : public NamedLocks {
 public:
  std::unique_ptr<NamedLockHold> Acquire(const std::string& name, int spin_count) override;
};

Win32NamedLocks& SystemNamedLocks();

}  // namespace zv::win
