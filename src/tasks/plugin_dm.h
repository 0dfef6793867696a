#pragma once
// TaPlugin: the task engine's data module, the class of every instance the
// host creates. Its stored form description ("TAPLUGIN" in the module's
// resources) sets the published values, binds the handlers below and creates
// its components: the settings map `Properties`, the editor's argument kinds
// `lstActionArgs` and the message table `MsgArray`.
//
// At every settings load the task lines become task entries (RebuildTasks):
// time modes get a scheduled event, HOTKEY tasks a global hot key, AFTER
// tasks a link to their predecessor. Four triggers run tasks, all through
// RunMatchingTasks:
//
//   a schedule firing     ScheduleFired     on the thread that rebuilt the tasks
//   a hot-key press       HotKeyPressed     on the same thread
//   a host event          qelPluginEvent    marks EVENT tasks; the check timer runs them
//   a delay running out   CheckTasksTimer   on the thread that created the instance
//
// The task list's lock is held only to choose an entry and copy its data;
// actions (ExecuteTask) and host calls run outside it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/clock.h"
#include "plugin/plugin_object.h"
#include "plugin/thread_object.h"
#include "tasks/ms_deadline.h"
#include "tasks/task_line.h"
#include "zorvane/plugin_abi.h"

namespace zv {

class TaPlugin;
class TDataSourceCfg;
class TMsgArray;
class TqelGlobalHotKey;
class TqelStrHolder;
class TqelTimerEx;
class TSchEventList;
class TScheduledEvent;
struct ParsedTaskLines;

// A task line that could not be made a task entry or scheduled, and why.
struct InvalidTaskLine {
  int line = 0;
  std::string reason;
};

// One task line at run time. The fields of the line are those of
// TaskFields; the entry adds what the triggers keep per task.
class TTaskListItem : public TObject, public TaskFields {
 public:
  explicit TTaskListItem(TaPlugin* owner);

  TaPlugin* Owner;
  // HOTKEY tasks only; releases its shortcut when the entry is freed.
  std::unique_ptr<TqelGlobalHotKey> HotKeyObject;
  // Set by a host event for an EVENT task; cleared by the check pass that
  // runs it. Written by host threads under the task list's read lock.
  std::atomic<std::uint8_t> FireNow{0};

  // A delayed AFTER run: armed by the predecessor's run, cleared when the
  // entry runs. Predicates touch it under the task list's read lock, so it
  // has a guard of its own.
  void StartDelay(std::uint64_t interval_ms, const Clock& clock);
  void ClearDelay();
  // Armed and expired (true), armed and still running (`pending` true).
  bool DelayDue(const Clock& clock, bool& pending) const;

 private:
  mutable std::mutex delay_guard_;
  MsDeadline DelayDeadline;
};

// What a trigger passes to the predicates of RunMatchingTasks (a value:
// ExecuteTask works on a copy).
struct TTaskCallbackParams {
  TDateTime FireTime = 0;            // now, when a schedule fired
  std::int32_t TaskIndex = -1;       // the one entry to consider, or -1
  std::string SourceTaskID;          // the task that has just run (AFTER)
  std::int32_t Pending = 0;          // delayed runs armed or still pending
  std::string Chain;                 // "[id]" of every task run in this chain
  std::uint16_t HotKeyCode = 0;      // the pressed shortcut
};

class TaPlugin : public TqelPlugin {
 public:
  using Predicate = bool (TaPlugin::*)(TTaskListItem& entry, TTaskCallbackParams* params);

  explicit TaPlugin(const TPluginCallRec* rec, HMODULE library = nullptr);
  ~TaPlugin() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Handlers bound by the form description.
  void qelPluginCreate(TObject* sender);
  void qelPluginDestroy(TObject* sender);
  void qelPluginShowOptionsDialog(TObject* sender, TPluginCallRec* rec, bool& success);
  // The task editor lives in the dialog layer above this one, which hands
  // it in here: it shows the editor modally and says whether OK closed it.
  using OptionsEditor = bool (*)(TaPlugin& plugin);
  static void SetOptionsEditor(OptionsEditor editor);
  void qelPluginEvent(TObject* sender, const std::string& name, TPluginCallRec* rec, int& result);
  void qelPluginLoad(TObject* sender, TPluginCallRec* rec, int& result);
  void qelPluginUnload(TObject* sender, TPluginCallRec* rec, int& result);
  void qelPluginSaveSettingsNow(TObject* sender);
  void qelPluginLoadSettingsNow(TObject* sender);
  void CheckTasksTimer(TObject* sender);

