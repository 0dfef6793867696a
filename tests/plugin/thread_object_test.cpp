/*
 * Tests TThreadObject, which hands out a guarded object under a lock created on the first request,
 * and the list types built on it, TThreadObjectList and TThreadStringList. LockedList and
 * ReadLockedList act as guards over the lock. The write lock nests, so its holder may call Count,
 * Clear or SetText again on the same thread.
 */
#include "plugin/thread_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zv {
namespace {

using namespace std::chrono_literals;

// Counts live instances through a shared counter, so the tests can see which items a list deleted.
struct Tracked : TObject {
  explicit Tracked(int& alive) : alive_(alive) { ++alive_; }
  ~Tracked() override { --alive_; }
  int& alive_;
};

TEST(ThreadObject, LockIsCreatedOnFirstRequestAndGuardsTheGivenObject) {
  TObject guarded;
  TThreadObject container(&guarded);
  EXPECT_FALSE(container.HasLock());
  EXPECT_EQ(container.LockListRead(), &guarded);
  container.UnlockListRead();
  EXPECT_TRUE(container.HasLock());

  // A default-built container guards itself.
  TThreadObject self_guarded;
  EXPECT_EQ(self_guarded.LockList(), &self_guarded);
  self_guarded.UnlockList();
}

TEST(ThreadObject, RacingFirstRequestsShareOneLock) {
  for (int round = 0; round < 50; ++round) {
    TThreadObject container;
    std::atomic<bool> go{false};
    std::atomic<int> inside{0};
    std::atomic<int> max_inside{0};
    auto writer = [&] {
      while (!go) std::this_thread::yield();
      container.LockList();
      const int now = ++inside;
      if (now > max_inside) max_inside = now;
      std::this_thread::sleep_for(1ms);
      --inside;
      container.UnlockList();
    };
    std::thread a(writer);
    std::thread b(writer);
    go = true;
    a.join();
    b.join();
    // Both threads make the first lock request at the same moment. If each had created its own
    // lock, both would be inside together and max_inside would reach 2.
    EXPECT_EQ(max_inside, 1) << "two locks were created in round " << round;
  }
}

TEST(ThreadObjectList, CountAndClearFollowOwnership) {
  int alive = 0;
  {
    TThreadObjectList owning(true);
    EXPECT_EQ(owning.Count(), 0u);
    {
      LockedList list(owning);
      list->Add(new Tracked(alive));
      list->Add(new Tracked(alive));
    }
    EXPECT_EQ(owning.Count(), 2u);
    // An owning list deletes its items on Clear and on destruction.
    owning.Clear();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(owning.Count(), 0u);

    LockedList(owning)->Add(new Tracked(alive));
  }
  EXPECT_EQ(alive, 0) << "the owning list's destructor frees its items";

  Tracked kept(alive);
  {
    TThreadObjectList borrowing(false);
    LockedList(borrowing)->Add(&kept);
    // A list built with false only forgets its items, so kept stays alive through Clear and
    // destruction.
    borrowing.Clear();
    EXPECT_EQ(alive, 1);
    LockedList(borrowing)->Add(&kept);
  }
  EXPECT_EQ(alive, 1);
}

TEST(ThreadObjectList, TheWriterMayLockCountAndClearAgain) {
  TThreadObjectList list(true);
  TObjectList* items = list.LockList();
  items->Add(new TObject);
  // A second LockList on the holding thread returns the same items without blocking. The lock
  // stays held until both unlocks are done.
  EXPECT_EQ(list.LockList(), items);
  EXPECT_EQ(list.Count(), 1u);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  list.UnlockList();

  std::atomic<bool> got{false};
  std::thread other([&] {
    list.LockList();
    got = true;
    list.UnlockList();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(got) << "free after one of two unlocks";
  list.UnlockList();
  other.join();
  EXPECT_TRUE(got);
}

TEST(ThreadStringList, LinesAndText) {
  TThreadStringList list;
  EXPECT_EQ(list.Count(), 0u);
  {
    LockedList lines(list);
    lines->Add("x");
    lines->Add("x");
    // SetText replaces the two "x" lines with "a" and "b", which is why the count is two
    // afterwards.
    list.SetText("a\r\nb\r\n");  // the writer may call in again
    EXPECT_EQ(lines->Count(), 2u);
  }
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(ReadLockedList(list)->Text(), "a\r\nb\r\n");
  {
    LockedList lines(list);
    lines->Add("a");
    EXPECT_EQ(lines->Count(), 3u) << "a line already present is appended again";
  }
  // An empty text leaves no lines.
  list.SetText("");
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
}  // namespace zv
