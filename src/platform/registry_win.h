#pragma once
// The Windows registry for the settings store: keys opened with full access
// (KEY_ALL_ACCESS), names and texts in the system's 8-bit code page, stored
// through the wide API.

#include <windows.h>

#include "base/settings_platform.h"

namespace zv::win {

// The predefined key of a root; null for rrNone.
HKEY RootKey(TRegistryRoot root);

class Win32Registry : public SettingsRegistry {
 public:
  std::unique_ptr<SettingsKey> OpenKey(TRegistryRoot root, const std::string& path, bool create) override;
};

// The process's registry.
Win32Registry& SystemRegistry();

}  // namespace zv::win
