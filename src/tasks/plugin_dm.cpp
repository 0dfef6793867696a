/*
 * The task engine's data module at run time: loading resolves the host's entry points, creates the
 * task list, the schedule list and the settings, and turns the stored task lines into entries,
 * while unloading frees them and the last loaded instance in the process shuts down the schedules'
 * main-thread window. Each trigger fills a TTaskCallbackParams and calls RunMatchingTasks with a
 * predicate, which picks entries under the list's read lock, runs their copied data outside it and
 * clears their delay under the write lock. Delayed AFTER runs and marked EVENT tasks wait for the
 * check timer, which stays enabled only while a pass leaves work pending.
 */
#include "tasks/plugin_dm.h"

#include <atomic>

#include "base/text.h"
#include "component/class_builder.h"
#include "component/form_reader.h"
#include "platform/main_thread_win.h"
#include "cron/sch_event_list_win.h"
#include "platform/resource_win.h"
#include "plugin/diagnostics.h"
#include "plugin/instance_table.h"
#include "settings/cfg_options.h"
#include "settings/msg_array.h"
#include "settings/str_holder.h"
#include "tasks/global_hot_key_win.h"
#include "tasks/task_schedule.h"
#include "platform/timer_ex_win.h"

namespace zv {
namespace {

// Polling period of the check timer while enabled, so an expired delay or an event mark waits up
// to about one interval before its task runs.
constexpr std::uint32_t kCheckIntervalMs = 500;

// Instances between their load and their unload, process-wide: the last
// unload takes down the schedules' main-thread window with it.
std::atomic<int> g_loaded_engines{0};

// A null host or a missing export yields a null pointer, which callers test before calling.
template <typename T>
T HostFunction(HMODULE host, const char* name) {
  if (host == nullptr) return nullptr;
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(host, name)));
}

}  // namespace

TTaskListItem::TTaskListItem(TaPlugin* owner) : Owner(owner) {}

// Restarting an armed delay moves its deadline rather than adding a second one.
void TTaskListItem::StartDelay(std::uint64_t interval_ms, const Clock& clock) {
  std::lock_guard lock(delay_guard_);
  DelayDeadline.Start(interval_ms, clock);
}

void TTaskListItem::ClearDelay() {
  std::lock_guard lock(delay_guard_);
  DelayDeadline.Clear();
}

// Example: started at tick 1000 for 5000 ms, at tick 4000 it returns false with pending true, at
// tick 6000 it returns true; it keeps returning true until ClearDelay, which FinishTaskRun calls
// after the run.
bool TTaskListItem::DelayDue(const Clock& clock, bool& pending) const {
  std::lock_guard lock(delay_guard_);
  pending = false;
  if (!DelayDeadline.Armed()) return false;
  if (DelayDeadline.Expired(clock)) return true;
  pending = true;
  return false;
}

const ClassDesc& TaPlugin::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TaPlugin>("TaPlugin", TqelPlugin::StaticClass())
                                    .Handler("qelPluginCreate", &TaPlugin::qelPluginCreate)
                                    .Handler("qelPluginDestroy", &TaPlugin::qelPluginDestroy)
                                    .Handler("qelPluginShowOptionsDialog", &TaPlugin::qelPluginShowOptionsDialog)
                                    .Handler("qelPluginEvent", &TaPlugin::qelPluginEvent)
                                    .Handler("qelPluginLoad", &TaPlugin::qelPluginLoad)
                                    .Handler("qelPluginUnload", &TaPlugin::qelPluginUnload)
                                    .Handler("qelPluginSaveSettingsNow", &TaPlugin::qelPluginSaveSettingsNow)
                                    .Handler("qelPluginLoadSettingsNow", &TaPlugin::qelPluginLoadSettingsNow)
                                    .Handler("CheckTasksTimer", &TaPlugin::CheckTasksTimer)
                                    .Build();
  return desc;
}

TaPlugin::TaPlugin(const TPluginCallRec* rec, HMODULE library) : TqelPlugin(rec, library) {}

