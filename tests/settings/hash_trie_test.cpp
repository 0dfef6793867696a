/*
 * Exercises the case-folding string hash trie through its public calls: lookups, replacement,
 * deletion, and switching case sensitivity, which files every entry again under the new rule.
 * Other tests watch NodeCount to see a crowded slot turn into a child node and emptied children go
 * away, using keys picked by their hash, some of them forged to share one full hash. A randomized
 * run compares the trie with std::unordered_map. Counted objects show which owned values the
 * object and wide-string variants free when values are replaced, deleted, cleared or destroyed.
 */
#include "settings/hash_trie.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/crc32.h"

namespace zv {
namespace {

// Four bytes that, appended to `prefix`, give the JAMCRC `target`. The CRC is
// linear, and the top bytes of its table entries are all different, so the
// four table indexes can be read off the target backwards.
std::string ForgeCollision(const std::string& prefix, std::uint32_t target) {
  // table[i] is the CRC state after feeding byte i into a zero state, the entry the forward step
  // below XORs in for index i.
  std::array<std::uint32_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    const auto byte = static_cast<unsigned char>(i);
    table[i] = Crc32Update(0, &byte, 1);
  }
  std::array<unsigned, 4> index{};
  std::uint32_t r = target;
  // Each forward step shifts the old state right by eight bits, so after four steps the state is
  // table[j3] ^ (table[j2] >> 8) ^ (table[j1] >> 16) ^ (table[j0] >> 24). Its top byte comes from
  // table[j3] alone, so the indexes are found last to first.
  for (int k = 3; k >= 0; --k) {
    unsigned j = 0;
    while ((table[j] >> 24) != (r >> 24)) ++j;
    index[static_cast<std::size_t>(k)] = j;
    // XORing out the matched entry and shifting left by eight drops the byte just matched and
    // brings the next entry's top byte up; the low bits lost to the shift are never compared.
    r = (r ^ table[j]) << 8;
  }
  std::uint32_t crc = Crc32Jam(prefix);
  std::string key = prefix;
  for (const unsigned j : index) {
    // Picking the byte as (crc ^ j) & 0xFF makes this step's table index exactly j, whatever the
    // prefix's CRC is.
    key.push_back(static_cast<char>((crc ^ j) & 0xFF));
    // After the fourth step every bit of the prefix's CRC has been shifted out, so the key reaches
    // the target for any prefix.
    crc = table[j] ^ (crc >> 8);
  }
  return key;
}

// Raises the referenced counter while alive and lowers it when destroyed, so a test can read how
// many instances have not yet been freed.
class Counted : public TObject {
 public:
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }

 private:
  int& alive_;
};

TEST(HashTrie, AddFindDeleteWithoutRegardToCase) {
  TStringObjectHashTrie map;
  std::intptr_t value = 0;
  EXPECT_FALSE(map.Find("x", value)) << "an empty map has no root yet";
  EXPECT_EQ(map.NodeCount(), 0u);

  map.Add("Alpha", 1);
  map.Add("beta", 2);
  map.Add("ALPHA", 3);  // the same key: the value is replaced
  EXPECT_EQ(map.Count(), 2u);
  ASSERT_TRUE(map.Find("alpha", value));
  EXPECT_EQ(value, 3);
  ASSERT_TRUE(map.Find("BETA", value));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(map.HashOf("beta"), Crc32Jam("BETA")) << "keys are hashed upper-cased";

  EXPECT_TRUE(map.Delete("Beta"));
  EXPECT_FALSE(map.Delete("beta"));
  EXPECT_FALSE(map.Find("beta", value));
  EXPECT_EQ(map.Count(), 1u);

  // After the switch, the entry stored as "ALPHA" answers only to that exact spelling, and "alpha"
  // becomes a second, distinct key, so Count rises to two.
  map.SetCaseSensitive(true);
  EXPECT_FALSE(map.Find("alpha", value));
  ASSERT_TRUE(map.Find("ALPHA", value)) << "entries are filed anew under the new rule";
  map.Add("alpha", 4);
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.HashOf("alpha"), Crc32Jam("alpha"));

  // Clear removes the entries but leaves the map usable for later adds.
  map.Clear();
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_FALSE(map.Find("ALPHA", value));
  map.Add("", 9);  // the empty key is a key like any other
  ASSERT_TRUE(map.Find("", value));
  EXPECT_EQ(value, 9);
}

