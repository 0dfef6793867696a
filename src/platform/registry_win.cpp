/*
 * Adapts the Windows registry to the settings store's key interface. OpenKey turns a root and path
 * into a registry handle and hands ownership of it to a Win32Key. Each Win32Key method converts
 * value names and texts from the system's 8-bit code page to UTF-16 (Wide) on the way in and back
 * (Narrow) on the way out. Registry data types are mapped to and from RegValue's kinds; any type
 * the store has no kind for is kept as raw bytes under kOther.
 */
#include "platform/registry_win.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/codepage.h"
#include "base/format.h"
#include "platform/handle_win.h"

namespace zv::win {
namespace {

std::wstring Wide(std::string_view text) {
  const std::u16string wide = AnsiToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const wchar_t* text, std::size_t length) {
  return Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

class Win32Key : public SettingsKey {
 public:
  explicit Win32Key(UniqueRegKey key) : key_(std::move(key)) {}

  // The first query passes no buffer and only learns the type and byte size. Later queries read
  // into a buffer of that size; false on any failed query, including a value that does not exist.
  bool ReadValue(const std::string& name, RegValue& value) override {
    const std::wstring wide_name = Wide(name);
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key_.get(), wide_name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data;
    // The value may grow between the two calls; ask again until it fits.
    for (int attempt = 0; attempt < 4 && status == ERROR_SUCCESS; ++attempt) {
      // The buffer gets one wide character of room beyond the reported size.
      data.resize(size + sizeof(wchar_t));
      DWORD got = size;
      status = RegQueryValueExW(key_.get(), wide_name.c_str(), nullptr, &type, data.data(), &got);
      // ERROR_MORE_DATA puts the larger size in `got`, so the next pass resizes to it.
      if (status == ERROR_MORE_DATA) {
        size = got;
        status = ERROR_SUCCESS;
        continue;
      }
      size = got;
      break;
    }
    if (status != ERROR_SUCCESS) return false;
    data.resize(size);

    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ: {
        // The length is counted in wide characters, so a trailing odd byte is dropped: 7 bytes
        // give 3 characters.
        std::size_t length = data.size() / sizeof(wchar_t);
        std::vector<wchar_t> chars(length);
        if (length != 0) std::memcpy(chars.data(), data.data(), length * sizeof(wchar_t));
        // Stored strings normally end in a NUL; some writers leave it out.
        while (length > 0 && chars[length - 1] == L'\0') --length;
        value = RegValue::String(Narrow(chars.data(), length));
        break;
      }
      case REG_DWORD:
        // A REG_DWORD whose data is not exactly four bytes is not read as a number. Its raw bytes
        // are kept under kOther instead.
        if (data.size() != sizeof(DWORD)) {
          value = RegValue{RegDataType::kOther, {}, 0, std::string(data.begin(), data.end())};
        } else {
          DWORD number = 0;
          std::memcpy(&number, data.data(), sizeof number);
          value = RegValue::Integer(number);
        }
        break;
      case REG_BINARY:
        value = RegValue::Binary(std::string(data.begin(), data.end()));
        break;
      default:
        value = RegValue{RegDataType::kOther, {}, 0, std::string(data.begin(), data.end())};
        break;
    }
    return true;
  }

  // Throws ERegistryError when the set fails, and for kOther, which writes nothing.
  void WriteValue(const std::string& name, const RegValue& value) override {
    const std::wstring wide_name = Wide(name);
    LSTATUS status = ERROR_INVALID_DATA;
    switch (value.type) {
      case RegDataType::kString: {
        const std::wstring text = Wide(value.text);
        // The size counts the terminating NUL: "ab" is stored as 3 wide characters, 6 bytes.
        status = RegSetValueExW(key_.get(), wide_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        break;
      }
      case RegDataType::kInteger: {
        const DWORD number = value.dword;
        status = RegSetValueExW(key_.get(), wide_name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                sizeof number);
        break;
      }
      case RegDataType::kBinary:
        status = RegSetValueExW(key_.get(), wide_name.c_str(), 0, REG_BINARY,
                                reinterpret_cast<const BYTE*>(value.bytes.data()),
                                static_cast<DWORD>(value.bytes.size()));
        break;
      // Nothing is written, and status keeps ERROR_INVALID_DATA, so the check below throws.
      case RegDataType::kOther:
        break;
    }
    if (status != ERROR_SUCCESS) {
      throw ERegistryError(Format("Failed to set data for '%s' (error %d)", {name, static_cast<int>(status)}));
    }
  }

  bool DeleteValue(const std::string& name) override {
    // False on any failure, including a name that has no value.
    return RegDeleteValueW(key_.get(), Wide(name).c_str()) == ERROR_SUCCESS;
  }

 private:
  UniqueRegKey key_;
};

}  // namespace

HKEY RootKey(TRegistryRoot root) {
  switch (root) {
    case TRegistryRoot::rrHKEY_CLASSES_ROOT:
      return HKEY_CLASSES_ROOT;
    case TRegistryRoot::rrHKEY_CURRENT_USER:
      return HKEY_CURRENT_USER;
    case TRegistryRoot::rrHKEY_LOCAL_MACHINE:
      return HKEY_LOCAL_MACHINE;
    case TRegistryRoot::rrHKEY_USERS:
      return HKEY_USERS;
    case TRegistryRoot::rrHKEY_CURRENT_CONFIG:
      return HKEY_CURRENT_CONFIG;
    case TRegistryRoot::rrNone:
      break;
  }
  return nullptr;
}

// Null for rrNone or when the key cannot be opened or created. With `create`, an existing key is
// opened rather than failing.
std::unique_ptr<SettingsKey> Win32Registry::OpenKey(TRegistryRoot root, const std::string& path, bool create) {
  const HKEY root_key = RootKey(root);
  if (root_key == nullptr) return nullptr;
  const std::wstring wide_path = Wide(path);
  HKEY key = nullptr;
  const LSTATUS status =
      create ? RegCreateKeyExW(root_key, wide_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr)
             : RegOpenKeyExW(root_key, wide_path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) return nullptr;
  return std::make_unique<Win32Key>(UniqueRegKey(key));
}

// One instance for the process, made on the first call.
Win32Registry& SystemRegistry() {
  static Win32Registry registry;
  return registry;
}

}  // namespace zv::win