TaPlugin::~TaPlugin() {
  // The destruction handler still uses the components: it runs first. An
  // instance freed while loaded (library shutdown) drops its tasks here.
  // Nothing may leave a destructor: the runtime would end the host.
  try {
    DoDestroy();
  } catch (const std::exception& e) {
    ReportException(this, "DESTROY", e.what());
  } catch (...) {
    ReportException(this, "DESTROY", "Unknown error");
  }
  try {
    int ignored = 0;
    // Only an instance still loaded is unloaded here, so the global load count stays balanced.
    if (tasks_ || schedules_) qelPluginUnload(this, nullptr, ignored);
  } catch (const std::exception& e) {
    ReportException(nullptr, "UNLOAD", e.what());
  } catch (...) {
    ReportException(nullptr, "UNLOAD", "Unknown error");
  }
  DestroyComponents();
}

// A missing or empty resource throws rather than reading an empty form.
void TaPlugin::ReadStoredForm() {
  const std::string_view form = win::ModuleResourceText(L"TAPLUGIN");
  if (form.empty()) throw Exception("The module's form description is missing");
  ReadForm(*this, form);
}

TqelStrHolder* TaPlugin::Properties() const { return FindComponentAs<TqelStrHolder>("Properties"); }

TMsgArray* TaPlugin::MsgArray() const { return FindComponentAs<TMsgArray>("MsgArray"); }

// The check timer belongs to the thread that creates the instance: its
// passes run there.
void TaPlugin::qelPluginCreate(TObject*) {
  // The message table's texts and the list columns speak the language too.
  Translator().ComponentProperties().Add("MessagesText");
  Translator().ComponentProperties().Add("Columns");
  CreateCheckTimer();
}

// Created disabled: only a check pass that leaves pending work, through EnableCheckTimer, keeps it
// running.
void TaPlugin::CreateCheckTimer() {
  check_timer_ = std::make_unique<TqelTimerEx>();
  check_timer_->SetEnabled(false);
  check_timer_->SetInterval(kCheckIntervalMs);
  check_timer_->SetOnTimer([this](TObject* sender) { CheckTasksTimer(sender); });
}

void TaPlugin::qelPluginDestroy(TObject*) { FreeTimer(check_timer_); }

namespace {
// Process-wide and atomic, since one editor serves every instance and may be set from any thread.
std::atomic<TaPlugin::OptionsEditor> g_options_editor{nullptr};
}  // namespace

void TaPlugin::SetOptionsEditor(OptionsEditor editor) { g_options_editor = editor; }

// Confirmed only by OK; then a fresh settings object is loaded (the editor
// has saved the task lines) and replaces the old one with the tasks.
void TaPlugin::qelPluginShowOptionsDialog(TObject*, TPluginCallRec*, bool& success) {
  // Cancel, no editor, or an unloaded instance all leave success false or the settings untouched.
  success = false;
  const OptionsEditor editor = g_options_editor.load();
  if (editor == nullptr || !editor(*this)) return;
  if (tasks_) {
    // Loading into a fresh object and swapping it in afterwards means a throwing load leaves the
    // old settings in place.
    auto fresh = std::make_unique<TDataSourceCfg>();
    LoadTaskSettings(*fresh);
    settings_ = std::move(fresh);
  }
  success = true;
}

void TaPlugin::qelPluginLoad(TObject*, TPluginCallRec*, int&) {
  const HMODULE host = HostModule();
  get_config_id_ = HostFunction<TDorvell_GetConfigID>(host, "Dorvell_GetConfigID");
  start_pause_ = HostFunction<TDorvell_StartPause>(host, "Dorvell_StartPause");
  get_configurations_ = HostFunction<TDorvell_GetConfigurations>(host, "Dorvell_GetConfigurations");
  set_option_ = HostFunction<TDorvell_SetOption>(host, "Dorvell_SetOption");

  // A host that made the instance on a thread that has ended since took
  // the check timer's window with that thread: EVENT and delayed AFTER
  // tasks would never run. The loading thread, which must dispatch
  // messages for the schedules and hot keys anyway, takes the timer over.
  if (!check_timer_ || !IsWindow(check_timer_->Window())) {
    FreeTimer(check_timer_);
    CreateCheckTimer();
  }

  // A second load without an unload counts once, so one unload brings this instance's share of the
  // counter back to zero.
  if (!counted_load_) {
    counted_load_ = true;
    ++g_loaded_engines;
  }
  tasks_ = std::make_unique<TThreadObjectList>(true);
  schedules_ = std::make_unique<TSchEventList>(clock_);
  settings_ = std::make_unique<TDataSourceCfg>();
  LoadTaskSettings(*settings_);
}

