// Data calls and events: the workers of GetEvents, GetData and ProcessData,
// and the events the module raises for the host.

#include <cstring>

#include "base/errors.h"
#include "base/text.h"
#include "plugin/call_record.h"
#include "plugin/plugin_object.h"

namespace zv {
namespace {

// Above this many items the pending event list is cleared whole before the next event is added;
// events not yet fetched are lost.
constexpr std::int32_t kMaxQueuedEventItems = 20000;

// Turns a list pointer into the 32-bit number the record's Value fields carry; ListAt turns such a
// number back into the list.
std::uint32_t Address(const TqelParamsList* list) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(list));
}

TqelParamsList* ListAt(std::uint32_t value) {
  return reinterpret_cast<TqelParamsList*>(static_cast<std::uintptr_t>(value));
}

}  // namespace

void TqelPlugin::GenerateEvent(bool global, const std::string& event_type, TqelParamsList* values) {
  {
    std::lock_guard lock(lists_lock_);
    if (events_ == nullptr) return;  // not loaded: nobody would collect it
    if (events_->Count > kMaxQueuedEventItems) Clear(events_);
    // An "EVENT-GLOBAL" item in values overrides the global argument; a false outcome adds no flag
    // item of its own.
    win::Variant global_value = GetValueDef(values, "EVENT-GLOBAL", win::Variant::FromBool(global));
    if (global_value.ToBool()) Add(events_, "EVENT-GLOBAL", win::Variant::FromBool(true));
    Add(events_, "EVENT-TYPE", win::Variant::FromText(UpperCase(event_type)));
    AppendAll(events_, values);
    AddRow(events_);
  }
  // The host is told only after lists_lock_ is released, and only when an event was queued.
  NotifyHost(PLUGIN_MSG_EVENTS_WAITING, 0);
}

void TqelPlugin::GenerateEventValues(bool global, const std::string& event_type, const std::vector<win::Variant>& values) {
  ParamsListPtr list(NewParamsList());
  // Values come as name, value pairs; an odd last element is skipped, e.g. {"A", 1, "B"} adds only
  // A.
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) Add(list.get(), values[i].ToText(), values[i + 1]);
  GenerateEvent(global, event_type, list.get());
}

int TqelPlugin::GetEventsWorker(TPluginCallRec* rec) {
  std::lock_guard lock(lists_lock_);
  if (handed_events_ == nullptr) return 0;
  // An acknowledgement, or the handed list's own address passed back, means the host has read it:
  // the list is emptied and nothing new is handed.
  if (rec->Result.Value == Address(handed_events_) || IsAcknowledgement(rec->Data)) {
    Clear(handed_events_);
    return 0;
  }
  // The host reads the handed list in place until it acknowledges; new
  // events meanwhile go to the other list. Events of a list handed out but
  // never acknowledged stay in it, ahead of the newer ones.
  if (handed_events_->Count == 0) {
    std::swap(handed_events_, events_);
  } else {
    AppendAll(handed_events_, events_);
    Clear(events_);
  }
  rec->Result.DataType = PLUGIN_DATA_PARAMS_LIST;
  rec->Result.Value = Address(handed_events_);
  return 0;
}

int TqelPlugin::GetDataWorker(TPluginCallRec* rec) {
  int result = 0;
  rec->Result.Value = 0;
  if (rec->ModuleTypes == 0) return 0;
  const bool acknowledged = IsAcknowledgement(rec->Data);
  // Without an acknowledgement Data is cleared, so a nonzero Data.Value after the handler shows
  // that the handler produced a packet.
  if (!acknowledged) {
    rec->Data.DataType = PLUGIN_DATA_NONE;
    rec->Data.Value = 0;
  }
  if (!OnGetData && acknowledged) {
    std::lock_guard lock(lists_lock_);
    if (data_list_ != nullptr) Clear(data_list_);
    return 0;
  }
  if (OnGetData) {
    try {
      OnGetData(this, rec, result);
    } catch (const std::exception& e) {
      // A failing handler is logged when MsgWriteCompleteError is set and answered with
      // PLUGIN_RESULT_EXCEPTION; data_list_ is then neither handed nor cleared.
      if (!MsgWriteCompleteError.empty()) WriteLogDirect(1, MsgWriteCompleteError + ": " + e.what());
      return PLUGIN_RESULT_EXCEPTION;
    }
  }
  std::lock_guard lock(lists_lock_);
  if (acknowledged) {
    if (data_list_ != nullptr) Clear(data_list_);
    return result;
  }
  if (data_list_ != nullptr && data_list_->Count > 0) {
    rec->Result.DataType = PLUGIN_DATA_PARAMS_LIST;
    rec->Result.Value = Address(data_list_);
  }
  // A positive result without a packet in Data becomes 0.
  if (result > 0 && rec->Data.Value == 0) result = 0;
  return result;
}

