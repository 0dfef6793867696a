// The plug-in object's settings operations: the settings store run with the
// instance's location and the Win32 registry and named locks.

#include "platform/named_lock_win.h"
#include "platform/registry_win.h"
#include "plugin/plugin_object.h"
#include "settings/settings_ops.h"

namespace zv {

SettingsStoreLocation TqelPlugin::SettingsLocation() const {
  SettingsStoreLocation location;
  location.registry_root = RegistryRootFromCode(RegistryRoot1());
  location.second_registry_root = RegistryRootFromCode(RegistryRoot2());
  location.registry_path = RegistryPath();
  location.section_prefix = IniSectionPrefix();
  location.ini_file = INIFile();
  location.registry = &win::SystemRegistry();
  location.locks = &win::SystemNamedLocks();
  return location;
}

bool TqelPlugin::LoadSettings(const TStringList& properties, Persistent& root) {
  return ::zv::LoadSettings(SettingsLocation(), properties, root);
}

bool TqelPlugin::SaveSettings(const TStringList& properties, Persistent& root) {
  return ::zv::SaveSettings(SettingsLocation(), properties, root);
}

void TqelPlugin::SaveShortSettings(const TStringList& properties, Persistent& root) {
  ::zv::SaveShortSettings(SettingsLocation(), properties, root);
}

}  // namespace zv
