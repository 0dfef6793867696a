#include "plugin/mrew_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "base/errors.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

TEST(MrewLock, ReadersShareAndWritersExclude) {
  MrewLock lock;
  lock.BeginRead();
  std::atomic<bool> other_read{false};
  std::thread reader([&] {
    lock.BeginRead();
    other_read = true;
    lock.EndRead();
  });
  reader.join();
  EXPECT_TRUE(other_read);

  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    lock.BeginWrite();
    wrote = true;
    lock.EndWrite();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(wrote) << "a writer got in while a reader held the lock";
  lock.EndRead();
  writer.join();
  EXPECT_TRUE(wrote);
}

TEST(MrewLock, WriteLockNestsAndIsFreeOnlyAfterTheLastRelease) {
  MrewLock lock;
  EXPECT_TRUE(lock.BeginWrite());
  EXPECT_TRUE(lock.BeginWrite());
  lock.BeginRead();  // a writer may read too
  lock.EndRead();
  lock.EndWrite();
  std::atomic<bool> got{false};
  std::thread other([&] {
    lock.BeginRead();
    got = true;
    lock.EndRead();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(got);
  lock.EndWrite();
  other.join();
  EXPECT_TRUE(got);
}

TEST(MrewLock, ReleasingAWriteLockNotHeldIsAnAssertionFailure) {
  MrewLock lock;
  EXPECT_THROW(lock.EndWrite(), EAssertionFailed);
  lock.BeginWrite();
  std::thread other([&] { EXPECT_THROW(lock.EndWrite(), EAssertionFailed); });
  other.join();
  lock.EndWrite();
  EXPECT_THROW(lock.EndRead(), EAssertionFailed);
}

TEST(MrewLock, AWaitingWriterHoldsBackNewReadersButNotNestedOnes) {
  MrewLock lock;
  lock.BeginRead();
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    lock.BeginWrite();
    wrote = true;
    lock.EndWrite();
  });
  std::this_thread::sleep_for(50ms);  // the writer is waiting now

  std::atomic<bool> new_reader_in{false};
  std::thread reader([&] {
    lock.BeginRead();
    new_reader_in = true;
    lock.EndRead();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(new_reader_in) << "a new reader overtook the waiting writer";

  lock.BeginRead();  // nesting on this thread must not wait behind the writer
  lock.EndRead();
  lock.EndRead();
  writer.join();
  reader.join();
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(new_reader_in);
}

TEST(MrewLock, ALoneReaderUpgradesAtOnceAndKeepsItsReadLock) {
  MrewLock lock;
  lock.BeginRead();
  EXPECT_TRUE(lock.BeginWrite());
  lock.EndWrite();
  // Still a reader: a writer from elsewhere must wait.
  std::atomic<bool> wrote{false};
  std::thread writer([&] {
    lock.BeginWrite();
    wrote = true;
    lock.EndWrite();
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(wrote);
  lock.EndRead();
  writer.join();
}

TEST(MrewLock, TwoUpgradingReadersDoNotDeadlockAndTheSecondLearnsOfTheFirst) {
  MrewLock lock;
  std::atomic<int> ready{0};
  std::atomic<int> undisturbed_count{0};
  std::atomic<int> done{0};
  auto upgrader = [&] {
    lock.BeginRead();
    ++ready;
    while (ready < 2) std::this_thread::yield();
    if (lock.BeginWrite()) ++undisturbed_count;
    lock.EndWrite();
    lock.EndRead();
    ++done;
  };
  std::thread a(upgrader);
  std::thread b(upgrader);
  a.join();
  b.join();
  EXPECT_EQ(done, 2);
  // The one that got in second saw the other write in between.
  EXPECT_LE(undisturbed_count, 1);
}

// Several threads mix nested reads, nested writes and upgrades; the guarded
// pair must always look consistent and every thread must finish.
TEST(MrewLockStress, MixedReadersWritersAndUpgradesKeepTheInvariant) {
  MrewLock lock;
  long long a = 0;
  long long b = 0;  // invariant: a == b outside the write lock
  std::atomic<bool> broken{false};
  std::atomic<long long> writes{0};
  const auto deadline = std::chrono::steady_clock::now() + 3s;

  auto worker = [&](unsigned seed) {
    std::mt19937 rng(seed);
    while (std::chrono::steady_clock::now() < deadline) {
      switch (rng() % 4) {
        case 0: {  // nested reads
          lock.BeginRead();
          lock.BeginRead();
          if (a != b) broken = true;
          lock.EndRead();
          lock.EndRead();
          break;
        }
        case 1: {  // nested writes
          lock.BeginWrite();
          ++a;
          lock.BeginWrite();
          ++b;
          lock.EndWrite();
          lock.EndWrite();
          ++writes;
          break;
        }
        case 2: {  // read, then upgrade and recheck when disturbed
          lock.BeginRead();
          const long long seen = a;
          // "Undisturbed" is a promise that nobody wrote since we looked.
          if (lock.BeginWrite() && a != seen) broken = true;
          if (a != b) broken = true;
          ++a;
          ++b;
          lock.EndWrite();
          if (a != b) broken = true;
          lock.EndRead();
          ++writes;
          break;
        }
        default: {  // a writer that reads inside
          lock.BeginWrite();
          lock.BeginRead();
          ++a;
          ++b;
          lock.EndRead();
          lock.EndWrite();
          ++writes;
          break;
        }
      }
    }
  };

  std::vector<std::thread> threads;
  for (unsigned i = 0; i < 6; ++i) threads.emplace_back(worker, i + 1);
  for (auto& t : threads) t.join();
  EXPECT_FALSE(broken);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, writes.load());
}

}  // namespace
}  // namespace zv
