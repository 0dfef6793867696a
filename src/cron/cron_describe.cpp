#include "cron/cron_describe.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "base/errors.h"
#include "base/text.h"

namespace zv {
namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                           "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};

// A reading names at most this many values of one field.
constexpr std::size_t kMaxNamedValues = 12;
// Up to this many due times a day are written out as clock times.
constexpr std::size_t kMaxClockTimes = 12;

// The shape of the values a field allows, which decides its wording.
enum class Shape {
  kEvery,      // every value within the bounds
  kEveryStep,  // every n-th value from the lower bound round to it again ("every 15 minutes")
  kRun,        // three or more consecutive values
  kStepRun,    // three or more values a step apart
  kList,       // anything else, none included
};

struct FieldValues {
  bool relative = false;
  std::int32_t step = 0;            // relative fields: the offset
  std::vector<std::int32_t> values;  // ascending
  Shape shape = Shape::kList;
  std::int32_t value_step = 1;  // kEveryStep, kStepRun
};

bool Fixed(const FieldValues& f) { return !f.relative && f.shape == Shape::kList && f.values.size() == 1; }
bool Every(const FieldValues& f) { return !f.relative && f.shape == Shape::kEvery; }

// The values the search lets through: those within the field's bounds that
// it keeps (ValueAtOrAfter of the value is the value itself), and listed
// values beyond the bounds, which the parse accepts.
FieldValues ReadField(const TChronEntry& entry, int field) {
  FieldValues f;
  f.relative = entry.Relative;
  f.step = entry.Step;
  if (f.relative) return f;
  const CronFieldBounds bounds = kCronFieldBounds[static_cast<std::size_t>(field)];
  for (std::int32_t v = bounds.low; v <= bounds.high; ++v) {
    if (TChronEntryHelper::ValueAtOrAfter(entry, v) == v) f.values.push_back(v);
  }
  for (const std::int32_t v : entry.Values) {
    if (v < bounds.low || v > bounds.high) f.values.push_back(v);
  }
  std::sort(f.values.begin(), f.values.end());
  f.values.erase(std::unique(f.values.begin(), f.values.end()), f.values.end());

  const std::vector<std::int32_t>& v = f.values;
  const std::int64_t span = std::int64_t{bounds.high} - bounds.low + 1;
  if (static_cast<std::int64_t>(v.size()) == span && v.front() == bounds.low && v.back() == bounds.high) {
    f.shape = Shape::kEvery;
    return f;
  }
  if (v.size() < 3) return f;
  // Listed values beyond the bounds may be anything: differences in 64 bits.
  const std::int64_t step = std::int64_t{v[1]} - v[0];
  for (std::size_t i = 2; i < v.size(); ++i) {
    if (std::int64_t{v[i]} - v[i - 1] != step) return f;
  }
  if (step > std::numeric_limits<std::int32_t>::max()) return f;
  f.value_step = static_cast<std::int32_t>(step);
  if (step == 1) {
    f.shape = Shape::kRun;
  } else if (v.front() == bounds.low && span % step == 0 && v.back() + step > bounds.high) {
    f.shape = Shape::kEveryStep;
  } else {
    f.shape = Shape::kStepRun;
  }
  return f;
}

std::string ValueName(int field, std::int32_t value) {
  if (field == kCronWeekday && value >= 1 && value <= 7) return std::string(kWeekdayNames[value - 1]);
  if (field == kCronMonth && value >= 1 && value <= 12) return std::string(kMonthNames[value - 1]);
  if (field == kCronWeekday || field == kCronMonth) return std::string(kCronFieldNames[field]) + " " + IntToStr(value);
  return IntToStr(value);
}

std::string Ordinal(std::int32_t n) {
  const std::int32_t last_two = n % 100;
  const std::int32_t last = n % 10;
  const char* suffix = (last_two >= 11 && last_two <= 13) ? "th"
                       : last == 1                         ? "st"
                       : last == 2                         ? "nd"
                       : last == 3                         ? "rd"
                                                           : "th";
  return IntToStr(n) + suffix;
}

// "1, 3 and 5"; runs of three or more as "Monday to Friday"; `conjunction`
// joins the last item.
std::string JoinValues(int field, const std::vector<std::int32_t>& values, std::string_view conjunction = "and") {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i;
    while (j + 1 < values.size() && values[j + 1] == std::int64_t{values[j]} + 1) ++j;
    if (j - i >= 2) {
      items.push_back(ValueName(field, values[i]) + " to " + ValueName(field, values[j]));
    } else {
      for (std::size_t k = i; k <= j; ++k) items.push_back(ValueName(field, values[k]));
    }
    i = j + 1;
  }
  if (items.size() > kMaxNamedValues) {
    const std::size_t more = items.size() - (kMaxNamedValues - 2);
    items.resize(kMaxNamedValues - 2);
    items.push_back(IntToStr(static_cast<std::int64_t>(more)) + " more");
  }
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " " + std::string(conjunction) + " " : ", ";
    text += items[i];
  }
  return text;
}

