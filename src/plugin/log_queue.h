#pragma once
// The host log queue of a plug-in instance: formatted log lines waiting for
// the host to collect them. Repeated identical lines are merged into one line
// with a repeat count, shown as " xN"; the queue keeps at most `limit` lines
// and drops the oldest beyond that.
//
//   TLogDataList queue(1024);
//   queue.AddLogLine(FormatLogLine(2, "Zorvane", "Executing task", false));
//   {
//     LockedList locked(queue);            // GetLogEx: fetch, copy, clear
//     std::string text = queue.FetchLogText();
//     ... copy text ...
//     locked->Clear();
//   }
//
// The direct path takes the text out (TakeLogText), tries to hand it over,
// and on failure puts it back with PutBackLogText, ahead of whatever other
// threads queued meanwhile.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/thread_object.h"

namespace zv {

// One log line: the level code (level + 1, with 0x80 added when `flag` is
// set), then "title. " when a title is given, then the message with every CR
// and LF replaced by a space.
std::string FormatLogLine(std::uint8_t level, std::string_view title, std::string_view message, bool flag);

class TLogDataList : public TThreadStringList {
 public:
  explicit TLogDataList(std::size_t limit);

  std::size_t Limit() const { return limit_; }

  // Queues a line, merging it into the last line when both are equal
  // (exact comparison), then drops the oldest lines beyond the limit.
  void AddLogLine(std::string_view line);

  // The queued lines as text, each followed by CR LF; the last line shows
  // its repeat count. Removes nothing: the caller clears the queue.
  std::string FetchLogText();

  // Fetch and clear in one step under the lock.
  std::string TakeLogText();

  // Empties the queue.
  void Clear();

  // Puts text taken out by TakeLogText back at the front of the queue, ahead
  // of lines queued after it was taken, then applies the limit.
  void PutBackLogText(std::string_view text);

 private:
  std::string FetchLocked(const TStringList& lines) const;
  void ApplyLimit(TStringList& lines) const;

  std::size_t limit_;
};

}  // namespace zv