void TaPlugin::qelPluginUnload(TObject*, TPluginCallRec*, int&) {
  // The schedules are taken out of their list before being stopped, so none stays listed while it
  // is being stopped.
  settings_.reset();
  tasks_.reset();
  if (schedules_) {
    std::vector<std::unique_ptr<TScheduledEvent>> events = schedules_->ExtractAll();
    StopSchedules(events);
    schedules_.reset();
  }
  if (counted_load_) {
    counted_load_ = false;
    // The counter is process-wide: the window goes only when no instance remains loaded.
    if (--g_loaded_engines == 0) ShutdownMainThread();
  }
}

void TaPlugin::qelPluginSaveSettingsNow(TObject*) {
  // Saving is skipped while unloaded, when there are no settings to write.
  if (settings_ && Properties() != nullptr) SaveSettings(Properties()->Strings(), *settings_);
}

void TaPlugin::qelPluginLoadSettingsNow(TObject*) {
  if (settings_) LoadTaskSettings(*settings_);
}

void TaPlugin::LoadTaskSettings(TDataSourceCfg& settings) {
  if (Properties() != nullptr) LoadSettings(Properties()->Strings(), settings);
  RebuildTasks(settings);
}

// The list lock is released on every pass of the loop, so the predicate's choice and the copied
// action, identifier and arguments are what ExecuteTask uses even if a reload replaces the entries
// meanwhile.
int TaPlugin::RunMatchingTasks(Predicate predicate, TTaskCallbackParams* params) {
  TThreadObjectList* tasks = tasks_.get();
  if (tasks == nullptr) return 0;
  const bool single = params != nullptr && params->TaskIndex >= 0;
  int result = 0;
  // In single mode the loop starts at params->TaskIndex and stops after that one entry; otherwise
  // it walks the whole list.
  for (std::size_t i = single ? static_cast<std::size_t>(params->TaskIndex) : 0;; ++i) {
    TTaskListItem* entry = nullptr;
    std::string action;
    std::string task_id;
    std::vector<std::string> arguments;
    {
      ReadLockedList list(*tasks);
      if (i >= list->Count()) break;
      auto* candidate = static_cast<TTaskListItem*>((*list)[i]);
      if ((this->*predicate)(*candidate, params)) {
        entry = candidate;
        action = entry->Action;
        task_id = entry->TaskID;
        arguments = entry->Arguments;
      }
    }
    if (entry != nullptr) {
      const std::string tag = "[" + task_id + "]";
      // Chain guards against cycles: in an AFTER loop A then B then A, Chain is "[A][B]" when A
      // comes up again, so A is not run a second time.
      if (params == nullptr || params->Chain.find(tag) == std::string::npos) {
        if (params != nullptr) {
          params->Chain += tag;
          // Reset so that the follower search started by ExecuteTask scans the whole list rather
          // than this entry only.
          params->TaskIndex = -1;
        }
        result += ExecuteTask(action, task_id, params, arguments);
      }
      // The delay is cleared even when the chain skipped the run, so a skipped delayed entry does
      // not fire again on every check pass.
      FinishTaskRun(entry, i);
    }
    if (single) break;
  }
  return result;
}

void TaPlugin::FinishTaskRun(TTaskListItem* entry, std::size_t index) {
  TThreadObjectList* tasks = tasks_.get();
  if (tasks == nullptr) return;
  LockedList list(*tasks);
  // A reload meanwhile may have freed the entry; mostly it stands where it was.
  if ((index < list->Count() && (*list)[index] == entry) || list->IndexOf(entry) >= 0) entry->ClearDelay();
}

