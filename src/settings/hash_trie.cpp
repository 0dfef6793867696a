#include "settings/hash_trie.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

#include "base/crc32.h"
#include "base/text.h"

namespace zv {
namespace {

constexpr std::size_t kSlotCount = 256;
// A chain longer than this is split into a child node.
constexpr std::size_t kMaxChainLength = 8;
// The deepest level: its slot takes the last byte of the hash not yet used on
// the way down, so all keys of one of its chains share the whole hash.
constexpr int kLastLevel = 3;

std::uint32_t HashAtLevel(std::uint32_t hash, int level) { return std::rotr(hash, 8 * level); }

std::size_t SlotOf(std::uint32_t hash, int level) { return HashAtLevel(hash, level) & 0xFF; }

}  // namespace

struct THashTrie::TLinkedItem {
  std::unique_ptr<THashItem> item;
  std::intptr_t value = 0;
  // The whole hash, kept so that a split need not hash the key again.
  std::uint32_t hash = 0;
  TLinkedItem* next = nullptr;
};

struct THashTrie::TTreeItem {
  struct Slot {
    TLinkedItem* chain = nullptr;
    TTreeItem* child = nullptr;
    bool Empty() const { return chain == nullptr && child == nullptr; }
  };
  std::array<Slot, kSlotCount> slots{};
  // Slots that are not empty.
  std::size_t filled = 0;
};

THashTrie::~THashTrie() {
  // A derived map has cleared itself already; what is left (nothing, unless a
  // map forgot) goes without its virtual DestroyItem, which is gone by now.
  if (root_ == nullptr) return;
  std::vector<TTreeItem*> nodes{root_};
  while (!nodes.empty()) {
    TTreeItem* node = nodes.back();
    nodes.pop_back();
    for (auto& slot : node->slots) {
      if (slot.child != nullptr) nodes.push_back(slot.child);
      for (TLinkedItem* link = slot.chain; link != nullptr;) {
        TLinkedItem* next = link->next;
        delete link;
        link = next;
      }
    }
    delete node;
  }
}

void THashTrie::DestroyLink(TLinkedItem* link) {
  std::unique_ptr<THashItem> item = std::move(link->item);
  const std::intptr_t value = link->value;
  delete link;
  DestroyItem(std::move(item), value);
}

void THashTrie::FreeNode(TTreeItem* node) {
  for (auto& slot : node->slots) {
    if (slot.child != nullptr) FreeNode(slot.child);  // at most four levels deep
    for (TLinkedItem* link = slot.chain; link != nullptr;) {
      TLinkedItem* next = link->next;
      DestroyLink(link);
      link = next;
    }
  }
  delete node;
}

void THashTrie::Clear() {
  TTreeItem* root = root_;
  root_ = nullptr;
  count_ = 0;
  if (root != nullptr) FreeNode(root);
}

std::size_t THashTrie::NodeCount() const {
  if (root_ == nullptr) return 0;
  std::size_t count = 0;
  std::vector<const TTreeItem*> nodes{root_};
  while (!nodes.empty()) {
    const TTreeItem* node = nodes.back();
    nodes.pop_back();
    ++count;
    for (const auto& slot : node->slots) {
      if (slot.child != nullptr) nodes.push_back(slot.child);
    }
  }
  return count;
}

// Files `link` (whose key is not yet in the trie below `node`) at `node`.
void THashTrie::Insert(TTreeItem& node, int level, TLinkedItem* link) {
  TTreeItem* at = &node;
  for (;;) {
    auto& slot = at->slots[SlotOf(link->hash, level)];
    if (slot.child != nullptr) {
      at = slot.child;
      ++level;
      continue;
    }
    if (slot.chain == nullptr) {
      link->next = nullptr;
      slot.chain = link;
      ++at->filled;
      return;
    }
    std::size_t length = 0;
    for (const TLinkedItem* l = slot.chain; l != nullptr; l = l->next) ++length;
    if (length < kMaxChainLength || level >= kLastLevel) {
      link->next = slot.chain;
      slot.chain = link;
      return;
    }
    // A full chain becomes a child node one level down holding its entries.
    auto* child = new TTreeItem;
    TLinkedItem* chain = slot.chain;
    slot.chain = nullptr;
    slot.child = child;
    while (chain != nullptr) {
      TLinkedItem* next = chain->next;
      Insert(*child, level + 1, chain);
      chain = next;
    }
    at = child;
    ++level;
  }
}

void THashTrie::AddItem(std::unique_ptr<THashItem> item, std::intptr_t value) {
  const std::uint32_t hash = HashValue(*item);
  if (root_ == nullptr) root_ = new TTreeItem;

  // An equal key keeps its place and takes the new key item and value.
  TTreeItem* node = root_;
  int level = 0;
  for (;;) {
    const auto& slot = node->slots[SlotOf(hash, level)];
    if (slot.child != nullptr) {
      node = slot.child;
      ++level;
      continue;
    }
    for (TLinkedItem* link = slot.chain; link != nullptr; link = link->next) {
      if (link->hash != hash || !CompareValue(*link->item, *item)) continue;
      std::unique_ptr<THashItem> old_item = std::exchange(link->item, std::move(item));
      const std::intptr_t old_value = std::exchange(link->value, value);
      // Adding the value that is already there must not free it.
      if (old_value == value) return;
      DestroyItem(std::move(old_item), old_value);
      return;
    }
    break;
  }

  auto* link = new TLinkedItem;
  link->item = std::move(item);
  link->value = value;
  link->hash = hash;
  Insert(*node, level, link);
  ++count_;
}

std::intptr_t* THashTrie::FindItem(const THashItem& key) const {
  if (root_ == nullptr) return nullptr;
  const std::uint32_t hash = HashValue(key);
  const TTreeItem* node = root_;
  for (int level = 0;; ++level) {
    const auto& slot = node->slots[SlotOf(hash, level)];
    if (slot.child != nullptr) {
      node = slot.child;
      continue;
    }
    for (TLinkedItem* link = slot.chain; link != nullptr; link = link->next) {
      if (link->hash == hash && CompareValue(*link->item, key)) return &link->value;
    }
    return nullptr;
  }
}

// Removes the key below `node`; a child node left without entries is freed.
bool THashTrie::DeleteFrom(TTreeItem& node, int level, std::uint32_t hash, const THashItem& key) {
  auto& slot = node.slots[SlotOf(hash, level)];
  if (slot.child != nullptr) {
    if (!DeleteFrom(*slot.child, level + 1, hash, key)) return false;
    if (slot.child->filled == 0) {
      delete slot.child;
      slot.child = nullptr;
      --node.filled;
    }
    return true;
  }
  for (TLinkedItem** at = &slot.chain; *at != nullptr; at = &(*at)->next) {
    TLinkedItem* link = *at;
    if (link->hash != hash || !CompareValue(*link->item, key)) continue;
    *at = link->next;
    if (slot.chain == nullptr) --node.filled;
    --count_;
    DestroyLink(link);
    return true;
  }
  return false;
}

bool THashTrie::DeleteItem(const THashItem& key) {
  if (root_ == nullptr) return false;
  return DeleteFrom(*root_, 0, HashValue(key), key);
}

void THashTrie::Rehash() {
  if (root_ == nullptr) return;
  // Take every entry out, free the nodes, and add the entries again.
  std::vector<TLinkedItem*> links;
  links.reserve(count_);
  std::vector<TTreeItem*> nodes{root_};
  while (!nodes.empty()) {
    TTreeItem* node = nodes.back();
    nodes.pop_back();
    for (auto& slot : node->slots) {
      if (slot.child != nullptr) nodes.push_back(slot.child);
      for (TLinkedItem* link = slot.chain; link != nullptr; link = link->next) links.push_back(link);
    }
    delete node;
  }
  root_ = nullptr;
  count_ = 0;
  for (TLinkedItem* link : links) {
    std::unique_ptr<THashItem> item = std::move(link->item);
    const std::intptr_t value = link->value;
    delete link;
    AddItem(std::move(item), value);
  }
}

// ---------------------------------------------------------------------------

TStringObjectHashTrie::~TStringObjectHashTrie() { Clear(); }

std::uint32_t TStringObjectHashTrie::HashOf(std::string_view key) const {
  if (case_sensitive_) return Crc32Jam(key);
  // Upper-cased in pieces: no copy of the key for a lookup.
  std::array<char, 128> buffer;
  std::uint32_t crc = kCrc32Start;
  while (!key.empty()) {
    const std::size_t size = std::min(key.size(), buffer.size());
    for (std::size_t i = 0; i < size; ++i) buffer[i] = UpperChar(key[i]);
    crc = Crc32Update(crc, buffer.data(), size);
    key.remove_prefix(size);
  }
  return crc;
}

std::uint32_t TStringObjectHashTrie::HashValue(const THashItem& item) const {
  return HashOf(static_cast<const TStringHashItem&>(item).Text());
}

bool TStringObjectHashTrie::CompareValue(const THashItem& a, const THashItem& b) const {
  const auto& text_a = static_cast<const TStringHashItem&>(a).Text();
  const auto& text_b = static_cast<const TStringHashItem&>(b).Text();
  return case_sensitive_ ? text_a == text_b : SameText(text_a, text_b);
}

void TStringObjectHashTrie::DestroyItem(std::unique_ptr<THashItem> item, std::intptr_t value) {
  item.reset();
  if (free_values_) delete reinterpret_cast<TObject*>(value);
}

void TStringObjectHashTrie::Add(std::string_view key, std::intptr_t value) {
  AddItem(std::make_unique<TStringHashItem>(std::string(key)), value);
}

bool TStringObjectHashTrie::Find(std::string_view key, std::intptr_t& value) const {
  const std::intptr_t* slot = FindItem(TStringHashItem(std::string(key)));
  if (slot == nullptr) return false;
  value = *slot;
  return true;
}

bool TStringObjectHashTrie::FindObject(std::string_view key, TObject*& value) const {
  std::intptr_t found = 0;
  if (!Find(key, found)) return false;
  value = reinterpret_cast<TObject*>(found);
  return true;
}

bool TStringObjectHashTrie::Delete(std::string_view key) { return DeleteItem(TStringHashItem(std::string(key))); }

void TStringObjectHashTrie::SetCaseSensitive(bool value) {
  if (value == case_sensitive_) return;
  case_sensitive_ = value;
  Rehash();
}

// ---------------------------------------------------------------------------

TStringWideStringHashTrie::TStringWideStringHashTrie() { SetFreeValues(true); }

TStringWideStringHashTrie::~TStringWideStringHashTrie() { Clear(); }

void TStringWideStringHashTrie::DestroyItem(std::unique_ptr<THashItem> item, std::intptr_t value) {
  item.reset();
  delete reinterpret_cast<std::u16string*>(value);
}

void TStringWideStringHashTrie::Add(std::string_view key, std::u16string value) {
  auto text = std::make_unique<std::u16string>(std::move(value));
  TStringObjectHashTrie::Add(key, reinterpret_cast<std::intptr_t>(text.get()));
  text.release();  // the map owns it now
}

const std::u16string* TStringWideStringHashTrie::Find(std::string_view key) const {
  std::intptr_t found = 0;
  if (!TStringObjectHashTrie::Find(key, found)) return nullptr;
  return reinterpret_cast<const std::u16string*>(found);
}

bool TStringWideStringHashTrie::Find(std::string_view key, std::u16string& value) const {
  const std::u16string* text = Find(key);
  if (text == nullptr) return false;
  value = *text;
  return true;
}

}  // namespace zv
