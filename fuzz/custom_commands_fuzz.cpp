// Custom commands texts that a host sets: any text adds commands, their text
// form reads into the same commands, and adding a text never clears what is
// there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "plugin/custom_commands.h"

namespace {

bool HasBreakOrBar(std::string_view text) { return text.find_first_of("|\r\n") != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TqelPluginCustomCmdList list;
  list.AddCommandsText(text);
  const std::size_t count = list.Count();
  if (count > SplitLines(text).size()) __builtin_trap();
  for (const TqelPluginCustomCmd& command : list.Commands()) {
    if (HasBreakOrBar(command.Text1) || HasBreakOrBar(command.Text2) || HasBreakOrBar(command.Text3)) {
      __builtin_trap();
    }
  }

  const std::string written = list.CommandsText();
  TqelPluginCustomCmdList again;
  again.AddCommandsText(written);
  if (again.Count() != count || again.CommandsText() != written) __builtin_trap();

  list.AddCommandsText(text);
  if (list.Count() != 2 * count || list.CommandsText() != written + written) __builtin_trap();
  return 0;
}