  TqelStrHolder* Properties() const;
  TMsgArray* MsgArray() const;
  TqelTimerEx* CheckTimer() const { return check_timer_.get(); }
  // Null while unloaded.
  TThreadObjectList* Tasks() const { return tasks_.get(); }

  // Replaces every task entry, schedule and hot key by those of the task
  // lines of `settings`.
  void RebuildTasks(TDataSourceCfg& settings);
  // Runs every entry the predicate accepts (only params->TaskIndex when it
  // is >= 0); the sum of what ExecuteTask returned.
  int RunMatchingTasks(Predicate predicate, TTaskCallbackParams* params);
  // Carries out one action in the host, then runs the task's AFTER
  // followers; the number of delayed runs it armed.
  int ExecuteTask(const std::string& action, const std::string& task_id, const TTaskCallbackParams* params,
                  const std::vector<std::string>& arguments);
  // Clears the delay of `entry` if it is still in the list; `index` is
  // where it was found.
  void FinishTaskRun(TTaskListItem* entry, std::size_t index);
  // Whether some AFTER task follows `task_id`.
  bool HasFollowers(const std::string& task_id) const;
  // "Open data source" for OPEN (from the message table), the keyword
  // itself for an action the table does not name.
  std::string ActionDisplayName(const std::string& action) const;

  bool MatchScheduleDay(TTaskListItem& entry, TTaskCallbackParams* params);
  bool MatchHotKey(TTaskListItem& entry, TTaskCallbackParams* params);
  bool MatchAfterTask(TTaskListItem& entry, TTaskCallbackParams* params);
  bool MatchDueTask(TTaskListItem& entry, TTaskCallbackParams* params);

  void ScheduleFired(TObject* sender);
  void HotKeyPressed(TObject* sender, std::uint16_t& key, std::uint8_t shift);

 protected:
  void ReadStoredForm() override;

 private:
  void CreateCheckTimer();
  void LoadTaskSettings(TDataSourceCfg& settings);
  // Stops the events, the last first, and frees them.
  void StopSchedules(std::vector<std::unique_ptr<TScheduledEvent>>& events);
  // Puts the parsed entries into the task list with their hot keys and
  // schedules (kept or new); what could not be scheduled goes to `invalid`.
  // Hot keys of the old entries that this thread made, for the new entries
  // with the same shortcut to take over.
  using SpareHotKeys = std::vector<std::unique_ptr<TqelGlobalHotKey>>;
  SpareHotKeys TakeHotKeysOfThisThread();
  void InstallTasks(ParsedTaskLines& parsed, std::vector<std::unique_ptr<TScheduledEvent>>& kept,
                    SpareHotKeys& spare_hot_keys, std::vector<InvalidTaskLine>& invalid);
  bool InstallHotKey(TTaskListItem& task, std::size_t index, const TObjectList& list, SpareHotKeys& spare);
  void ReportTaskList(const TDataSourceCfg& settings, const ParsedTaskLines& parsed, std::size_t refused);
  // Starts the schedule of the entry at `entry_index`; the error's message
  // when it cannot be started, empty otherwise.
  std::string AddSchedule(const std::string& text, std::size_t entry_index);
  void EnableCheckTimer(bool enabled);
  void WriteInvalidTask(int line_index, const std::string& reason);
  // Module queries.
  void AnswerConfigs(TqelParamsList* params);
  void AnswerShortDayNames(TqelParamsList* params);
  void AnswerEventIds(TqelParamsList* params);
  void MarkEventTasks(const std::string& name);

  const Clock& clock_ = SystemClock();
  std::unique_ptr<TqelTimerEx> check_timer_;
  std::unique_ptr<TDataSourceCfg> settings_;
  std::unique_ptr<TSchEventList> schedules_;
  std::unique_ptr<TThreadObjectList> tasks_;
  // The identifiers that AFTER tasks follow, so that a run looks for
  // followers only where there are some. Guarded by the task list's lock.
  std::unordered_set<std::string> predecessors_;
  bool counted_load_ = false;

  std::atomic<TDorvell_GetConfigID> get_config_id_{nullptr};
  std::atomic<TDorvell_StartPause> start_pause_{nullptr};
  std::atomic<TDorvell_GetConfigurations> get_configurations_{nullptr};
  std::atomic<TDorvell_SetOption> set_option_{nullptr};
};

// The value of a query answer in UTF-8 ("GetConfigs", "GetShortDayNames"):
// the bytes carried one per character of an OLE string, so no code page
// stands between the module and its reader.
win::Variant Utf8Answer(std::string_view utf8);

}  // namespace zv
