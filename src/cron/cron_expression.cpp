// Parsing of cron expressions and the value lookups of one field. The search
// itself is in cron_search.cpp.

#include "cron/cron_expression.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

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

// The fields of an expression, as views of its text. Fields left out are
// "*".
struct CronFieldTexts {
  std::array<std::string_view, kCronFieldCount> field;
  // The texts of quoted fields with their quotes taken out, one after the
  // other; the rare expression that quotes a field pays for the copy.
  std::string unquoted;
  // The fields the text wrote, up to seven.
  std::size_t count = 0;
};

// Fields are cut at runs of white space; a field that opens with a double
// quote runs to its closing quote (a doubled quote stands for one), so a
// list written with spaces can be kept together: "1, 15, 30". Returns where
// the last field stored ends: fields after the seventh are ignored.
std::size_t SplitCronFields(std::string_view text, CronFieldTexts& out) {
  struct Quoted {
    std::size_t field, start, length;
  };
  std::array<Quoted, kCronFieldCount> quoted;
  std::size_t quoted_count = 0;
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < out.field.size()) {
    while (i < text.size() && IsCronBlank(text[i])) ++i;
    if (i >= text.size()) break;
    if (text[i] != '"') {
      const std::size_t start = i;
      while (i < text.size() && !IsCronBlank(text[i])) ++i;
      out.field[count++] = text.substr(start, i - start);
      continue;
    }
    const std::size_t start = out.unquoted.size();
    ++i;
    while (i < text.size()) {
      if (text[i] == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          out.unquoted += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      out.unquoted += text[i++];
    }
    while (i < text.size() && !IsCronBlank(text[i])) out.unquoted += text[i++];
    quoted[quoted_count++] = {count++, start, out.unquoted.size() - start};
  }
  out.count = count;
  for (; count < out.field.size(); ++count) out.field[count] = "*";
  const std::string_view unquoted = out.unquoted;
  for (std::size_t q = 0; q < quoted_count; ++q) {
    out.field[quoted[q].field] = unquoted.substr(quoted[q].start, quoted[q].length);
  }
  return i;
}

// The signs that decide a field's form, as bits.
enum FieldSign : unsigned { kSlash = 1, kComma = 2, kStar = 4, kQuestion = 8, kMinus = 16 };

unsigned SignsIn(std::string_view text) {
  unsigned signs = 0;
  for (const char ch : text) {
    switch (ch) {
      case '/': signs |= kSlash; break;
      case ',': signs |= kComma; break;
      case '*': signs |= kStar; break;
      case '?': signs |= kQuestion; break;
      case '-': signs |= kMinus; break;
      default: break;
    }
  }
  return signs;
}

// StrToInt, with the usual short run of decimal digits read on the spot.
std::int32_t ReadInteger(std::string_view text) {
  if (text.empty() || text.size() > 9) return StrToInt(text);
  std::int32_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return StrToInt(text);
    value = value * 10 + (ch - '0');
  }
  return value;
}

// List items are separated by commas; white space separates too, and white
// space next to a comma belongs to that comma. An empty item stays an
// (invalid) empty item, so "1,,2" and "1," fail. Calls `visit` with each
// item in order; `visit` returns false to stop.
template <typename Visit>
void ForEachListItem(std::string_view text, Visit&& visit) {
  text = Trim(text);
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != ',' && !IsCronBlank(text[i])) ++i;
    if (!visit(text.substr(start, i - start))) return;
    if (i >= text.size()) return;
    while (i < text.size() && IsCronBlank(text[i])) ++i;
    if (i < text.size() && text[i] == ',') {
      ++i;
      while (i < text.size() && IsCronBlank(text[i])) ++i;
      if (i >= text.size()) {
        visit(std::string_view());  // a trailing comma
        return;
      }
    }
  }
}

