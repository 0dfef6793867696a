/*
 * Exercises lists of named variant items whose class tables (Grow, Clear, AddCopy, Destroy, and
 * the item class's NewInstance, Assign and Destroy) decide how memory, growth and copies are
 * handled. A host class set built on the process heap counts its calls in g_host, so each test can
 * see whose function ran; SetUp resets the counters before every test. The tests cover the
 * creation mark and identifier, lookup by lower-cased key within row ranges, Add's blank-name
 * rule, stored types and state, assertions for broken rules, copying between module and host
 * lists, growth, the short-form accessors, and a lock-guarded list written by several threads.
 */
#include "plugin/params_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../expect_error.h"
#include "base/errors.h"

namespace zv {
namespace {

using win::Variant;

// --- A host's own classes ------------------------------------------------
// Built the way a host builds them: its own slot functions, its own class
// names, a larger item with a field of its own. The counters show which
// side's code ran.

struct HostCalls {
  // Bumped by the host functions below and zeroed by SetUp, so each count covers one test only.
  int new_items = 0;
  int destroyed_items = 0;
  int assigns = 0;
  int grows = 0;
  int clears = 0;
  int add_copies = 0;
  int destroyed_lists = 0;
  // Starts at all ones so the value changes only if HostClear ran; HostClear stores the list's
  // Magic as it was when Clear was called.
  std::uint32_t magic_seen_by_clear = 0xFFFFFFFFu;
};
// Global because the slot functions are plain __stdcall functions with no context argument to
// carry a counter object.
HostCalls g_host;

// base comes first, so an item pointer and its HostItem share one address; a test casts Items[i]
// back to HostItem to read host_mark.
struct HostItem {
  TqelParamsListItem base;
  std::uint32_t host_mark;
};
constexpr std::uint32_t kHostMark = 0x484F5354;  // "HOST"

// Copies name, key, tag and state but not Value; HostAddCopy passes the value through Add before
// calling this.
void __stdcall HostItemAssign(TqelParamsListItem* self, const TqelParamsListItem* source) {
  ++g_host.assigns;
  // The host shares texts the same way the module does.
  char* name = win::QelStrAddRef(source->Name);
  char* key = win::QelStrAddRef(source->Key);
  win::QelStrRelease(self->Name);
  win::QelStrRelease(self->Key);
  self->Name = name;
  self->Key = key;
  self->TypeTag = source->TypeTag;
  self->State = source->State;
}

// Frees what HostItemNew allocated: the variant, both texts, then the HeapAlloc block.
void __stdcall HostItemDestroy(TqelParamsListItem* self) {
  ++g_host.destroyed_items;
  VariantClear(&self->Value);
  win::QelStrRelease(self->Name);
  win::QelStrRelease(self->Key);
  HeapFree(GetProcessHeap(), 0, self);
}

// HEAP_ZERO_MEMORY leaves Name, Key, TypeTag and State at zero and Value as VT_EMPTY (0);
// StateFollowsTheStoredValue relies on that State 0.
TqelParamsListItem* __stdcall HostItemNew(const TqelParamsListItemClass* cls) {
  ++g_host.new_items;
  auto* item = static_cast<HostItem*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(HostItem)));
  item->base.ClassRef = cls;
  item->host_mark = kHostMark;
  return &item->base;
}

// Positional initializer in the item class's slot order; NewInstance is the last entry, which
// tests also call directly.
const TqelParamsListItemClass kHostItemClass = {HostItemAssign, HostItemDestroy, "THostListItem", nullptr,
                                               HostItemNew};

// Grows by only 2 slots per call, so a handful of Adds already calls it several times: three items
// take the capacity 0 to 2 to 4, the two grows ItemsAddedToAHostList expects.
void __stdcall HostGrow(TqelParamsList* self) {
  ++g_host.grows;
  const int32_t capacity = self->Capacity + 2;  // small steps: many calls
  self->Items = static_cast<TqelParamsListItem**>(
      self->Items != nullptr ? HeapReAlloc(GetProcessHeap(), 0, self->Items, capacity * sizeof(void*))
                             : HeapAlloc(GetProcessHeap(), 0, capacity * sizeof(void*)));
  self->Capacity = capacity;
}

