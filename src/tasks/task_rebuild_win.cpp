// Turning the task lines into task entries: parse the lines, keep the
// schedules a reload does not change, install entries, hot keys and new
// schedules under the task list's lock, report the lines that could not be
// scheduled once the lock is released.

#include <algorithm>
#include <new>
#include <utility>

#include "base/text.h"
#include "cron/sch_event_list_win.h"
#include "platform/memory_win.h"
#include "settings/cfg_options.h"
#include "settings/msg_array.h"
#include "settings/value_codec.h"
#include "tasks/global_hot_key_win.h"
#include "tasks/plugin_dm.h"
#include "tasks/task_check.h"
#include "tasks/task_schedule.h"

namespace zv {

// Address space a new schedule must leave free in one piece. Every schedule
// thread takes a stack (1 to 2 MiB under Wine whatever the request); a task
// list that took the 32-bit process's last megabytes would leave the host,
// a data logger, failing its own allocations, and ended it once (a
// std::bad_alloc nobody could catch). Lines past this point are refused one
// by one, and the host runs on.
constexpr std::size_t kScheduleAddressSpaceReserve = std::size_t{64} << 20;

struct ParsedTaskLines {
  // The entries in line order; the index of an entry is its position.
  std::vector<std::unique_ptr<TTaskListItem>> entries;
  std::vector<int> line_of_entry;
  std::vector<std::string> schedule_texts;  // empty for tasks without a schedule
  std::vector<InvalidTaskLine> refused;     // lines that could not even be parsed
  // Filled while the entries are installed.
  struct Counts {
    std::size_t tasks = 0;
    std::size_t scheduled = 0;  // schedules running
    std::size_t hot_keys = 0;
    std::size_t after = 0;
    std::size_t events = 0;
  } counts;
  std::vector<InvalidTaskLine> taken_hot_keys;  // shortcuts the system refused (line from 1)
};

namespace {

// Host log levels of the load report.
constexpr int kLogWarning = 1;
constexpr int kLogInformation = 2;

// "1 hot key", "2 hot keys".
std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return IntToStr(static_cast<std::int64_t>(count)) + " " + std::string(count == 1 ? one : many);
}

// The stored form of each task line, when the settings' stored text is that
// of these lines (a list set by other means has none).
std::vector<std::string> StoredLinesOf(const TDataSourceCfg& settings, const std::vector<std::string>& lines) {
  if (settings.StoredTasks.empty()) return {};
  std::vector<std::string> stored = SplitStoredTaskLines(settings.StoredTasks);
  if (stored.size() != lines.size()) return {};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (DecodeValue(stored[i]) != lines[i]) return {};
  }
  return stored;
}

// The reason a line could not be scheduled, as its log line shows it.
std::string FailureText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return "Out of memory";
  return error.what();
}

ParsedTaskLines ParseTaskLines(TaPlugin& plugin, const TStringList& lines) {
  ParsedTaskLines parsed;
  // Reserved up front, so the three lists grow together or not at all.
  parsed.entries.reserve(lines.Count());
  parsed.line_of_entry.reserve(lines.Count());
  parsed.schedule_texts.reserve(lines.Count());
  for (std::size_t line = 0; line < lines.Count(); ++line) {
    try {
      auto entry = std::make_unique<TTaskListItem>(&plugin);
      // A line that is not a task line is skipped, as it always was.
      if (!ParseTaskLine(lines[line], *entry)) continue;
      std::string schedule = IsScheduledMode(entry->Mode) ? BuildScheduleText(*entry) : std::string();
      parsed.schedule_texts.push_back(std::move(schedule));
      parsed.line_of_entry.push_back(static_cast<int>(line));
      parsed.entries.push_back(std::move(entry));
    } catch (const std::exception& e) {
      parsed.refused.push_back({static_cast<int>(line), FailureText(e)});
    }
  }
  return parsed;
}

// A schedule whose entry keeps its index and its schedule text keeps
// running: a reload costs no thread for the tasks it did not change.
std::vector<std::unique_ptr<TScheduledEvent>> KeepUnchangedSchedules(
    std::vector<std::unique_ptr<TScheduledEvent>>& previous, const std::vector<std::string>& schedule_texts) {
  std::vector<std::unique_ptr<TScheduledEvent>> kept(schedule_texts.size());
  for (auto& event : previous) {
    const std::int32_t index = StrToIntDef(event->Name(), -1);
    if (index < 0 || static_cast<std::size_t>(index) >= schedule_texts.size()) continue;
    if (event->Running() && event->Schedule().CronText() == schedule_texts[index]) kept[index] = std::move(event);
  }
  return kept;
}

}  // namespace