// True when `item`, which reads as an integer, is written the way the
// integer prints: no sign, no leading zero, no hexadecimal. (A list item
// with a minus sign is a range, so a single item is never negative.)
bool IsPlainDecimal(std::string_view item) {
  if (item.empty() || (item.size() > 1 && item[0] == '0')) return false;
  return std::all_of(item.begin(), item.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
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

  // The kept values, sorted, and the list's bounds, which come from every
  // value listed, kept or not (a list 1-2000000000 ends at 2000000000).
  void Finish(std::int32_t field_low, std::int32_t field_high, TChronEntry& entry) {
    Compact();
    entry.Values.clear();
    entry.Values.reserve(canonical_.size() + written_values_.size());
    for (const std::int64_t value : canonical_) entry.Values.push_back(static_cast<std::int32_t>(value));
    for (const std::int32_t value : written_values_) entry.Values.push_back(value);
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

// A range item of a list: the integers before and after its `-`, and its
// step (1 unless written after a `/`; 0 or below counts as 1, as it does
// for a range written on its own, since it would never end the range).
struct ListRange {
  std::int64_t low, high, step;
};

ListRange ParseListRange(std::string_view item) {
  std::string_view range = item;
  std::int64_t step = 1;
  if (Contains(item, '/')) {
    step = ReadInteger(After(item, '/'));
    range = Before(item, '/');
  }
  const std::int64_t low = ReadInteger(Before(range, '-'));
  const std::int64_t high = ReadInteger(After(range, '-'));
  return {low, high, std::max<std::int64_t>(step, 1)};
}

// Low and High of a list: the smallest value capped at the field's upper
// bound, the largest raised to its lower bound (a list that holds no value,
// such as 7-6,9-8, is left with the bounds crossed).
void SetListBounds(std::int32_t field_low, std::int32_t field_high, TChronEntry& entry) {
  entry.Low = entry.Values.empty() ? field_high : std::min(field_high, entry.Values.front());
  entry.High = entry.Values.empty() ? field_low : std::max(field_low, entry.Values.back());
}

// Ascending, and already so for most lists: an insertion sort is linear then.
void SortValues(CronValues& values) {
  std::int32_t* const first = values.begin();
  std::int32_t* const last = values.end();
  if (last - first > 32) {
    std::sort(first, last);
    return;
  }
  for (std::int32_t* i = first + (first != last); i < last; ++i) {
    const std::int32_t value = *i;
    std::int32_t* j = i;
    for (; j > first && *(j - 1) > value; --j) *j = *(j - 1);
    *j = value;
  }
}

// The common list, numbers written plainly and ranges of a few values
// ("0", "6,7", "1,15", "1-5,10"), written straight into the entry. False
// leaves the field to ListBuilder: a number written in another form ("05",
// which is kept beside a 5), or more values than this path takes. Items are
// read in order, so a bad item fails here just as it would there.
bool ParsePlainList(std::string_view text, TChronEntry& entry) {
  constexpr std::int64_t kMaxPlainValues = 512;
  CronValues& values = entry.Values;
  values.clear();
  bool plain = true;
  ForEachListItem(text, [&](std::string_view item) {
    if (Contains(item, '-')) {
      const ListRange range = ParseListRange(item);
      if (range.low > range.high) return true;
      const std::int64_t count = (range.high - range.low) / range.step + 1;
      if (static_cast<std::int64_t>(values.size()) + count > kMaxPlainValues) return plain = false;
      for (std::int64_t value = range.low; value <= range.high; value += range.step) {
        values.push_back(static_cast<std::int32_t>(value));
      }
      return true;
    }
    const std::int32_t value = ReadInteger(item);
    if (!IsPlainDecimal(item) || static_cast<std::int64_t>(values.size()) >= kMaxPlainValues) return plain = false;
    values.push_back(value);
    return true;
  });
  if (!plain) return false;
  // Plainly written numbers are repeats exactly when their values are.
  SortValues(values);
  values.Truncate(static_cast<std::size_t>(std::unique(values.begin(), values.end()) - values.begin()));
  return true;
}

void ParseList(std::int32_t field_low, std::int32_t field_high, std::string_view text, TChronEntry& entry) {
  if (ParsePlainList(text, entry)) {
    SetListBounds(field_low, field_high, entry);
  } else {
    ListBuilder list;
    ForEachListItem(text, [&list](std::string_view item) {
      if (Contains(item, '-')) {
        const ListRange range = ParseListRange(item);
        list.AddRange(range.low, range.high, range.step);
      } else {
        const std::int32_t value = ReadInteger(item);
        if (IsPlainDecimal(item)) {
          list.AddCanonical(value);
        } else {
          list.AddWritten(item, value);
        }
      }
      return true;
    });
    list.Finish(field_low, field_high, entry);
  }
}

// Fills `entry` from one field's text.
void ParseFieldInto(std::int32_t low, std::int32_t high, std::string_view text, TChronEntry& entry) {
  entry.Relative = false;
  entry.Values.clear();
  std::int32_t step = 0;
  std::string_view rest = text;
  unsigned signs = SignsIn(text);
  if ((signs & kSlash) != 0 && (signs & kComma) == 0) {
    step = ReadInteger(After(text, '/'));
    rest = Before(text, '/');
    signs = SignsIn(rest);
  }
  if ((signs & kStar) != 0) {
    entry.Low = low;
    entry.High = high;
    entry.Step = std::max(step, 1);
  } else if ((signs & kQuestion) != 0) {
    entry.Low = low;
    entry.High = high;
    entry.Step = step;
    entry.Relative = true;
  } else if ((signs & kMinus) != 0 && (signs & kComma) == 0) {
    // Kept as written: no check against the bounds, none of the order.
    entry.Low = ReadInteger(Before(rest, '-'));
    entry.High = ReadInteger(After(rest, '-'));
    entry.Step = std::max(step, 1);
  } else if (IsPlainDecimal(rest) && rest.size() <= 9) {
    // A single number is a list of one; a step after it is kept but has no
    // effect.
    entry.Step = step;
    entry.Values.push_back(ReadInteger(rest));
    SetListBounds(low, high, entry);
  } else {
    entry.Step = step;
    ParseList(low, high, rest, entry);
  }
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
  ParseFieldInto(low, high, text, entry);
  return entry;
}

CronExpressionFields SplitCronExpression(std::string_view text) {
  CronFieldTexts fields;
  std::size_t end = SplitCronFields(text, fields);
  CronExpressionFields result;
  for (std::size_t i = 0; i < result.text.size(); ++i) result.text[i] = std::string(fields.field[i]);
  result.written = static_cast<int>(fields.count);
  // Fields after the seventh, counted by splitting the rest again.
  while (fields.count == fields.field.size()) {
    text.remove_prefix(end);
    fields = CronFieldTexts();
    end = SplitCronFields(text, fields);
    result.written += static_cast<int>(fields.count);
  }
  return result;
}

void ParseCronExpression(std::string_view text, TChronSchedule& schedule) {
  CronFieldTexts fields;
  SplitCronFields(text, fields);
  // Parsed into a copy: a caller that keeps its old schedule on an error
  // (a scheduled event keeps its old expression) never sees half of a new one.
  TChronSchedule parsed;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    ParseFieldInto(kCronFieldBounds[i].low, kCronFieldBounds[i].high, fields.field[i], parsed[i]);
  }
  const bool all_plain_relative = std::all_of(parsed.begin(), parsed.end(), [](const TChronEntry& entry) {
    return entry.Relative && entry.Step == 0;
  });
  if (all_plain_relative) throw Exception("Schedule is not in valid CRON format");
  schedule = std::move(parsed);
}

// CronValues

void CronValues::Assign(const std::int32_t* first, const std::int32_t* last) {
  const auto count = static_cast<std::size_t>(last - first);
  size_ = 0;
  reserve(count);
  std::copy(first, last, data_);
  size_ = count;
}

void CronValues::Grow(std::size_t needed) {
  const std::size_t capacity = std::max(needed, 2 * capacity_);
  auto* const grown = new std::int32_t[capacity];
  std::copy(data_, data_ + size_, grown);
  Release();
  data_ = grown;
  capacity_ = capacity;
}

void CronValues::Take(CronValues& other) noexcept {
  if (other.data_ == other.inline_) {
    data_ = inline_;
    capacity_ = kInlineCapacity;
    std::copy(other.data_, other.data_ + other.size_, inline_);
  } else {
    data_ = other.data_;
    capacity_ = other.capacity_;
    other.data_ = other.inline_;
    other.capacity_ = kInlineCapacity;
  }
  size_ = other.size_;
  other.size_ = 0;
}

void CronValues::Release() noexcept {
  if (data_ != inline_) delete[] data_;
  data_ = inline_;
  capacity_ = kInlineCapacity;
}

bool operator==(const CronValues& a, const CronValues& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace zv
