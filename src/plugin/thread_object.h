#pragma once
// Guarded containers: an object (or a list) that more than one thread
// touches, handed out only between a lock and an unlock call.
//
//   auto* list = container.LockList();      // or LockListRead()
//   ... use list ...
//   container.UnlockList();                 // same thread, also on errors
//
// The RAII holders at the end of this file pair the calls.

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/object.h"
#include "component/string_list.h"
#include "plugin/mrew_lock.h"

namespace zv {

// Guards one object. Its lock is created on the first lock request, so a
// container that is never locked costs only its creation guard.
class TThreadObject : public TObject {
 public:
  // Guards `object`, or the container itself when none is given.
  explicit TThreadObject(TObject* object = nullptr);
  ~TThreadObject() override;

  // Takes the write lock. A thread that held the read lock and had to wait
  // learns through `undisturbed` whether another writer may have run in
  // between (false): what it saw under the read lock must be checked again.
  TObject* LockList(bool* undisturbed = nullptr);
  void UnlockList();
  TObject* LockListRead();
  void UnlockListRead();

  bool HasLock() const { return lock_.load(std::memory_order_acquire) != nullptr; }

 protected:
  MrewLock& Lock();

 private:
  std::mutex creation_guard_;
  std::atomic<MrewLock*> lock_{nullptr};
  TObject* object_;
};

// Guards an object list; owns its items when created with owns_objects.
class TThreadObjectList : public TThreadObject {
 public:
  explicit TThreadObjectList(bool owns_objects);
  ~TThreadObjectList() override;

  TObjectList* LockList(bool* undisturbed = nullptr) {
    return static_cast<TObjectList*>(TThreadObject::LockList(undisturbed));
  }
  TObjectList* LockListRead() { return static_cast<TObjectList*>(TThreadObject::LockListRead()); }

  void Clear();
  std::size_t Count();

 private:
  explicit TThreadObjectList(std::unique_ptr<TObjectList> list);

  std::unique_ptr<TObjectList> list_;
};

// A guarded list of text lines with an object slot each. Unsorted; adding a
// line that is already present appends it again.
class TThreadStringList : public TObject {
 public:
  TThreadStringList();
  ~TThreadStringList() override;

  TStringList* LockList(bool* undisturbed = nullptr);
  void UnlockList();
  TStringList* LockListRead();
  void UnlockListRead();

  std::size_t Count();
  void SetText(std::string_view text);

 private:
  MrewLock lock_;
  std::unique_ptr<TStringList> list_;
};

// Holds a container's write or read lock for a block.
template <typename Container>
class LockedList {
 public:
  explicit LockedList(Container& container) : container_(container), list_(container.LockList(&undisturbed_)) {}
  ~LockedList() { container_.UnlockList(); }
  LockedList(const LockedList&) = delete;
  LockedList& operator=(const LockedList&) = delete;

  auto* operator->() const { return list_; }
  auto& operator*() const { return *list_; }
  bool Undisturbed() const { return undisturbed_; }

 private:
  Container& container_;
  bool undisturbed_ = true;
  decltype(std::declval<Container&>().LockList()) list_;
};

template <typename Container>
class ReadLockedList {
 public:
  explicit ReadLockedList(Container& container) : container_(container), list_(container.LockListRead()) {}
  ~ReadLockedList() { container_.UnlockListRead(); }
  ReadLockedList(const ReadLockedList&) = delete;
  ReadLockedList& operator=(const ReadLockedList&) = delete;

  auto* operator->() const { return list_; }
  auto& operator*() const { return *list_; }

 private:
  Container& container_;
  decltype(std::declval<Container&>().LockListRead()) list_;
};

}  // namespace zv
