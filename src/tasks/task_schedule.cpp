#include "tasks/task_schedule.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/text.h"

namespace zv {
namespace {

std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ',';
    text += item;
  }
  return text;
}

bool ListHas(const std::vector<std::string>& items, std::string_view value) {
  return std::find(items.begin(), items.end(), value) != items.end();
}

// Characters `first`.. of the start time "HH:NN" read as an integer, 0 when
// they are not one.
std::int64_t StartTimePart(std::string_view start, std::size_t first) {
  return first < start.size() ? StrToIntDef(start.substr(first, 2), 0) : 0;
}

// The repetition step of field 3 (hours) or 4 (minutes): 1 unless positive.
std::int64_t RepeatStep(std::string_view params, int number) {
  const std::int32_t step = StrToIntDef(ModeParamField(params, number), 1);
  return step > 0 ? step : 1;
}

// Appends ",start+step,start+2*step,..." up to `last`: repetition ends with
// the day (or the hour) and does not wrap.
void AppendRepetitions(std::string& field, std::int64_t start, std::int64_t step, std::int64_t last) {
  for (std::int64_t value = start + step; value <= last; value += step) field += ',' + IntToStr(value);
}

// "Last day" (32) cannot be written in cron: the days 28..31 that the list
// lacks stand in for it, and the day filter lets one of them through only
// when it is the month's last.
std::string MonthlyDays(const std::string& list, std::string& last_day_candidates) {
  std::vector<std::string> days = ExpandNumberList(list);
  const std::string last_day = IntToStr(kLastDayOfMonth);
  const auto removed = std::remove(days.begin(), days.end(), last_day);
  const bool wants_last_day = removed != days.end();
  days.erase(removed, days.end());
  if (wants_last_day) {
    for (int day = 28; day <= 31; ++day) {
      const std::string text = IntToStr(day);
      if (ListHas(days, text)) continue;
      days.push_back(text);
      last_day_candidates += text + ',';
    }
  }
  return JoinList(days);
}

}  // namespace

bool IsScheduledMode(std::string_view mode) {
  return mode != kModeHotKey && mode != kModeAfter && mode != kModeEvent;
}

std::string BuildScheduleText(TaskFields& task) {
  task.LastDayCandidates.clear();
  const std::string_view params = task.ModeParams;
  if (task.Mode == kModeCron) {
    // The editor's six boxes, weekday first and second last.
    const auto field = [params](int number, const char* if_empty) {
      std::string text = ModeParamField(params, number);
      return text.empty() ? std::string(if_empty) : text;
    };
    return field(6, "0") + ' ' + field(5, "*") + ' ' + field(4, "*") + ' ' + field(3, "*") + ' ' + field(2, "*") +
           ' ' + field(1, "*") + " *";
  }

  const bool hourly = task.Mode == kModeHourly;
  const std::string start = ModeParamField(params, 1);
  const std::string flags = ModeParamField(params, 2);
  const std::int64_t start_hour = StartTimePart(start, 0);
  const std::int64_t start_minute = StartTimePart(start, 3);

  std::string minute = IntToStr(start_minute);
  // HOURLY takes its hours from its list, unchanged: any hour-field syntax.
  std::string hour = hourly ? task.Param5 : IntToStr(start_hour);
  if (!hourly && !flags.empty() && flags[0] == 'Y') AppendRepetitions(hour, start_hour, RepeatStep(params, 3), 23);
  if (flags.size() >= 2 && flags[1] == 'Y') AppendRepetitions(minute, start_minute, RepeatStep(params, 4), 59);

  std::string weekday;
  if (task.Mode == kModeWeekly) {
    weekday = JoinList(ExpandNumberList(task.Param5));
  } else if (task.Mode == kModeWeekday) {
    weekday = JoinList(ExpandNumberList(task.Param6));
  }
  if (weekday.empty()) weekday = "*";

  std::string day;
  if (task.Mode == kModeMonthly) day = MonthlyDays(task.Param5, task.LastDayCandidates);
  if (day.empty()) day = "*";

  return "0 " + minute + ' ' + hour + ' ' + day + " * " + weekday + " *";
}

bool IsLastDayOfMonth(TDateTime date) {
  const DateTimeParts p = DecodeDateTime(date);
  return p.day == DaysInMonth(p.year, p.month);
}

bool MatchScheduleDay(const TaskFields& task, TDateTime fire_time) {
  const DateTimeParts p = DecodeDateTime(fire_time);
  if (task.Mode == kModeWeekday) {
    const std::vector<std::string> weeks = ExpandNumberList(task.Param5);
    const int week = (p.day - 1) / 7 + 1;
    const bool last_week = p.day + 7 > DaysInMonth(p.year, p.month);
    return ListHas(weeks, IntToStr(week)) || (last_week && ListHas(weeks, IntToStr(kLastWeekOfMonth)));
  }
  if (task.Mode == kModeMonthly && !task.LastDayCandidates.empty()) {
    for (const std::string& candidate : SplitText(task.LastDayCandidates, ",")) {
      std::int32_t day = 0;
      if (TryStrToInt(candidate, day) && day == p.day) return IsLastDayOfMonth(fire_time);
    }
  }
  return true;
}

}  // namespace zv
