#include "settings/wreg_value_kinds.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "component/component.h"
#include "settings/property_path.h"
#include "settings/value_codec.h"

namespace zv {

TWregValueKind ValueKindOf(const PropInfo& prop) {
  switch (prop.kind) {
    case PropKind::Integer:
      return TWregValueKind::vkInteger;
    case PropKind::Int64:
      return TWregValueKind::vkInt64;
    case PropKind::Float:
      return TWregValueKind::vkFloat;
    case PropKind::Text:
      return TWregValueKind::vkString;
    case PropKind::Char:
      return TWregValueKind::vkChar;
    case PropKind::Enumeration:
      return TWregValueKind::vkEnumeration;
    case PropKind::Variant:
      return TWregValueKind::vkVariant;
    case PropKind::Object:
      if (prop.object_kind == ObjectKind::StringList) return TWregValueKind::vkStringList;
      if (prop.object_kind == ObjectKind::Reference) return TWregValueKind::vkComponent;
      return TWregValueKind::vkOther;
    case PropKind::Set:
    case PropKind::Event:
      return TWregValueKind::vkOther;
  }
  return TWregValueKind::vkOther;
}

namespace {

using Kind = TWregValueKind;

// A kind without stored form: loading leaves the property, a virtual item
// gets no value, and saving deletes what is stored.
constexpr WregValueKindOps kNoStoredForm{
    .kind = Kind::vkOther,
    .encoded = false,
    .load = [](WregSlot&, Persistent&, const PropInfo&, Persistent&) {},
    .load_virtual = [](WregSlot&) -> std::optional<Variant> { return std::nullopt; },
    .save = [](const Persistent&, const PropInfo&) -> WregStoredValue { return {}; },
    .save_virtual = [](const Variant&) -> WregStoredValue { return {}; },
};

// 64-bit integers are stored as their low 32 bits.
constexpr WregValueKindOps kInteger{
    .kind = Kind::vkInteger,
    .encoded = false,
    .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
               Persistent&) { SetOrdProp(object, prop, slot.ReadInteger()); },
    .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(slot.ReadInteger()); },
    .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
      return static_cast<std::int32_t>(GetOrdProp(object, prop));
    },
    .save_virtual = [](const Variant& value) -> WregStoredValue { return VariantToInteger(value); },
};

constexpr WregValueKindOps As(WregValueKindOps ops, Kind kind) {
  ops.kind = kind;
  return ops;
}

// In TWregValueKind's order: a kind is its row's index.
constexpr std::array kValueKinds{
    As(kNoStoredForm, Kind::vkNone),
    kInteger,
    As(kInteger, Kind::vkInt64),
    WregValueKindOps{
        .kind = Kind::vkFloat,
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
        .kind = Kind::vkString,
        .encoded = true,
        .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
                   Persistent&) { SetStrProp(object, prop, DecodeValue(slot.ReadText())); },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(DecodeValue(slot.ReadText())); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          return EncodeValue(GetStrProp(object, prop));
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return EncodeValue(value.ToString()); },
    },
    // A character is stored as its decimal code.
    WregValueKindOps{
        .kind = Kind::vkChar,
        .encoded = true,
        .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
                   Persistent&) { SetOrdProp(object, prop, StrToInt(DecodeValue(slot.ReadText()))); },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(DecodeValue(slot.ReadText())); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          return EncodeValue(IntToStr(GetOrdProp(object, prop)));
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return EncodeValue(value.ToString()); },
    },
    // An enumeration (Booleans too) is stored as its value's name; an empty
    // name leaves the property.
    WregValueKindOps{
        .kind = Kind::vkEnumeration,
        .encoded = false,
        .load =
            [](WregSlot& slot, Persistent& object, const PropInfo& prop, Persistent&) {
              const std::string text = slot.ReadText();
              if (!text.empty()) SetEnumProp(object, prop, text);
            },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(slot.ReadText()); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          return GetEnumProp(object, prop);
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return value.ToString(); },
    },
    WregValueKindOps{
        .kind = Kind::vkVariant,
        .encoded = false,
        .load = [](WregSlot& slot, Persistent& object, const PropInfo& prop,
                   Persistent&) { SetVariantProp(object, prop, Variant(slot.ReadText())); },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(slot.ReadText()); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          return GetVariantProp(object, prop).ToString();
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return value.ToString(); },
    },
    // A string list is stored as its lines, each followed by CR LF;
    // "[[Null]]" empties it.
    WregValueKindOps{
        .kind = Kind::vkStringList,
        .encoded = true,
        .load =
            [](WregSlot& slot, Persistent& object, const PropInfo& prop, Persistent&) {
              const std::string text = slot.ReadText();
              TStringList& list = GetStringsProp(object, prop);
              if (text == TWreg::kNullValue) {
                list.Clear();
              } else {
                list.SetText(DecodeValue(text));
              }
            },
        .load_virtual = [](WregSlot& slot) -> std::optional<Variant> { return Variant(DecodeValue(slot.ReadText())); },
        .save = [](const Persistent& object, const PropInfo& prop) -> WregStoredValue {
          return EncodeValue(GetStringsProp(object, prop).Text());
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return EncodeValue(value.ToString()); },
    },
    // A component reference is stored as the component's dotted path;
    // "[[Null]]" clears it.
    WregValueKindOps{
        .kind = Kind::vkComponent,
        .encoded = false,
        .load =
            [](WregSlot& slot, Persistent& object, const PropInfo& prop, Persistent& root) {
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
          if (auto* target = dynamic_cast<Component*>(GetObjectProp(object, prop))) return ComponentPath(*target);
          return {};
        },
        .save_virtual = [](const Variant& value) -> WregStoredValue { return value.ToString(); },
    },
    As(kNoStoredForm, Kind::vkOther),
};

constexpr bool EveryKindAtItsIndex() {
  for (std::size_t i = 0; i < kValueKinds.size(); ++i) {
    if (static_cast<std::size_t>(kValueKinds[i].kind) != i) return false;
  }
  return kValueKinds.size() == static_cast<std::size_t>(Kind::vkOther) + 1;
}
static_assert(EveryKindAtItsIndex(), "kValueKinds lists every TWregValueKind once, in order");

}  // namespace

const WregValueKindOps& ValueKindOps(TWregValueKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  // A kind a hook made up from a number outside the enumeration stores
  // nothing.
  return index < kValueKinds.size() ? kValueKinds[index] : kValueKinds[static_cast<std::size_t>(Kind::vkOther)];
}

}  // namespace zv