void __stdcall HostNotify(TqelParamsList*, TqelParamsListItem*, int32_t) {}

// Records Magic before freeing anything, then destroys each item through its own ClassRef so mixed
// module and host items are freed correctly; the Items array is kept for reuse.
void __stdcall HostClear(TqelParamsList* self) {
  ++g_host.clears;
  g_host.magic_seen_by_clear = self->Magic;
  for (int32_t i = 0; i < self->Count; ++i) self->Items[i]->ClassRef->Destroy(self->Items[i]);
  self->Count = 0;
}

void __stdcall HostError(TqelParamsList*, const char*, int32_t) {}

// Sets the mark, an identifier and the host item class, so items the module's Add creates in this
// list come from HostItemNew.
TqelParamsList* __stdcall HostCreate(const TqelParamsListClass* cls) {
  auto* list = static_cast<TqelParamsList*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TqelParamsList)));
  list->ClassRef = cls;
  list->Magic = QEL_PARAMS_LIST_MAGIC;
  list->ID = win::NewQelStr("{host}");
  list->ItemClass = &kHostItemClass;
  return list;
}

// Add makes the new item through the list's item class with name and value; Assign then brings
// over key, tag and state. Add returns null for a blank name, hence the check.
TqelParamsListItem* __stdcall HostAddCopy(TqelParamsList* self, const TqelParamsListItem* item) {
  ++g_host.add_copies;
  // The host's own way of copying, built on the same layout.
  TqelParamsListItem* copy = Add(self, win::QelStrView(item->Name), Variant(item->Value));
  if (copy != nullptr) copy->ClassRef->Assign(copy, item);
  return copy;
}

// Magic is zeroed before Clear, the same order the module's destructor is tested to keep.
void __stdcall HostDestroy(TqelParamsList* self) {
  ++g_host.destroyed_lists;
  self->Magic = 0;
  self->ClassRef->Clear(self);
  HeapFree(GetProcessHeap(), 0, self->Items);
  win::QelStrRelease(self->ID);
  HeapFree(GetProcessHeap(), 0, self);
}

const TqelParamsListClass kHostListClass = {HostGrow,    HostNotify,  HostClear,          HostError, HostCreate,
                                            HostAddCopy, HostDestroy, "THostParamsList", nullptr};

// --- Helpers ---------------------------------------------------------------

class ParamsListTest : public ::testing::Test {
 protected:
  // g_host is shared by all tests, so every test starts from fresh counters.
  void SetUp() override { g_host = HostCalls{}; }
};

// A module list holding the given names, each with its index as value.
ParamsListPtr ListOf(std::initializer_list<const char*> names) {
  // For ListOf({"A", "B", QEL_NEW_ROW, "C"}) the values are A=0, B=1, the row marker 2 and C=3;
  // row markers use up an index too.
  ParamsListPtr list(NewParamsList());
  std::int32_t i = 0;
  for (const char* name : names) Add(list.get(), name, Variant(i++));
  return list;
}

// --- Creation and destruction ---------------------------------------------

