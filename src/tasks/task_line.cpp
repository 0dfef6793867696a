/*
 * Parses and builds task lines. SplitTaskLine cuts a line into items, and ParseTaskLine copies
 * them into TaskFields, then reads the mode-specific values (Param5 and Param6, the AFTER
 * predecessor and delay, the HOTKEY code) from the ";"-separated parameters through
 * ModeParamField. ExpandNumberList and CompressNumberList turn list text into numbers and back,
 * with caps that keep hand-edited ranges cheap. Identifiers are a CRC of a seed text; NewTaskID
 * keeps one random engine for all calls, guarded by a mutex.
 */
#include "tasks/task_line.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <random>

#include "base/crc32.h"
#include "base/format.h"
#include "base/text.h"

namespace zv {
namespace {

std::int32_t NumberField(std::string_view params, int number, std::int32_t default_value) {
  return StrToIntDef(ModeParamField(params, number), default_value);
}

// AFTER: field 1 "Y" = after a delay of field 2 (default 1) in the unit of
// field 3 (0 seconds, 1 minutes, 2 hours; anything else seconds).
std::int32_t DelaySecondsOf(std::string_view params) {
  if (ModeParamField(params, 1) != "Y") return 0;
  const std::int64_t amount = NumberField(params, 2, 1);
  const std::int32_t unit = NumberField(params, 3, 0);
  // The amount is widened to 64 bits so the product cannot overflow before the clamp: "Y;90;1"
  // gives 90 * 60 = 5400 seconds.
  const std::int64_t seconds = amount * (unit == 1 ? 60 : unit == 2 ? 3600 : 1);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// HOTKEY: field 2 holds the 16-bit code in hexadecimal.
std::uint16_t HotKeyOf(std::string_view params) {
  const std::string text = ModeParamField(params, 2);
  std::int64_t code = 0;
  // An empty field, unreadable text or a value outside 0..0xFFFF all give 0, the code TaskFields
  // treats as invalid.
  if (text.empty() || !TryStrToInt64("$" + text, code) || code < 0 || code > 0xFFFF) return 0;
  return static_cast<std::uint16_t>(code);
}

}  // namespace

std::vector<std::string> SplitTaskLine(std::string_view line) {
  std::vector<std::string> items;
  std::size_t start = 0;
  std::size_t i = 0;
  bool separated = false;
  while (i < line.size()) {
    std::size_t separator = 0;
    if (line.substr(i, kTaskItemSeparator.size()) == kTaskItemSeparator) {
      separator = kTaskItemSeparator.size();
    } else if (line[i] == '\r') {
      // CR LF is one separator of two characters, so no empty item appears between the CR and the
      // LF.
      separator = i + 1 < line.size() && line[i + 1] == '\n' ? 2 : 1;
    } else if (line[i] == '\n') {
      separator = 1;
    }
    if (separator == 0) {
      ++i;
      continue;
    }
    items.emplace_back(line.substr(start, i - start));
    i += separator;
    start = i;
    separated = true;
  }
  // "a||b||" gives "a" and "b", dropping the empty tail; "" gives one empty item because no
  // separator was seen.
  if (start < line.size() || !separated) items.emplace_back(line.substr(start));
  return items;
}

bool ParseTaskLine(std::string_view line, TaskFields& task) {
  std::vector<std::string> items = SplitTaskLine(line);
  // Items past the fourth become Arguments.
  if (items.size() < 4) return false;
  TaskFields parsed;
  parsed.TaskID = std::move(items[0]);
  parsed.Action = UpperCase(items[1]);
  parsed.Mode = UpperCase(items[2]);
  parsed.ModeParams = std::move(items[3]);
  parsed.Arguments.assign(std::make_move_iterator(items.begin() + 4), std::make_move_iterator(items.end()));
  const std::string_view params = parsed.ModeParams;
  if (parsed.Mode == kModeEvent) {
    parsed.Param5 = ModeParamField(params, 1);
  } else {
    parsed.Param5 = ModeParamField(params, 5);
    parsed.Param6 = ModeParamField(params, 6);
  }
  if (parsed.Mode == kModeAfter) {
    parsed.AfterTaskID = ModeParamField(params, 4);
    // A task that names itself as predecessor is treated as having none.
    if (parsed.AfterTaskID == parsed.TaskID) parsed.AfterTaskID.clear();
    parsed.DelaySeconds = DelaySecondsOf(params);
  } else if (parsed.Mode == kModeHotKey) {
    parsed.HotKey = HotKeyOf(params);
  }
  // Built in a local and moved in only on success, so a refused line leaves the caller's task as
  // it was.
  task = std::move(parsed);
  return true;
}

std::string ModeParamField(std::string_view params, int number) {
  std::size_t start = 0;
  // ModeParamField("08:30;NN;1", 2) skips past the first ";" and returns "NN"; field 4 returns
  // empty because the text has only two ";".
  for (int k = 1; k < number; ++k) {
    const std::size_t at = params.find(';', start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  const std::size_t end = params.find(';', start);
  return std::string(Trim(params.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
}

std::string HotKeyName(const TaskFields& task) {
  std::string text = ModeParamField(task.ModeParams, 1);
  return text.empty() ? IntToHex(task.HotKey, 4) : text;
}

std::vector<std::string> ExpandNumberList(std::string_view text) {
  std::string compact(text);
  compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
  std::vector<std::string> result;
  for (const std::string& item : SplitText(compact, ",")) {
    if (item.empty()) continue;
    const std::string_view view = item;
    const std::size_t dash = view.find('-');
    std::int32_t low = 0;
    // An item with no text before its dash, such as "-3", fails here and is dropped.
    if (!TryStrToInt(Trim(view.substr(0, dash)), low)) continue;
    std::int64_t high = low;
    if (dash != std::string_view::npos) {
      const std::string_view rest = view.substr(dash + 1);
      const std::string_view high_part = Trim(rest.substr(0, rest.find('-')));
      // "5-" keeps high at low and gives 5 alone; "2-4-9" reads only up to the second dash, as
      // 2-4.
      if (!high_part.empty()) high = StrToIntDef(high_part, low);
    }
    if (high < low) continue;
    // "1-2000000000" yields only 1..1000.
    high = std::min<std::int64_t>(high, low + kMaxExpandedRange - 1);
    for (std::int64_t value = low; value <= high; ++value) {
      if (result.size() == kMaxExpandedValues) return result;
      result.push_back(IntToStr(value));
    }
  }
  return result;
}

std::string CompressNumberList(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::string text;
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i;
    while (j + 1 < values.size() && static_cast<std::int64_t>(values[j + 1]) == values[j] + 1LL) ++j;
    if (!text.empty()) text += ',';
    text += IntToStr(values[i]);
    // {8,9,17}: the run 8..9 has j == i + 1 and is written as "8,9", then "17"; a run of three or
    // more, such as 1..5, becomes "1-5".
    if (j - i >= 2) {
      text += '-' + IntToStr(values[j]);
    } else if (j == i + 1) {
      text += ',' + IntToStr(values[j]);
    }
    i = j + 1;
  }
  return text;
}

std::string TaskIdOf(std::string_view seed_text) { return IntToHex(Crc32Jam(seed_text), 8); }

std::string NewTaskID(TDateTime now) {
  static std::mutex guard;
  // Seeded once and shared across calls; the mutex keeps concurrent draws from racing on the
  // engine.
  static std::mt19937_64 engine{std::random_device{}()};
  double random = 0;
  {
    std::lock_guard<std::mutex> lock(guard);
    random = std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  }
  const DateTimeParts p = DecodeDateTime(now);
  // The random number sits beside a millisecond timestamp, so two identifiers made in the same
  // millisecond differ through their random parts.
  const std::string seed = Format("%.15g%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d",
                                  {random, p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond});
  return TaskIdOf(seed);
}

}  // namespace zv
