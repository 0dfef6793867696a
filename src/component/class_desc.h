#pragma once
// Class descriptions: what generic code (form reader and writer, settings
// store, translator) knows about a class: its name, its parent class, its
// published properties in declaration order (the parent's first) and the
// handlers that event properties can be bound to by name. Descriptions are
// built once per class with ClassBuilder (class_builder.h) and never change.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "base/object.h"
#include "component/variant.h"

namespace zv {

class Persistent;
class Component;
class Collection;
class CollectionItem;

// A property access that cannot be done: no such property, a value of the
// wrong kind, an unknown enumeration name.
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

enum class PropKind {
  kInteger,      // 32-bit signed (or narrower) integer
  kInt64,        // 64-bit integer
  kFloat,        // floating point (single or double)
  kText,         // 8-bit text
  kChar,         // one 8-bit character
  kEnumeration,  // named values, Boolean included
  kSet,          // set of an enumeration, as a bit mask (bit n = value n)
  kVariant,      // Variant
  kObject,       // an object: see ObjectKind
  kEvent,        // an event property, bound to a handler
};

enum class ObjectKind {
  kNone,
  kStringList,  // a TStringList held by the object; changed in place
  kReference,   // a reference to a component held elsewhere; assigned
  kCollection,  // a Collection held by the object; changed in place
  kPersistent,  // another Persistent held by the object (its properties are
               // reached with dotted names, "Font.Size")
};

// The value names of an enumeration type, by ordinal.
struct EnumInfo {
  std::string name;
  std::vector<std::string> values;

  // The ordinal of a name (without regard to letter case), or -1.
  int IndexOf(std::string_view value_name) const;
};

// "False", "True".
const EnumInfo& BooleanInfo();

// A property value as generic code moves it: ordinal kinds (Integer, Int64,
// Char, Enumeration, Set) as int64, Float as double, Text (and an event's
// handler name) as string, Variant, Object as the object.
using PropValue = std::variant<std::int64_t, double, std::string, Variant, TObject*>;

struct PropInfo {
  std::string name;
  PropKind kind = PropKind::kInteger;
  const EnumInfo* enum_info = nullptr;  // Enumeration; Set: the element type
  ObjectKind object_kind = ObjectKind::kNone;
  std::int64_t min_value = 0;  // ordinal range of the property's C++ type
  std::int64_t max_value = 0;
  std::type_index event_signature = typeid(void);  // Event: the handler's signature

  // Reads the value; for Object the held object (may be null).
  std::function<PropValue(const Persistent&)> get;
  // Writes the value; empty for read-only properties, which for StringList,
  // Collection and Persistent objects means "changed in place".
  std::function<void(Persistent&, const PropValue&)> set;
  // Event: binds a handler (a std::function of the signature, held in the
  // std::any; null clears the event) with the name it is known by.
  std::function<void(Persistent&, const std::any*, std::string)> bind;

  // Form writer: whether the value is written at all, and the value that
  // need not be written.
  bool stored = true;
  std::function<bool(const Persistent&)> stored_if;
  std::optional<PropValue> default_value;
};

// A handler method of a class, by name: `bind` returns a std::function of
// `signature` (in a std::any) that calls the method on the given instance.
struct HandlerInfo {
  std::string name;
  std::type_index signature = typeid(void);
  std::function<std::any(Persistent&)> bind;
};

class ClassDesc {
 public:
  using ComponentFactory = Component* (*)(Component* owner);
  using ItemFactory = CollectionItem* (*)(Collection& collection);

  ClassDesc(std::string name, const ClassDesc* parent, std::vector<std::unique_ptr<PropInfo>> properties,
            std::vector<HandlerInfo> handlers, ComponentFactory create_component, ItemFactory create_item);
  ClassDesc(ClassDesc&&) = default;
  ClassDesc(const ClassDesc&) = delete;
  ClassDesc& operator=(const ClassDesc&) = delete;

  const std::string& Name() const { return name_; }
  const ClassDesc* Parent() const { return parent_; }
  bool InheritsFrom(const ClassDesc& other) const;
  // True when this class or one of its parents has the name (any case).
  bool InheritsFrom(std::string_view class_name) const;

  // Every published property, the parent's first, in declaration order.
  const std::vector<const PropInfo*>& Properties() const { return properties_; }
  // By name without regard to letter case; null when there is none.
  const PropInfo* FindProperty(std::string_view name) const;
  // The handler of this class or of a parent, by name without regard to
  // letter case; null when there is none.
  const HandlerInfo* FindHandler(std::string_view name) const;

  bool CanCreateComponent() const { return create_component_ != nullptr; }
  bool CanCreateItem() const { return create_item_ != nullptr; }
  // A new instance of this class; raises EPropertyError for classes that
  // cannot be created from a description.
  Component* CreateComponent(Component* owner) const;
  CollectionItem* CreateItem(Collection& collection) const;

 private:
  std::string name_;
  const ClassDesc* parent_;
  std::vector<std::unique_ptr<PropInfo>> own_properties_;
  std::vector<const PropInfo*> properties_;
  std::vector<HandlerInfo> handlers_;
  ComponentFactory create_component_;
  ItemFactory create_item_;
};

// The process-wide class registry, through which form descriptions name the
// classes of the components they create. Registering the same description
// again does nothing; another class under a registered name raises.
void RegisterClass(const ClassDesc& desc);
void RegisterClasses(std::initializer_list<const ClassDesc*> descs);
// By name without regard to letter case; null when not registered.
const ClassDesc* FindClass(std::string_view name);

}  // namespace zv