TEST_F(ParamsListTest, CreationSetsMarkIdentifierAndItemClass) {
  ParamsListPtr list(NewParamsList());
  ParamsListPtr rows(NewRowsParamsList());
  EXPECT_EQ(list->Magic, QEL_PARAMS_LIST_MAGIC);
  EXPECT_EQ(list->Reserved, 0u);
  EXPECT_EQ(list->ItemClass, ParamsListItemClass());
  EXPECT_STREQ(ParamsListItemClass()->ClassName, "TqelParamsListItem");
  EXPECT_EQ(ClassNameOf(list.get()), "TqelParamsList");
  EXPECT_EQ(ClassNameOf(rows.get()), "TqelRowsParamsList");
  EXPECT_TRUE(IsRowsParamsList(rows.get()));
  EXPECT_FALSE(IsRowsParamsList(list.get()));
  EXPECT_EQ(rows->ClassRef->Parent, ParamsListClass());
  EXPECT_EQ(reinterpret_cast<TqelRowsParamsList*>(rows.get())->Reserved2, 0u);
  // The rows list must be allocated from the process heap with room for its larger struct, so
  // reading Reserved2 stays inside the block.
  EXPECT_GE(HeapSize(GetProcessHeap(), 0, rows.get()), sizeof(TqelRowsParamsList));

  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper-case hexadecimal.
  const std::string id(win::QelStrView(list->ID));
  // 38 = 32 hexadecimal digits + 4 hyphens + 2 braces.
  ASSERT_EQ(id.size(), 38u) << id;
  EXPECT_EQ(id.front(), '{');
  EXPECT_EQ(id.back(), '}');
  for (std::size_t i = 1; i < 37; ++i) {
    // Hyphens follow 8, 4, 4 and 4 digits counted from index 1: 1+8=9, 9+1+4=14, then 19 and 24.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      EXPECT_EQ(id[i], '-') << id;
    } else {
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i])) && !std::islower(static_cast<unsigned char>(id[i])))
          << id;
    }
  }
  // Every list gets its own identifier, including one made seconds apart.
  EXPECT_NE(win::QelStrView(rows->ID), id);
}

// The copied class keeps the module's constructor and destructor, so FreeParamsList runs the
// module's destruction, which reaches the host Clear through the class table.
TEST_F(ParamsListTest, DestructionClearsTheMarkBeforeFreeingItems) {
  // A host class that takes the module's constructor and destructor but has
  // its own Clear sees the order of destruction.
  TqelParamsListClass borrowing = *ParamsListClass();
  borrowing.Clear = HostClear;
  borrowing.ClassName = "TBorrowingList";
  TqelParamsList* list = NewParamsList(&borrowing);
  Add(list, "A", Variant(1));
  FreeParamsList(list);
  EXPECT_EQ(g_host.clears, 1);
  EXPECT_EQ(g_host.magic_seen_by_clear, 0u);
}

// --- Lookup ------------------------------------------------------------------

TEST_F(ParamsListTest, IndexOfFollowsTheRowRule) {
  // Cases: a last of -1 searches to the end and -2 stops at the next row marker, so C at 3 is
  // missed from 0 with -2 but found from 3. The row marker itself is inside a -2 range. last is
  // inclusive (B found with last 1, C missed with last 2), a last past the end and a first below 0
  // are clamped, and a first past the end finds nothing. Letter case does not count.
  ParamsListPtr list = ListOf({"A", "B", QEL_NEW_ROW, "C"});
  const struct {
    const char* name;
    std::int32_t first;
    std::int32_t last;
    std::int32_t expected;
  } cases[] = {
      {"C", 0, -2, -1},         {"C", 3, -2, 3},       {"C", 0, -1, 3},     {"c", 0, -1, 3},
      {"b", 0, -2, 1},          {"$new_row$", 0, -2, 2}, {"A", 1, -1, -1},  {"B", 0, 1, 1},
      {"C", 0, 2, -1},          {"C", 0, 100, 3},      {"A", -5, -1, 0},    {"A", 0, -7, 0},
      {"D", 0, -1, -1},         {"C", 4, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IndexOf(list.get(), c.name, c.first, c.last), c.expected)
        << c.name << " from " << c.first << " to " << c.last;
  }
  // FindItem returns the item pointer, not an index, and null when no key matches.
  EXPECT_EQ(FindItem(list.get(), "result"), nullptr);
  ParamsListPtr answer = ListOf({"RESULT"});
  EXPECT_EQ(FindItem(answer.get(), "result"), answer->Items[0]);
}

