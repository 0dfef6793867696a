#pragma once
// Building a class description. In the class's .cpp:
//
//   const ClassDesc& TqelStrHolder::StaticClass() {
//     static const ClassDesc desc =
//         ClassBuilder<TqelStrHolder>("TqelStrHolder", Component::StaticClass())
//             .Integer("Capacity", &TqelStrHolder::Capacity, &TqelStrHolder::SetCapacity).Default(0)
//             .Enumeration("Duplicates", DuplicatesInfo(), &TqelStrHolder::Duplicates, &TqelStrHolder::SetDuplicates)
//             .Text("KeyString", &TqelStrHolder::KeyString, &TqelStrHolder::SetKeyString).NotStored()
//             .StringList("Strings", &TqelStrHolder::strings_).NotStored()
//             .Event("OnChange", &TqelStrHolder::OnChange)
//             .Handler("StringsChanged", &TqelStrHolder::StringsChanged)
//             .Build();
//     return desc;
//   }
//
// Getters are const member functions, data members or callables taking
// `const C&` (object getters may take `C&`); setters are member functions,
// data members or callables taking `C&` and the value. Without a setter a
// property is read-only. Properties are declared in the order that forms
// write them. A class constructible from `Component* owner` (components) or
// `Collection&` (collection items) can be created by form descriptions. A
// data member given as the getter alone is read and written.

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "component/class_desc.h"
#include "component/collection.h"
#include "component/component.h"
#include "component/event.h"
#include "component/string_list.h"
#include "component/variant.h"

namespace zv {

namespace class_builder_detail {

template <typename C>
C& Self(Persistent& object) {
  return static_cast<C&>(object);
}

template <typename C>
const C& Self(const Persistent& object) {
  return static_cast<const C&>(object);
}

// Objects held by a property are reached for change even from a const
// owner: the property gives access to them, as the reader and the settings
// store need.
template <typename C>
C& MutableSelf(const Persistent& object) {
  return const_cast<C&>(static_cast<const C&>(object));
}

template <typename C, typename G>
using GetterResult = std::remove_cvref_t<std::invoke_result_t<const G&, const C&>>;

template <typename C, typename S, typename V>
void InvokeSetter(Persistent& object, const S& setter, V&& value) {
  C& self = Self<C>(object);
  if constexpr (std::is_member_object_pointer_v<S>) {
    self.*setter = std::forward<V>(value);
  } else {
    std::invoke(setter, self, std::forward<V>(value));
  }
}

// The object a getter yields, whether it returns a reference or a pointer.
template <typename Target, typename C, typename G>
Target* HeldObject(const Persistent& object, const G& getter) {
  C& self = MutableSelf<C>(object);
  decltype(auto) result = std::invoke(getter, self);
  using R = std::remove_reference_t<decltype(result)>;
  if constexpr (std::is_pointer_v<R>) {
    return const_cast<Target*>(static_cast<const Target*>(result));
  } else {
    return const_cast<Target*>(static_cast<const Target*>(&result));
  }
}

// A data member given alone is both read and written.
template <typename G, typename S>
constexpr bool Writable() {
  return !std::is_null_pointer_v<S> || std::is_member_object_pointer_v<G>;
}

template <typename G, typename S>
auto SetterOf(const G& getter, const S& setter) {
  if constexpr (std::is_null_pointer_v<S>) {
    return getter;
  } else {
    return setter;
  }
}

[[noreturn]] void ThrowOutOfRange(const std::string& property, std::int64_t value);
[[noreturn]] void ThrowWrongReference(const std::string& property, const TObject* value);

}  // namespace class_builder_detail

template <typename C>
class ClassBuilder {
 public:
  explicit ClassBuilder(std::string name) : name_(std::move(name)) {}
  ClassBuilder(std::string name, const ClassDesc& parent) : name_(std::move(name)), parent_(&parent) {
    static_assert(std::is_base_of_v<Persistent, C>);
  }

