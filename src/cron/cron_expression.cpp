// Parsing of cron expressions and the value lookups of one field. The search
// itself is in cron_search.cpp.

#include "cron/cron_expression.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/errors.h"
#include "base/text.h"
#include "cron/cron_field_lookup.h"

namespace zv {
namespace {

bool IsCronBlank(char ch) {
  const auto code = static_cast<unsigned char>(ch);
  return code >= 1 && code <= 32;
}

bool Contains(std::string_view text, char ch) { return text.find(ch) != std::string_view::npos; }

// The text before the first `sign` (empty when the sign comes first) and the
// text after it (empty when it comes last).
std::string_view Before(std::string_view text, char sign) { return text.substr(0, text.find(sign)); }
std::string_view After(std::string_view text, char sign) { return text.substr(text.find(sign) + 1); }

// Fields are cut at runs of white space; a field that opens with a double
// quote runs to its closing quote (a doubled quote stands for one), so a
// list written with spaces can be kept together: "1, 15, 30".
std::vector<std::string> SplitCronFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (fields.size() < static_cast<std::size_t>(kCronFieldCount)) {
    while (i < text.size() && IsCronBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string field;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    }
    while (i < text.size() && !IsCronBlank(text[i])) field += text[i++];
    fields.push_back(std::move(field));
  }
  return fields;
}

// List items are separated by commas; white space separates too, and white
// space next to a comma belongs to that comma. An empty item stays an
// (invalid) empty item, so "1,,2" and "1," fail.
std::vector<std::string_view> SplitListItems(std::string_view text) {
  std::vector<std::string_view> items;
  text = Trim(text);
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != ',' && !IsCronBlank(text[i])) ++i;
    items.push_back(text.substr(start, i - start));
    if (i >= text.size()) break;
    while (i < text.size() && IsCronBlank(text[i])) ++i;
    if (i < text.size() && text[i] == ',') {
      ++i;
      while (i < text.size() && IsCronBlank(text[i])) ++i;
      if (i >= text.size()) {
        items.emplace_back();  // a trailing comma
        break;
      }
    }
  }
  return items;
}

// The values of a list field. A range item such as 1-2000000000 would be
// millions of values; only a bounded part of them can ever matter to a
// search, and only that part is kept:
//
//  - every value in 0..9999: the search starts each field from a value of
//    a real date-time (years 1..9999, everything else far smaller);
//  - the kCronListSpill smallest values below 0 and above 9999: the search
//    reaches those only by walking up from the list's first value or from
//    the window, one loop test per value, and gives up after
//    kCronMaxLoopTests tests.
//
// So every expression keeps the outcome it would have with the whole list,
// and a list costs at most about 30 000 values.
class ListBuilder {
 public:
  static constexpr std::int64_t kWindowLow = 0;
  static constexpr std::int64_t kWindowHigh = 9999;
  static constexpr std::int64_t kCronListSpill = 10240;
  static_assert(kCronListSpill > kCronMaxLoopTests + kCronFieldCount);

  // A value written as its own decimal text (the form a range item adds).
  void AddCanonical(std::int64_t value) {
    NoteExtremes(value, value);
    canonical_.push_back(value);
  }

  // A value written in another form ("05", "+5", "$A"): kept once per text,
  // even when the same number is already listed.
  void AddWritten(std::string_view text, std::int32_t value) {
    if (std::find(written_texts_.begin(), written_texts_.end(), text) != written_texts_.end()) return;
    NoteExtremes(value, value);
    written_texts_.emplace_back(text);
    written_values_.push_back(value);
  }

  void AddRange(std::int64_t low, std::int64_t high, std::int64_t step) {
    if (low > high) return;
    NoteExtremes(low, low + (high - low) / step * step);
    std::int64_t value = low;
    for (std::int64_t n = 0; value <= high && value < kWindowLow && n < kCronListSpill; ++n) {
      canonical_.push_back(value);
      value += step;
    }
    if (value < kWindowLow) value = low + (kWindowLow - low + step - 1) / step * step;
    for (; value <= high && value <= kWindowHigh; value += step) canonical_.push_back(value);
    for (std::int64_t n = 0; value <= high && n < kCronListSpill; ++n) {
      canonical_.push_back(value);
      value += step;
    }
    if (canonical_.size() > 4 * kMaxKept) Compact();
  }

  void Finish(std::int32_t field_low, std::int32_t field_high, TChronEntry& entry) {
    Compact();
    entry.Values.clear();
    entry.Values.reserve(canonical_.size() + written_values_.size());
    for (const std::int64_t value : canonical_) entry.Values.push_back(static_cast<std::int32_t>(value));
    entry.Values.insert(entry.Values.end(), written_values_.begin(), written_values_.end());
    std::sort(entry.Values.begin(), entry.Values.end());
    entry.Low = static_cast<std::int32_t>(std::min<std::int64_t>(field_high, smallest_));
    entry.High = static_cast<std::int32_t>(std::max<std::int64_t>(field_low, largest_));
  }

