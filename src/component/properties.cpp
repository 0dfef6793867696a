/*
 * Implements name-based property access over each class's PropInfo records: every function checks
 * the property's kind, then calls its get, set or bind function, which exchange values as a
 * PropValue variant. Ordinal kinds share one int64 path, and enumerations and sets are converted
 * to and from text through their value names. Held objects take new values by Assign, while
 * references are assigned directly.
 */
#include "component/properties.h"

#include "base/text.h"
#include "component/collection.h"
#include "component/string_list.h"

namespace zv {

namespace {

[[noreturn]] void WrongKind(const PropInfo& prop) {
  throw EPropertyError("Invalid property type: " + prop.name);
}

[[noreturn]] void ReadOnly(const PropInfo& prop) { throw EPropertyError("Property " + prop.name + " is read-only"); }

bool IsOrdinal(PropKind kind) {
  return kind == PropKind::kInteger || kind == PropKind::kInt64 || kind == PropKind::kChar ||
         kind == PropKind::kEnumeration || kind == PropKind::kSet;
}

void Require(const PropInfo& prop, PropKind kind) {
  if (prop.kind != kind) WrongKind(prop);
}

// Every setter goes through here, so a property without a set function raises read-only instead of
// being skipped.
void Write(Persistent& object, const PropInfo& prop, const PropValue& value) {
  if (!prop.set) ReadOnly(prop);
  prop.set(object, value);
}

}  // namespace

const PropInfo* FindPropInfo(const Persistent& object, std::string_view name) {
  return object.GetClass().FindProperty(name);
}

const PropInfo& GetPropInfo(const Persistent& object, std::string_view name) {
  const PropInfo* prop = FindPropInfo(object, name);
  if (prop == nullptr) throw EPropertyError("Property " + std::string(name) + " does not exist");
  return *prop;
}

std::int64_t GetOrdProp(const Persistent& object, const PropInfo& prop) {
  if (!IsOrdinal(prop.kind)) WrongKind(prop);
  return std::get<std::int64_t>(prop.get(object));
}

void SetOrdProp(Persistent& object, const PropInfo& prop, std::int64_t value) {
  if (!IsOrdinal(prop.kind)) WrongKind(prop);
  Write(object, prop, value);
}

std::string GetEnumProp(const Persistent& object, const PropInfo& prop) {
  Require(prop, PropKind::kEnumeration);
  const std::int64_t ordinal = GetOrdProp(object, prop);
  const auto& names = prop.enum_info->values;
  // Ordinals outside the value names come back as decimal text, e.g. 5 for an enumeration with
  // three names gives "5".
  if (ordinal < 0 || ordinal >= static_cast<std::int64_t>(names.size())) return std::to_string(ordinal);
  return names[static_cast<std::size_t>(ordinal)];
}

void SetEnumProp(Persistent& object, const PropInfo& prop, std::string_view value_name) {
  Require(prop, PropKind::kEnumeration);
  const int ordinal = prop.enum_info->IndexOf(Trim(value_name));
  if (ordinal < 0) throw EPropertyError("Invalid property value " + std::string(value_name) + " for " + prop.name);
  Write(object, prop, std::int64_t{ordinal});
}

std::string GetSetProp(const Persistent& object, const PropInfo& prop) {
  Require(prop, PropKind::kSet);
  const std::int64_t mask = GetOrdProp(object, prop);
  std::string text = "[";
  const auto& names = prop.enum_info->values;
  // Bit i stands for value name i, for bits 0 to 62 only; e.g. names {a,b,c} and mask 5 give
  // "[a,c]", and mask 0 gives "[]".
  for (std::size_t i = 0; i < names.size() && i < 63; ++i) {
    if ((mask >> i) & 1) {
      if (text.size() > 1) text += ',';
      text += names[i];
    }
  }
  return text + "]";
}

void SetSetProp(Persistent& object, const PropInfo& prop, std::string_view text) {
  Require(prop, PropKind::kSet);
  std::string_view body = Trim(text);
  // Brackets are optional but must be paired: "[a, c]" and "a,c" both give mask 5 for names
  // {a,b,c}, while "[" or "[a" raise.
  if (!body.empty() && body.front() == '[') {
    if (body.size() < 2 || body.back() != ']') {
      throw EPropertyError("Invalid property value " + std::string(text) + " for " + prop.name);
    }
    body = body.substr(1, body.size() - 2);
  }
  std::int64_t mask = 0;
  // An empty or blank body sets the empty set rather than failing on an empty element.
  if (!Trim(body).empty()) {
    for (const std::string& element : SplitText(body, ",")) {
      const int ordinal = prop.enum_info->IndexOf(Trim(element));
      // Elements are trimmed and must name a value with index below 63, so the shift stays inside
      // the signed 64-bit mask.
      if (ordinal < 0 || ordinal >= 63) {
        throw EPropertyError("Invalid property value " + std::string(text) + " for " + prop.name);
      }
      mask |= std::int64_t{1} << ordinal;
    }
  }
  Write(object, prop, mask);
}

double GetFloatProp(const Persistent& object, const PropInfo& prop) {
  Require(prop, PropKind::kFloat);
  return std::get<double>(prop.get(object));
}

void SetFloatProp(Persistent& object, const PropInfo& prop, double value) {
  Require(prop, PropKind::kFloat);
  Write(object, prop, value);
}

std::string GetStrProp(const Persistent& object, const PropInfo& prop) {
  Require(prop, PropKind::kText);
  return std::get<std::string>(prop.get(object));
}

void SetStrProp(Persistent& object, const PropInfo& prop, std::string value) {
  Require(prop, PropKind::kText);
  Write(object, prop, std::move(value));
}

Variant GetVariantProp(const Persistent& object, const PropInfo& prop) {
  Require(prop, PropKind::kVariant);
  return std::get<Variant>(prop.get(object));
}

void SetVariantProp(Persistent& object, const PropInfo& prop, Variant value) {
  Require(prop, PropKind::kVariant);
  Write(object, prop, std::move(value));
}

TObject* GetObjectProp(const Persistent& object, const PropInfo& prop) {
  Require(prop, PropKind::kObject);
  return std::get<TObject*>(prop.get(object));
}

void SetObjectProp(Persistent& object, const PropInfo& prop, TObject* value) {
  Require(prop, PropKind::kObject);
  // References are stored as given, null included; the other object kinds keep their held object
  // and only copy the value into it.
  if (prop.object_kind == ObjectKind::kReference) {
    Write(object, prop, value);
    return;
  }
  TObject* held = GetObjectProp(object, prop);
  if (held == nullptr) throw EPropertyError("Property " + prop.name + " holds no object");
  if (value == nullptr) throw EPropertyError("Invalid property value for " + prop.name);
  // String lists are copied with TStringList::Assign, which raises the held list's change events;
  // all other held kinds use the Persistent Assign of the held object.
  if (prop.object_kind == ObjectKind::kStringList) {
    auto* source = dynamic_cast<TStringList*>(value);
    if (source == nullptr) throw EPropertyError("Invalid property value for " + prop.name);
    static_cast<TStringList*>(held)->Assign(*source);
    return;
  }
  auto* source = dynamic_cast<Persistent*>(value);
  if (source == nullptr) throw EPropertyError("Invalid property value for " + prop.name);
  static_cast<Persistent*>(held)->Assign(*source);
}

TStringList& GetStringsProp(const Persistent& object, const PropInfo& prop) {
  if (prop.kind != PropKind::kObject || prop.object_kind != ObjectKind::kStringList) WrongKind(prop);
  TObject* held = GetObjectProp(object, prop);
  if (held == nullptr) throw EPropertyError("Property " + prop.name + " holds no object");
  return *static_cast<TStringList*>(held);
}

std::string GetEventHandlerName(const Persistent& object, const PropInfo& prop) {
  Require(prop, PropKind::kEvent);
  return std::get<std::string>(prop.get(object));
}

void SetEventHandler(Persistent& object, const PropInfo& prop, Persistent& handler_owner,
                     std::string_view handler_name) {
  Require(prop, PropKind::kEvent);
  // The empty name clears the binding with no function and an empty handler name.
  if (handler_name.empty()) {
    prop.bind(object, nullptr, {});
    return;
  }
  const HandlerInfo* handler = handler_owner.GetClass().FindHandler(handler_name);
  if (handler == nullptr) {
    throw EPropertyError("Method " + std::string(handler_name) + " not found in " + handler_owner.ClassName());
  }
  // The handler's signature must equal the event's before binding, so a handler of another shape
  // is never stored.
  if (handler->signature != prop.event_signature) {
    throw EPropertyError("Method " + handler->name + " does not match event " + prop.name);
  }
  // The bound function lives only for this call; prop.bind receives a pointer to it together with
  // the handler's name.
  const std::any function = handler->bind(handler_owner);
  prop.bind(object, &function, handler->name);
}

void CopyProperties(const Persistent& source, Persistent& target) {
  // Properties are matched by name and kind, so a target of another class takes whatever
  // same-named properties it has; missing or differently typed ones are skipped.
  for (const PropInfo* prop : source.GetClass().Properties()) {
    if (prop->kind == PropKind::kEvent) continue;
    const PropInfo* target_prop = FindPropInfo(target, prop->name);
    if (target_prop == nullptr || target_prop->kind != prop->kind) continue;
    // Held objects are copied only between the same object kinds, and only when the source holds
    // one that is not already the target's own object.
    if (prop->kind == PropKind::kObject && prop->object_kind != ObjectKind::kReference) {
      if (target_prop->object_kind != prop->object_kind) continue;
      TObject* held = GetObjectProp(source, *prop);
      if (held != nullptr && held != GetObjectProp(target, *target_prop)) SetObjectProp(target, *target_prop, held);
      continue;
    }
    // Read-only target properties are skipped silently here, unlike the setters above, which
    // raise.
    if (target_prop->set) target_prop->set(target, prop->get(source));
  }
}

}  // namespace zv
