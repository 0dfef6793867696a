/*
 * Provides fakes for the settings-store tests. MemoryRegistry implements SettingsRegistry over a
 * map keyed by root and upper-cased path, and hands out Key objects that read, write and delete
 * upper-cased value names directly in that map. Tests seed values with Put, inspect what a store
 * wrote through HasKey, KeyValues and Find, and provoke failures through the public refused and
 * failing_writes sets. TempFolder owns a randomly named directory that it deletes on destruction.
 * FileText and WriteFileText move whole files in binary mode, so "\r\n" stays as written.
 */
#pragma once
// Helpers for the settings store's portable tests: a registry held in
// memory (roots can be made to refuse, as the local machine refuses users
// without administrator rights) and a temporary folder for INI files.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "base/settings_platform.h"

namespace zv::testing {

class MemoryRegistry : public SettingsRegistry {
 public:
  using Values = std::map<std::string, RegValue>;  // by value name in upper case

  // Each call is counted, even a refused one. rrNone and refused roots give null. A missing key is
  // made only when create is set; otherwise the caller gets null, as a store that only loads
  // would.
  std::unique_ptr<SettingsKey> OpenKey(TRegistryRoot root, const std::string& path, bool create) override {
    ++opens;
    if (root == TRegistryRoot::rrNone || refused.count(root) != 0) return nullptr;
    // Paths are compared by their upper-case form, so "Software\X" and "SOFTWARE\x" reach the same
    // key.
    const auto id = std::make_pair(root, UpperCase(path));
    auto it = keys_.find(id);
    if (it == keys_.end()) {
      if (!create) return nullptr;
      it = keys_.emplace(id, Values{}).first;
    }
    // The Key refers straight into the map entry. Entries are never erased, so that reference
    // stays valid while the registry lives.
    return std::make_unique<Key>(*this, it->second);
  }

  bool HasKey(TRegistryRoot root, const std::string& path) const {
    return keys_.count({root, UpperCase(path)}) != 0;
  }
  // The values of a key; empty when there is no such key.
  const Values& KeyValues(TRegistryRoot root, const std::string& path) const {
    // A shared empty map gives a reference that stays valid to hand back when the key is absent.
    static const Values none;
    const auto it = keys_.find({root, UpperCase(path)});
    return it == keys_.end() ? none : it->second;
  }
  const RegValue* Find(TRegistryRoot root, const std::string& path, const std::string& name) const {
    const Values& values = KeyValues(root, path);
    const auto it = values.find(UpperCase(name));
    return it == values.end() ? nullptr : &it->second;
  }
  void Put(TRegistryRoot root, const std::string& path, const std::string& name, RegValue value) {
    // operator[] creates the key and the value as needed. It bypasses refused and failing_writes,
    // so tests can seed state under any root.
    keys_[{root, UpperCase(path)}][UpperCase(name)] = std::move(value);
  }

  // OpenKey returns null for the roots listed here, whether or not the key exists.
  std::set<TRegistryRoot> refused;
  // Value names whose writes fail, as a value too large for the registry.
  std::set<std::string> failing_writes;
  int opens = 0;

 private:
  // A view onto one key's value map. It must not outlive the MemoryRegistry it refers to.
  class Key : public SettingsKey {
   public:
    Key(MemoryRegistry& registry, Values& values) : registry_(registry), values_(values) {}
    bool ReadValue(const std::string& name, RegValue& value) override {
      const auto it = values_.find(UpperCase(name));
      if (it == values_.end()) return false;
      value = it->second;
      return true;
    }
    void WriteValue(const std::string& name, const RegValue& value) override {
      // The name is looked up as passed, not upper-cased, so an entry in failing_writes must match
      // the caller's spelling exactly. When it throws, the stored value is left as it was.
      if (registry_.failing_writes.count(name) != 0) throw ERegistryError("Failed to set data for '" + name + "'");
      values_[UpperCase(name)] = value;
    }
    // Returns true only when a value of that name existed and was removed.
    bool DeleteValue(const std::string& name) override { return values_.erase(UpperCase(name)) != 0; }

   private:
    MemoryRegistry& registry_;
    Values& values_;
  };

  // Keyed by root and upper-case path; each entry maps upper-case value names to values.
  std::map<std::pair<TRegistryRoot, std::string>, Values> keys_;
};

class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    // A number from random_device in the name, so that separate instances are unlikely to share a
    // folder.
    path_ = std::filesystem::temp_directory_path() / ("zv_settings_" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; failures to remove the folder
    // are ignored.
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted so that exactly one object removes the folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string File(std::string_view name) const { return (path_ / std::string(name)).string(); }
  std::size_t FileCount() const {
    // Counts only the folder's direct entries. Tests use it to check that a save left no temporary
    // file beside the INI file.
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator()));
  }

 private:
  std::filesystem::path path_;
};

inline std::string FileText(const std::string& path) {
  // If the file cannot be opened, the stream is in a failed state and the result is an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileText(const std::string& path, std::string_view text) {
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // next line reads it.
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zv::testing
