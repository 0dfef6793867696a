#pragma once
// The settings operations of a plug-in instance: one fresh store per call,
// set up from where the instance keeps its settings, running one load or
// one save of the properties that a property list names.
//
// Callers: the host's load- and save-settings commands (the settings
// object is the root) and the options dialog (the dialog is the root; a
// dialog closed without OK saves only the short list, its position and
// size).

#include <string>

#include "component/persistent.h"
#include "component/string_list.h"
#include "settings/file_access.h"
#include "base/settings_platform.h"

namespace zv {

// Where an instance keeps its settings and the platform to reach them with.
struct SettingsStoreLocation {
  TRegistryRoot registry_root = TRegistryRoot::rrHKEY_LOCAL_MACHINE;
  TRegistryRoot second_registry_root = TRegistryRoot::rrHKEY_CURRENT_USER;
  std::string registry_path;
  std::string section_prefix;
  std::string ini_file;  // empty: the registry
  SettingsRegistry* registry = nullptr;
  NamedLocks* locks = nullptr;         // null: the locks of this process
  FileAccess* file_access = nullptr;   // null: the file system
};

// A registry root as the plug-in object keeps it (a byte); rrNone for
// values out of range.
TRegistryRoot RegistryRootFromCode(int code);

// Never raise; false as LoadProperties and SaveProperties give it.
bool LoadSettings(const SettingsStoreLocation& location, const TStringList& properties, Persistent& root);
bool SaveSettings(const SettingsStoreLocation& location, const TStringList& properties, Persistent& root);
// Saves only the items before the short-list marker.
void SaveShortSettings(const SettingsStoreLocation& location, const TStringList& properties, Persistent& root);

}  // namespace zv
