#include "plugin/log_queue.h"

#include "base/text.h"

#include <vector>

namespace zv {

namespace {

// The repeat count lives in the line's object slot: how many further equal
// lines were merged into it.
std::size_t RepeatCount(const TStringList& lines, std::size_t index) {
  return static_cast<std::size_t>(lines.Objects(index));
}

std::string WithRepeatSuffix(const std::string& line, std::size_t repeat_count) {
  return line + " x" + std::to_string(repeat_count + 1);
}

}  // namespace

std::string FormatLogLine(std::uint8_t level, std::string_view title, std::string_view message, bool flag) {
  std::string line;
  line.reserve(1 + title.size() + 2 + message.size());
  line.push_back(static_cast<char>(static_cast<std::uint8_t>(level + 1) | (flag ? 0x80 : 0x00)));
  if (!title.empty()) {
    line.append(title);
    line.append(". ");
  }
  for (const char ch : message) line.push_back(ch == '\r' || ch == '\n' ? ' ' : ch);
  return line;
}

TLogDataList::TLogDataList(std::size_t limit) : limit_(limit) {}

void TLogDataList::ApplyLimit(TStringList& lines) const {
  while (lines.Count() > limit_) lines.Delete(0);
}

void TLogDataList::AddLogLine(std::string_view line) {
  LockedList locked(*this);
  TStringList& lines = *locked;
  if (lines.Count() > 0) {
    const std::size_t last = lines.Count() - 1;
    if (lines[last] == line) {
      lines.PutObject(last, static_cast<std::intptr_t>(RepeatCount(lines, last) + 1));
      ApplyLimit(lines);
      return;
    }
    // The merged run ends here: its count becomes part of its text.
    if (const std::size_t repeat_count = RepeatCount(lines, last); repeat_count > 0) {
      lines.Put(last, WithRepeatSuffix(lines[last], repeat_count));
      lines.PutObject(last, 0);
    }
  }
  lines.Add(std::string(line), 0);
  ApplyLimit(lines);
}

std::string TLogDataList::FetchLocked(const TStringList& lines) const {
  std::string text;
  const std::size_t count = lines.Count();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t repeat_count = RepeatCount(lines, i);
    // Only the last line can still carry a count; the suffix goes into the
    // result alone so that equal lines arriving later keep counting on it.
    if (i + 1 == count && repeat_count > 0) {
      text += WithRepeatSuffix(lines[i], repeat_count);
    } else {
      text += lines[i];
    }
    text += "\r\n";
  }
  return text;
}

std::string TLogDataList::FetchLogText() {
  LockedList locked(*this);
  return FetchLocked(*locked);
}

std::string TLogDataList::TakeLogText() {
  LockedList locked(*this);
  std::string text = FetchLocked(*locked);
  locked->Clear();
  return text;
}

void TLogDataList::Clear() {
  LockedList locked(*this);
  locked->Clear();
}

void TLogDataList::PutBackLogText(std::string_view text) {
  const std::vector<std::string> returned = SplitAtLineBreaks(text);
  if (returned.empty()) return;
  LockedList locked(*this);
  TStringList& lines = *locked;
  // Taken-out lines are older than anything queued since, so they go first.
  // Their counts are already part of their text (TakeLogText rendered them).
  for (std::size_t i = 0; i < returned.size(); ++i) lines.Insert(i, returned[i], 0);
  ApplyLimit(lines);
}

}  // namespace zv
