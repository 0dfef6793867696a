#pragma once
// The workload of the INI benchmarks, the same natively and under Wine: a
// file of 100,000 keys in 1,000 sections, 100,000 random reads and 10,000
// random writes (one in ten adds a key), all drawn from a fixed seed.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zv::bench {

inline constexpr int kSections = 1000;
inline constexpr int kKeysPerSection = 100;
inline constexpr int kReads = 100'000;
inline constexpr int kWrites = 10'000;

inline std::string SectionName(int s) { return "Section" + std::to_string(s); }
inline std::string KeyName(int k) { return "Key" + std::to_string(k); }
inline std::string ValueOf(int s, int k) { return "value-" + std::to_string(s) + "-" + std::to_string(k) + "-abcdefgh"; }

inline std::string MakeIniText() {
  std::string text;
  text.reserve(static_cast<std::size_t>(kSections) * kKeysPerSection * 36);
  for (int s = 0; s < kSections; ++s) {
    text += "[" + SectionName(s) + "]\r\n";
    for (int k = 0; k < kKeysPerSection; ++k) text += KeyName(k) + "=" + ValueOf(s, k) + "\r\n";
    text += "\r\n";
  }
  return text;
}

struct Access {
  std::string section;
  std::string key;
  int s;
  int k;
};

// Random (section, key) pairs; `key_limit` above kKeysPerSection yields new keys.
inline std::vector<Access> MakeAccesses(int count, int key_limit, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Access> accesses;
  accesses.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int s = static_cast<int>(random() % kSections);
    const int k = static_cast<int>(random() % static_cast<std::uint32_t>(key_limit));
    accesses.push_back({SectionName(s), KeyName(k), s, k});
  }
  return accesses;
}

inline std::vector<Access> MakeReads() { return MakeAccesses(kReads, kKeysPerSection, 1); }
inline std::vector<Access> MakeWrites() { return MakeAccesses(kWrites, kKeysPerSection + kKeysPerSection / 9, 2); }

}  // namespace zv::bench