bool TaPlugin::HasFollowers(const std::string& task_id) const {
  TThreadObjectList* tasks = tasks_.get();
  if (tasks == nullptr) return false;
  // The read lock is held because predecessors_ shares the task list's guard.
  ReadLockedList list(*tasks);
  return predecessors_.contains(task_id);
}

bool TaPlugin::MatchScheduleDay(TTaskListItem& entry, TTaskCallbackParams* params) {
  // Without params the current time is used instead of the firing time.
  return ::zv::MatchScheduleDay(entry, params != nullptr ? params->FireTime : clock_.Now());
}

bool TaPlugin::MatchHotKey(TTaskListItem& entry, TTaskCallbackParams* params) {
  return params != nullptr && entry.HotKeyObject && entry.HotKeyObject->HotKey() == params->HotKeyCode;
}

// Example: DelaySeconds 30 arms a 30000 ms deadline, counts one pending run and returns false;
// MatchDueTask later runs the entry from the check timer.
bool TaPlugin::MatchAfterTask(TTaskListItem& entry, TTaskCallbackParams* params) {
  if (params == nullptr || entry.AfterTaskID.empty() || entry.AfterTaskID != params->SourceTaskID) return false;
  if (entry.DelaySeconds <= 0) return true;
  ++params->Pending;
  entry.StartDelay(static_cast<std::uint64_t>(entry.DelaySeconds) * 1000, clock_);
  return false;
}

bool TaPlugin::MatchDueTask(TTaskListItem& entry, TTaskCallbackParams* params) {
  // exchange consumes the mark, so one host event runs the task once even if several passes see
  // it.
  const bool fire_now = entry.FireNow.exchange(0) != 0;
  bool pending = false;
  const bool expired = entry.DelayDue(clock_, pending);
  if (pending && params != nullptr) ++params->Pending;
  return fire_now || expired;
}

// Triggers. Each is the end of a window procedure: what goes wrong in a
// task's run becomes a host log line, and the next trigger runs as usual.

void TaPlugin::ScheduleFired(TObject* sender) {
  try {
    const auto* event = dynamic_cast<const TScheduledEvent*>(sender);
    // The scheduled event's name holds the entry's index; a name that is not a number gives -1 and
    // the firing is ignored.
    const std::int32_t index = event != nullptr ? StrToIntDef(event->Name(), -1) : -1;
    if (index < 0) return;
    TTaskCallbackParams params;
    params.FireTime = clock_.Now();
    params.TaskIndex = index;
    RunMatchingTasks(&TaPlugin::MatchScheduleDay, &params);
  } catch (const std::exception& e) {
    ReportException(this, "SCHEDULE", e.what());
  }
}

void TaPlugin::HotKeyPressed(TObject* sender, std::uint16_t&, std::uint8_t) {
  try {
    const auto* hot_key = dynamic_cast<const TqelGlobalHotKey*>(sender);
    if (hot_key == nullptr) return;
    TTaskCallbackParams params;
    // The shortcut is read from the sender, so every entry whose hot key has the same code runs.
    params.HotKeyCode = hot_key->HotKey();
    RunMatchingTasks(&TaPlugin::MatchHotKey, &params);
  } catch (const std::exception& e) {
    ReportException(this, "HOTKEY", e.what());
  }
}

void TaPlugin::CheckTasksTimer(TObject*) {
  TTaskCallbackParams params;
  int armed = 0;
  try {
    // Disabled first so the timer does not fire again while the pass runs.
    EnableCheckTimer(false);
    armed = RunMatchingTasks(&TaPlugin::MatchDueTask, &params);
  } catch (const std::exception& e) {
    ReportException(this, "CHECK", e.what());
  }
  try {
    // Separate try so the timer's state is still set after a failed pass; example: one AFTER delay
    // still waiting gives Pending 1 and keeps it on, nothing pending turns it off.
    EnableCheckTimer(params.Pending + armed > 0);
  } catch (const std::exception& e) {
    ReportException(this, "CHECK", e.what());
  }
}

void TaPlugin::EnableCheckTimer(bool enabled) {
  if (check_timer_) check_timer_->SetEnabled(enabled);
}

}  // namespace zv