void TaPlugin::RebuildTasks(TDataSourceCfg& settings) {
  if (!tasks_ || !schedules_) return;
  SpareHotKeys spare_hot_keys = TakeHotKeysOfThisThread();
  tasks_->Clear();
  std::vector<std::unique_ptr<TScheduledEvent>> previous = schedules_->ExtractAll();
  ParsedTaskLines parsed = ParseTaskLines(*this, settings.lstTasks_Strings);

  // The schedules that change stop before new ones start, so a reload never
  // needs both sets of threads at once, and before the task list is locked,
  // since a firing that a stop waits for may be reading the list.
  std::vector<std::unique_ptr<TScheduledEvent>> kept = KeepUnchangedSchedules(previous, parsed.schedule_texts);
  StopSchedules(previous);

  std::vector<InvalidTaskLine> invalid = std::move(parsed.refused);
  InstallTasks(parsed, kept, spare_hot_keys, invalid);
  // The shortcuts no new task took over are released.
  spare_hot_keys.clear();
  // Reported once the list is unlocked: the report goes to the host's window.
  std::sort(invalid.begin(), invalid.end(),
            [](const InvalidTaskLine& a, const InvalidTaskLine& b) { return a.line < b.line; });
  for (const InvalidTaskLine& refused : invalid) WriteInvalidTask(refused.line, refused.reason);
  ReportTaskList(settings, parsed, invalid.size());
}

// After the errors: what the engine accepted but will probably not run as
// written (one warning per finding; the refusals are the errors above), the
// shortcuts the system refused, and a summary of what runs.
void TaPlugin::ReportTaskList(const TDataSourceCfg& settings, const ParsedTaskLines& parsed,
                              std::size_t refused) {
  std::vector<InvalidTaskLine> warnings = parsed.taken_hot_keys;  // line from 1
  try {
    const std::vector<std::string> lines = settings.lstTasks_Strings.Lines();
    for (const TaskFinding& finding :
         CheckTaskLines(lines, clock_.Now(), StoredLinesOf(settings, lines), TaskCheckScope::kWarningsOnly)) {
      warnings.push_back({finding.line, "Task " + FormatTaskFinding(finding)});
    }
  } catch (const std::exception& e) {
    warnings.push_back({0, std::string("The task list was not checked: ") + FailureText(e)});
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const InvalidTaskLine& a, const InvalidTaskLine& b) { return a.line < b.line; });
  for (const InvalidTaskLine& warning : warnings) WriteLogDirect(kLogWarning, warning.reason);

  const ParsedTaskLines::Counts& counts = parsed.counts;
  std::string summary = Counted(counts.tasks, "task", "tasks") + " loaded: " +
                        IntToStr(static_cast<std::int64_t>(counts.scheduled)) + " scheduled, " +
                        Counted(counts.hot_keys, "hot key", "hot keys") + ", " +
                        IntToStr(static_cast<std::int64_t>(counts.after)) + " after another task, " +
                        IntToStr(static_cast<std::int64_t>(counts.events)) + " on host events";
  if (refused > 0) summary += ", " + Counted(refused, "line", "lines") + " refused";
  WriteLogDirect(kLogInformation, summary);
}

TaPlugin::SpareHotKeys TaPlugin::TakeHotKeysOfThisThread() {
  SpareHotKeys spare;
  LockedList list(*tasks_);
  spare.reserve(list->Count());
  for (std::size_t i = 0; i < list->Count(); ++i) {
    auto* entry = static_cast<TTaskListItem*>((*list)[i]);
    if (entry->HotKeyObject && entry->HotKeyObject->OnCreatingThread()) {
      spare.push_back(std::move(entry->HotKeyObject));
    }
  }
  return spare;
}