  // Integer (32 bits or fewer; unsigned 32-bit allowed): T integral.
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Integer(std::string name, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>);
    const std::int64_t lo = std::max<std::int64_t>(std::numeric_limits<T>::min(), std::numeric_limits<std::int32_t>::min());
    const std::int64_t hi = std::min<std::uint64_t>(std::numeric_limits<T>::max(), std::numeric_limits<std::uint32_t>::max());
    return Ordinal<T>(std::move(name), PropKind::kInteger, nullptr, lo, hi, getter, setter);
  }
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Int64(std::string name, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> || std::is_same_v<T, long long>);
    return Ordinal<T>(std::move(name), PropKind::kInt64, nullptr, std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(), getter, setter);
  }
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Char(std::string name, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_same_v<T, char>);
    return Ordinal<T>(std::move(name), PropKind::kChar, nullptr, 0, 255, getter, setter);
  }
  // T an enum (or integral) type whose values are the ordinals of `info`.
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Enumeration(std::string name, const EnumInfo& info, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    return Ordinal<T>(std::move(name), PropKind::kEnumeration, &info, 0,
                      static_cast<std::int64_t>(info.values.size()) - 1, getter, setter);
  }
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Boolean(std::string name, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_same_v<T, bool>);
    return Ordinal<T>(std::move(name), PropKind::kEnumeration, &BooleanInfo(), 0, 1, getter, setter);
  }
  // T an unsigned bit mask: bit n is the value of ordinal n of `element`.
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Set(std::string name, const EnumInfo& element, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>);
    const std::size_t bits = std::min<std::size_t>(element.values.size(), 63);
    return Ordinal<T>(std::move(name), PropKind::kSet, &element, 0, (std::int64_t{1} << bits) - 1, getter, setter);
  }

  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Float(std::string name, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_floating_point_v<T>);
    auto& info = Add(std::move(name), PropKind::kFloat);
    info.get = [getter](const Persistent& o) -> PropValue {
      return static_cast<double>(std::invoke(getter, class_builder_detail::Self<C>(o)));
    };
    if constexpr (class_builder_detail::Writable<G, S>()) {
      info.set = [setter = class_builder_detail::SetterOf(getter, setter)](Persistent& o, const PropValue& v) {
        class_builder_detail::InvokeSetter<C>(o, setter, static_cast<T>(std::get<double>(v)));
      };
    }
    return *this;
  }

  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Text(std::string name, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_convertible_v<T, std::string>);
    auto& info = Add(std::move(name), PropKind::kText);
    info.get = [getter](const Persistent& o) -> PropValue {
      return std::string(std::invoke(getter, class_builder_detail::Self<C>(o)));
    };
    if constexpr (class_builder_detail::Writable<G, S>()) {
      info.set = [setter = class_builder_detail::SetterOf(getter, setter)](Persistent& o, const PropValue& v) {
        class_builder_detail::InvokeSetter<C>(o, setter, std::get<std::string>(v));
      };
    }
    return *this;
  }

  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Var(std::string name, G getter, S setter = nullptr) {
    using T = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_same_v<T, Variant>);
    auto& info = Add(std::move(name), PropKind::kVariant);
    info.get = [getter](const Persistent& o) -> PropValue {
      return Variant(std::invoke(getter, class_builder_detail::Self<C>(o)));
    };
    if constexpr (class_builder_detail::Writable<G, S>()) {
      info.set = [setter = class_builder_detail::SetterOf(getter, setter)](Persistent& o, const PropValue& v) {
        class_builder_detail::InvokeSetter<C>(o, setter, std::get<Variant>(v));
      };
    }
    return *this;
  }

  // A string list held by the object (reference or pointer getter).
  template <typename G>
  ClassBuilder& StringList(std::string name, G getter) {
    return HeldObjectProperty<TStringList>(std::move(name), ObjectKind::kStringList, getter);
  }
  // A collection held by the object.
  template <typename G>
  ClassBuilder& Items(std::string name, G getter) {
    return HeldObjectProperty<::zv::Collection>(std::move(name), ObjectKind::kCollection, getter);
  }
  // Another Persistent held by the object; its properties are written and
  // read with the property's name as a prefix ("Font.Size").
  template <typename G>
  ClassBuilder& Object(std::string name, G getter) {
    return HeldObjectProperty<Persistent>(std::move(name), ObjectKind::kPersistent, getter);
  }
  // A reference to a component: the getter returns T* (T a Component
  // class), the setter takes T*; assigning a component of another class
  // raises EPropertyError.
  template <typename G, typename S = std::nullptr_t>
  ClassBuilder& Reference(std::string name, G getter, S setter = nullptr) {
    using P = class_builder_detail::GetterResult<C, G>;
    static_assert(std::is_pointer_v<P>);
    using T = std::remove_cv_t<std::remove_pointer_t<P>>;
    static_assert(std::is_base_of_v<Component, T>);
    auto& info = Add(std::move(name), PropKind::kObject);
    info.object_kind = ObjectKind::kReference;
    info.get = [getter](const Persistent& o) -> PropValue {
      return static_cast<TObject*>(const_cast<T*>(std::invoke(getter, class_builder_detail::Self<C>(o))));
    };
    if constexpr (class_builder_detail::Writable<G, S>()) {
      info.set = [setter = class_builder_detail::SetterOf(getter, setter), property = info.name](Persistent& o, const PropValue& v) {
        TObject* value = std::get<TObject*>(v);
        T* target = dynamic_cast<T*>(value);
        if (value != nullptr && target == nullptr) class_builder_detail::ThrowWrongReference(property, value);
        class_builder_detail::InvokeSetter<C>(o, setter, target);
      };
    }
    return *this;
  }

  // An event property: a data member of type Event<Sig>.
  template <typename Sig, typename Owner>
  ClassBuilder& Event(std::string name, ::zv::Event<Sig> Owner::*member) {
    static_assert(std::is_base_of_v<Owner, C>);
    auto& info = Add(std::move(name), PropKind::kEvent);
    info.event_signature = typeid(Sig);
    info.get = [member](const Persistent& o) -> PropValue {
      return (class_builder_detail::Self<C>(o).*member).HandlerName();
    };
    info.bind = [member](Persistent& o, const std::any* function, std::string handler_name) {
      auto& event = class_builder_detail::Self<C>(o).*member;
      if (function == nullptr) {
        event.Clear();
      } else {
        event = ::zv::Event<Sig>(std::any_cast<const std::function<Sig>&>(*function), std::move(handler_name));
      }
    };
    return *this;
  }

  // A handler that event properties of this class's forms can be bound to
  // by name: a member function whose signature is the event's.
  template <typename R, typename Owner, typename... A>
  ClassBuilder& Handler(std::string name, R (Owner::*method)(A...)) {
    static_assert(std::is_base_of_v<Owner, C>);
    HandlerInfo handler;
    handler.name = std::move(name);
    handler.signature = typeid(R(A...));
    handler.bind = [method](Persistent& root) -> std::any {
      C* self = &class_builder_detail::Self<C>(root);
      return std::function<R(A...)>([self, method](A... args) -> R { return (self->*method)(std::forward<A>(args)...); });
    };
    handlers_.push_back(std::move(handler));
    return *this;
  }

  // The value that need not be written (of the last property declared).
  template <typename V>
  ClassBuilder& Default(V value) {
    PropInfo& info = Last();
    if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
      const auto ordinal = static_cast<std::int64_t>(value);
      if (info.kind == PropKind::kFloat) {
        info.default_value = static_cast<double>(ordinal);
      } else if (info.kind == PropKind::kVariant) {
        info.default_value = Variant(ordinal);
      } else {
        info.default_value = ordinal;
      }
    } else if constexpr (std::is_floating_point_v<V>) {
      info.default_value = static_cast<double>(value);
    } else if constexpr (std::is_same_v<V, Variant>) {
      info.default_value = value;
    } else {
      info.default_value = std::string(value);
    }
    return *this;
  }
  // The last property is never written to a form description.
  ClassBuilder& NotStored() {
    Last().stored = false;
    return *this;
  }
  // The last property is written only when `predicate` says so.
  ClassBuilder& StoredIf(std::function<bool(const C&)> predicate) {
    Last().stored_if = [predicate = std::move(predicate)](const Persistent& o) {
      return predicate(class_builder_detail::Self<C>(o));
    };
    return *this;
  }

  ClassDesc Build() {
    ClassDesc::ComponentFactory create_component = nullptr;
    ClassDesc::ItemFactory create_item = nullptr;
    if constexpr (!std::is_abstract_v<C> && std::is_base_of_v<Component, C> && std::is_constructible_v<C, Component*>) {
      create_component = [](Component* owner) -> Component* { return new C(owner); };
    }
    if constexpr (!std::is_abstract_v<C> && std::is_base_of_v<CollectionItem, C> &&
                  std::is_constructible_v<C, ::zv::Collection&>) {
      create_item = [](::zv::Collection& collection) -> CollectionItem* { return new C(collection); };
    }
    return ClassDesc(std::move(name_), parent_, std::move(properties_), std::move(handlers_), create_component,
                     create_item);
  }

 private:
  PropInfo& Add(std::string name, PropKind kind) {
    auto info = std::make_unique<PropInfo>();
    info->name = std::move(name);
    info->kind = kind;
    properties_.push_back(std::move(info));
    return *properties_.back();
  }
  PropInfo& Last() { return *properties_.back(); }

  template <typename T, typename G, typename S>
  ClassBuilder& Ordinal(std::string name, PropKind kind, const EnumInfo* enum_info, std::int64_t lo, std::int64_t hi,
                        const G& getter, const S& setter) {
    auto& info = Add(std::move(name), kind);
    info.enum_info = enum_info;
    info.min_value = lo;
    info.max_value = hi;
    info.get = [getter](const Persistent& o) -> PropValue {
      const T value = std::invoke(getter, class_builder_detail::Self<C>(o));
      if constexpr (std::is_same_v<T, char>) {
        return static_cast<std::int64_t>(static_cast<unsigned char>(value));
      } else {
        return static_cast<std::int64_t>(value);
      }
    };
    if constexpr (class_builder_detail::Writable<G, S>()) {
      info.set = [setter = class_builder_detail::SetterOf(getter, setter), property = info.name, lo, hi](Persistent& o, const PropValue& v) {
        const std::int64_t value = std::get<std::int64_t>(v);
        if (value < lo || value > hi) class_builder_detail::ThrowOutOfRange(property, value);
        if constexpr (std::is_same_v<T, bool>) {
          class_builder_detail::InvokeSetter<C>(o, setter, value != 0);
        } else {
          class_builder_detail::InvokeSetter<C>(o, setter, static_cast<T>(value));
        }
      };
    }
    return *this;
  }

  template <typename Target, typename G>
  ClassBuilder& HeldObjectProperty(std::string name, ObjectKind object_kind, const G& getter) {
    auto& info = Add(std::move(name), PropKind::kObject);
    info.object_kind = object_kind;
    info.get = [getter](const Persistent& o) -> PropValue {
      return static_cast<TObject*>(class_builder_detail::HeldObject<Target, C>(o, getter));
    };
    return *this;
  }

  std::string name_;
  const ClassDesc* parent_ = nullptr;
  std::vector<std::unique_ptr<PropInfo>> properties_;
  std::vector<HandlerInfo> handlers_;
};

}  // namespace zv