TEST_F(ParamsListTest, KeysUseTheAnsiCaseMapping) {
  // The upper-to-lower mapping of characters above 127 depends on the ANSI code page, so the
  // expected bytes only hold under 1252.
  if (GetACP() != 1252) GTEST_SKIP() << "the check needs the Windows-1252 ANSI code page, not " << GetACP();
  ParamsListPtr list = ListOf({"\xC4RGER"});  // capital A with diaeresis
  // The key is the lower-cased name; the lookup with a differently cased spelling then matches
  // through the same mapping.
  EXPECT_EQ(ItemKey(list->Items[0]), "\xE4rger");
  EXPECT_EQ(IndexOf(list.get(), "\xE4RGER"), 0);
}

TEST_F(ParamsListTest, AddTrimsOnlyToDecide) {
  ParamsListPtr list(NewParamsList());
  // Names made only of whitespace or control characters count as blank and are refused, leaving
  // Count at 0.
  for (const char* blank : {"", "  ", "\t\r\n", "\x01 \x1F"}) {
    EXPECT_EQ(Add(list.get(), blank, Variant(1)), nullptr) << "[" << blank << "]";
  }
  EXPECT_EQ(list->Count, 0);
  // Trimming only decides whether the name is blank: name and key keep the leading space, so "A"
  // is not found but " a" is.
  TqelParamsListItem* item = Add(list.get(), " A", Variant::FromText("x"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(ItemName(item), " A");
  EXPECT_EQ(ItemKey(item), " a");
  // An assigned value gives State 2; TypeTag stays 0 whatever the value type.
  EXPECT_EQ(item->State, 2);
  EXPECT_EQ(item->TypeTag, 0);
  EXPECT_EQ(item->Value.vt, VT_BSTR);
  EXPECT_EQ(IndexOf(list.get(), "A"), -1);
  EXPECT_EQ(IndexOf(list.get(), " a"), 0);

  // The row marker holds a null value yet gets State 2, unlike SetItemValue with a null value,
  // which leaves State 0.
  TqelParamsListItem* row = AddRow(list.get());
  EXPECT_EQ(ItemName(row), QEL_NEW_ROW);
  EXPECT_EQ(row->Value.vt, VT_NULL);
  EXPECT_EQ(row->State, 2);
}

TEST_F(ParamsListTest, GetValueAndSetValue) {
  ParamsListPtr empty(NewParamsList());
  // A missing name yields an empty variant, which GetValueDef replaces with its default.
  EXPECT_EQ(GetValue(empty.get(), "X").Type(), VT_EMPTY) << "unassigned, never null";
  EXPECT_EQ(GetValueDef(empty.get(), "X", Variant(7)).ToInt(), 7);

  ParamsListPtr list = ListOf({"COMMAND"});
  // With create false a missing name adds nothing and returns null.
  EXPECT_EQ(SetValue(list.get(), "RESULT", Variant(5), false), nullptr);
  EXPECT_EQ(list->Count, 1);

  // With create true the new item keeps the caller's spelling; later lookups in any case find it.
  TqelParamsListItem* result = SetValue(list.get(), "Result", Variant(5), true);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(list->Count, 2);
  EXPECT_EQ(ItemName(result), "Result");
  EXPECT_EQ(result->Value.vt, VT_I4);
  // Setting a text on the existing item replaces its integer value and type.
  EXPECT_EQ(SetValue(list.get(), "RESULT", Variant::FromText("done"), false), result);
  EXPECT_EQ(GetValue(list.get(), "result").ToText(), "done");
  // A blank name is refused even when create is true.
  EXPECT_EQ(SetValue(list.get(), "   ", Variant(1), true), nullptr);
  EXPECT_EQ(list->Count, 2);
}

TEST_F(ParamsListTest, SetItemValueKeepsNumericTypes) {
  ParamsListPtr list = ListOf({"V"});
  TqelParamsListItem* item = list->Items[0];
  // Each numeric type built from 100 keeps its VARTYPE when stored and reads back as the same
  // number.
  for (const VARTYPE type : {VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_BOOL, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8}) {
    const auto value = Variant(static_cast<std::int32_t>(100)).ChangeType(type);
    ASSERT_TRUE(value.has_value()) << type;
    SetItemValue(item, *value);
    EXPECT_EQ(item->Value.vt, type);
    EXPECT_EQ(ItemValue(item).ToDouble(), value->ToDouble()) << type;
  }
  // 65535 is the largest VT_UI2 value; it must come back with both its type and its value
  // unchanged.
  VARIANT word;
  VariantInit(&word);
  word.vt = VT_UI2;
  word.uiVal = 65535;
  SetItemValue(item, Variant(word));
  EXPECT_EQ(item->Value.vt, VT_UI2);
  EXPECT_EQ(item->Value.uiVal, 65535);

  SetItemValue(item, Variant::FromText("text"));
  EXPECT_EQ(item->Value.vt, VT_BSTR);
  EXPECT_EQ(ItemValue(item).ToText(), "text");
}

TEST_F(ParamsListTest, StateFollowsTheStoredValue) {
  TqelParamsListItem* item = kHostItemClass.NewInstance(&kHostItemClass);  // State 0, as a host makes it
  // Null and empty values leave State 0; any real value, even 0, sets State 2.
  SetItemValue(item, Variant::Null());
  EXPECT_EQ(item->State, 0);
  SetItemValue(item, Variant());
  EXPECT_EQ(item->State, 0);
  SetItemValue(item, Variant(0));
  EXPECT_EQ(item->State, 2);
  item->ClassRef->Destroy(item);
}

TEST_F(ParamsListTest, BrokenRulesRaiseTheirAssertions) {
  ParamsListPtr list = ListOf({"A"});
  ParamsListPtr empty(NewParamsList());
  // Value-initialized, so Magic is 0 and the list fails the mark check.
  TqelParamsList unmarked{};
  unmarked.ClassRef = ParamsListClass();
  unmarked.Count = 0;

  EXPECT_EQ(FindItem(&unmarked, "A"), nullptr) << "an empty list answers none before any check";
  const struct {
    const char* what;
    std::function<void()> action;
    const char* message_start;
  } cases[] = {
      {"IndexOf without mark", [&] { IndexOf(&unmarked, "A"); }, "Assertion failure"},
      {"AppendAll from unmarked", [&] { AppendAll(list.get(), &unmarked); }, "Assertion failure"},
      {"PutItem past the end", [&] { PutItem(list.get(), 1, nullptr); }, "Assertion failure"},
      {"PutItem below 0", [&] { PutItem(list.get(), -1, nullptr); }, "Assertion failure"},
      {"GetValueStrict", [&] { GetValueStrict(list.get(), "B"); }, "Parameter is not defined"},
      {"SetValueStrict", [&] { SetValueStrict(list.get(), "B", Variant(1)); }, "Parameter is not defined"},
      {"GetValueStrict on empty", [&] { GetValueStrict(empty.get(), "B"); }, "Parameter is not defined"},
  };
  // Raises checks both the exception type and that the message starts with the given text.
  for (const auto& c : cases) {
    EXPECT_TRUE(test::Raises<EAssertionFailed>(c.action, c.message_start, test::MessageIs::kStartingWith)) << c.what;
  }
  // The strict forms succeed on an existing name in any case and never add items, so Count stays
  // 1.
  EXPECT_EQ(GetValueStrict(list.get(), "a").ToInt(), 0);
  EXPECT_EQ(SetValueStrict(list.get(), "a", Variant(9)), list->Items[0]);
  EXPECT_EQ(GetValue(list.get(), "A").ToInt(), 9);
  EXPECT_EQ(list->Count, 1);
}

// --- Items: copies, removal, growth -----------------------------------------

TEST_F(ParamsListTest, AddCopyAssignsNameKeyTagAndState) {
  // The source is a host list, so the original is a HostItem; the copy in the module list must be
  // of the module's item class.
  ParamsListPtr source(NewParamsList(&kHostListClass));
  TqelParamsListItem* original = Add(source.get(), "Speed", Variant(3));
  original->TypeTag = VT_I4;
  original->State = 0;
  ParamsListPtr target(NewParamsList());
  TqelParamsListItem* copy = AddCopy(target.get(), original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ClassRef, ParamsListItemClass());
  EXPECT_EQ(copy->Name, original->Name) << "texts are shared, not copied";
  EXPECT_EQ(copy->TypeTag, VT_I4);
  EXPECT_EQ(copy->State, 0);
  EXPECT_EQ(ItemValue(copy).ToInt(), 3);
  EXPECT_NE(copy->Value.vt, VT_EMPTY);
}

TEST_F(ParamsListTest, AppendAllCopiesInOrder) {
  ParamsListPtr target = ListOf({"X"});
  ParamsListPtr empty(NewParamsList());
  // A null or empty source returns false and leaves the target unchanged.
  EXPECT_FALSE(AppendAll(target.get(), nullptr));
  EXPECT_FALSE(AppendAll(target.get(), empty.get()));
  EXPECT_EQ(target->Count, 1);

  // Values are 0, 1, 2, so the copied B at target index 3 holds 2.
  ParamsListPtr source = ListOf({"A", QEL_NEW_ROW, "B"});
  EXPECT_TRUE(AppendAll(target.get(), source.get()));
  ASSERT_EQ(target->Count, 4);
  EXPECT_EQ(ItemName(target->Items[1]), "A");
  EXPECT_EQ(ItemName(target->Items[2]), QEL_NEW_ROW);
  EXPECT_EQ(ItemValue(target->Items[3]).ToInt(), 2);
  EXPECT_EQ(source->Count, 3);

  // A list appended to itself is copied once, even though growing moves it.
  EXPECT_TRUE(AppendAll(target.get(), target.get()));
  // 4 + 4 = 8: indexes 4 to 7 repeat X, A, the row marker and B.
  ASSERT_EQ(target->Count, 8);
  EXPECT_EQ(ItemName(target->Items[4]), "X");
  EXPECT_EQ(ItemName(target->Items[7]), "B");
}

TEST_F(ParamsListTest, DeleteClearAndPutItem) {
  ParamsListPtr list(NewParamsList(&kHostListClass));
  for (const char* name : {"A", "B", "C", "D"}) Add(list.get(), name, Variant::FromText(name));
  // Delete frees the item through its class (one host destroy) and shifts later items down.
  Delete(list.get(), 1);
  EXPECT_EQ(g_host.destroyed_items, 1);
  ASSERT_EQ(list->Count, 3);
  EXPECT_EQ(ItemName(GetItem(list.get(), 1)), "C");
  // Indexes outside 0..Count-1 are ignored without an assertion, unlike PutItem.
  for (const std::int32_t outside : {-1, 3, 100}) Delete(list.get(), outside);
  EXPECT_EQ(list->Count, 3);
  EXPECT_EQ(GetItem(list.get(), 3), nullptr);
  EXPECT_EQ(GetItem(list.get(), -1), nullptr);

  TqelParamsListItem* old = GetItem(list.get(), 0);
  TqelParamsListItem* replacement = kHostItemClass.NewInstance(&kHostItemClass);
  // PutItem swaps the pointer without destroying the old item, so the test frees it itself.
  PutItem(list.get(), 0, replacement);
  EXPECT_EQ(GetItem(list.get(), 0), replacement);
  EXPECT_EQ(g_host.destroyed_items, 1) << "the replaced item is the caller's";
  old->ClassRef->Destroy(old);

  Clear(list.get());
  EXPECT_EQ(g_host.clears, 1) << "the list's own Clear runs";
  // 5 = 1 deleted + the replaced item freed by hand + the 3 items Clear frees.
  EXPECT_EQ(g_host.destroyed_items, 5);
  EXPECT_EQ(list->Count, 0);
}

TEST_F(ParamsListTest, GrowsToManyItems) {
  ParamsListPtr list(NewParamsList());
  // 3000 Adds force many regrowths through the module's Grow; HeapValidate then checks the Items
  // block on the process heap.
  for (int i = 0; i < 3000; ++i) Add(list.get(), "item" + std::to_string(i), Variant(i));
  ASSERT_EQ(list->Count, 3000);
  EXPECT_GE(list->Capacity, 3000);
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, list->Items));
  EXPECT_EQ(IndexOf(list.get(), "ITEM2999"), 2999);
  EXPECT_EQ(GetValue(list.get(), "item1234").ToInt(), 1234);
  // After Clear the list takes new items again.
  Clear(list.get());
  EXPECT_EQ(list->Count, 0);
  Add(list.get(), "again", Variant(1));
  EXPECT_EQ(list->Count, 1);
}

