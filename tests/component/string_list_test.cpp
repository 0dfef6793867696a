/*
 * Tests of TStringList covering four behaviours: how text is split into lines and joined back, how
 * sorted inserts obey the duplicates policy, how IndexOf treats letter case, and the order in
 * which OnChanging and OnChange fire. Each test builds its own list, so no state is shared between
 * them.
 */
#include "component/string_list.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace zv {
namespace {

TEST(StringList, TextUsesTheLineRules) {
  TStringList list;
  // CR, LF and CRLF each end a line, and the trailing CRLF closes "c" rather than starting a
  // fourth, empty line.
  list.SetText("a\rb\nc\r\n");
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
  // The empty string goes in at index 3 with object 7, and Text still writes a CRLF after it.
  list.Add("", 7);
  EXPECT_EQ(list.Objects(3), 7);
  EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n\r\n");
}

TEST(StringList, SortedListsFollowTheDuplicatesPolicy) {
  TStringList list;
  list.Add("b");
  list.Add("a");
  list.Add("B");
  EXPECT_EQ(list.Count(), 3u) << "an unsorted list keeps duplicates whatever the policy";
  list.SetSorted(true);
  EXPECT_EQ(list[0], "a");
  EXPECT_EQ(list.Add("A"), -1) << "ignored: same text without regard to case";
  list.SetDuplicates(TDuplicates::dupAccept);
  // Under dupAccept "A" is inserted ahead of "a", so the list becomes A, a, b, B and "c" lands at
  // index 4.
  EXPECT_EQ(list.Add("A"), 0);
  list.SetDuplicates(TDuplicates::dupError);
  EXPECT_EQ(list.Add("c"), 4);
  // "C" equals "c" when case is ignored, so dupError throws instead of inserting.
  EXPECT_THROW(list.Add("C"), Exception);
}

TEST(StringList, IndexOfAndChangeNotifications) {
  TStringList list;
  int changes = 0;
  list.OnChange = [&](TStringList&) { ++changes; };
  list.Add("One");
  list.Add("Two");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(list.IndexOf("two"), 1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("two"), -1);
  list.SetText("x\r\ny\r\nz");
  EXPECT_EQ(changes, 3) << "one notification for a whole text";
  list.Move(0, 2);
  EXPECT_EQ(list.Text(), "y\r\nz\r\nx\r\n");
  list.Delete(1);
  EXPECT_THROW(list.Delete(5), Exception);
  EXPECT_EQ(list.Count(), 2u);
}

TEST(StringList, ChangingComesBeforeEachChangeAndOncePerUpdate) {
  TStringList list;
  std::string events;
  // Each handler records the count at the moment it runs. "<0>1" means OnChanging saw the list
  // before Add and OnChange saw it after. Put on the only line gives "<1>1".
  list.OnChanging = [&](TStringList& l) { events += "<" + std::to_string(l.Count()); };
  list.OnChange = [&](TStringList& l) { events += ">" + std::to_string(l.Count()); };
  list.Add("a");
  list.Put(0, "b");
  EXPECT_EQ(events, "<0>1<1>1");
  events.clear();
  list.SetText("x\r\ny\r\n");
  EXPECT_EQ(events, "<1>2") << "one pair for a whole text";
  events.clear();
  list.BeginUpdate();
  list.EndUpdate();
  EXPECT_EQ(events, "") << "no change, no notification";

  list.SetSorted(true);
  list.SetDuplicates(TDuplicates::dupError);
  events.clear();
  EXPECT_THROW(list.SetText("q\r\nq\r\n"), Exception);
  list.Add("z");
  // The failed SetText still fires OnChanging at 2 and OnChange at 1, with the first "q" kept.
  // Add("z") then fires its own pair, so the update count went back to zero.
  EXPECT_EQ(events, "<2>1<1>2") << "a failed SetText still ends its update";
}

}  // namespace
}  // namespace zv
