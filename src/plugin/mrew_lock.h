#pragma once
// A multi-reader, exclusive-writer lock.
//
// - Any number of threads read at once; a writer excludes everyone else.
// - Write locks nest per thread, and so do read locks; a writer may also take
//   read locks.
// - Writers are not starved: while a writer waits, threads that do not hold a
//   read lock yet queue behind it (a thread that already reads may nest).
// - A reader may ask for the write lock. If other readers are present it
//   gives up its read position while it waits, so two upgrading readers never
//   wait for each other; once it writes it holds its read lock again.
//   BeginWrite() then tells whether another writer may have run in between:
//   what the caller saw under its read lock must be checked again.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

class MrewLock {
 public:
  MrewLock() = default;
  MrewLock(const MrewLock&) = delete;
  MrewLock& operator=(const MrewLock&) = delete;

  void BeginRead();
  // Raises EAssertionFailed when the thread holds no read lock.
  void EndRead();

  // True when no other writer held the lock between the call and the
  // moment this thread got it; false when one may have.
  bool BeginWrite();
  // Raises EAssertionFailed when the thread does not hold the write lock.
  void EndWrite();

 private:
  struct Reader {
    std::thread::id thread;
    int depth;
  };

  Reader* FindReader(std::thread::id thread);
  void RemoveReader(std::thread::id thread);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Reader> readers_;
  std::thread::id writer_{};
  int write_depth_ = 0;
  int waiting_writers_ = 0;
  std::uint64_t write_epoch_ = 0;  // counts write lock acquisitions
};

// Scoped holders for code that needs the lock across a block.
class ReadGuard {
 public:
  explicit ReadGuard(MrewLock& lock) : lock_(lock) { lock_.BeginRead(); }
  ~ReadGuard() { lock_.EndRead(); }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  MrewLock& lock_;
};

class WriteGuard {
 public:
  explicit WriteGuard(MrewLock& lock) : lock_(lock), undisturbed_(lock_.BeginWrite()) {}
  ~WriteGuard() { lock_.EndWrite(); }
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  // See MrewLock::BeginWrite.
  bool Undisturbed() const { return undisturbed_; }

 private:
  MrewLock& lock_;
  bool undisturbed_;
};

}  // namespace zv
