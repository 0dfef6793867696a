#pragma once
// Collections: an ordered list of items of one class, each with published
// properties (a list view's columns). The collection owns its items.

#include <memory>
#include <vector>

#include "component/persistent.h"

namespace zv {

class Collection;

class CollectionItem : public Persistent {
 public:
  explicit CollectionItem(Collection& collection) : collection_(collection) {}

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  Collection& GetCollection() const { return collection_; }
  // Position in the collection.
  std::size_t Index() const;
  // Copies the published properties of an item of the same class.
  void Assign(const Persistent& source) override;

 private:
  Collection& collection_;
};

class Collection : public Persistent {
 public:
  // `item_class` must describe a CollectionItem class that can be created
  // (its C++ class constructible from a Collection&).
  explicit Collection(const ClassDesc& item_class) : item_class_(item_class) {}

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  const ClassDesc& ItemClass() const { return item_class_; }
  std::size_t Count() const { return items_.size(); }
  CollectionItem& Items(std::size_t index) const { return *items_.at(index); }
  CollectionItem& Add();
  void Delete(std::size_t index);
  void Clear() { items_.clear(); }
  std::size_t IndexOf(const CollectionItem& item) const;
  // Copies the items of a collection of the same item class.
  void Assign(const Persistent& source) override;

 private:
  const ClassDesc& item_class_;
  std::vector<std::unique_ptr<CollectionItem>> items_;
};

}  // namespace zv
