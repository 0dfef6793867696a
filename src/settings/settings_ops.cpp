/*
 * Runs one settings load or save per call. Each call builds a fresh TWreg, copies the location and
 * the property list into it, and turns any exception into a false result, so nothing a store
 * raises reaches the caller. SaveShortSettings first cuts the property list at the short-list
 * marker.
 */
#include "settings/settings_ops.h"

#include "settings/property_list.h"
#include "settings/wregistry.h"

namespace zv {
namespace {

void Configure(TWreg& store, const SettingsStoreLocation& location, const TStringList& properties) {
  store.RegistryRoot = location.registry_root;
  store.SecondRegistryRoot = location.second_registry_root;
  store.RegistryPath = location.registry_path;
  store.INIFileSectionPrefix = location.section_prefix;
  store.INIFile = location.ini_file;
  store.SetComponents(properties);
  store.SetRegistry(location.registry);
  // Null locks or file access are not passed on, so the store keeps them as it was constructed
  // with them.
  if (location.locks != nullptr) store.SetNamedLocks(*location.locks);
  if (location.file_access != nullptr) store.SetFileAccess(*location.file_access);
}

}  // namespace

TRegistryRoot RegistryRootFromCode(int code) {
  // Codes from 0 up to rrNone's value are cast as they are; -1, or any code above rrNone, gives
  // rrNone.
  if (code < 0 || code > static_cast<int>(TRegistryRoot::rrNone)) return TRegistryRoot::rrNone;
  return static_cast<TRegistryRoot>(code);
}

bool LoadSettings(const SettingsStoreLocation& location, const TStringList& properties, Persistent& root) {
  try {
    TWreg store;
    Configure(store, location, properties);
    return store.LoadProperties(root);
  } catch (...) {
    return false;
  }
}

bool SaveSettings(const SettingsStoreLocation& location, const TStringList& properties, Persistent& root) {
  try {
    TWreg store;
    Configure(store, location, properties);
    return store.SaveProperties(root);
  } catch (...) {
    return false;
  }
}

void SaveShortSettings(const SettingsStoreLocation& location, const TStringList& properties, Persistent& root) {
  try {
    TStringList short_list;
    CutShortList(properties, short_list);
    // The save's result is dropped, so a failed short save goes unreported.
    SaveSettings(location, short_list, root);
  } catch (...) {
    // Settings persistence never lets an exception out.
  }
}

}  // namespace zv
