#pragma once
// The root of the module's object classes: what an object list can own and
// what a guarded container can guard.

#include <cstddef>
#include <memory>
#include <vector>

namespace zv {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// An ordered list of objects that frees its items on removal, clearing and
// destruction when, and only when, it owns them.
class TObjectList : public TObject {
 public:
  explicit TObjectList(bool owns_objects = true) : owns_objects_(owns_objects) {}
  ~TObjectList() override { Clear(); }

  bool OwnsObjects() const { return owns_objects_; }
  std::size_t Count() const { return items_.size(); }
  TObject* operator[](std::size_t index) const { return items_[index]; }

  // Room for `count` items in all: Add does not allocate (or throw) below it.
  void Reserve(std::size_t count) { items_.reserve(count); }
  std::size_t Add(TObject* item) {
    items_.push_back(item);
    return items_.size() - 1;
  }
  void Insert(std::size_t index, TObject* item) { items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item); }
  // Index of the item, or -1.
  std::ptrdiff_t IndexOf(const TObject* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] == item) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  void Delete(std::size_t index) {
    TObject* item = items_[index];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    if (owns_objects_) delete item;
  }
  // Takes the item out without freeing it.
  TObject* Extract(std::size_t index) {
    TObject* item = items_[index];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    return item;
  }
  void Clear() {
    std::vector<TObject*> items;
    items.swap(items_);
    if (owns_objects_) {
      for (auto it = items.rbegin(); it != items.rend(); ++it) delete *it;
    }
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  bool owns_objects_;
  std::vector<TObject*> items_;
};

}  // namespace zv
