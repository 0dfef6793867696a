/*
 * Turns a published property's kind into the settings store's value kind and keeps one row of
 * function pointers per value kind, placed at the kind's index. The store's operation gets a kind
 * from ValueKindOf (a BeforeProcessItem hook may then change it), fetches the row with
 * ValueKindOps and calls it with a slot. The row loads a property or a virtual item, or yields
 * what a save stores. Rows are built at compile time, some copied from a shared row and relabelled
 * by As, and a static_assert ties the array's order to WregValueKind. A row's encoded flag tells
 * the slot that the stored text is an EncodeValue result.
 */
#include "settings/wreg_value_kinds.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "component/component.h"
#include "settings/cfg_options.h"
#include "settings/property_path.h"
#include "settings/value_codec.h"

namespace zv {

WregValueKind ValueKindOf(const PropInfo& prop) {
  switch (prop.kind) {
    case PropKind::kInteger:
      return WregValueKind::kInteger;
    case PropKind::kInt64:
      return WregValueKind::kInt64;
    case PropKind::kFloat:
      return WregValueKind::kFloat;
    case PropKind::kText:
      return WregValueKind::kString;
    case PropKind::kChar:
      return WregValueKind::kChar;
    case PropKind::kEnumeration:
      return WregValueKind::kEnumeration;
    case PropKind::kVariant:
      return WregValueKind::kVariant;
    case PropKind::kObject:
      // Object properties are split by what they hold: a string list or a component reference has
      // a stored form, and any other object gets kOther, whose save deletes the stored value.
      if (prop.object_kind == ObjectKind::kStringList) return WregValueKind::kStringList;
      if (prop.object_kind == ObjectKind::kReference) return WregValueKind::kComponent;
      return WregValueKind::kOther;
    case PropKind::kSet:
    case PropKind::kEvent:
      return WregValueKind::kOther;
  }
  // Reached only when prop.kind holds a value outside the enumerators handled above.
  return WregValueKind::kOther;
}

namespace {

using Kind = WregValueKind;

// A kind without stored form: loading leaves the property, a virtual item
// gets no value, and saving deletes what is stored.
constexpr WregValueKindOps kNoStoredForm{
    .kind = Kind::kOther,
    .encoded = false,
    .load = [](WregSlot&, Persistent&, const PropInfo&, Persistent&) {},
    .load_virtual = [](WregSlot&) -> std::optional<Variant> { return std::nullopt; },
    .save = [](const Persistent&, const PropInfo&) -> WregStoredValue { return {}; },
    .save_virtual = [](const Variant&) -> WregStoredValue { return {}; },
};

// 64-bit integers are stored as their low 32 bits.
constexpr WregValueKindOps kInteger{
    .kind = Kind::kInteger,
    .encoded = false,
    .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
               Persistent&) { SetOrdProp(object, prop, slot.ReadInteger()); },
    .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(slot.ReadInteger()); },
    .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
      // For a kInt64 row this cast keeps the low 32 bits, so 4294967301 is stored as 5.
      return static_cast<std::int32_t>(GetOrdProp(object, prop));
    },
    .save_virtual = [](const Variant& value) -> WregStoredValue { return VariantToInteger(value); },
};

// Copies a row and changes only its kind, so kNone and kOther behave as kNoStoredForm and kInt64
// as kInteger; the new kind must still equal the row's index in kValueKinds.
constexpr WregValueKindOps As(WregValueKindOps ops, Kind kind) {
  ops.kind = kind;
  return ops;
}

