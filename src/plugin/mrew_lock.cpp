/*
 * Implements the reader-writer lock with one mutex and one condition variable that every state
 * change notifies; readers are tracked per thread with a nesting depth, and a write epoch lets
 * BeginWrite report whether another writer got in first.
 */
#include "plugin/mrew_lock.h"

#include <algorithm>

#include "base/errors.h"

namespace zv {

MrewLock::Reader* MrewLock::FindReader(std::thread::id thread) {
  for (auto& reader : readers_) {
    if (reader.thread == thread) return &reader;
  }
  return nullptr;
}

void MrewLock::RemoveReader(std::thread::id thread) {
  std::erase_if(readers_, [thread](const Reader& r) { return r.thread == thread; });
}

void MrewLock::BeginRead() {
  const auto self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  if (Reader* reader = FindReader(self)) {
    ++reader->depth;  // nesting never waits, not even behind a writer
    return;
  }
  if (writer_ != self) {
    // A new reader waits while a writer holds the lock or is waiting, which keeps writers from
    // starving; the current writer reads without waiting.
    changed_.wait(lock, [&] { return write_depth_ == 0 && waiting_writers_ == 0; });
  }
  readers_.push_back({self, 1});
}

void MrewLock::EndRead() {
  const auto self = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  Reader* reader = FindReader(self);
  if (reader == nullptr) throw EAssertionFailed("Read lock released by a thread that does not hold it");
  if (--reader->depth == 0) {
    RemoveReader(self);
    changed_.notify_all();
  }
}

bool MrewLock::BeginWrite() {
  const auto self = std::this_thread::get_id();
  std::unique_lock lock(mutex_);
  if (write_depth_ > 0 && writer_ == self) {
    ++write_depth_;
    return true;
  }

  // Every successful BeginWrite increments the epoch, so an unchanged epoch proves no other writer
  // acquired the lock while this one waited.
  const std::uint64_t epoch_at_call = write_epoch_;
  int own_read_depth = 0;
  if (const Reader* reader = FindReader(self)) own_read_depth = reader->depth;
  const auto only_reader = [&] {
    return readers_.empty() || (readers_.size() == 1 && readers_[0].thread == self);
  };

  if (write_depth_ != 0 || !only_reader()) {
    // Give up the read position while waiting: another reader may be
    // upgrading too, and it waits for us to leave.
    if (own_read_depth > 0) {
      RemoveReader(self);
      changed_.notify_all();
    }
    ++waiting_writers_;
    // Waits for no readers at all, since this thread's own read entry was removed above.
    changed_.wait(lock, [&] { return write_depth_ == 0 && readers_.empty(); });
    --waiting_writers_;
    // The read nesting comes back with the same depth, so the caller's later EndRead calls still
    // match.
    if (own_read_depth > 0) readers_.push_back({self, own_read_depth});
  }

  writer_ = self;
  write_depth_ = 1;
  const bool undisturbed = write_epoch_ == epoch_at_call;
  ++write_epoch_;
  return undisturbed;
}

void MrewLock::EndWrite() {
  const auto self = std::this_thread::get_id();
  std::lock_guard lock(mutex_);
  if (write_depth_ == 0 || writer_ != self) {
    throw EAssertionFailed("Write lock released by a thread that does not hold it");
  }
  if (--write_depth_ == 0) {
    writer_ = std::thread::id{};
    changed_.notify_all();
  }
}

}  // namespace zv
