/*
 * Stores an instance's custom commands behind one mutex and converts them to and from the
 * pipe-separated text form; readers get copies, so no caller keeps the lock once a call returns.
 */
#include "plugin/custom_commands.h"

#include "base/text.h"

namespace zv {

TqelPluginCustomCmd TqelPluginCustomCmdList::AddCommand(std::string_view text1, std::string_view text2,
                                                        std::string_view text3, bool flag1, bool flag2) {
  // The command and its string copies are built before the mutex is taken.
  TqelPluginCustomCmd command{std::string(text1), std::string(text2), std::string(text3), flag1, flag2};
  std::lock_guard guard(mutex_);
  commands_.push_back(command);
  return command;
}

std::string TqelPluginCustomCmdList::CommandsText() const {
  std::lock_guard guard(mutex_);
  std::string text;
  for (const TqelPluginCustomCmd& command : commands_) {
    text += command.Text1;
    text += '|';
    text += command.Text2;
    text += '|';
    text += command.Text3;
    // Each flag carries its own leading separator, which gives the five fields of a line.
    text += command.Flag1 ? "|1" : "|0";
    text += command.Flag2 ? "|1" : "|0";
    text += "\r\n";
  }
  return text;
}

void TqelPluginCustomCmdList::AddCommandsText(std::string_view text) {
  // Lines are parsed into a local vector first, so the lock is held only for the single bulk
  // insert.
  std::vector<TqelPluginCustomCmd> parsed;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) continue;
    std::vector<std::string> fields = SplitText(line, "|");
    // A line that ends in "|" loses its empty last field.
    if (line.back() == '|') fields.pop_back();
    // Five fields are required: "a|b|c|1" is skipped, while "a|b|c|1|0|x" keeps its first five.
    if (fields.size() < 5) continue;
    parsed.push_back({fields[0], fields[1], fields[2], fields[3] == "1", fields[4] == "1"});
  }
  std::lock_guard guard(mutex_);
  commands_.insert(commands_.end(), parsed.begin(), parsed.end());
}

std::size_t TqelPluginCustomCmdList::Count() const {
  std::lock_guard guard(mutex_);
  return commands_.size();
}

std::vector<TqelPluginCustomCmd> TqelPluginCustomCmdList::Commands() const {
  std::lock_guard guard(mutex_);
  return commands_;
}

void TqelPluginCustomCmdList::Clear() {
  std::lock_guard guard(mutex_);
  commands_.clear();
}

}  // namespace zv
