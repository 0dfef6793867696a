#pragma once
// The value kinds of the settings store (WregValueKind, wregistry.h), one
// row each: how a kind's stored form is read into a property or handed to
// the store's hooks (a virtual item), and what a save stores for it.

#include <optional>

#include "component/properties.h"
#include "component/variant.h"
#include "settings/wreg_slot.h"
#include "settings/wregistry.h"

namespace zv {

struct WregValueKindOps {
  WregValueKind kind;
  // The stored text is an EncodeValue result (the INI file keeps its last
  // space).
  bool encoded;
  // Loading: the stored value into `prop` of `object`; `root` is the root
  // that component paths start from.
  void (*load)(WregSlot& slot, Persistent& object, const PropInfo& prop, Persistent& root);
  // Loading a virtual item: the value for the SetValue hook; none for a kind
  // without stored form.
  std::optional<Variant> (*load_virtual)(WregSlot& slot);
  // Saving: what to store for `prop` of `object`.
  WregStoredValue (*save)(const Persistent& object, const PropInfo& prop);
  // Saving a virtual item: what to store for the value of the GetValue hook.
  WregStoredValue (*save_virtual)(const Variant& value);
};

// The row of `kind`.
const WregValueKindOps& ValueKindOps(WregValueKind kind);

}  // namespace zv
