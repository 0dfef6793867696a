/*
 * Implements the parameter lists shared with the host: flat records laid out by the plug-in ABI,
 * each pointing to a class record of function slots. The module's own item and list classes are
 * the slot functions in the anonymous namespace, gathered into kItemClass, kListClass and
 * kRowsListClass; the rows class names kListClass as its parent. The public operations call
 * whatever slots a list or item carries and fall back to the module's function when a slot is
 * null, so a list the host created is handled the same way as one of the module's. Items are built
 * by AddItem from the list's ItemClass and stored by Append, which grows the array through the
 * Grow slot. Lookups go through IndexOf, which compares lower-cased keys.
 */
#include "plugin/params_list.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/text.h"

namespace zv {

namespace {

// Name of the item that ends a row: AddRow appends one, and IndexOf stops at it when last is -2.
constexpr std::string_view kNewRow = QEL_NEW_ROW;

// Every broken rule in this file is raised as EAssertionFailed with the "Assertion failure" prefix
// that the header's error rules describe.
[[noreturn]] void FailAssertion(const std::string& detail) {
  throw EAssertionFailed("Assertion failure (" + detail + ")");
}

// Lists, item records and item arrays in this file are all allocated on and freed to this heap.
HANDLE Heap() { return GetProcessHeap(); }

// Replaces a text field of a shared record, releasing the old reference.
void AssignText(char*& field, std::string_view text) {
  // The new string is made before the old one is released, so if NewQelStr throws, the field still
  // holds its old text.
  char* fresh = win::NewQelStr(text);
  win::QelStrRelease(field);
  field = fresh;
}

// Takes the new reference before dropping the field's own, so sharing a field's text with itself
// never releases the text first.
void ShareText(char*& field, char* text) noexcept {
  char* shared = win::QelStrAddRef(text);
  win::QelStrRelease(field);
  field = shared;
}

// Formats the GUID in its braced form. 32 hex digits, 4 dashes and 2 braces make 38 characters,
// and with the terminator they fill the 39-byte buffer exactly.
std::string NewGuidText() {
  GUID guid{};
  if (FAILED(CoCreateGuid(&guid))) throw Exception("Unable to create a GUID");
  char text[39];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// Walks the Parent chain upward. A class counts as inheriting from itself, and a null cls gives
// false. kRowsListClass inherits from kListClass, not the other way round.
bool InheritsFrom(const TqelParamsListClass* cls, const TqelParamsListClass* ancestor) {
  for (; cls != nullptr; cls = cls->Parent) {
    if (cls == ancestor) return true;
  }
  return false;
}

// An item with no class or no Destroy slot is left as it is, not freed.
void DestroyItem(TqelParamsListItem* item) noexcept {
  if (item != nullptr && item->ClassRef != nullptr && item->ClassRef->Destroy != nullptr) {
    item->ClassRef->Destroy(item);
  }
}

// --- The module's item class ---------------------------------------------

void __stdcall ItemAssign(TqelParamsListItem* self, const TqelParamsListItem* source) {
  // Only the descriptive fields are copied, with shared text references. Value is left as it was,
  // which is why AddCopyTo gets the value in through AddItem before it calls Assign.
  if (self == nullptr || source == nullptr) return;
  ShareText(self->Name, source->Name);
  ShareText(self->Key, source->Key);
  self->TypeTag = source->TypeTag;
  self->State = source->State;
}

void __stdcall ItemDestroy(TqelParamsListItem* self) {
  if (self == nullptr) return;
  // The variant is cleared before the record is freed, so that any string or interface it holds is
  // released.
  VariantClear(&self->Value);
  win::QelStrRelease(self->Name);
  win::QelStrRelease(self->Key);
  HeapFree(Heap(), 0, self);
}

TqelParamsListItem* __stdcall ItemNewInstance(const TqelParamsListItemClass* cls) {
  // HEAP_ZERO_MEMORY leaves Name, Key, TypeTag and State zero, so a fresh item has null texts
  // until AddItem assigns them.
  auto* item = static_cast<TqelParamsListItem*>(HeapAlloc(Heap(), HEAP_ZERO_MEMORY, sizeof(TqelParamsListItem)));
  if (item == nullptr) return nullptr;
  item->ClassRef = cls;
  VariantInit(&item->Value);
  return item;
}

// The initializers fill the record's slots in declaration order, with no parent class.
const TqelParamsListItemClass kItemClass = {
    ItemAssign, ItemDestroy, "TqelParamsListItem", nullptr, ItemNewInstance,
};

// --- The module's list classes -------------------------------------------

// Grows like the run-time library's pointer list: by 4 while small, by 16
// up to 64 entries, then by a quarter. On failure the capacity stays and the
// caller sees that there is still no room.
void __stdcall ListGrow(TqelParamsList* self) {
  if (self == nullptr) return;
  // A negative capacity counts as 0. Successive sizes from empty are 0, 4, 8, 12, 28, 44, 60, 76,
  // 95: 8 still grows by 4, 60 grows by 16, and 76 grows by 76/4 = 19.
  const int32_t capacity = self->Capacity < 0 ? 0 : self->Capacity;
  const int32_t delta = capacity > 64 ? capacity / 4 : (capacity > 8 ? 16 : 4);
  // Growth whose byte count would pass INT32_MAX is refused. The list keeps its array, and Append
  // then raises bad_alloc.
  if (capacity > INT32_MAX / static_cast<int32_t>(sizeof(void*)) - delta) return;
  const std::size_t bytes = static_cast<std::size_t>(capacity + delta) * sizeof(TqelParamsListItem*);
  // HeapReAlloc may move the array. Items is replaced only after the call succeeds, so a failed
  // call leaves the old array valid.
  void* items = self->Items != nullptr ? HeapReAlloc(Heap(), 0, self->Items, bytes) : HeapAlloc(Heap(), 0, bytes);
  if (items == nullptr) return;
  self->Items = static_cast<TqelParamsListItem**>(items);
  self->Capacity = capacity + delta;
}

// The list frees its items itself (Delete, Clear, destruction); nothing
// listens to these notifications.
void __stdcall ListNotify(TqelParamsList*, TqelParamsListItem*, int32_t) {}

void __stdcall ListClear(TqelParamsList* self) {
  if (self == nullptr) return;
  // Detach first: an item's destructor must never see a list that still
  // holds it.
  TqelParamsListItem** items = self->Items;
  const int32_t count = self->Count;
  self->Items = nullptr;
  self->Count = 0;
  self->Capacity = 0;
  // Items are destroyed from index 0 upward, each through its own class.
  for (int32_t i = 0; i < count; ++i) DestroyItem(items[i]);
  if (items != nullptr) HeapFree(Heap(), 0, items);
}

// No exception may leave a slot that a host can call, so the error report
// goes to the debugger output.
void __stdcall ListError(TqelParamsList*, const char* message, int32_t data) {
  // A null message falls back to a fixed text, and the data value follows in parentheses.
  std::string text = message != nullptr ? message : "List error";
  text += " (" + std::to_string(data) + ")";
  OutputDebugStringA(text.c_str());
}

TqelParamsList* __stdcall ListCreate(const TqelParamsListClass* cls) {
  // A rows list is allocated at the larger TqelRowsParamsList size so that its extra fields exist.
  // Zeroed memory starts Count, Capacity and Items at zero.
  const std::size_t size = InheritsFrom(cls, RowsParamsListClass()) ? sizeof(TqelRowsParamsList)
                                                                       : sizeof(TqelParamsList);
  auto* list = static_cast<TqelParamsList*>(HeapAlloc(Heap(), HEAP_ZERO_MEMORY, size));
  if (list == nullptr) return nullptr;
  // NewGuidText or NewQelStr may throw. Because this slot must not throw, the half-made list is
  // freed and null is returned.
  try {
    list->ID = win::NewQelStr(NewGuidText());
  } catch (...) {
    HeapFree(Heap(), 0, list);
    return nullptr;
  }
  list->ClassRef = cls;
  list->Magic = QEL_PARAMS_LIST_MAGIC;
  list->Reserved = 0;
  // Every list made here builds its items with the module's item class, whether it is a plain list
  // or a rows list.
  list->ItemClass = ParamsListItemClass();
  return list;
}

// Declared here because the ListAddCopy slot below needs it, and its definition uses AddItem from
// further down.
TqelParamsListItem* AddCopyTo(TqelParamsList* list, const TqelParamsListItem* item);

TqelParamsListItem* __stdcall ListAddCopy(TqelParamsList* self, const TqelParamsListItem* item) {
  try {
    return AddCopyTo(self, item);
  } catch (...) {
    return nullptr;  // a host may call this slot: nothing is thrown at it
  }
}

void __stdcall ListDestroy(TqelParamsList* self) {
  if (self == nullptr) return;
  // Magic is cleared first, so CheckMagic already fails on a list that is being destroyed.
  self->Magic = 0;
  // The items go through the list's own Clear slot when it has one, so each class frees them its
  // own way.
  if (self->ClassRef != nullptr && self->ClassRef->Clear != nullptr) {
    self->ClassRef->Clear(self);
  } else {
    ListClear(self);
  }
  win::QelStrRelease(self->ID);
  self->ID = nullptr;
  HeapFree(Heap(), 0, self);
}

const TqelParamsListClass kListClass = {
    ListGrow, ListNotify, ListClear, ListError, ListCreate, ListAddCopy, ListDestroy, "TqelParamsList", nullptr,
};

// Shares every slot with the plain class. It differs only in its name, which IsRowsParamsList
// tests, and its parent link, which InheritsFrom follows.
const TqelParamsListClass kRowsListClass = {
    ListGrow,    ListNotify,  ListClear,           ListError,  ListCreate,
    ListAddCopy, ListDestroy, "TqelRowsParamsList", &kListClass,
};

// --- Operations on any list ----------------------------------------------

void RequireList(const TqelParamsList* list) {
  if (list == nullptr) FailAssertion("no parameter list");
}

std::int32_t CountOf(const TqelParamsList* list) noexcept {
  // A negative Count reads as 0, so loops over a malformed record do nothing.
  return list != nullptr && list->Count > 0 ? list->Count : 0;
}

void Append(TqelParamsList* list, TqelParamsListItem* item) {
  // The room is checked again after the Grow slot runs. A slot that could not grow leaves Count at
  // Capacity, and the append fails with bad_alloc instead of writing past the array.
  if (list->Count >= list->Capacity) {
    if (list->ClassRef != nullptr && list->ClassRef->Grow != nullptr) {
      list->ClassRef->Grow(list);
    } else {
      ListGrow(list);
    }
    if (list->Count >= list->Capacity || list->Items == nullptr) throw std::bad_alloc();
  }
  list->Items[list->Count] = item;
  ++list->Count;
}

TqelParamsListItem* AddItem(TqelParamsList* list, std::string_view name, const VARIANT& value) {
  RequireList(list);
  // A name of nothing but characters up to 32 yields no item rather than an error. The name stored
  // is the untrimmed one.
  if (Trim(name).empty()) return nullptr;
  // A list that names no item class gets the module's items.
  const TqelParamsListItemClass* cls = list->ItemClass != nullptr ? list->ItemClass : ParamsListItemClass();
  if (cls->NewInstance == nullptr) FailAssertion("item class without a constructor");
  TqelParamsListItem* item = cls->NewInstance(cls);
  // From here until Append stores it, the item belongs to this function; the catch frees it on any
  // failure and passes the exception on.
  if (item == nullptr) throw std::bad_alloc();
  try {
    AssignText(item->Name, name);
    AssignText(item->Key, ParamsKey(name));
    // This is the same State that SetItemValue gives to any value that is neither empty nor null.
    item->State = 2;
    // The value is first copied into a temporary, so a failing copy leaves the item's Value
    // untouched. Detach then hands ownership over without a second copy.
    win::Variant copy(value);
    VariantClear(&item->Value);
    item->Value = copy.Detach();
    Append(list, item);
  } catch (...) {
    DestroyItem(item);
    throw;
  }
  return item;
}

TqelParamsListItem* AddCopyTo(TqelParamsList* list, const TqelParamsListItem* item) {
  // A null item yields no copy, and so does a name that AddItem rejects.
  if (item == nullptr) return nullptr;
  TqelParamsListItem* copy = AddItem(list, win::QelStrView(item->Name), item->Value);
  // With the module's ItemAssign, this overwrites Name, Key, TypeTag and State from the source, so
  // the copy ends up with the source's State rather than 2.
  if (copy != nullptr && copy->ClassRef != nullptr && copy->ClassRef->Assign != nullptr) {
    copy->ClassRef->Assign(copy, item);
  }
  return copy;
}

}  // namespace

const TqelParamsListItemClass* ParamsListItemClass() { return &kItemClass; }
const TqelParamsListClass* ParamsListClass() { return &kListClass; }
const TqelParamsListClass* RowsParamsListClass() { return &kRowsListClass; }

TqelParamsList* NewParamsList(const TqelParamsListClass* cls) {
  // A class without a Create slot cannot make lists, so it is a broken rule rather than an
  // allocation failure.
  if (cls == nullptr || cls->Create == nullptr) FailAssertion("list class without a constructor");
  TqelParamsList* list = cls->Create(cls);
  // A null list from the constructor slot becomes bad_alloc, so callers never receive a null list.
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

void FreeParamsList(TqelParamsList* list) noexcept {
  if (list == nullptr) return;
  if (list->ClassRef != nullptr && list->ClassRef->Destroy != nullptr) {
    list->ClassRef->Destroy(list);
  } else {
    ListDestroy(list);
  }
}

bool CheckMagic(const TqelParamsList* list) noexcept { return list != nullptr && list->Magic == QEL_PARAMS_LIST_MAGIC; }

std::string_view ClassNameOf(const TqelParamsList* list) noexcept {
  if (list == nullptr || list->ClassRef == nullptr || list->ClassRef->ClassName == nullptr) return {};
  return list->ClassRef->ClassName;
}

bool IsRowsParamsList(const TqelParamsList* list) noexcept {
  // The test goes by name only, so a host class with this name counts as a rows list even without
  // a parent link to kListClass.
  return SameText(ClassNameOf(list), "TqelRowsParamsList");
}

std::string ParamsKey(std::string_view name) {
  std::string key(name);
  // The system's ANSI case tables, not ASCII: the host maps names the same
  // way, so names with accented letters match on both sides.
  if (!key.empty()) CharLowerBuffA(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

std::string_view ItemName(const TqelParamsListItem* item) noexcept {
  return item != nullptr ? win::QelStrView(item->Name) : std::string_view();
}

std::string_view ItemKey(const TqelParamsListItem* item) noexcept {
  return item != nullptr ? win::QelStrView(item->Key) : std::string_view();
}

win::Variant ItemValue(const TqelParamsListItem* item) {
  return item != nullptr ? win::Variant(item->Value) : win::Variant();
}

void SetItemValue(TqelParamsListItem* item, const win::Variant& value) {
  if (item == nullptr) FailAssertion("no parameter item");
  // The copy keeps the exact variant type, so a word stays a word and an
  // int64 an int64. Following a reference leaves no pointer into the
  // caller's storage behind in a list that outlives the call.
  win::Variant copy(value.Get());
  const VARTYPE type = copy.Type();
  VariantClear(&item->Value);
  item->Value = copy.Detach();
  // Storing an empty or null value leaves State as it was.
  if (type != VT_EMPTY && type != VT_NULL) item->State = 2;
}

void AssignItem(TqelParamsListItem* item, const TqelParamsListItem* source) {
  if (item == nullptr) FailAssertion("no parameter item");
  if (item->ClassRef != nullptr && item->ClassRef->Assign != nullptr) {
    item->ClassRef->Assign(item, source);
  } else {
    ItemAssign(item, source);
  }
}

std::int32_t IndexOf(const TqelParamsList* list, std::string_view name, std::int32_t first, std::int32_t last) {
  // A null list also fails this check and raises.
  if (!CheckMagic(list)) FailAssertion("parameter list without its integrity mark");
  const std::int32_t count = CountOf(list);
  if (count == 0) return -1;
  const std::string key = ParamsKey(name);
  // With 10 items: first -3 and last -1 scan 0..9; first 2 and last 20 scan 2..9; first 2 and last
  // 5 scan 2..5. A start beyond stop scans nothing.
  const std::int32_t start = first < 0 ? 0 : first;
  // last -2 also scans to the end of the list; the row marker check inside the loop is what stops
  // it sooner.
  const std::int32_t stop = last < 0 || last >= count ? count - 1 : last;
  for (std::int32_t i = start; i <= stop; ++i) {
    const TqelParamsListItem* item = list->Items[i];
    if (item == nullptr) continue;
    if (ItemKey(item) == key) return i;
    // The marker's key is compared before this test, so a search for the marker's own name still
    // finds it. Any name that comes after the first marker is not found.
    if (last == -2 && ItemName(item) == kNewRow) return -1;
  }
  return -1;
}

TqelParamsListItem* FindItem(const TqelParamsList* list, std::string_view name, std::int32_t first,
                             std::int32_t last) {
  // A null or empty list gives null here before IndexOf runs, so it reads as empty instead of
  // raising over the missing mark.
  if (CountOf(list) == 0) return nullptr;
  const std::int32_t index = IndexOf(list, name, first, last);
  return index >= 0 ? list->Items[index] : nullptr;
}

win::Variant GetValue(const TqelParamsList* list, std::string_view name, std::int32_t first, std::int32_t last) {
  return ItemValue(FindItem(list, name, first, last));
}

win::Variant GetValueDef(const TqelParamsList* list, std::string_view name, const win::Variant& default_value,
                         std::int32_t first, std::int32_t last) {
  const TqelParamsListItem* item = FindItem(list, name, first, last);
  return item != nullptr ? ItemValue(item) : default_value;
}

TqelParamsListItem* SetValue(TqelParamsList* list, std::string_view name, const win::Variant& value, bool create) {
  // The search covers the whole list. A created item starts with a null value and State 2 from
  // AddItem, and then SetItemValue stores the real value.
  TqelParamsListItem* item = FindItem(list, name);
  if (item == nullptr) {
    if (!create) return nullptr;
    item = Add(list, name, win::Variant::Null());
    if (item == nullptr) return nullptr;
  }
  SetItemValue(item, value);
  return item;
}

TqelParamsListItem* Add(TqelParamsList* list, std::string_view name, const win::Variant& value) {
  return AddItem(list, name, value.Get());
}

TqelParamsListItem* AddRow(TqelParamsList* list) { return Add(list, kNewRow, win::Variant::Null()); }

TqelParamsListItem* AddCopy(TqelParamsList* list, const TqelParamsListItem* item) {
  RequireList(list);
  const TqelParamsListClass* cls = list->ClassRef;
  // The receiving list's own AddCopy decides how its copies are made. The
  // module's own slot is called directly so that its errors keep their
  // message instead of becoming a silent "none".
  if (cls == nullptr || cls->AddCopy == nullptr || cls->AddCopy == ListAddCopy) return AddCopyTo(list, item);
  // A host's slot may throw or return null according to its own rules.
  return cls->AddCopy(list, item);
}

bool AppendAll(TqelParamsList* list, const TqelParamsList* source) {
  if (source == nullptr) return false;
  if (!CheckMagic(source)) FailAssertion("source list without its integrity mark");
  // The count is taken once, so appending a list to itself copies it once.
  const std::int32_t count = CountOf(source);
  if (count == 0) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    // The array is read anew each time: when source and receiver are the
    // same list, growing it may move the array.
    const TqelParamsListItem* item = source->Items[i];
    // Null entries in the source are skipped.
    if (item != nullptr) AddCopy(list, item);
  }
  return true;
}

void Delete(TqelParamsList* list, std::int32_t index) {
  // A null list has a count of 0, so every index is ignored.
  if (index < 0 || index >= CountOf(list)) return;
  TqelParamsListItem* item = list->Items[index];
  // Shifts the later pointers down by one. For the last index the move length is 0.
  std::memmove(&list->Items[index], &list->Items[index + 1],
               static_cast<std::size_t>(list->Count - index - 1) * sizeof(TqelParamsListItem*));
  --list->Count;
  // The vacated end slot is nulled and the item is out of the array before its destructor runs.
  list->Items[list->Count] = nullptr;
  DestroyItem(item);
}

void Clear(TqelParamsList* list) {
  if (list == nullptr) return;
  if (list->ClassRef != nullptr && list->ClassRef->Clear != nullptr) {
    list->ClassRef->Clear(list);
  } else {
    ListClear(list);
  }
}

TqelParamsListItem* GetItem(const TqelParamsList* list, std::int32_t index) noexcept {
  return index >= 0 && index < CountOf(list) ? list->Items[index] : nullptr;
}

void PutItem(TqelParamsList* list, std::int32_t index, TqelParamsListItem* item) {
  const std::int32_t count = CountOf(list);
  if (index < 0 || index >= count) {
    FailAssertion("index " + std::to_string(index) + " outside a list of " + std::to_string(count) + " items");
  }
  // The old item stays allocated, and the list no longer refers to it.
  list->Items[index] = item;
}

win::Variant GetValueStrict(const TqelParamsList* list, std::string_view name) {
  const TqelParamsListItem* item = FindItem(list, name);
  // The message carries the name as it was asked for, not its key.
  if (item == nullptr) throw EAssertionFailed("Parameter is not defined (" + std::string(name) + ")");
  return ItemValue(item);
}

TqelParamsListItem* SetValueStrict(TqelParamsList* list, std::string_view name, const win::Variant& value) {
  TqelParamsListItem* item = FindItem(list, name);
  if (item == nullptr) throw EAssertionFailed("Parameter is not defined (" + std::string(name) + ")");
  SetItemValue(item, value);
  return item;
}

std::optional<win::Variant> ParamValue(const TqelParamsList* list, std::string_view name) {
  const TqelParamsListItem* item = FindItem(list, name);
  if (item == nullptr) return std::nullopt;
  return ItemValue(item);
}

std::optional<std::string> ParamText(const TqelParamsList* list, std::string_view name) {
  const auto value = ParamValue(list, name);
  // ParamText accepts any value that TryToText converts. ParamTextStrict first requires the value
  // to be text.
  return value ? value->TryToText() : std::nullopt;
}

std::optional<std::string> ParamTextStrict(const TqelParamsList* list, std::string_view name) {
  const auto value = ParamValue(list, name);
  return value && value->IsText() ? value->TryToText() : std::nullopt;
}

std::optional<std::int32_t> ParamInt(const TqelParamsList* list, std::string_view name) {
  const auto value = ParamValue(list, name);
  return value ? value->TryToInt() : std::nullopt;
}

std::optional<std::uint32_t> ParamUInt32(const TqelParamsList* list, std::string_view name) {
  const auto value = ParamValue(list, name);
  return value ? value->TryToUInt32() : std::nullopt;
}

std::optional<bool> ParamBool(const TqelParamsList* list, std::string_view name) {
  const auto value = ParamValue(list, name);
  return value ? value->TryToBool() : std::nullopt;
}

// Throws if the list cannot be made, so list_ is never null once constructed.
TqelThreadParamsList::TqelThreadParamsList() : list_(NewParamsList(ParamsListClass())) {}

TqelThreadParamsList::~TqelThreadParamsList() { FreeParamsList(list_); }

}  // namespace zv
