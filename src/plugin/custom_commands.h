#pragma once
// The custom commands an instance publishes to the host (menu entries the
// host offers on the module's behalf). The host sets them as text and reads
// them back; the module only stores them.
//
// Text form: one line per command, its five fields joined by "|" and ended
// by CR LF (the last line too):  Text1|Text2|Text3|Flag1|Flag2  with the
// flags written as 1 or 0.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct TqelPluginCustomCmd {
  std::string Text1;
  std::string Text2;
  std::string Text3;
  bool Flag1 = false;
  bool Flag2 = false;
};

// Commands are set by host commands but read by exports that do not take the
// command lock (GetModuleInfo, GetCustomCommands), so the list guards itself
// and hands out copies.
class TqelPluginCustomCmdList {
 public:
  TqelPluginCustomCmdList() = default;
  TqelPluginCustomCmdList(const TqelPluginCustomCmdList&) = delete;
  TqelPluginCustomCmdList& operator=(const TqelPluginCustomCmdList&) = delete;

  // Appends a command and returns a copy of it.
  TqelPluginCustomCmd AddCommand(std::string_view text1, std::string_view text2, std::string_view text3, bool flag1,
                                 bool flag2);
  // The text form; the empty text for an empty list.
  std::string CommandsText() const;
  // Parses the text and appends its commands; never clears first. Empty
  // lines and lines with fewer than five fields are skipped; a flag is true
  // exactly when its field is "1"; fields after the fifth are ignored.
  void AddCommandsText(std::string_view text);

  std::size_t Count() const;
  std::vector<TqelPluginCustomCmd> Commands() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<TqelPluginCustomCmd> commands_;
};

}  // namespace zv