std::string RelativeText(int field, const FieldValues& f) {
  const std::string name(kCronFieldNames[field]);
  if (f.step == 0) return "the " + name + " of the previous time";
  return "the " + name + " of the previous time plus " + IntToStr(f.step);
}

// One field of the time of day: "every 15 minutes", "hours 8 to 17" ...
std::string TimePiece(int field, const FieldValues& f) {
  const std::string unit(kCronFieldNames[field]);
  if (f.relative) return RelativeText(field, f);
  const std::vector<std::int32_t>& v = f.values;
  switch (f.shape) {
    case Shape::kEvery: return "every " + unit;
    case Shape::kEveryStep: return "every " + IntToStr(f.value_step) + " " + unit + "s";
    case Shape::kRun: return "every " + unit + " from " + IntToStr(v.front()) + " to " + IntToStr(v.back());
    case Shape::kStepRun:
      return "every " + IntToStr(f.value_step) + " " + unit + "s from " + IntToStr(v.front()) + " to " +
             IntToStr(v.back());
    case Shape::kList: break;
  }
  if (v.empty()) return "no " + unit;
  return unit + (v.size() == 1 ? " " : "s ") + JoinValues(field, v);
}

// The due times within a day written out, when there are few and each time
// field is a plain list: "at 08:00:00 and 17:30:00". A run or a step reads
// better as such ("every hour from 8 to 17").
std::string ClockTimes(const FieldValues& second, const FieldValues& minute, const FieldValues& hour) {
  for (const FieldValues* f : {&second, &minute, &hour}) {
    if (f->relative || f->shape != Shape::kList || f->values.empty() || f->values.size() > kMaxClockTimes) {
      return {};
    }
  }
  if (second.values.size() * minute.values.size() * hour.values.size() > kMaxClockTimes) return {};
  std::vector<std::string> times;
  for (const std::int32_t h : hour.values) {
    for (const std::int32_t m : minute.values) {
      for (const std::int32_t s : second.values) {
        char text[48];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(h), static_cast<int>(m),
                      static_cast<int>(s));
        times.emplace_back(text);
      }
    }
  }
  std::string result = "at ";
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (i > 0) result += i + 1 == times.size() ? " and " : ", ";
    result += times[i];
  }
  return result;
}

struct TimeText {
  std::string text;
  bool clock_times = false;  // the due times of a day written out
};

// The time of day. Finer fields come first and coarser ones follow with
// "of": "at second 30 of every minute". A second 0 (or a minute and second
// 0) under a field that moves goes without saying, and "every minute" adds
// nothing after a field that already moves.
TimeText TimeReading(const FieldValues& second, const FieldValues& minute, const FieldValues& hour) {
  if (std::string times = ClockTimes(second, minute, hour); !times.empty()) return {std::move(times), true};
  const auto at_zero = [](const FieldValues& f) { return Fixed(f) && f.values.front() == 0; };
  const bool skip_second = at_zero(second);
  const bool skip_minute = skip_second && at_zero(minute);
  std::vector<std::string> pieces;
  bool first_listed = false;
  bool last_fixed = false;
  const FieldValues* fields[] = {&second, &minute, &hour};
  for (int field = kCronSecond; field <= kCronHour; ++field) {
    const FieldValues& f = *fields[field];
    if ((field == kCronSecond && skip_second) || (field == kCronMinute && skip_minute)) continue;
    if (Every(f) && !pieces.empty() && !last_fixed) continue;
    if (pieces.empty()) first_listed = f.relative || f.shape == Shape::kList;
    pieces.push_back(TimePiece(field, f));
    last_fixed = Fixed(f);
  }
  TimeText result;
  result.text = first_listed ? "at " : "";
  for (std::size_t i = 0; i < pieces.size(); ++i) result.text += (i > 0 ? " of " : "") + pieces[i];
  return result;
}

std::string DayPiece(const FieldValues& f) {
  if (f.relative) return RelativeText(kCronDay, f);
  const std::vector<std::int32_t>& v = f.values;
  switch (f.shape) {
    case Shape::kEvery: return "every day";
    case Shape::kEveryStep:
    case Shape::kStepRun:
      return "every " + Ordinal(f.value_step) + " day from " + IntToStr(v.front()) + " to " + IntToStr(v.back());
    case Shape::kRun:
    case Shape::kList: break;
  }
  if (v.empty()) return "no day";
  return (v.size() == 1 ? "day " : "days ") + JoinValues(kCronDay, v);
}

// Months and weekdays are few: named one by one ("January, April, July and
// October", "Monday to Friday").
std::string NamedPiece(int field, const FieldValues& f, std::string_view conjunction = "and") {
  if (f.relative) return RelativeText(field, f);
  if (f.values.empty()) return "no " + std::string(kCronFieldNames[field]);
  return JoinValues(field, f.values, conjunction);
}

