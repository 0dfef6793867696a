// Task actions: what a task does in the host when it runs, and the AFTER
// followers that run next.

#include <windows.h>

#include "base/system.h"
#include "settings/msg_array.h"
#include "tasks/plugin_dm.h"

namespace zv {
namespace {

std::string MessageText(const TMsgArray* messages, std::string_view id, std::string_view fallback) {
  return messages != nullptr ? messages->GetField(1, id, fallback, true) : std::string(fallback);
}

// The host's configuration id of a data source named in the system code page.
std::int32_t ConfigIdOf(TDorvell_GetConfigID get_config_id, const std::string& name) {
  const std::u16string wide = sys::AnsiToUtf16(name);
  return get_config_id(reinterpret_cast<const wchar_t*>(wide.c_str()));
}

}  // namespace

std::string TaPlugin::ActionDisplayName(const std::string& action) const {
  return MessageText(MsgArray(), "id" + action, action);
}

int TaPlugin::ExecuteTask(const std::string& action, const std::string& task_id, const TTaskCallbackParams* params,
                          const std::vector<std::string>& arguments) {
  TTaskCallbackParams work = params != nullptr ? *params : TTaskCallbackParams{};
  const std::string name = ActionDisplayName(action);
  WriteLog(2, MessageText(MsgArray(), "MsgExecTask", "Executing task") + ": " + name);

  const bool known = action == kActionOpen || action == kActionClose || action == kActionSend ||
                     action == kActionNewLog || action == kActionEvent;
  if (known && arguments.empty()) {
    WriteLog(0, name + ": " + MessageText(MsgArray(), "MsgInvArg", "Invalid argument"));
  } else if (known) {
    const std::string& argument = arguments.front();
    const auto get_config_id = get_config_id_.load();
    if (action == kActionOpen || action == kActionClose) {
      const auto start_pause = start_pause_.load();
      if (start_pause != nullptr && get_config_id != nullptr) {
        start_pause(ConfigIdOf(get_config_id, argument), action == kActionOpen ? 1 : 0);
      }
    } else if (action == kActionSend) {
      if (const TfSendString send = SendStringFunction()) send(ModuleIndex(), 0, 0, argument.c_str());
    } else if (action == kActionNewLog) {
      const auto set_option = set_option_.load();
      if (set_option != nullptr && get_config_id != nullptr) {
        // The host's code for "start a new log file": two characters of
        // code 1, with a null value.
        set_option(ConfigIdOf(get_config_id, argument), L"\x01\x01", win::Variant::Null().Get());
      }
    } else {
      GenerateEventValues(false, argument, {});
    }
  }

  work.Pending = 0;
  work.SourceTaskID = task_id;
  // Delays armed deeper in the chain count too: a check pass that ran this
  // task must keep the timer for them.
  const int armed_by_followers = HasFollowers(task_id) ? RunMatchingTasks(&TaPlugin::MatchAfterTask, &work) : 0;
  if (work.Pending > 0) EnableCheckTimer(true);
  return work.Pending + armed_by_followers;
}

}  // namespace zv
