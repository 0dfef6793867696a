#pragma once
// TWreg: the settings store. It copies the properties that a property list
// names (property_list.h) from a root object to the registry or an INI file
// (SaveProperties) or back (LoadProperties). One store serves one operation:
// make it, set it up, run one load or save, free it.
//
//   TWreg store;
//   store.RegistryPath = "\\Software\\Company\\App";
//   store.INIFile = ini_path;              // empty: the registry
//   store.Components().Assign(list);
//   store.SetRegistry(&registry);          // the platform's registry
//   store.SaveProperties(settings);
//
// Where the values go, chosen once per operation from INIFile:
//   empty           registry (load and save)
//   "$CUSTOM$"      custom storage (WriteCustomValue/ReadCustomValue)
//   existing file   that INI file (load and save)
//   missing file    registry when loading, the INI file when saving, so a
//                   host that moves to a new INI file brings the old
//                   registry settings along
//
// Registry: the key RegistryPath (below RegistryRoot, else below
// SecondRegistryRoot when the first cannot be opened with full access),
// then the item's subkey; the value name is the item's. INI: the section
// IniSectionName(INIFileSectionPrefix, subkey), the ident the value name.
// An INI file is read, changed and written back under a lock that all
// processes share (SettingsLockName of the path).
//
// Stored forms by property kind (a row each in wreg_value_kinds.cpp):
//   integer, 64-bit integer   REG_DWORD (cut to 32 bits); INI decimal
//   floating point            REG_BINARY, 8-byte double; INI number
//   text                      REG_SZ, EncodeValue of the text
//   character                 REG_SZ, EncodeValue of its decimal code
//   enumeration, Boolean      REG_SZ, the value's name ("True")
//   variant                   REG_SZ, the value as text
//   string list               REG_SZ, EncodeValue of its lines, each
//                             followed by CR LF
//   component reference       REG_SZ, the component's dotted path
// A value that is empty deletes the stored one. "[[Null]]" loaded into a
// string list empties it and clears a component reference.

#include <memory>
#include <string>

#include "base/settings_platform.h"
#include "component/component.h"
#include "component/event.h"
#include "component/string_list.h"
#include "component/variant.h"
#include "settings/file_access.h"

namespace zv {

// The names of the registry roots as settings and form descriptions store
// them ("rrHKEY_CURRENT_USER", ...).
const EnumInfo& RegistryRootInfo();

// What kind of value an item is stored as; kNone for an item that names
// no published property (custom handlers may still serve it).
enum class WregValueKind {
  kNone,
  kInteger,
  kInt64,
  kFloat,
  kString,
  kChar,
  kEnumeration,
  kVariant,
  kStringList,
  kComponent,
  kOther,  // a kind with no stored form: saving deletes the value
};

// The stored kind of a published property.
WregValueKind ValueKindOf(const PropInfo& prop);

class WregCustomSlot;

class TWreg : public Component {
 public:
  // Hooks for virtual items (items whose path leads to no object, or that
  // BeforeProcessItem makes virtual): `name` is the item's property path,
  // `index` its line in Components.
  using TSetValueProc = Event<void(TObject* sender, const std::string& name, int index, const Variant& value)>;
  using TGetValueProc = Event<void(TObject* sender, const std::string& name, int index, Variant& value)>;
  using TBeforeProcessItemProc = Event<void(TObject* sender, const std::string& name, int index,
                                            bool& is_require_processing, bool& is_virtual, WregValueKind& item_type)>;

  static constexpr std::string_view kCustomStorage = "$CUSTOM$";
  static constexpr std::string_view kNullValue = "[[Null]]";
  // How often the INI file's lock is tried before the store waits for it.
  static constexpr int kLockSpinCount = 4000;

  explicit TWreg(Component* owner = nullptr);

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Published properties.
  TRegistryRoot RegistryRoot = TRegistryRoot::rrHKEY_LOCAL_MACHINE;
  TRegistryRoot SecondRegistryRoot = TRegistryRoot::rrHKEY_CURRENT_USER;
  std::string RegistryPath = "\\Software\\Company name\\App name";
  std::string INIFile;
  std::string INIFileSectionPrefix;
  TSetValueProc SetValue;
  TGetValueProc GetValue;
  TBeforeProcessItemProc BeforeProcessItem;

  // The property list.
  using Component::Components;
  TStringList& Components() { return components_; }
  const TStringList& Components() const { return components_; }
  void SetComponents(const TStringList& lines) { components_.Assign(lines); }

  // The platform: the registry (none by default: registry operations then
  // fail), the named locks (by default those of this process only) and
  // the file system.
  void SetRegistry(SettingsRegistry* registry) { registry_ = registry; }
  void SetNamedLocks(NamedLocks& locks) { locks_ = &locks; }
  void SetFileAccess(FileAccess& access) { file_access_ = &access; }

  // Never raise. False when the registry key could not be opened under
  // either root, the INI file could not be read or written back, or the
  // lock could not be had; a line that fails never stops the others.
  bool LoadProperties(Persistent& root);
  bool SaveProperties(Persistent& root);

  // The root that the last registry operation used; rrNone when it opened
  // none.
  TRegistryRoot SelectedRegistryRoot() const { return selected_root_; }

 protected:
  // A loaded value of a virtual item; raises SetValue.
  virtual void DoSetValue(const std::string& name, int index, const Variant& value);
  // The value of a virtual item to save; raises GetValue.
  virtual void DoGetValue(const std::string& name, int index, Variant& value);
  // Custom storage ("$CUSTOM$"): this class stores nothing and finds
  // nothing; descendants that keep values elsewhere override both.
  virtual void WriteCustomValue(const std::string& section, const std::string& ident, const Variant& value);
  virtual bool ReadCustomValue(const std::string& section, const std::string& ident, Variant& value);
  // Raises BeforeProcessItem, which may skip the item, make it virtual or
  // change its kind.
  virtual void DoBeforeProcessItem(const std::string& name, int index, bool& is_require_processing,
                                   bool& is_virtual, WregValueKind& item_type);

 private:
  class Operation;
  // The custom storage's slot (wreg_slot.h) calls the two custom hooks.
  friend class WregCustomSlot;

  bool Run(Persistent& root, bool saving);

  TStringList components_;
  SettingsRegistry* registry_ = nullptr;
  NamedLocks* locks_;
  FileAccess* file_access_;
  TRegistryRoot selected_root_ = TRegistryRoot::rrNone;
};

}  // namespace zv
