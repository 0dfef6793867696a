/*
 * Tests the log queue. FormatLogLine builds one line from a level, a title and a message.
 * TLogDataList stores lines up to a fixed limit and merges equal neighbours into one counted
 * entry. TakeLogText empties the queue and returns its text, PutBackLogText returns undelivered
 * text ahead of newer lines, and FetchLogText reads the text without removing it. A concurrent
 * test checks that repeated take and put-back cycles lose and duplicate nothing while producers
 * keep writing.
 */
#include "plugin/log_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"

namespace zv {
namespace {

// Copies the lines through a ReadLockedList guard, so the result is a snapshot taken under the
// queue's read lock.
std::vector<std::string> StoredLines(TLogDataList& queue) {
  ReadLockedList locked(queue);
  return locked->Lines();
}

TEST(FormatLogLine, BuildsLevelCodeTitleAndOneLineMessage) {
  const struct {
    std::uint8_t level;
    const char* title;
    std::string message;
    bool flag;
    std::string expected;
  } cases[] = {
      {0, "Zorvane", "boom", false, "\x01Zorvane. boom"},
      {1, "Zorvane", "No data for processing", false, "\x02Zorvane. No data for processing"},
      {2, "Zorvane", "Executing task: Open", false, "\x03Zorvane. Executing task: Open"},
      {2, "", "no title", false, "\x03no title"},
      {0, "T", "a\r\nb\rc\nd", false, "\x01T. a  b c d"},
      {2, "T", "flagged", true, "\x83T. flagged"},
  };
  // Each CR and each LF becomes one space, so "\r\n" gives two spaces. An empty title drops the ".
  // " separator. The first byte is the level plus one, and the flag adds 0x80, so level 2 with the
  // flag gives 0x83.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLogLine(c.level, c.title, c.message, c.flag), c.expected) << c.message;
  }
}

TEST(LogDataList, MergesRepeatsIntoACountShownOnce) {
  TLogDataList queue(1024);
  for (const char* line : {"A", "A", "A", "B"}) queue.AddLogLine(line);
  // Three equal lines in a row are stored as one entry shown as "A x3". The different line "B"
  // starts a new entry.
  EXPECT_EQ(StoredLines(queue), (std::vector<std::string>{"A x3", "B"}));
  EXPECT_EQ(queue.FetchLogText(), "A x3\r\nB\r\n");

  TLogDataList twice(1024);
  twice.AddLogLine("A");
  twice.AddLogLine("A");
  EXPECT_EQ(twice.FetchLogText(), "A x2\r\n");
  EXPECT_EQ(twice.FetchLogText(), "A x2\r\n") << "fetching must not add the suffix to the stored line";
  twice.AddLogLine("A");
  EXPECT_EQ(twice.FetchLogText(), "A x3\r\n") << "later equal lines keep counting";
  // Count counts stored entries, not added lines, so three "A" lines remain one entry.
  EXPECT_EQ(twice.Count(), 1u);
}

TEST(LogDataList, MergesOnlyExactlyEqualNeighbours) {
  TLogDataList queue(1024);
  // Comparison is exact: letter case and a trailing space keep lines apart, and only adjacent
  // lines merge.
  for (const char* line : {"a", "A", "a", "a "}) queue.AddLogLine(line);
  EXPECT_EQ(queue.FetchLogText(), "a\r\nA\r\na\r\na \r\n");
}

TEST(LogDataList, KeepsTheNewestLinesUpToItsLimit) {
  TLogDataList queue(1024);
  for (int i = 0; i < 1025; ++i) queue.AddLogLine("line " + std::to_string(i));
  const auto lines = StoredLines(queue);
  ASSERT_EQ(lines.size(), 1024u);
  EXPECT_EQ(lines.front(), "line 1");
  EXPECT_EQ(lines.back(), "line 1024");

  // Merged repeats take no room.
  TLogDataList small(2);
  // Four "A" lines fill one slot, so "A x4" and "B" fit the limit of two. Adding "C" then drops
  // the oldest entry.
  for (const char* line : {"A", "A", "A", "A", "B"}) small.AddLogLine(line);
  EXPECT_EQ(small.FetchLogText(), "A x4\r\nB\r\n");
  small.AddLogLine("C");
  EXPECT_EQ(small.FetchLogText(), "B\r\nC\r\n");
}

TEST(LogDataList, TakeEmptiesAndPutBackGoesAheadOfNewerLines) {
  TLogDataList queue(1024);
  queue.AddLogLine("old 1");
  queue.AddLogLine("old 2");
  queue.AddLogLine("old 2");
  const std::string taken = queue.TakeLogText();
  // Taking returns the text with merge counts applied and leaves the queue empty.
  EXPECT_EQ(taken, "old 1\r\nold 2 x2\r\n");
  EXPECT_EQ(queue.Count(), 0u);

  queue.AddLogLine("new 1");  // another thread, while the host was not reached
  // Put-back text goes in front of lines added since the take, so the written order is kept.
  queue.PutBackLogText(taken);
  EXPECT_EQ(queue.FetchLogText(), "old 1\r\nold 2 x2\r\nnew 1\r\n");

  // Putting back an empty text adds no entry.
  queue.PutBackLogText("");
  EXPECT_EQ(queue.Count(), 3u);
}

TEST(LogDataList, PutBackKeepsLinesAfterANulAndHonoursTheLimit) {
  TLogDataList queue(3);
  // The line holds a NUL byte inside, and all eight bytes must survive the take and the put-back.
  queue.AddLogLine(std::string("with\0nul", 8));
  queue.AddLogLine("after");
  const std::string taken = queue.TakeLogText();
  queue.AddLogLine("newer 1");
  queue.AddLogLine("newer 2");
  // The put-back adds the NUL line and "after" ahead of the two newer lines. With a limit of
  // three, the oldest one, the NUL line, is dropped.
  queue.PutBackLogText(taken);
  // Four lines for a limit of three: the oldest goes.
  EXPECT_EQ(StoredLines(queue), (std::vector<std::string>{"after", "newer 1", "newer 2"}));

  TLogDataList roomy(10);
  roomy.PutBackLogText(taken);
  // With room to spare, a put-back followed by a fetch gives the taken text back unchanged, NUL
  // included.
  EXPECT_EQ(roomy.FetchLogText(), taken);
}

TEST(LogDataList, NestedFetchAndClearUnderTheWriteLock) {
  TLogDataList queue(1024);
  queue.AddLogLine("x");
  LockedList locked(queue);
  // The LockedList guard holds the write lock, and FetchLogText on the same thread enters again
  // instead of blocking.
  EXPECT_EQ(queue.FetchLogText(), "x\r\n");  // takes the lock again on this thread
  locked->Clear();
  EXPECT_EQ(queue.FetchLogText(), "");
}

// Producers queue lines while a consumer takes the text and, every other
// time, fails to deliver it and puts it back. Every line written must be
// delivered exactly once, merges counted.
TEST(LogDataList, PutBackUnderConcurrentWritersLosesNothing) {
  constexpr int kProducers = 3;
  constexpr int kLinesEach = 5000;
  // A limit of 2^20 is far above the 15000 lines written, so no line is pushed out for room and
  // the counts must come out exact.
  TLogDataList queue(1u << 20);
  std::atomic<int> running{kProducers};
  std::map<std::string, long> delivered;

  // Splits the text into lines and turns "base xN" back into N counts of base. A line without " x"
  // counts once.
  auto deliver = [&](const std::string& text) {
    for (const std::string& line : SplitLines(text)) {
      long count = 1;
      std::string base = line;
      if (const auto at = line.rfind(" x"); at != std::string::npos) {
        count = std::stol(line.substr(at + 2));
        base = line.substr(0, at);
      }
      delivered[base] += count;
    }
  };

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kLinesEach; ++i) {
        // Runs of equal lines, so that merging is part of the test.
        queue.AddLogLine("p" + std::to_string(p) + "-" + std::to_string(i / 4));
        std::this_thread::yield();  // give the consumer its turns
      }
      --running;
    });
  }
  bool fail = true;
  int put_backs = 0;
  while (running > 0) {
    const std::string text = queue.TakeLogText();
    if (text.empty()) {
      std::this_thread::yield();
      continue;
    }
    // Every other non-empty take is put back instead of delivered, so put-back text races with new
    // lines from the producers.
    if (fail) {
      std::this_thread::yield();  // the host did not answer in time
      queue.PutBackLogText(text);
      ++put_backs;
    } else {
      deliver(text);
    }
    fail = !fail;
  }
  for (auto& producer : producers) producer.join();
  // Once all producers are joined, one last take collects what the loop left, including the last
  // put-back text.
  deliver(queue.TakeLogText());

  for (int p = 0; p < kProducers; ++p) {
    for (int run = 0; run < kLinesEach / 4; ++run) {
      const std::string base = "p" + std::to_string(p) + "-" + std::to_string(run);
      // Each run must add up to exactly four, however it was merged or split across takes.
      ASSERT_EQ(delivered[base], 4) << base;
    }
  }
  // No extra keys may appear: 3 × 5000 / 4 gives 3750 distinct lines.
  EXPECT_EQ(delivered.size(), static_cast<std::size_t>(kProducers * kLinesEach / 4));
  // Records how many put-backs happened, since the count depends on timing.
  RecordProperty("put_backs", put_backs);
}

}  // namespace
}  // namespace zv