 private:
  static constexpr std::size_t kMaxKept = static_cast<std::size_t>(kWindowHigh - kWindowLow + 1 + 2 * kCronListSpill);

  void NoteExtremes(std::int64_t smallest, std::int64_t largest) {
    smallest_ = std::min(smallest_, smallest);
    largest_ = std::max(largest_, largest);
  }

  // Sorts, drops repeated numbers and trims to what a search can reach.
  void Compact() {
    std::sort(canonical_.begin(), canonical_.end());
    canonical_.erase(std::unique(canonical_.begin(), canonical_.end()), canonical_.end());
    const auto window_start = std::lower_bound(canonical_.begin(), canonical_.end(), kWindowLow);
    if (window_start - canonical_.begin() > kCronListSpill) {
      canonical_.erase(canonical_.begin() + kCronListSpill, window_start);
    }
    const auto above = std::upper_bound(canonical_.begin(), canonical_.end(), kWindowHigh);
    if (canonical_.end() - above > kCronListSpill) canonical_.erase(above + kCronListSpill, canonical_.end());
  }

  std::vector<std::int64_t> canonical_;
  std::vector<std::string> written_texts_;
  std::vector<std::int32_t> written_values_;
  std::int64_t smallest_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t largest_ = std::numeric_limits<std::int64_t>::min();
};

void ParseList(std::int32_t field_low, std::int32_t field_high, std::string_view text, TChronEntry& entry) {
  ListBuilder list;
  for (const std::string_view item : SplitListItems(text)) {
    if (Contains(item, '-')) {
      std::string_view range = item;
      std::int64_t step = 1;
      if (Contains(item, '/')) {
        step = StrToInt(After(item, '/'));
        range = Before(item, '/');
      }
      const std::int64_t low = StrToInt(Before(range, '-'));
      const std::int64_t high = StrToInt(After(range, '-'));
      // A step of 0 or below would never end the range: it counts as 1, as
      // it does for a range written on its own (1-5/0).
      list.AddRange(low, high, std::max<std::int64_t>(step, 1));
    } else {
      const std::int32_t value = StrToInt(item);
      if (IntToStr(value) == item) {
        list.AddCanonical(value);
      } else {
        list.AddWritten(item, value);
      }
    }
  }
  list.Finish(field_low, field_high, entry);
}

}  // namespace

std::int32_t TChronEntryHelper::ValueAtOrAfter(const TChronEntry& entry, std::int32_t value) {
  return static_cast<std::int32_t>(cron_detail::ValueAtOrAfter(entry, value, entry.High));
}

std::int32_t TChronEntryHelper::ValueAfter(const TChronEntry& entry, std::int32_t value) {
  return static_cast<std::int32_t>(cron_detail::ValueAfter(entry, value, entry.High));
}

TChronEntry ParseCronField(std::int32_t low, std::int32_t high, std::string_view text) {
  TChronEntry entry;
  std::int32_t step = 0;
  std::string_view rest = text;
  if (Contains(rest, '/') && !Contains(rest, ',')) {
    step = StrToInt(After(rest, '/'));
    rest = Before(rest, '/');
  }
  if (Contains(rest, '*')) {
    entry.Low = low;
    entry.High = high;
    entry.Step = std::max(step, 1);
  } else if (Contains(rest, '?')) {
    entry.Low = low;
    entry.High = high;
    entry.Step = step;
    entry.Relative = true;
  } else if (Contains(rest, '-') && !Contains(rest, ',')) {
    // Kept as written: no check against the bounds, none of the order.
    entry.Low = StrToInt(Before(rest, '-'));
    entry.High = StrToInt(After(rest, '-'));
    entry.Step = std::max(step, 1);
  } else {
    // A single number is a list of one; a step after it is kept but has no
    // effect.
    entry.Step = step;
    ParseList(low, high, rest, entry);
  }
  return entry;
}

void ParseCronExpression(std::string_view text, TChronSchedule& schedule) {
  std::vector<std::string> fields = SplitCronFields(text);
  fields.resize(kCronFieldCount, "*");
  // Parsed into a copy: a caller that keeps its old schedule on an error
  // (a scheduled event keeps its old expression) never sees half of a new one.
  TChronSchedule parsed;
  for (int i = 0; i < kCronFieldCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    parsed[index] = ParseCronField(kCronFieldBounds[index].low, kCronFieldBounds[index].high, fields[index]);
  }
  const bool all_plain_relative = std::all_of(parsed.begin(), parsed.end(), [](const TChronEntry& entry) {
    return entry.Relative && entry.Step == 0;
  });
  if (all_plain_relative) throw Exception("Schedule is not in valid CRON format");
  schedule = std::move(parsed);
}

}  // namespace zv
