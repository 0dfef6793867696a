// Message tables, whose lines come from form descriptions and language
// files: any text as MessagesArray keeps the derived lists in step; every
// line's ID finds a line with that ID; its fields, its text and its text
// formatted with arguments come out or raise the table's own errors; and a
// translation that rewrites every text leaves a table that still does all
// of this.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/format.h"
#include "base/text.h"
#include "settings/msg_array.h"

namespace {

using namespace zv;

constexpr std::size_t kLinesLookedUp = 16;

void CheckInStep(TMsgArray& table) {
  const std::size_t count = table.MessagesArray().Count();
  if (table.MessagesText().Count() != count || table.MessagesCaption().Count() != count ||
      table.DontShowAgainText().Count() != count || table.LastDialogsResult().Count() != count) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& mode = table.DontShowAgainText()[i];
    if (mode != "N" && mode != "Y" && mode != "D") __builtin_trap();
  }
}

void LookUp(const TMsgArray& table) {
  static const int kLocal = 0;
  static const FormatArg kArgs[] = {3, "text", 2.5, -1, &kLocal, "x"};
  const TStringList& lines = table.MessagesArray();
  for (std::size_t i = 0; i < lines.Count() && i < kLinesLookedUp; ++i) {
    const std::string id = TMsgArray::ExtractField(lines[i], 1);
    const int index = table.IndexOfID(id);
    // The later of two lines with one ID counts.
    if (index < static_cast<int>(i) || static_cast<std::size_t>(index) >= lines.Count()) __builtin_trap();
    if (UpperCase(TMsgArray::ExtractField(lines[static_cast<std::size_t>(index)], 1)) != UpperCase(id)) {
      __builtin_trap();
    }
    for (int field = -1; field <= 9; ++field) table.GetField(field, id);
    const std::string text = table.GetText(id);
    if (table.FormatText(id) != text) __builtin_trap();
    try {
      table.FormatText(id, kArgs);
    } catch (const EConvertError&) {
      // A text whose specifiers do not fit the arguments.
    }
  }
  try {
    table.FormatText("\x01no such id");
    __builtin_trap();
  } catch (const EMsgArrayError&) {
  }
  if (table.GetField(1, "\x01no such id", "default", true) != "default") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TMsgArray table;
  table.MessagesArray().SetText(text);
  CheckInStep(table);
  LookUp(table);

  // A translation: every text replaced at once, as the translator does.
  std::vector<std::string> translated;
  for (std::size_t i = 0; i < table.MessagesText().Count(); ++i) {
    translated.push_back("%s: " + table.MessagesText()[i] + "%0D%0A");
  }
  {
    const TStringList::UpdateScope update(table.MessagesText());
    for (std::size_t i = 0; i < translated.size(); ++i) table.MessagesText().Put(i, translated[i]);
  }
  CheckInStep(table);
  LookUp(table);
  return 0;
}