// In WregValueKind's order: a kind is its row's index.
constexpr std::array kValueKinds{
    As(kNoStoredForm, Kind::kNone),
    kInteger,
    As(kInteger, Kind::kInt64),
    WregValueKindOps{
        .kind = Kind::kFloat,
        .encoded = false,
        .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
                   Persistent&) { SetFloatProp(object, prop, slot.ReadFloat()); },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(slot.ReadFloat()); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          return GetFloatProp(object, prop);
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return VariantToFloat(value); },
    },
    WregValueKindOps{
        .kind = Kind::kString,
        .encoded = true,
        .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
                   Persistent&) { SetStrProp(object, prop, DecodeValue(slot.ReadText())); },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(DecodeValue(slot.ReadText())); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          // An empty text reaches Store as an empty string, which stores nothing.
          return EncodeValue(GetStrProp(object, prop));
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return EncodeValue(value.ToString()); },
    },
    // A character is stored as its decimal code.
    WregValueKindOps{
        .kind = Kind::kChar,
        .encoded = true,
        .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
                   Persistent&) { SetOrdProp(object, prop, StrToInt(DecodeValue(slot.ReadText()))); },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(DecodeValue(slot.ReadText())); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          // A character with code 65 is saved as EncodeValue("65"). Loading runs StrToInt on the
          // decoded text, so stored text that is no number raises, and Load catches that.
          return EncodeValue(IntToStr(GetOrdProp(object, prop)));
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return EncodeValue(value.ToString()); },
    },
    // An enumeration (Booleans too) is stored as its value's name; an empty
    // name leaves the property.
    WregValueKindOps{
        .kind = Kind::kEnumeration,
        .encoded = false,
        .load =
            [](WregSlot& slot, Persistent& object, const PropInfo& prop, Persistent&) {
              const std::string text = slot.ReadText();
              if (!text.empty()) SetEnumProp(object, prop, text);
            },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(slot.ReadText()); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          // The enumeration value's name, for example "True" for a Boolean.
          return GetEnumProp(object, prop);
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return value.ToString(); },
    },
    WregValueKindOps{
        .kind = Kind::kVariant,
        .encoded = false,
        .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
                   Persistent&) { SetVariantProp(object, prop, Variant(slot.ReadText())); },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(slot.ReadText()); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          // Loading hands the stored text back as a text Variant, so a variant saved from the
          // number 3 loads as the text "3".
          return GetVariantProp(object, prop).ToString();
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return value.ToString(); },
    },
    // A string list is stored as its lines, each followed by CR LF;
    // "[[Null]]" empties it.
    WregValueKindOps{
        .kind = Kind::kStringList,
        .encoded = true,
        .load =
            [](WregSlot& slot, Persistent& object, const PropInfo& prop, Persistent&) {
              // The raw stored text, not yet decoded, is what is compared with kNullValue and what
              // the sink receives.
              const std::string text = slot.ReadText();
              TStringList& list = GetStringsProp(object, prop);
              if (text == TWreg::kNullValue) {
                list.Clear();
              } else {
                list.SetText(DecodeValue(text));
              }
              // Runs after the list has been filled or cleared, and only for objects that
              // implement StoredTextSink.
              if (auto* sink = dynamic_cast<StoredTextSink*>(&object)) sink->StoredTextLoaded(prop.name, text);
            },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(DecodeValue(slot.ReadText())); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          // Text() ends each line with CR LF, so an empty list yields empty text and the save
          // deletes the stored value.
          return EncodeValue(GetStringsProp(object, prop).Text());
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return EncodeValue(value.ToString()); },
    },
    // A component reference is stored as the component's dotted path;
    // "[[Null]]" clears it.
    WregValueKindOps{
        .kind = Kind::kComponent,
        .encoded = false,
        .load =
            [](WregSlot& slot, Persistent& object, const PropInfo& prop, Persistent& root) {
              // An empty text changes nothing, and a path that finds no component below root also
              // changes nothing.
              const std::string text = slot.ReadText();
              if (text == TWreg::kNullValue) {
                // Docking references are set up by the docking itself.
                if (prop.name.find("Dock") == std::string::npos) SetObjectProp(object, prop, nullptr);
              } else if (!text.empty()) {
                // A component that is not there (yet) leaves the reference alone.
                if (Component* target = FindComponentByPath(text, root)) SetObjectProp(object, prop, target);
              }
            },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(slot.ReadText()); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          // A null reference, or an object that is not a Component, yields the empty variant, so
          // the save deletes the stored value.
          if (auto* target = dynamic_cast<Component*>(GetObjectProp(object, prop))) return ComponentPath(*target);
          return {};
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return value.ToString(); },
    },
    As(kNoStoredForm, Kind::kOther),
};

// Checks that each row's kind equals its index and that there is exactly one row per enumerator up
// to kOther (11 rows). ValueKindOps indexes the array by the enum value, so a reordered
// enumeration or row would otherwise hand out another kind's functions.
constexpr bool EveryKindAtItsIndex() {
  for (std::size_t i = 0; i < kValueKinds.size(); ++i) {
    if (static_cast<std::size_t>(kValueKinds[i].kind) != i) return false;
  }
  return kValueKinds.size() == static_cast<std::size_t>(Kind::kOther) + 1;
}
static_assert(EveryKindAtItsIndex(), "kValueKinds lists every WregValueKind once, in order");

}  // namespace

const WregValueKindOps& ValueKindOps(WregValueKind kind) {
  // For example, static_cast<WregValueKind>(42) gives index 42, which is not below 11, so the
  // kOther row is returned.
  const auto index = static_cast<std::size_t>(kind);
  // A kind a hook made up from a number outside the enumeration stores
  // nothing.
  return index < kValueKinds.size() ? kValueKinds[index] : kValueKinds[static_cast<std::size_t>(Kind::kOther)];
}

}  // namespace zv
