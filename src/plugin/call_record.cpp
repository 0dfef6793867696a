/*
 * Validates call records received from the host and prepares new ones that carry over the host's
 * HostData2 and Context from a received record.
 */
#include "plugin/call_record.h"

#include <cstring>

namespace zv {

bool CheckCallRec(const TPluginCallRec* rec) {
  // Release and final calls may arrive without a parameter list; every other kind needs one.
  return rec != nullptr && rec->Size == sizeof(TPluginCallRec) &&
         (rec->Params != nullptr || rec->CallKind == PLUGIN_CALL_RELEASE || rec->CallKind == PLUGIN_CALL_FINAL);
}

void InitCallRec(TPluginCallRec& rec, const TPluginCallRec* source) {
  std::memset(&rec, 0, sizeof rec);
  rec.Size = sizeof(TPluginCallRec);
  rec.CallKind = PLUGIN_CALL_ORDINARY;
  if (source != nullptr) {
    rec.HostData2 = source->HostData2;
    std::memcpy(rec.Context, source->Context, sizeof rec.Context);
  }
}

}  // namespace zv
