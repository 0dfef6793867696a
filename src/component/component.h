#pragma once
// Components: named objects with published properties that own other
// components. The owner keeps its components in creation order, finds them
// by name without regard to letter case and frees them when it is freed
// (the last created first). A form description creates a root's components
// and sets their properties (form_reader.h).
//
// A class that must tidy up before its owned components go (because they
// still use its members while they are freed) calls DestroyComponents()
// first thing in its destructor.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "component/event.h"
#include "component/persistent.h"

namespace zv {

// A component name that is no identifier or is taken by a sibling.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

enum class Operation { kInsert, kRemove };

class Component : public Persistent {
 public:
  explicit Component(Component* owner = nullptr);
  ~Component() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  const std::string& Name() const { return name_; }
  // Raises EComponentError for a name that is not an identifier or that a
  // component of the same owner already has (without regard to case). The
  // empty name is always allowed.
  void SetName(std::string name);
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }

  Component* Owner() const { return owner_; }
  std::size_t ComponentCount() const { return components_.size(); }
  Component* Components(std::size_t index) const { return components_.at(index); }
  const std::vector<Component*>& OwnedComponents() const { return components_; }
  // Position in the owner's list, or -1.
  std::ptrdiff_t ComponentIndex() const;
  // The owned component of that name (any case), or null.
  Component* FindComponent(std::string_view name) const;
  template <typename T>
  T* FindComponentAs(std::string_view name) const {
    return dynamic_cast<T*>(FindComponent(name));
  }

  // Moves a component into this one's list (taking it from its old owner).
  void InsertComponent(Component& component);
  // Takes a component out of this one's list; the caller then owns it.
  void RemoveComponent(Component& component);
  // Frees the owned components, the last created first.
  void DestroyComponents();

  // Asks for a Notification(other, Remove) when `other` is freed (and tells
  // `other` the same about this one). For components that keep references
  // to components they do not own.
  void FreeNotification(Component& other);
  void RemoveFreeNotification(Component& other);

  bool IsLoading() const { return loading_; }  // from creation by a reader until Loaded
  bool IsReading() const { return reading_; }  // while the reader sets its properties
  bool IsDestroying() const { return destroying_; }

  // The component that a form description nests this one in (a control's
  // parent); plain components have none and ignore it.
  virtual Component* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(Component* parent);

  // Called by the form reader once everything is read and every reference
  // resolved; the base clears the loading state.
  virtual void Loaded();

 protected:
  // An owned component was inserted or removed, or a component that this
  // one asked FreeNotification about is being freed.
  virtual void Notification(Component* component, Operation operation);

 private:
  friend class FormLoader;

  void SetReading(bool value) { reading_ = value; }
  void SetLoading(bool value) { loading_ = value; }

  std::string name_;
  std::intptr_t tag_ = 0;
  Component* owner_ = nullptr;
  std::vector<Component*> components_;
  std::vector<Component*> free_notifies_;
  bool loading_ = false;
  bool reading_ = false;
  bool destroying_ = false;
};

// A component that holds other components and is created from a form
// description; its creation and destruction handlers run when its owner
// code calls DoCreate (after reading the description) and DoDestroy (before
// freeing it).
class DataModule : public Component {
 public:
  explicit DataModule(Component* owner = nullptr) : Component(owner) {}

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  void DoCreate();
  void DoDestroy();

  NotifyEvent OnCreate;
  NotifyEvent OnDestroy;
};

// True for a valid component name: a letter or "_", then letters, digits
// and "_".
bool IsValidIdent(std::string_view name);

}  // namespace zv
