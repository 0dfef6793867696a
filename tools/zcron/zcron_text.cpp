#include "zcron_text.h"

#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace zv::zcron {

std::string TimeText(TDateTime value) {
  static constexpr const char* kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const DateTimeParts p = DecodeDateTime(value);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %s", p.year, p.month, p.day, p.hour, p.minute,
                p.second, kDayNames[IsoDayOfWeek(value) - 1]);
  return text;
}

// The engine schedules by the local wall clock. When the clock jumps over a
// due time, the schedule finds that time past at its next pass and fires
// once for it; when the clock is put back over a due time that has fired,
// the schedule already waits for the next one, unless it is due in every
// hour and keeps its pace through the repeated hour.
std::string LocalTimeNote(TDateTime value, const TimeZone& zone, bool due_every_hour) {
  switch (zone.Classify(value)) {
    case LocalTimeKind::kSkipped: return "does not exist in local time: fires once, right after the jump";
    case LocalTimeKind::kRepeated:
      return due_every_hour ? "occurs twice in local time: fires both times, keeping the schedule's pace"
                            : "occurs twice in local time: fires once";
    case LocalTimeKind::kOnce: break;
  }
  return {};
}

std::optional<TDateTime> ParseTimeArgument(std::string_view text) {
  const std::string s(text);
  DateTimeParts p;
  char separator = ' ';
  int used = 0;
  const int read = std::sscanf(s.c_str(), "%4d-%2d-%2d%n%c%2d:%2d%n:%2d%n", &p.year, &p.month, &p.day, &used,
                               &separator, &p.hour, &p.minute, &used, &p.second, &used);
  if (read < 3 || read == 4 || read == 5 || static_cast<std::size_t>(used) != s.size()) return std::nullopt;
  if (read > 3 && separator != ' ' && separator != 'T') return std::nullopt;
  TDateTime value = 0;
  if (!TryEncodeDateTime(p, value)) return std::nullopt;
  return value;
}

TDateTime AddSeconds(TDateTime value, std::int64_t seconds) {
  const double ms = std::round(value * static_cast<double>(kMSecsPerDay)) + static_cast<double>(seconds) * 1000.0;
  return ms / static_cast<double>(kMSecsPerDay);
}

std::string DelayText(std::int32_t seconds) {
  if (seconds >= 3600 && seconds % 3600 == 0) return IntToStr(seconds / 3600) + " h";
  if (seconds >= 60 && seconds % 60 == 0) return IntToStr(seconds / 60) + " min";
  return IntToStr(seconds) + " s";
}

std::string ShortcutText(std::uint16_t code) {
  constexpr std::uint16_t kShift = 0x2000;
  constexpr std::uint16_t kCtrl = 0x4000;
  constexpr std::uint16_t kAlt = 0x8000;
  std::string text;
  if ((code & kShift) != 0) text += "Shift+";
  if ((code & kCtrl) != 0) text += "Ctrl+";
  if ((code & kAlt) != 0) text += "Alt+";
  const unsigned key = code & 0x1FFFu;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return text + static_cast<char>(key);
  if (key >= 0x70 && key <= 0x87) return text + "F" + IntToStr(key - 0x70 + 1);
  if (key >= 0x60 && key <= 0x69) return text + "Num " + IntToStr(key - 0x60);
  static const struct {
    unsigned key;
    const char* name;
  } kNames[] = {{0x08, "Backspace"}, {0x09, "Tab"},   {0x0D, "Enter"},  {0x1B, "Esc"},   {0x20, "Space"},
                {0x21, "PgUp"},      {0x22, "PgDn"},  {0x23, "End"},    {0x24, "Home"},  {0x25, "Left"},
                {0x26, "Up"},        {0x27, "Right"}, {0x28, "Down"},   {0x2D, "Ins"},   {0x2E, "Del"}};
  for (const auto& k : kNames) {
    if (k.key == key) return text + k.name;
  }
  return text + "key " + IntToHex(key, 2);
}

}  // namespace zv::zcron
