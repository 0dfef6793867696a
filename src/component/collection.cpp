/*
 * Gives CollectionItem and Collection their class descriptions and implements the list operations.
 * Add creates each item through the item class's factory and appends it, Delete and Clear free
 * items by erasing their owning pointers, and Assign copies either one item's published properties
 * or a whole collection item by item. An item's Index asks its collection, which scans the list,
 * so it takes time in proportion to Count.
 */
#include "component/collection.h"

#include "component/class_builder.h"
#include "component/properties.h"

namespace zv {

const ClassDesc& CollectionItem::StaticClass() {
  static const ClassDesc desc = ClassBuilder<CollectionItem>("TCollectionItem", Persistent::StaticClass()).Build();
  return desc;
}

std::size_t CollectionItem::Index() const { return collection_.IndexOf(*this); }

void CollectionItem::Assign(const Persistent& source) {
  if (&source.GetClass() != &GetClass()) AssignError(source);
  CopyProperties(source, *this);
}

const ClassDesc& Collection::StaticClass() {
  static const ClassDesc desc = ClassBuilder<Collection>("TCollection", Persistent::StaticClass()).Build();
  return desc;
}

CollectionItem& Collection::Add() {
  std::unique_ptr<CollectionItem> item(item_class_.CreateItem(*this));
  items_.push_back(std::move(item));
  return *items_.back();
}

void Collection::Delete(std::size_t index) {
  if (index >= items_.size()) throw EPropertyError("List index out of bounds (" + std::to_string(index) + ")");
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t Collection::IndexOf(const CollectionItem& item) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == &item) return i;
  }
  // The largest size_t stands for "not found", which is also what Index returns for an item that
  // is no longer in the list.
  return static_cast<std::size_t>(-1);
}

void Collection::Assign(const Persistent& source) {
  const auto* other = dynamic_cast<const Collection*>(&source);
  if (other == nullptr || &other->item_class_ != &item_class_) AssignError(source);
  // This test comes after the class check, so assigning a collection to itself is still validated;
  // without it, clear() would free the very items about to be copied.
  if (other == this) return;
  items_.clear();
  for (const auto& item : other->items_) Add().Assign(*item);
}

}  // namespace zv
