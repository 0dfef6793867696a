// The INI loader on arbitrary bytes, then reads and writes of what it found,
// a save to memory, and a second load of the saved text, which must save to
// the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "component/string_list.h"
#include "settings/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zv;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  TBigIniFile ini("");
  ini.LoadFromBytes(input);

  TStringList sections;
  ini.ReadSections(sections);
  for (std::size_t s = 0; s < sections.Count() && s < 8; ++s) {
    const std::string section = sections[s];
    TStringList idents;
    ini.ReadSection(section, idents);
    for (std::size_t i = 0; i < idents.Count() && i < 8; ++i) {
      const std::string& ident = idents[i];
      if (!ini.ValueExists(section, ident)) std::abort();
      const std::string value = ini.ReadString(section, ident, "");
      ini.ReadInteger(section, ident, 0);
      ini.ReadFloat(section, ident, 0.0);
      ini.ReadBool(section, ident, false);
      // Values that cannot end in "]": a written line never reads as a section.
      if (i % 3 == 0) ini.WriteString(section, ident, value + "x");
      if (i % 3 == 1) ini.WriteInteger(section, ident, static_cast<std::int32_t>(value.size()));
      if (i % 3 == 2) ini.WriteFloat(section, ident, static_cast<double>(value.size()) / 3);
    }
    if (idents.Count() > 0 && s % 2 == 1) ini.DeleteKey(section, idents[0]);
    if (s % 4 == 3) ini.EraseSection(section);
  }

  // An ident taken from the input, kept to one line.
  std::string ident(input.substr(0, 16));
  for (char& ch : ident) {
    if (ch == '\r' || ch == '\n' || ch == '=') ch = '_';
  }
  if (!ident.empty() && ident[0] == '[') ident[0] = '_';
  ini.WriteString("Fuzz", ident, "1");
  ini.ReadString("fuzz", ident, "");

  const std::string saved = ini.SaveToBytes();
  TBigIniFile again("");
  again.LoadFromBytes(saved);
  if (again.Modified() || again.SaveToBytes() != saved) std::abort();
  return 0;
}
