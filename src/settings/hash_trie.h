#pragma once
// String-keyed maps built as a 256-way trie over a 32-bit hash.
//
// A node has 256 slots; a slot is empty, holds a chain of entries, or holds a
// child node. At a node of level L the slot of a key is the low byte of its
// hash rotated right by 8 * L bits. A chain that would grow past 8 entries is
// split into a child node one level down, so a lookup costs a few array
// steps and a handful of key comparisons. Below level 3 the rotation has gone
// all the way round: every key in a chain there has the same 32-bit hash, no
// split could separate them, and such a chain simply grows.
//
// THashTrie is the engine; concrete maps say how to hash, compare and free
// their keys and values. A map that overrides DestroyItem clears itself in its
// own destructor, while its override is still in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/object.h"

namespace zv {

// The key of a trie entry; concrete maps derive their key items from it.
class THashItem {
 public:
  THashItem() = default;
  THashItem(const THashItem&) = delete;
  THashItem& operator=(const THashItem&) = delete;
  virtual ~THashItem() = default;
};

class THashTrie : public TObject {
 public:
  ~THashTrie() override;

  // Removes every entry (freeing what the map owns) and the nodes.
  void Clear();
  std::size_t Count() const { return count_; }
  // Nodes of the trie, the root included; 0 before the first insertion.
  std::size_t NodeCount() const;

 protected:
  THashTrie() = default;

  // The 32-bit hash of a key item.
  virtual std::uint32_t HashValue(const THashItem& item) const = 0;
  // Frees a key item and, when the map owns its values, the value.
  virtual void DestroyItem(std::unique_ptr<THashItem> item, std::intptr_t value) = 0;
  // Whether two key items are the same key.
  virtual bool CompareValue(const THashItem& a, const THashItem& b) const = 0;

  // Inserts the entry; an entry with an equal key is replaced (and freed).
  void AddItem(std::unique_ptr<THashItem> item, std::intptr_t value);
  // The value slot of the entry whose key equals `key`, or nullptr.
  std::intptr_t* FindItem(const THashItem& key) const;
  // Removes and frees the entry whose key equals `key`; false when none.
  bool DeleteItem(const THashItem& key);
  // Files every entry anew, for when the hash of the keys changed.
  void Rehash();

 private:
  struct TLinkedItem;
  struct TTreeItem;

  void Insert(TTreeItem& node, int level, TLinkedItem* link);
  bool DeleteFrom(TTreeItem& node, int level, std::uint32_t hash, const THashItem& key);
  void FreeNode(TTreeItem* node);
  void DestroyLink(TLinkedItem* link);

  TTreeItem* root_ = nullptr;
  std::size_t count_ = 0;
};

// Key item of the string maps: an 8-bit text.
class TStringHashItem : public THashItem {
 public:
  explicit TStringHashItem(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Text keys to 32-bit integers or object references. Keys match without
// regard to ASCII letter case unless CaseSensitive; with FreeValues the map
// owns its values as objects and frees them when they leave it.
class TStringObjectHashTrie : public THashTrie {
 public:
  TStringObjectHashTrie() = default;
  ~TStringObjectHashTrie() override;

  // Sets the value of `key`, adding the key when it is new.
  void Add(std::string_view key, std::intptr_t value);
  void AddObject(std::string_view key, TObject* value) { Add(key, reinterpret_cast<std::intptr_t>(value)); }
  bool Find(std::string_view key, std::intptr_t& value) const;
  bool FindObject(std::string_view key, TObject*& value) const;
  // False when the key was not there.
  bool Delete(std::string_view key);

  bool CaseSensitive() const { return case_sensitive_; }
  // Entries already in the map are filed anew under the new rule; keys that
  // become equal under it merge into one entry (one of their values stays).
  void SetCaseSensitive(bool value);
  bool FreeValues() const { return free_values_; }
  void SetFreeValues(bool value) { free_values_ = value; }

  // The hash of a key under this map's rule: CRC-32 (JAMCRC) of its bytes,
  // upper-cased first when the map ignores case.
  std::uint32_t HashOf(std::string_view key) const;

 protected:
  std::uint32_t HashValue(const THashItem& item) const override;
  void DestroyItem(std::unique_ptr<THashItem> item, std::intptr_t value) override;
  bool CompareValue(const THashItem& a, const THashItem& b) const override;

 private:
  bool case_sensitive_ = false;
  bool free_values_ = false;
};

// Text keys to Unicode texts that the map owns.
class TStringWideStringHashTrie : public TStringObjectHashTrie {
 public:
  TStringWideStringHashTrie();
  ~TStringWideStringHashTrie() override;

  void Add(std::string_view key, std::u16string value);
  bool Find(std::string_view key, std::u16string& value) const;
  // The stored text, valid until the key changes or leaves the map; nullptr
  // when the key is not there.
  const std::u16string* Find(std::string_view key) const;

  // Values here are texts, never objects.
  void AddObject(std::string_view, TObject*) = delete;
  bool FindObject(std::string_view, TObject*&) const = delete;

 protected:
  void DestroyItem(std::unique_ptr<THashItem> item, std::intptr_t value) override;
};

}  // namespace zv
