#pragma once
// What the settings store needs of the platform: registry keys and a lock
// that processes share by name. The Windows library implements both with
// Win32 (platform/registry_win.h, platform/named_lock_win.h); the portable
// core has a lock that only threads of one process share, and no registry.
// The names of TRegistryRoot's values, as settings store them, are the
// settings store's (settings/wregistry.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace zv {

// The registry roots a settings store can start from, in their stored
// order: rrHKEY_LOCAL_MACHINE is 2 and rrHKEY_CURRENT_USER 1 wherever a
// root travels as a number.
enum class TRegistryRoot : std::uint8_t {
  rrHKEY_CLASSES_ROOT,
  rrHKEY_CURRENT_USER,
  rrHKEY_LOCAL_MACHINE,
  rrHKEY_USERS,
  rrHKEY_CURRENT_CONFIG,
  rrNone,  // no root: opening a key fails
};

// A registry value that cannot be written (or deleted).
class ERegistryError : public Exception {
 public:
  using Exception::Exception;
};

enum class RegDataType { kString, kInteger, kBinary, kOther };

// A registry value as the store moves it: an 8-bit text (REG_SZ and
// REG_EXPAND_SZ), a 32-bit integer (REG_DWORD), raw bytes (REG_BINARY), or
// another type that the store does not read.
struct RegValue {
  RegDataType type = RegDataType::kOther;
  std::string text;         // kString
  std::uint32_t dword = 0;  // kInteger
  std::string bytes;        // kBinary, kOther

  static RegValue String(std::string text) { return {RegDataType::kString, std::move(text), 0, {}}; }
  static RegValue Integer(std::uint32_t value) { return {RegDataType::kInteger, {}, value, {}}; }
  static RegValue Binary(std::string bytes) { return {RegDataType::kBinary, {}, 0, std::move(bytes)}; }
};

// An open registry key.
class SettingsKey {
 public:
  SettingsKey() = default;
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;
  virtual ~SettingsKey() = default;

  // False when the key has no such value.
  virtual bool ReadValue(const std::string& name, RegValue& value) = 0;
  // Raises ERegistryError.
  virtual void WriteValue(const std::string& name, const RegValue& value) = 0;
  // False when there was nothing to delete or it could not be deleted.
  virtual bool DeleteValue(const std::string& name) = 0;
};

class SettingsRegistry {
 public:
  SettingsRegistry() = default;
  SettingsRegistry(const SettingsRegistry&) = delete;
  SettingsRegistry& operator=(const SettingsRegistry&) = delete;
  virtual ~SettingsRegistry() = default;

  // The key `path` (backslashes between names, none leading) below `root`,
  // opened with full access; with `create` it is created when missing. Null
  // when it cannot be opened (or created), and always for rrNone.
  virtual std::unique_ptr<SettingsKey> OpenKey(TRegistryRoot root, const std::string& path, bool create) = 0;
};

// A held lock; destroying it releases the lock.
class NamedLockHold {
 public:
  NamedLockHold() = default;
  NamedLockHold(const NamedLockHold&) = delete;
  NamedLockHold& operator=(const NamedLockHold&) = delete;
  virtual ~NamedLockHold() = default;
};

// Locks shared by name. A thread that holds a lock may take it again.
class NamedLocks {
 public:
  NamedLocks() = default;
  NamedLocks(const NamedLocks&) = delete;
  NamedLocks& operator=(const NamedLocks&) = delete;
  virtual ~NamedLocks() = default;

  // Waits for the lock of that name (trying `spin_count` times before it
  // blocks) and returns it held. Raises Exception when the lock cannot be
  // made.
  virtual std::unique_ptr<NamedLockHold> Acquire(const std::string& name, int spin_count) = 0;
};

// Named locks that the threads of this process share.
NamedLocks& InProcessNamedLocks();

}  // namespace zv