// --- A host's list --------------------------------------------------------------

TEST_F(ParamsListTest, ItemsAddedToAHostListAreOfTheHostsClass) {
  ParamsListPtr host(NewParamsList(&kHostListClass));
  // All three additions (SetValue with create, Add, AddRow) create items through HostItemNew.
  SetValue(host.get(), "RESULT", Variant(1), true);
  Add(host.get(), "EVENT-TYPE", Variant::FromText("PORT-OPEN"));
  AddRow(host.get());
  ASSERT_EQ(host->Count, 3);
  EXPECT_EQ(g_host.new_items, 3);
  EXPECT_GE(g_host.grows, 2) << "growth goes through the host's Grow";
  for (int i = 0; i < host->Count; ++i) {
    EXPECT_EQ(host->Items[i]->ClassRef, &kHostItemClass);
    EXPECT_EQ(reinterpret_cast<HostItem*>(host->Items[i])->host_mark, kHostMark);
  }
  // The -2 range from 0 stops at the row marker at index 2, and EVENT-TYPE at 1 lies inside it.
  EXPECT_EQ(IndexOf(host.get(), "event-type", 0, -2), 1);
  EXPECT_EQ(ParamText(host.get(), "Event-Type"), "PORT-OPEN");
  EXPECT_EQ(ClassNameOf(host.get()), "THostParamsList");
}