TEST(HashTrie, NineKeysOnOneSlotSplitIntoAChildAndDeletionFreesIt) {
  TStringObjectHashTrie map;
  std::vector<std::string> keys;
  // Scans generated names until nine share 0x5A as the low byte of their hash; the test expects
  // keys that share that byte to land in one root slot.
  for (int i = 0; keys.size() < 9; ++i) {
    const std::string key = "key" + std::to_string(i);
    if ((map.HashOf(key) & 0xFF) == 0x5A) keys.push_back(key);
  }
  for (std::size_t i = 0; i < 8; ++i) map.Add(keys[i], static_cast<std::intptr_t>(i));
  EXPECT_EQ(map.NodeCount(), 1u) << "eight entries still make one chain";
  map.Add(keys[8], 8);
  EXPECT_EQ(map.NodeCount(), 2u) << "the ninth turns the root slot into a child node";
  // Lookups now pass through the new child node, and each key must still give its own index.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::intptr_t value = -1;
    ASSERT_TRUE(map.Find(keys[i], value)) << keys[i];
    EXPECT_EQ(value, static_cast<std::intptr_t>(i));
  }
  for (const auto& key : keys) EXPECT_TRUE(map.Delete(key));
  EXPECT_EQ(map.NodeCount(), 1u) << "the emptied child node is freed, the root stays";
  EXPECT_EQ(map.Count(), 0u);
}

TEST(HashTrie, KeysWithTheSameHashChainAtTheLastLevelInsteadOfSplittingForever) {
  TStringObjectHashTrie map;
  map.SetCaseSensitive(true);  // the forged bytes must be hashed as they are
  // Any fixed target would do: every forged key gets this full 32-bit hash, so the keys agree on
  // every byte of it and no split can separate them.
  const std::uint32_t hash = Crc32Jam("collide");
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) {
    keys.push_back(ForgeCollision("entry" + std::to_string(i), hash));
    ASSERT_EQ(map.HashOf(keys.back()), hash);
  }
  // Forty keys on one hash is far more than the eight one slot holds in the earlier test, so
  // adding them must stop splitting once the deepest level is reached.
  for (std::size_t i = 0; i < keys.size(); ++i) map.Add(keys[i], static_cast<std::intptr_t>(i));
  EXPECT_EQ(map.Count(), keys.size());
  EXPECT_EQ(map.NodeCount(), 4u) << "one node per byte of the hash, then a long chain";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::intptr_t value = -1;
    ASSERT_TRUE(map.Find(keys[i], value));
    EXPECT_EQ(value, static_cast<std::intptr_t>(i));
  }
  // Inside the long chain the key has to be found by its text, since all forty hashes are equal;
  // the value is replaced and Count stays at forty.
  map.Add(keys[7], 700);
  std::intptr_t value = 0;
  ASSERT_TRUE(map.Find(keys[7], value));
  EXPECT_EQ(value, 700);
  EXPECT_EQ(map.Count(), keys.size());
  for (const auto& key : keys) ASSERT_TRUE(map.Delete(key));
  EXPECT_EQ(map.NodeCount(), 1u);
}