std::string YearPiece(const FieldValues& f) {
  if (f.relative) return RelativeText(kCronYear, f);
  const std::vector<std::int32_t>& v = f.values;
  switch (f.shape) {
    case Shape::kEvery: return "every year";
    case Shape::kEveryStep:
    case Shape::kStepRun:
      return "every " + Ordinal(f.value_step) + " year from " + IntToStr(v.front()) + " to " + IntToStr(v.back());
    case Shape::kRun:
    case Shape::kList: break;
  }
  if (v.empty()) return "no year";
  return JoinValues(kCronYear, v);
}

// What a value beyond a field's bounds does in the search.
std::string_view BeyondBoundsEffect(int field) {
  switch (field) {
    case kCronSecond:
    case kCronMinute:
    case kCronHour: return "the search stops with an error when it reaches it";
    case kCronDay: return "no month has that day";
    case kCronMonth: return "no year has that month";
    case kCronWeekday: return "no day has it (1 = Monday ... 7 = Sunday)";
    default: return {};
  }
}

// Values that the parse accepts but that lie beyond what a field can hold.
void NoteValuesBeyondBounds(const CronExplanation& e, std::vector<std::string>& notes) {
  for (int field = kCronSecond; field < kCronYear; ++field) {
    const TChronEntry& entry = e.schedule[static_cast<std::size_t>(field)];
    if (entry.Relative) continue;
    const CronFieldBounds bounds = kCronFieldBounds[static_cast<std::size_t>(field)];
    std::vector<std::int32_t> beyond;
    for (const std::int32_t v : entry.Values) {
      if (v < bounds.low || v > bounds.high) beyond.push_back(v);
    }
    const bool range = entry.Values.empty() && entry.Step >= 1 && entry.Low <= entry.High;
    if (range && entry.Low < bounds.low) beyond.push_back(entry.Low);
    if (range && entry.High > bounds.high) beyond.push_back(entry.High);
    if (beyond.empty()) continue;
    std::string values;
    for (std::size_t i = 0; i < beyond.size() && i < 5; ++i) values += (i > 0 ? ", " : "") + IntToStr(beyond[i]);
    if (beyond.size() > 5) values += ", ...";
    notes.push_back("the " + std::string(kCronFieldNames[field]) + " field \"" +
                    e.fields.text[static_cast<std::size_t>(field)] + "\" holds " + values + ", outside " +
                    IntToStr(bounds.low) + ".." + IntToStr(bounds.high) + ": " +
                    std::string(BeyondBoundsEffect(field)));
  }
}

}  // namespace

std::string DescribeCronSchedule(const TChronSchedule& schedule) {
  std::array<FieldValues, kCronFieldCount> f;
  for (int field = 0; field < kCronFieldCount; ++field) {
    f[static_cast<std::size_t>(field)] = ReadField(schedule[static_cast<std::size_t>(field)], field);
  }
  const FieldValues& day = f[kCronDay];
  const FieldValues& month = f[kCronMonth];
  const FieldValues& weekday = f[kCronWeekday];
  const FieldValues& year = f[kCronYear];

  const TimeText time = TimeReading(f[kCronSecond], f[kCronMinute], f[kCronHour]);
  const bool clock_times = time.clock_times;
  std::string text = time.text;
  const std::string in_months = Every(month) ? std::string() : NamedPiece(kCronMonth, month);
  if (!Every(day)) {
    text += " on " + DayPiece(day) + (Every(month) ? " of every month" : " of " + in_months);
    if (!Every(weekday)) text += ", when it falls on " + NamedPiece(kCronWeekday, weekday, "or");
  } else if (!Every(weekday)) {
    text += " on " + NamedPiece(kCronWeekday, weekday);
    if (!Every(month)) text += " in " + in_months;
  } else if (!Every(month)) {
    text += std::string(clock_times ? " every day" : "") + " in " + in_months;
  } else if (clock_times) {
    text += " every day";
  }
  if (!Every(year)) text += " in " + YearPiece(year);
  return text;
}

CronExplanation ExplainCronExpression(std::string_view text) {
  CronExplanation e;
  e.fields = SplitCronExpression(text);
  for (std::size_t i = 0; i < e.schedule.size(); ++i) {
    try {
      e.schedule[i] = ParseCronField(kCronFieldBounds[i].low, kCronFieldBounds[i].high, e.fields.text[i]);
    } catch (const std::exception& error) {
      throw Exception(std::string(kCronFieldNames[i]) + " field \"" + e.fields.text[i] + "\": " + error.what());
    }
  }
  // The whole-expression check (every field a plain "?") is the parser's.
  ParseCronExpression(text, e.schedule);

  if (e.fields.written == 5) {
    e.notes.push_back(
        "read as second minute hour day month — did you mean a six-field expression starting with 0? (\"0 " +
        std::string(Trim(text)) + "\")");
  } else if (e.fields.written > kCronFieldCount) {
    e.notes.push_back(IntToStr(e.fields.written) + " fields: those after the seventh are ignored");
  }
  NoteValuesBeyondBounds(e, e.notes);
  e.reading = DescribeCronSchedule(e.schedule);
  return e;
}

}  // namespace zv
