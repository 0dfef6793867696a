/*
 * Builds parameter lists and items as heap objects whose class records are tables of __stdcall
 * functions, so the module can grow, clear, copy into and destroy them through the record alone.
 * Texts are reference-counted ANSI strings whose header sits just before the characters. A list
 * keeps an array of item pointers, and each item holds a name, a lowercased key and a VARIANT
 * value. NewList and the Add functions fill a list for a call, Find and ReadRows read what the
 * module left in it, and FreeList tears it down through the list's own class.
 */
#include "host_params.h"

#include <oleauto.h>

#include <cstring>

namespace zhost {
namespace {

// Zeroed memory: any field not set after allocation, such as Count, Capacity, Items or a string's
// NUL terminator, starts at zero.
void* HeapNew(std::size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }
void HeapFree_(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// Shared 8-bit texts: TqelStrRec, characters, NUL.
char* NewStr(std::string_view text) {
  // One block holds the header, the characters and a terminating NUL, which the zeroed allocation
  // already supplies; callers get a pointer to the characters, not to the block.
  auto* rec = static_cast<TqelStrRec*>(HeapNew(sizeof(TqelStrRec) + text.size() + 1));
  rec->RefCount = 1;
  rec->Length = static_cast<std::int32_t>(text.size());
  char* chars = reinterpret_cast<char*>(rec + 1);
  std::memcpy(chars, text.data(), text.size());
  return chars;
}

// Steps back from the characters to the header that NewStr placed just before them, so it holds
// only for strings made that way.
TqelStrRec* RecOf(char* text) { return reinterpret_cast<TqelStrRec*>(text) - 1; }

char* AddRefStr(char* text) {
  if (text != nullptr) InterlockedIncrement(&RecOf(text)->RefCount);
  return text;
}

// Frees the block when the last reference goes and always nulls the caller's variable, so
// releasing the same variable twice does nothing the second time.
void ReleaseStr(char*& text) {
  if (text != nullptr && InterlockedDecrement(&RecOf(text)->RefCount) == 0) HeapFree_(RecOf(text));
  text = nullptr;
}

std::string_view StrView(const char* text) {
  // The length comes from the header, not from a NUL search, so embedded NULs are kept.
  return text == nullptr ? std::string_view() : std::string_view(text, reinterpret_cast<const TqelStrRec*>(text)[-1].Length);
}

std::string Lower(std::string_view text) {
  std::string result(text);
  // Lowercases in place by the user's locale; Find depends on keys lowered the same way.
  if (!result.empty()) CharLowerBuffA(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

// Item class.
void __stdcall ItemAssign(TqelParamsListItem* self, const TqelParamsListItem* source) {
  // Drops this item's own strings first, then shares the source's strings by reference count; the
  // Value is not touched here, so ListAddCopy copies it separately.
  ReleaseStr(self->Name);
  ReleaseStr(self->Key);
  self->Name = AddRefStr(source->Name);
  self->Key = AddRefStr(source->Key);
  self->TypeTag = source->TypeTag;
  self->State = source->State;
}

void __stdcall ItemDestroy(TqelParamsListItem* self) {
  ReleaseStr(self->Name);
  ReleaseStr(self->Key);
  VariantClear(&self->Value);
  HeapFree_(self);
}

TqelParamsListItem* __stdcall ItemNewInstance(const TqelParamsListItemClass* cls) {
  // Zeroed, so Name, Key and State start empty; VariantInit then marks the value VT_EMPTY.
  auto* item = static_cast<TqelParamsListItem*>(HeapNew(sizeof(TqelParamsListItem)));
  item->ClassRef = cls;
  VariantInit(&item->Value);
  return item;
}

const TqelParamsListItemClass kItemClass = {ItemAssign, ItemDestroy, kItemClassName, nullptr, ItemNewInstance};

// List classes.
void __stdcall ListGrow(TqelParamsList* self) {
  // Below 8 the array jumps to 16, otherwise it doubles: a capacity of 0 gives 16 and 16 gives 32.
  // The Count existing pointers are copied into the new array.
  const std::int32_t capacity = self->Capacity < 8 ? 16 : self->Capacity * 2;
  auto** items = static_cast<TqelParamsListItem**>(HeapNew(sizeof(TqelParamsListItem*) * capacity));
  if (self->Items != nullptr) {
    std::memcpy(items, self->Items, sizeof(TqelParamsListItem*) * self->Count);
    HeapFree_(self->Items);
  }
  self->Items = items;
  self->Capacity = capacity;
}

void __stdcall ListNotify(TqelParamsList*, TqelParamsListItem*, std::int32_t) {}

void __stdcall ListClear(TqelParamsList* self) {
  // Each item is destroyed through its own class record, so items the module added with its own
  // class are freed by its code; the pointer array itself stays for reuse.
  for (std::int32_t i = 0; i < self->Count; ++i) self->Items[i]->ClassRef->Destroy(self->Items[i]);
  self->Count = 0;
}

void __stdcall ListError(TqelParamsList*, const char* message, std::int32_t) { OutputDebugStringA(message); }

TqelParamsListItem* Append(TqelParamsList* list, std::string_view name) {
  TqelParamsListItem* item = list->ItemClass->NewInstance(list->ItemClass);
  item->Name = NewStr(name);
  item->Key = NewStr(Lower(name));
  item->State = 2;
  // Grows through the list's class record when Count reaches Capacity, so the store below always
  // has a free slot.
  if (list->Count == list->Capacity) list->ClassRef->Grow(list);
  list->Items[list->Count++] = item;
  return item;
}

TqelParamsListItem* __stdcall ListAddCopy(TqelParamsList* self, const TqelParamsListItem* source) {
  // The new item first gets its own name and lowered key; Assign then swaps them for shared
  // references to the source's strings and copies TypeTag and State.
  TqelParamsListItem* item = Append(self, StrView(source->Name));
  VariantCopy(&item->Value, const_cast<VARIANT*>(&source->Value));
  item->ClassRef->Assign(item, source);
  return item;
}

void __stdcall ListDestroy(TqelParamsList* self) {
  // Magic is zeroed first, so the list no longer carries QEL_PARAMS_LIST_MAGIC before its items
  // and ID are freed.
  self->Magic = 0;
  self->ClassRef->Clear(self);
  HeapFree_(self->Items);
  ReleaseStr(self->ID);
  HeapFree_(self);
}

// Declared ahead because both class records name it, and it in turn compares its argument with
// kRowsListClass.
TqelParamsList* __stdcall ListCreate(const TqelParamsListClass* cls);

const TqelParamsListClass kListClass = {ListGrow,    ListNotify,  ListClear,      ListError, ListCreate,
                                        ListAddCopy, ListDestroy, kListClassName, nullptr};
const TqelParamsListClass kRowsListClass = {ListGrow,    ListNotify,  ListClear,          ListError,  ListCreate,
                                            ListAddCopy, ListDestroy, kRowsListClassName, &kListClass};

TqelParamsList* __stdcall ListCreate(const TqelParamsListClass* cls) {
  const bool rows = cls == &kRowsListClass;
  // The rows class gets the larger TqelRowsParamsList block; both kinds start with the
  // TqelParamsList fields set below.
  auto* list = static_cast<TqelParamsList*>(HeapNew(rows ? sizeof(TqelRowsParamsList) : sizeof(TqelParamsList)));
  list->ClassRef = cls;
  list->Magic = QEL_PARAMS_LIST_MAGIC;
  list->ItemClass = &kItemClass;
  GUID guid{};
  // The ID is a fresh GUID in its braced text form, converted to the ANSI code page; its 38
  // characters plus NUL fit in 40.
  CoCreateGuid(&guid);
  wchar_t wide[40];
  StringFromGUID2(guid, wide, 40);
  char text[40];
  WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  list->ID = NewStr(text);
  return list;
}

}  // namespace

TqelParamsList* NewList(bool rows) {
  const TqelParamsListClass* cls = rows ? &kRowsListClass : &kListClass;
  return cls->Create(cls);
}

void FreeList(TqelParamsList* list) {
  if (list != nullptr) list->ClassRef->Destroy(list);
}

void AddText(TqelParamsList* list, std::string_view name, std::string_view text) {
  TqelParamsListItem* item = Append(list, name);
  // The length is measured first, then the text is converted into a BSTR of exactly that length;
  // an empty text gives an empty BSTR.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  BSTR value = SysAllocStringLen(nullptr, length);
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), value, length);
  item->Value.vt = VT_BSTR;
  item->Value.bstrVal = value;
}

void AddInt(TqelParamsList* list, std::string_view name, std::int32_t value) {
  TqelParamsListItem* item = Append(list, name);
  item->Value.vt = VT_I4;
  item->Value.lVal = value;
}

void AddBool(TqelParamsList* list, std::string_view name, bool value) {
  TqelParamsListItem* item = Append(list, name);
  item->Value.vt = VT_BOOL;
  item->Value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void AddNull(TqelParamsList* list, std::string_view name) { Append(list, name)->Value.vt = VT_NULL; }

const TqelParamsListItem* Find(const TqelParamsList* list, std::string_view name) {
  if (list == nullptr) return nullptr;
  // Lowercased once and compared with each stored Key, so the match ignores case. The first match
  // wins, and later items with the same name are never returned.
  const std::string key = Lower(name);
  for (std::int32_t i = 0; i < list->Count; ++i) {
    if (StrView(list->Items[i]->Key) == key) return list->Items[i];
  }
  return nullptr;
}

std::string ItemName(const TqelParamsListItem* item) { return std::string(StrView(item->Name)); }

std::string ValueText(const VARIANT& value) {
  // Empty and NULL values read as empty text, and a value that cannot become a BSTR reads as "?".
  // VARIANT_ALPHABOOL makes booleans come out as words rather than numbers.
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return {};
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, const_cast<VARIANT*>(&value), VARIANT_ALPHABOOL, VT_BSTR))) return "?";
  const int length = static_cast<int>(SysStringLen(text.bstrVal));
  std::string result(WideCharToMultiByte(CP_ACP, 0, text.bstrVal, length, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.bstrVal, length, result.data(), static_cast<int>(result.size()), nullptr, nullptr);
  VariantClear(&text);
  return result;
}

std::optional<std::string> FindText(const TqelParamsList* list, std::string_view name) {
  const TqelParamsListItem* item = Find(list, name);
  if (item == nullptr) return std::nullopt;
  return ValueText(item->Value);
}

std::vector<Row> ReadRows(const TqelParamsList* list) {
  std::vector<Row> rows;
  Row row;
  for (std::int32_t i = 0; list != nullptr && i < list->Count; ++i) {
    const TqelParamsListItem* item = list->Items[i];
    // The marker name is compared exactly. Each marker closes the current row even when it is
    // empty, so two markers in a row give an empty row. A final row without a marker is kept only
    // if it has items: a, $NEW_ROW$, b gives [a] and [b].
    if (StrView(item->Name) == QEL_NEW_ROW) {
      rows.push_back(std::move(row));
      row.clear();
    } else {
      row.emplace_back(ItemName(item), ValueText(item->Value));
    }
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

std::string ListClassName(const TqelParamsList* list) { return list->ClassRef->ClassName; }

std::string ItemClassName(const TqelParamsListItem* item) { return item->ClassRef->ClassName; }

}  // namespace zhost