TEST(HashTrie, AgreesWithAReferenceMapUnderRandomChanges) {
  TStringObjectHashTrie map;
  std::unordered_map<std::string, std::intptr_t> reference;
  std::mt19937 random(12345);
  // 200,000 steps over 30,000 possible keys, with about a third of them deletes, so keys are
  // added, replaced and removed many times over.
  for (int step = 0; step < 200'000; ++step) {
    const std::string key = "k" + std::to_string(random() % 30'000);
    if (random() % 3 == 0) {
      // Delete must report true exactly when the key was present, which erase's count of one
      // tells.
      EXPECT_EQ(map.Delete(key), reference.erase(key) == 1);
    } else {
      map.Add(key, step);
      reference[key] = step;
    }
  }
  ASSERT_EQ(map.Count(), reference.size());
  for (const auto& [key, expected] : reference) {
    std::intptr_t value = -1;
    ASSERT_TRUE(map.Find(key, value)) << key;
    ASSERT_EQ(value, expected);
  }
  // With thousands of keys still present, the trie must have grown past its root.
  EXPECT_GT(map.NodeCount(), 1u);
  for (const auto& entry : reference) ASSERT_TRUE(map.Delete(entry.first));
  EXPECT_EQ(map.NodeCount(), 1u) << "every child node is freed once empty";
}

TEST(HashTrie, OwnedValuesAreFreedWhenTheyLeaveTheMap) {
  int alive = 0;
  {
    TStringObjectHashTrie map;
    // With freeing on, the map deletes a value object when it is replaced, deleted or cleared, and
    // when the map is destroyed.
    map.SetFreeValues(true);
    auto* first = new Counted(alive);
    map.AddObject("a", first);
    map.AddObject("A", first);  // the same object again must survive
    EXPECT_EQ(alive, 1);
    TObject* found = nullptr;
    ASSERT_TRUE(map.FindObject("a", found));
    EXPECT_EQ(found, first);
    // The new object brings the count to two; deleting the replaced first object brings it back to
    // one.
    map.AddObject("a", new Counted(alive));  // replaced: the old one goes
    EXPECT_EQ(alive, 1);
    map.AddObject("b", new Counted(alive));
    map.AddObject("c", new Counted(alive));
    // b and c raise the count to three; deleting "b" frees its object, leaving the ones under "a"
    // and "c".
    map.Delete("b");
    EXPECT_EQ(alive, 2);
    map.Clear();
    EXPECT_EQ(alive, 0);
    map.AddObject("d", new Counted(alive));
  }
  EXPECT_EQ(alive, 0) << "the map's destructor frees what is left";

  // A map left at its default does not free values, so Clear must leave kept, a stack object,
  // alive; kept lowers the counter itself when the test ends.
  TStringObjectHashTrie not_owning;
  Counted kept(alive);
  not_owning.AddObject("k", &kept);
  not_owning.Clear();
  EXPECT_EQ(alive, 1);
}

// The wide-string map frees its texts by default, so replaced, deleted and remaining texts are
// released without the caller's help.
TEST(HashTrie, WideStringMapOwnsItsTexts) {
  TStringWideStringHashTrie map;
  EXPECT_TRUE(map.FreeValues());
  map.Add("Cancel", u"Abbrechen");
  // The key folds to "CANCEL" like the first one, so this replaces the first text with the second.
  map.Add("cancel", u"Annuler");
  std::u16string text;
  ASSERT_TRUE(map.Find("CANCEL", text));
  EXPECT_EQ(text, u"Annuler");
  // The one-argument Find returns a pointer to the stored text, or null when the key is absent.
  EXPECT_EQ(map.Find("missing"), nullptr);
  map.SetCaseSensitive(true);
  EXPECT_EQ(map.Find("CANCEL"), nullptr);
  ASSERT_NE(map.Find("cancel"), nullptr);
  EXPECT_TRUE(map.Delete("cancel"));
  // A thousand 40-character texts leave many owned values for the destructor to release.
  for (int i = 0; i < 1000; ++i) map.Add("t" + std::to_string(i), std::u16string(40, u'x'));
  EXPECT_EQ(map.Count(), 1000u);  // freed by the destructor (checked by the sanitizer builds)
}

}  // namespace
}  // namespace zv
