#pragma once
// The call record every export but GetPluginIntfVersion receives.

#include <cstdint>

#include "zorvane/plugin_abi.h"

namespace zv {

// True when the record can be acted on: not null, the right size, and a
// parameter list unless it is a release or final call.
bool CheckCallRec(const TPluginCallRec* rec);

// Fills a record the module builds itself: zeroed, Size and CallKind set,
// HostData2 and Context copied from `source` when one is given.
void InitCallRec(TPluginCallRec& rec, const TPluginCallRec* source);

inline bool HasModuleType(std::uint8_t types, int type) { return (types & (1u << type)) != 0; }

// The acknowledgement a host sends when it has taken over what the previous
// data call handed out.
inline bool IsAcknowledgement(const TPluginDataRec& data) {
  return data.DataType == PLUGIN_DATA_CONTROL && data.Value == PLUGIN_CONTROL_ACKNOWLEDGE;
}

}  // namespace zv
