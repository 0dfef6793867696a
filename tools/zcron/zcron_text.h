#pragma once
// Texts that the zcron commands share: times, delays, shortcuts, the marks
// of local times that the clock skips or repeats, and the parsing of the
// times a user types.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"
#include "base/time_zone.h"

namespace zv::zcron {

// "2024-05-20 08:30:00 Mon".
std::string TimeText(TDateTime value);

// What the engine does at a local time that the clock skips or repeats
// ("does not exist in local time: fires once, right after the jump"); empty
// for an ordinary time. A schedule due in every hour fires at both
// occurrences of a repeated time.
std::string LocalTimeNote(TDateTime value, const TimeZone& zone, bool due_every_hour);

// "YYYY-MM-DD hh:mm:ss", ISO 8601 "YYYY-MM-DDThh:mm:ss", either without
// the seconds or the time.
std::optional<TDateTime> ParseTimeArgument(std::string_view text);

// `value` moved on by whole seconds, kept to the millisecond.
TDateTime AddSeconds(TDateTime value, std::int64_t seconds);

// "5 s", "5 min", "2 h"; 90 seconds stay "90 s".
std::string DelayText(std::int32_t seconds);

// A shortcut code in readable form: "Ctrl+Alt+K", "Shift+F5".
std::string ShortcutText(std::uint16_t code);

}  // namespace zv::zcron