int TqelPlugin::ProcessDataWorker(TPluginCallRec* rec) {
  int result = 0;
  if (!CheckCallRec(rec)) return 0;
  rec->Result.Value = 0;
  rec->Result.DataType = PLUGIN_DATA_NONE;
  if (!CheckMagic(rec->Params)) throw EAssertionFailed("Invalid call parameters");
  const std::uint32_t given = rec->Data.Value;
  const std::uint8_t types = rec->ModuleTypes;

  if (types != 0) {
    TPluginDataRec& data = rec->Data;
    const bool list_data = data.DataType == PLUGIN_DATA_PARAMS_LIST || data.DataType == PLUGIN_DATA_LIST;
    // Outside query modules an empty list packet counts as none, e.g. a params list with Count 0
    // becomes Value 0 and an export module then logs MsgNoData.
    if (!HasModuleType(types, mttDataQuery) && data.Value != 0 && list_data && ListAt(data.Value)->Count == 0) {
      data.Value = 0;  // an empty packet counts as none
    }
    bool done = false;
    if (HasModuleType(types, mttDataExport)) {
      if (data.Value == 0) {
        if (!MsgNoData.empty()) WriteLogDirect(1, MsgNoData);
        done = true;
      } else if (data.DataType == PLUGIN_DATA_PARAMS_LIST) {
        TqelParamsList* packet = ListAt(data.Value);
        // A rows list whose last item is not the row marker gets one, closing its last row before
        // the handler sees it.
        if (SameText(ClassNameOf(packet), "TqelRowsParamsList") && packet->Count > 0 &&
            ItemName(packet->Items[packet->Count - 1]) != QEL_NEW_ROW) {
          AddRow(packet);  // close the packet's last row
        }
      }
    }
    if (!done && OnProcessData) {
      try {
        OnProcessData(this, rec, result);
        {
          std::lock_guard lock(lists_lock_);
          // If the handler set no result, a nonempty data_list_ goes to the host.
          if (rec->Result.DataType == PLUGIN_DATA_NONE && data_list_ != nullptr && data_list_->Count > 0) {
            rec->Result.DataType = PLUGIN_DATA_PARAMS_LIST;
            rec->Result.Value = Address(data_list_);
          }
        }
        if (result > 0 && data.Value == 0) result = 0;
        if (HasModuleType(types, mttDataExport) || HasModuleType(types, mttEventsHandling)) {
          const std::string& text = result < 0 ? MsgWriteCompleteError : MsgWriteComplete;
          // A nonempty completion text is logged at level 1 for a negative result, otherwise at
          // level 2.
          if (!text.empty()) WriteLogDirect(result < 0 ? 1 : 2, text);
        }
      } catch (const std::exception& e) {
        result = PLUGIN_RESULT_EXCEPTION;
        if (!MsgWriteCompleteError.empty()) WriteLogDirect(1, MsgWriteCompleteError + ": " + e.what());
      }
    } else if (!done && HasModuleType(types, mttFilter)) {
      std::memcpy(&rec->Result, &rec->Data, sizeof(TPluginDataRec));  // the packet passes through
    }
  }
  // Data keeps a value only when the handler replaced the host's packet; otherwise it goes back as
  // 0.
  if (rec->Data.Value == given) rec->Data.Value = 0;
  return result;
}

}  // namespace zv