void TaPlugin::InstallTasks(ParsedTaskLines& parsed, std::vector<std::unique_ptr<TScheduledEvent>>& kept,
                            SpareHotKeys& spare_hot_keys, std::vector<InvalidTaskLine>& invalid) {
  LockedList list(*tasks_);
  // An entry's index is its position in the list: every Add must succeed.
  list->Reserve(list->Count() + parsed.entries.size());
  predecessors_.clear();
  for (const auto& entry : parsed.entries) {
    if (entry->Mode == kModeAfter && !entry->AfterTaskID.empty()) predecessors_.insert(entry->AfterTaskID);
  }
  for (std::size_t index = 0; index < parsed.entries.size(); ++index) {
    TTaskListItem& task = *parsed.entries[index];
    list->Add(parsed.entries[index].release());
    ++parsed.counts.tasks;
    if (task.Mode == kModeAfter) ++parsed.counts.after;
    if (task.Mode == kModeEvent) ++parsed.counts.events;
    try {
      if (task.Mode == kModeHotKey) {
        ++parsed.counts.hot_keys;
        // A line without a shortcut code is named by the check.
        if (!InstallHotKey(task, index, *list, spare_hot_keys) && task.HotKey != 0) {
          parsed.taken_hot_keys.push_back(
              {parsed.line_of_entry[index] + 1, "Task line " + IntToStr(parsed.line_of_entry[index] + 1) + " (" +
                                                task.TaskID + "): the hot key " + HotKeyName(task) +
                                                " is taken by another program: pressing it does not run the task"});
        }
      } else if (kept[index]) {
        schedules_->Append(std::move(kept[index]));
        ++parsed.counts.scheduled;
      } else if (!parsed.schedule_texts[index].empty()) {
        if (std::string error = AddSchedule(parsed.schedule_texts[index], index); !error.empty()) {
          invalid.push_back({parsed.line_of_entry[index], std::move(error)});
        } else {
          ++parsed.counts.scheduled;
        }
      }
      // EVENT and AFTER tasks are complete as parsed: the event name, the
      // predecessor and the delay.
    } catch (const std::exception& e) {
      invalid.push_back({parsed.line_of_entry[index], FailureText(e)});
    }
  }
}

// One registration per shortcut: the first task that names it takes it, the
// others run through that task's presses (RunMatchingTasks finds them all).
// A shortcut the last build registered is taken over as it stands, so a
// reload neither releases it (for another program to take meanwhile) nor
// makes it again. False when the system refused the shortcut.
bool TaPlugin::InstallHotKey(TTaskListItem& task, std::size_t index, const TObjectList& list, SpareHotKeys& spare) {
  bool first = true;
  for (std::size_t earlier = 0; earlier < index && first; ++earlier) {
    const auto* other = static_cast<const TTaskListItem*>(list[earlier]);
    first = !(other->HotKeyObject && other->HotKeyObject->HotKey() == task.HotKey);
  }
  // The first task takes the registered object of its shortcut, the others
  // one that is not registered.
  const auto reusable = std::find_if(spare.begin(), spare.end(), [&](const auto& object) {
    return object->HotKey() == task.HotKey && object->Registered() == first;
  });
  if (reusable != spare.end()) {
    task.HotKeyObject = std::move(*reusable);
    spare.erase(reusable);
  } else {
    task.HotKeyObject = std::make_unique<TqelGlobalHotKey>();
    task.HotKeyObject->SetActive(false);
    task.HotKeyObject->SetHotKey(task.HotKey);
  }
  task.HotKeyObject->OnKeyDown = [this](TObject* sender, std::uint16_t& key, TShiftState shift) {
    HotKeyPressed(sender, key, shift);
  };
  task.HotKeyObject->SetActive(first);
  return !first || task.HotKeyObject->Registered();
}

std::string TaPlugin::AddSchedule(const std::string& text, std::size_t entry_index) {
  if (!win::CanReserveAddressSpace(kScheduleAddressSpaceReserve)) {
    return "Cannot create a schedule thread: too little memory left";
  }
  TScheduledEvent& event = schedules_->Add(IntToStr(static_cast<std::int64_t>(entry_index)));
  try {
    event.Schedule().SetCronText(text);
    event.OnSchedule = [this](TObject* sender) { ScheduleFired(sender); };
    event.Run(false);
  } catch (const std::exception& e) {
    return FailureText(e);
  }
  return {};
}

void TaPlugin::StopSchedules(std::vector<std::unique_ptr<TScheduledEvent>>& events) {
  try {
    for (std::size_t i = events.size(); i-- > 0;) {
      if (events[i]) events[i]->Stop();
    }
    while (!events.empty()) events.pop_back();
  } catch (const std::exception& e) {
    WriteInvalidTask(0, e.what());
  }
}

void TaPlugin::WriteInvalidTask(int line_index, const std::string& reason) {
  std::string text = "Unable to add task #" + IntToStr(line_index);
  try {
    if (const TMsgArray* messages = MsgArray()) text = messages->FormatText("MsgInvTask", {line_index});
  } catch (const std::exception&) {
    // A translation with a broken format keeps the built-in text.
  }
  WriteLogDirect(0, text + ": " + reason);
}

}  // namespace zv