TEST_F(ParamsListTest, AppendAllCopiesThroughTheReceivingListsAddCopy) {
  ParamsListPtr module_list = ListOf({"A", "B", QEL_NEW_ROW});
  ParamsListPtr host(NewParamsList(&kHostListClass));

  // Into a host list: the host's AddCopy makes the copies, of its class.
  EXPECT_TRUE(AppendAll(host.get(), module_list.get()));
  // Each of the three items goes through HostAddCopy, which calls the host Assign once per item.
  EXPECT_EQ(g_host.add_copies, 3);
  EXPECT_EQ(g_host.assigns, 3);
  ASSERT_EQ(host->Count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host->Items[i]->ClassRef, &kHostItemClass);

  // From a host list into the module's: the module's AddCopy runs, and the
  // host's is not asked to copy into its own list.
  host->Items[0]->TypeTag = VT_BSTR;
  ParamsListPtr target(NewParamsList());
  EXPECT_TRUE(AppendAll(target.get(), host.get()));
  // Unchanged at 3: copying into a module list uses the module's AddCopy.
  EXPECT_EQ(g_host.add_copies, 3);
  EXPECT_EQ(host->Count, 3);
  ASSERT_EQ(target->Count, 3);
  EXPECT_EQ(target->Items[0]->ClassRef, ParamsListItemClass());
  EXPECT_EQ(target->Items[0]->TypeTag, VT_BSTR);
  EXPECT_EQ(ItemName(target->Items[2]), QEL_NEW_ROW);

  // Mixed items in one list are each freed by their own class.
  PutItem(target.get(), 1, [&] {
    TqelParamsListItem* host_item = host->Items[1];
    host->Items[1] = target->Items[1];  // swap one item between the lists
    return host_item;
  }());
  const int destroyed_before = g_host.destroyed_items;
  target.reset();
  // Freeing target destroys exactly one host item; its module items go through the module's class,
  // which g_host does not count.
  EXPECT_EQ(g_host.destroyed_items, destroyed_before + 1);
  host.reset();
  EXPECT_EQ(g_host.destroyed_lists, 1);
  // The host list's Destroy frees its two host items and, through its class, the module item it
  // was given.
  EXPECT_EQ(g_host.destroyed_items, destroyed_before + 3);
}

