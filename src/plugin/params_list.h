#pragma once
// Parameter lists: ordered named values that travel between host and module
// in both directions (include/zorvane/plugin_abi.h fixes their layout).
//
// The module works on the host's lists as directly as on its own, so every
// operation here goes through the list's and the items' class records:
// new items come from the list's ItemClass, growth from its Grow slot, items
// are freed by their own class's Destroy, AppendAll copies through the
// receiving list's AddCopy. A host list therefore only ever holds items of
// the host's class.
//
//   std::optional<std::string> command = ParamText(rec->Params, "COMMAND");
//   SetValue(rec->Params, "RESULT", win::Variant(0), false);  // only if the host gave it
//
//   ParamsListPtr events(NewRowsParamsList());
//   Add(events.get(), "EVENT-TYPE", win::Variant::FromText("PORT-OPEN"));
//   AddRow(events.get());
//
// Names match without regard to letter case through the item's Key (the name
// lower-cased with the ANSI case mapping). A row is a run of items ended by
// an item named "$NEW_ROW$".
//
// Broken rules raise EAssertionFailed: "Assertion failure" for a list
// without its integrity mark or an index outside the list, "Parameter is not
// defined" for a missing name in the strict operations.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/variant_win.h"
#include "plugin/thread_object.h"
#include "zorvane/plugin_abi.h"

namespace zv {

// The module's class records.
const TqelParamsListItemClass* ParamsListItemClass();  // "TqelParamsListItem"
const TqelParamsListClass* ParamsListClass();          // "TqelParamsList"
const TqelParamsListClass* RowsParamsListClass();      // "TqelRowsParamsList"

// A new list made by the class's constructor slot: Magic set, a new GUID
// text as ID, the module's item class as ItemClass.
TqelParamsList* NewParamsList(const TqelParamsListClass* cls = ParamsListClass());
inline TqelParamsList* NewRowsParamsList() { return NewParamsList(RowsParamsListClass()); }
// Destroys a list through its class: Magic := 0, items freed, list freed.
void FreeParamsList(TqelParamsList* list) noexcept;

struct ParamsListDeleter {
  void operator()(TqelParamsList* list) const noexcept { FreeParamsList(list); }
};
using ParamsListPtr = std::unique_ptr<TqelParamsList, ParamsListDeleter>;

// A list that carries its integrity mark (Magic).
bool CheckMagic(const TqelParamsList* list) noexcept;
// The name in the list's class record; empty when there is none.
std::string_view ClassNameOf(const TqelParamsList* list) noexcept;
// A list whose class is named "TqelRowsParamsList" (letter case ignored).
bool IsRowsParamsList(const TqelParamsList* list) noexcept;

// The lookup key of a name: lower-cased with the system's ANSI case mapping.
std::string ParamsKey(std::string_view name);

std::string_view ItemName(const TqelParamsListItem* item) noexcept;
std::string_view ItemKey(const TqelParamsListItem* item) noexcept;
win::Variant ItemValue(const TqelParamsListItem* item);
// Stores a copy of the value (a reference is followed to its value). Numbers
// keep their exact variant type; State becomes 2 unless the value is empty
// or null.
void SetItemValue(TqelParamsListItem* item, const win::Variant& value);
// The item's class Assign: Name, Key, TypeTag and State, not the value.
void AssignItem(TqelParamsListItem* item, const TqelParamsListItem* source);

// The operations on one list, the module's or a host's. Indices are
// 0-based; `first` below 0 counts as 0; `last` is an index, -1 for the end
// of the list or -2 for the end of the current row.

// Index of the first item whose Key equals the name's key, or -1. Raises
// "Assertion failure" for a list without its integrity mark.
std::int32_t IndexOf(const TqelParamsList* list, std::string_view name, std::int32_t first = 0,
                     std::int32_t last = -1);
// None for an empty list; else the item at IndexOf.
TqelParamsListItem* FindItem(const TqelParamsList* list, std::string_view name, std::int32_t first = 0,
                             std::int32_t last = -1);
// A copy of the item's value; an empty (unassigned) value when not found.
win::Variant GetValue(const TqelParamsList* list, std::string_view name, std::int32_t first = 0,
                      std::int32_t last = -1);
win::Variant GetValueDef(const TqelParamsList* list, std::string_view name, const win::Variant& default_value,
                         std::int32_t first = 0, std::int32_t last = -1);
// SetItemValue on the item found in the whole list; a missing one is added
// first (with value null) when `create`, else nothing happens (none).
TqelParamsListItem* SetValue(TqelParamsList* list, std::string_view name, const win::Variant& value, bool create);
// None when nothing is left of the name after trimming characters up to 32
// from both ends; else a new item of the list's ItemClass with the untrimmed
// name, State 2, appended.
TqelParamsListItem* Add(TqelParamsList* list, std::string_view name, const win::Variant& value);
TqelParamsListItem* AddRow(TqelParamsList* list);
// Through the list's AddCopy slot: Add (the item's name and value), then the
// new item's Assign from it.
TqelParamsListItem* AddCopy(TqelParamsList* list, const TqelParamsListItem* item);
// False for no source or an empty one; else AddCopy into `list` of every
// source item, in order. Raises "Assertion failure" for a source without
// its integrity mark.
bool AppendAll(TqelParamsList* list, const TqelParamsList* source);
// Frees the item at an index inside the list and removes it; other indices
// change nothing.
void Delete(TqelParamsList* list, std::int32_t index);
// Frees all items, through the list's Clear slot.
void Clear(TqelParamsList* list);
// None outside 0..Count-1.
TqelParamsListItem* GetItem(const TqelParamsList* list, std::int32_t index) noexcept;
// Replaces the item at the index without freeing the old one. Raises
// "Assertion failure" for an index outside the list.
void PutItem(TqelParamsList* list, std::int32_t index, TqelParamsListItem* item);
// Raise "Parameter is not defined" for a missing name.
win::Variant GetValueStrict(const TqelParamsList* list, std::string_view name);
TqelParamsListItem* SetValueStrict(TqelParamsList* list, std::string_view name, const win::Variant& value);

// Short forms for reading host parameters: the value of the first item of
// the name in the whole list, or nothing when it is missing or does not
// convert (a null value never converts; an empty one gives 0, false, "").
std::optional<win::Variant> ParamValue(const TqelParamsList* list, std::string_view name);
std::optional<std::string> ParamText(const TqelParamsList* list, std::string_view name);
// Only a value that is text (an OLE string).
std::optional<std::string> ParamTextStrict(const TqelParamsList* list, std::string_view name);
std::optional<std::int32_t> ParamInt(const TqelParamsList* list, std::string_view name);
// Any 32-bit integer, signed or not: window and module handles.
std::optional<std::uint32_t> ParamUInt32(const TqelParamsList* list, std::string_view name);
std::optional<bool> ParamBool(const TqelParamsList* list, std::string_view name);

// A parameter list that several threads share: reach it only between
// LockList/UnlockList (write) or LockListRead/UnlockListRead (read).
class TqelThreadParamsList : public TThreadObject {
 public:
  TqelThreadParamsList();
  ~TqelThreadParamsList() override;

  TqelParamsList* LockList(bool* undisturbed = nullptr) {
    TThreadObject::LockList(undisturbed);
    return list_;
  }
  TqelParamsList* LockListRead() {
    TThreadObject::LockListRead();
    return list_;
  }

 private:
  TqelParamsList* list_;
};

}  // namespace zv
