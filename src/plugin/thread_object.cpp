/*
 * Implements the guarded containers. TThreadObject creates its read/write lock lazily with
 * double-checked locking and hands out the guarded object only between a lock call and its unlock.
 * TThreadObjectList owns a TObjectList and guards it through that base, while TThreadStringList
 * holds its lock directly. The destructors take the write lock before freeing the list, so they
 * wait for any reader or writer still inside; each lock call must be paired with its unlock on the
 * same thread.
 */
#include "plugin/thread_object.h"

namespace zv {

// With no object given, the container guards itself, so LockList returns this.
TThreadObject::TThreadObject(TObject* object) : object_(object != nullptr ? object : this) {}

// A container that was never locked has a null lock, and deleting null does nothing.
TThreadObject::~TThreadObject() { delete lock_.load(std::memory_order_acquire); }

MrewLock& TThreadObject::Lock() {
  // The unguarded first test is the fast path; the second, under the guard,
  // makes sure two threads racing for a fresh container create one lock.
  if (MrewLock* lock = lock_.load(std::memory_order_acquire)) return *lock;
  std::lock_guard guard(creation_guard_);
  if (MrewLock* lock = lock_.load(std::memory_order_relaxed)) return *lock;
  auto* lock = new MrewLock;
  // The release store publishes the lock only once it is fully built; it pairs with the acquire
  // load on the fast path.
  lock_.store(lock, std::memory_order_release);
  return *lock;
}

TObject* TThreadObject::LockList(bool* undisturbed) {
  const bool clean = Lock().BeginWrite();
  if (undisturbed != nullptr) *undisturbed = clean;
  return object_;
}

void TThreadObject::UnlockList() { Lock().EndWrite(); }

TObject* TThreadObject::LockListRead() {
  Lock().BeginRead();
  return object_;
}

void TThreadObject::UnlockListRead() { Lock().EndRead(); }

TThreadObjectList::TThreadObjectList(bool owns_objects)
    : TThreadObjectList(std::make_unique<TObjectList>(owns_objects)) {}

// The base is initialised before list_, so list.get() is read while the unique_ptr still owns the
// list; the move happens after that.
TThreadObjectList::TThreadObjectList(std::unique_ptr<TObjectList> list)
    : TThreadObject(list.get()), list_(std::move(list)) {}

TThreadObjectList::~TThreadObjectList() {
  // Waits until no thread holds the list before freeing it.
  LockList();
  list_.reset();
  UnlockList();
}

void TThreadObjectList::Clear() {
  LockedList locked(*this);
  locked->Clear();
}

std::size_t TThreadObjectList::Count() {
  ReadLockedList locked(*this);
  return locked->Count();
}

TThreadStringList::TThreadStringList() : list_(std::make_unique<TStringList>()) {
  list_->SetDuplicates(TDuplicates::dupIgnore);
}

TThreadStringList::~TThreadStringList() {
  // Same wait as in TThreadObjectList: the list is freed only under the write lock.
  lock_.BeginWrite();
  list_.reset();
  lock_.EndWrite();
}

TStringList* TThreadStringList::LockList(bool* undisturbed) {
  const bool clean = lock_.BeginWrite();
  if (undisturbed != nullptr) *undisturbed = clean;
  return list_.get();
}

void TThreadStringList::UnlockList() { lock_.EndWrite(); }

TStringList* TThreadStringList::LockListRead() {
  lock_.BeginRead();
  return list_.get();
}

void TThreadStringList::UnlockListRead() { lock_.EndRead(); }

std::size_t TThreadStringList::Count() {
  ReadLockedList locked(*this);
  return locked->Count();
}

void TThreadStringList::SetText(std::string_view text) {
  LockedList locked(*this);
  locked->SetText(text);
}

}  // namespace zv
