/*
 * Gives the threads of one process named locks. A mutex-guarded map holds one recursive mutex per
 * name; the entry is created on the first Acquire and erased when its last holder or waiter
 * leaves. Each returned Hold unlocks its entry when it is destroyed.
 */
#include "base/settings_platform.h"

#include <map>
#include <mutex>
#include <thread>

namespace zv {

namespace {

class InProcessLocks : public NamedLocks {
 public:
  std::unique_ptr<NamedLockHold> Acquire(const std::string& name, int spin_count) override {
    Entry* entry = nullptr;
    {
      std::lock_guard<std::mutex> guard(table_lock_);
      entry = &table_[name];
      // The user count rises under the table lock before any waiting, so a Hold released meanwhile
      // cannot erase the entry this thread is about to lock.
      ++entry->users;
    }
    bool held = false;
    for (int i = 0; i < spin_count && !held; ++i) {
      held = entry->lock.try_lock();
      if (!held) std::this_thread::yield();
    }
    if (!held) entry->lock.lock();
    return std::make_unique<Hold>(*this, name, *entry);
  }

 private:
  // Entries live while a thread holds or waits for them; std::map keeps
  // their addresses while others come and go.
  struct Entry {
    std::recursive_mutex lock;
    int users = 0;
  };

  class Hold : public NamedLockHold {
   public:
    Hold(InProcessLocks& owner, std::string name, Entry& entry)
        : owner_(owner), name_(std::move(name)), entry_(entry) {}
    ~Hold() override {
      entry_.lock.unlock();
      std::lock_guard<std::mutex> guard(owner_.table_lock_);
      // Each nested Acquire by the same thread counted one user, so the entry survives until its
      // outermost Hold is gone.
      if (--entry_.users == 0) owner_.table_.erase(name_);
    }

   private:
    InProcessLocks& owner_;
    std::string name_;
    Entry& entry_;
  };

  std::mutex table_lock_;
  std::map<std::string, Entry> table_;
};

}  // namespace

NamedLocks& InProcessNamedLocks() {
  static InProcessLocks locks;
  return locks;
}

}  // namespace zv
