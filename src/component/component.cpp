/*
 * Implements component ownership, the naming rules and the two-way free-notification links. An
 * owner holds raw pointers to its components in insertion order: the constructor inserts into the
 * owner, the destructor removes from it, and DestroyComponents deletes from the back.
 * free_notifies_ is kept symmetric, since FreeNotification adds each side to the other's list and
 * the destructor clears both sides of each link before notifying. DataModule's events run only
 * when its owner calls DoCreate or DoDestroy.
 */
#include "component/component.h"

#include <algorithm>

#include "base/text.h"
#include "component/class_builder.h"

namespace zv {

bool IsValidIdent(std::string_view name) {
  if (name.empty()) return false;
  // "_" counts as a letter, so "_1" and "Edit_2" are valid names and "1a" is not.
  const auto is_alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!is_alpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return is_alpha(c) || (c >= '0' && c <= '9'); });
}

const ClassDesc& Component::StaticClass() {
  static const ClassDesc desc = ClassBuilder<Component>("TComponent", Persistent::StaticClass())
                                    .Text("Name", &Component::Name, &Component::SetName)
                                    .NotStored()
                                    .Integer("Tag", &Component::Tag, &Component::SetTag)
                                    .Default(0)
                                    .Build();
  return desc;
}

Component::Component(Component* owner) {
  if (owner != nullptr) owner->InsertComponent(*this);
}

Component::~Component() {
  // Set first, so that Notification overrides reached below can see through IsDestroying that this
  // component is going.
  destroying_ = true;
  // Components that keep references to this one forget them first.
  while (!free_notifies_.empty()) {
    Component* other = free_notifies_.back();
    // The link goes from both lists before the notification, so a handler that calls
    // RemoveFreeNotification back finds nothing left, and the loop ends once every link has been
    // visited.
    free_notifies_.pop_back();
    auto& theirs = other->free_notifies_;
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    other->Notification(this, Operation::kRemove);
  }
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(*this);
}

void Component::SetName(std::string name) {
  // An unchanged name returns before any check, so setting the current name again never raises.
  if (name == name_) return;
  if (!name.empty()) {
    if (!IsValidIdent(name)) throw EComponentError("'" + name + "' is not a valid component name");
    if (owner_ != nullptr) {
      const Component* other = owner_->FindComponent(name);
      // A match on this component itself is allowed, so renaming Button1 to BUTTON1 passes
      // although the search ignores case.
      if (other != nullptr && other != this) throw EComponentError("A component named " + name + " already exists");
    }
  }
  name_ = std::move(name);
}

std::ptrdiff_t Component::ComponentIndex() const {
  if (owner_ == nullptr) return -1;
  const auto& siblings = owner_->components_;
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  return it == siblings.end() ? -1 : it - siblings.begin();
}

Component* Component::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (Component* component : components_) {
    if (SameText(component->name_, name)) return component;
  }
  return nullptr;
}

void Component::InsertComponent(Component& component) {
  // A component already owned here is neither listed twice nor announced again.
  if (component.owner_ == this) return;
  // The clash is checked before the component leaves its old owner, so a failed insert leaves it
  // where it was.
  if (!component.name_.empty() && FindComponent(component.name_) != nullptr) {
    throw EComponentError("A component named " + component.name_ + " already exists");
  }
  if (component.owner_ != nullptr) component.owner_->RemoveComponent(component);
  components_.push_back(&component);
  component.owner_ = this;
  Notification(&component, Operation::kInsert);
}

void Component::RemoveComponent(Component& component) {
  if (component.owner_ != this) return;
  // Notification runs while the component is still in the list and still has this owner.
  Notification(&component, Operation::kRemove);
  components_.erase(std::remove(components_.begin(), components_.end(), &component), components_.end());
  component.owner_ = nullptr;
}

void Component::DestroyComponents() {
  while (!components_.empty()) {
    // Removing before deleting leaves owner_ null, so the destructor does not call RemoveComponent
    // again; taking from the back frees the last created first.
    Component* last = components_.back();
    RemoveComponent(*last);
    delete last;
  }
}

void Component::FreeNotification(Component& other) {
  if (&other == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), &other) == free_notifies_.end()) {
    free_notifies_.push_back(&other);
  }
  if (std::find(other.free_notifies_.begin(), other.free_notifies_.end(), this) == other.free_notifies_.end()) {
    other.free_notifies_.push_back(this);
  }
}

void Component::RemoveFreeNotification(Component& other) {
  free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), &other), free_notifies_.end());
  auto& theirs = other.free_notifies_;
  theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
}

void Component::SetParentComponent(Component*) {}

void Component::Loaded() { loading_ = false; }

void Component::Notification(Component*, Operation) {}

const ClassDesc& DataModule::StaticClass() {
  static const ClassDesc desc = ClassBuilder<DataModule>("TDataModule", Component::StaticClass())
                                    .Event("OnCreate", &DataModule::OnCreate)
                                    .Event("OnDestroy", &DataModule::OnDestroy)
                                    .Build();
  return desc;
}

void DataModule::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void DataModule::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

}  // namespace zv