// --- Short forms and the guarded list ----------------------------------------------

TEST_F(ParamsListTest, ShortFormsReadHostParameters) {
  VARIANT handle;
  VariantInit(&handle);
  handle.vt = VT_UI4;
  // Above the int32 maximum, so ParamInt gives no value while ParamUInt32 returns it.
  handle.ulVal = 0x80001000u;
  ParamsListPtr params(NewParamsList());
  Add(params.get(), "COMMAND", Variant::FromText("LOAD"));
  Add(params.get(), "CONFIG-ID", Variant(12));
  Add(params.get(), "HANDLE", Variant(handle));
  Add(params.get(), "TEMPORARY-LOAD", Variant(true));
  Add(params.get(), "VALUE", Variant::Null());

  EXPECT_EQ(ParamText(params.get(), "command"), "LOAD");
  EXPECT_EQ(ParamTextStrict(params.get(), "COMMAND"), "LOAD");
  EXPECT_EQ(ParamText(params.get(), "CONFIG-ID"), "12");
  EXPECT_EQ(ParamTextStrict(params.get(), "CONFIG-ID"), std::nullopt) << "a number is not text";
  EXPECT_EQ(ParamInt(params.get(), "CONFIG-ID"), 12);
  EXPECT_EQ(ParamInt(params.get(), "HANDLE"), std::nullopt);
  EXPECT_EQ(ParamUInt32(params.get(), "HANDLE"), 0x80001000u);
  EXPECT_EQ(ParamBool(params.get(), "TEMPORARY-LOAD"), true);
  // A null value gives no text, though ParamValue still finds the item; a missing name or a null
  // list gives no value.
  EXPECT_EQ(ParamText(params.get(), "VALUE"), std::nullopt);
  EXPECT_TRUE(ParamValue(params.get(), "VALUE").has_value());
  EXPECT_EQ(ParamValue(params.get(), "MISSING"), std::nullopt);
  EXPECT_EQ(ParamText(nullptr, "COMMAND"), std::nullopt);
}

TEST_F(ParamsListTest, ThreadParamsListGuardsOneList) {
  TqelThreadParamsList guarded;
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Names t{t}-{i} differ across threads, so 4 * 200 = 800 distinct items are expected.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The lock is held only for one SetValue; without it concurrent growth could lose items.
        LockedList locked(guarded);
        SetValue(&*locked, "t" + std::to_string(t) + "-" + std::to_string(i), Variant(i), true);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ReadLockedList locked(guarded);
  EXPECT_TRUE(CheckMagic(&*locked));
  EXPECT_EQ(locked->Count, kThreads * kEach);
  // Keys are lower-cased, so "T3-199" finds the item added as "t3-199".
  EXPECT_EQ(GetValue(&*locked, "T3-199").ToInt(), 199);
}

}  // namespace
}  // namespace zv
