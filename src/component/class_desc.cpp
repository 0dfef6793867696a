/*
 * Implements class descriptions and a process-wide registry of them. Each description's
 * constructor merges its parent's already flattened property list with its own declarations, so
 * FindProperty searches one list, while InheritsFrom and FindHandler walk the parent chain.
 * CreateComponent and CreateItem call the factories given at construction and throw EPropertyError
 * when there is none. Registered descriptions are found by name without regard to ASCII case,
 * under a mutex.
 */
#include "component/class_desc.h"

#include <map>
#include <mutex>

#include "base/text.h"
#include "component/collection.h"
#include "component/component.h"

namespace zv {

// Linear search ignoring ASCII case; the first match wins, so a later duplicate value name is
// never found; -1 when nothing matches.
int EnumInfo::IndexOf(std::string_view value_name) const {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (SameText(values[i], value_name)) return static_cast<int>(i);
  }
  return -1;
}

const EnumInfo& BooleanInfo() {
  static const EnumInfo info{"Boolean", {"False", "True"}};
  return info;
}

ClassDesc::ClassDesc(std::string name, const ClassDesc* parent, std::vector<std::unique_ptr<PropInfo>> properties,
                     std::vector<HandlerInfo> handlers, ComponentFactory create_component, ItemFactory create_item)
    : name_(std::move(name)),
      parent_(parent),
      own_properties_(std::move(properties)),
      handlers_(std::move(handlers)),
      create_component_(create_component),
      create_item_(create_item) {
  // Copies the parent's merged list of pointers, so inheritance is flattened once here; each
  // PropInfo stays owned by the description that declared it.
  if (parent_ != nullptr) properties_ = parent_->properties_;
  for (const auto& property : own_properties_) {
    // A class may redeclare a parent's property (a new default, say): the
    // redeclaration takes the parent's place in the order.
    bool replaced = false;
    for (auto& inherited : properties_) {
      if (SameText(inherited->name, property->name)) {
        inherited = property.get();
        replaced = true;
        break;
      }
    }
    // New names go after every inherited property: parent [Name, Tag] with own [Tag, Capacity]
    // gives [Name, own Tag, Capacity].
    if (!replaced) properties_.push_back(property.get());
  }
}

bool ClassDesc::InheritsFrom(const ClassDesc& other) const {
  for (const ClassDesc* c = this; c != nullptr; c = c->parent_) {
    if (c == &other) return true;
  }
  return false;
}

bool ClassDesc::InheritsFrom(std::string_view class_name) const {
  for (const ClassDesc* c = this; c != nullptr; c = c->parent_) {
    if (SameText(c->name_, class_name)) return true;
  }
  return false;
}

const PropInfo* ClassDesc::FindProperty(std::string_view name) const {
  for (const PropInfo* property : properties_) {
    if (SameText(property->name, name)) return property;
  }
  return nullptr;
}

// Nearest class first, so a derived class's handler hides an ancestor's handler of the same name.
const HandlerInfo* ClassDesc::FindHandler(std::string_view name) const {
  for (const ClassDesc* c = this; c != nullptr; c = c->parent_) {
    for (const HandlerInfo& handler : c->handlers_) {
      if (SameText(handler.name, name)) return &handler;
    }
  }
  return nullptr;
}

Component* ClassDesc::CreateComponent(Component* owner) const {
  if (create_component_ == nullptr) throw EPropertyError("Cannot create an instance of class " + name_);
  return create_component_(owner);
}

CollectionItem* ClassDesc::CreateItem(Collection& collection) const {
  if (create_item_ == nullptr) throw EPropertyError("Cannot create an instance of class " + name_);
  return create_item_(collection);
}

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, const ClassDesc*> classes;  // by upper-case name
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterClass(const ClassDesc& desc) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  // Keyed by the upper-cased name; registering the same description again does nothing, while a
  // different description with that name throws.
  const auto [it, inserted] = registry.classes.emplace(UpperCase(desc.Name()), &desc);
  if (!inserted && it->second != &desc) throw EPropertyError("A class named " + desc.Name() + " already exists");
}

void RegisterClasses(std::initializer_list<const ClassDesc*> descs) {
  for (const ClassDesc* desc : descs) RegisterClass(*desc);
}

const ClassDesc* FindClass(std::string_view name) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  const auto it = registry.classes.find(UpperCase(name));
  return it == registry.classes.end() ? nullptr : it->second;
}

}  // namespace zv
