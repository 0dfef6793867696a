#include "settings/wregistry.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "component/class_builder.h"
#include "settings/custom_props.h"
#include "settings/ini_file.h"
#include "settings/property_list.h"
#include "settings/property_path.h"
#include "settings/wreg_slot.h"
#include "settings/wreg_value_kinds.h"

namespace zv {

const EnumInfo& RegistryRootInfo() {
  static const EnumInfo info{"TRegistryRoot",
                             {"rrHKEY_CLASSES_ROOT", "rrHKEY_CURRENT_USER", "rrHKEY_LOCAL_MACHINE", "rrHKEY_USERS",
                              "rrHKEY_CURRENT_CONFIG", "rrNone"}};
  return info;
}

namespace {

bool FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

// One load or save: the storage it chose and opened, and the processing of
// every line.
class TWreg::Operation {
 public:
  enum class Storage { kRegistry, kIni, kCustom };

  Operation(TWreg& store, Persistent& root, bool saving) : store_(store), root_(root), saving_(saving) {}

  bool Run() {
    store_.selected_root_ = TRegistryRoot::rrNone;
    // The lock comes before the look at the file: a look while another
    // process puts a new file in place would find none (or, on Windows,
    // make that process's replacement fail while the file is open).
    std::unique_ptr<NamedLockHold> lock;
    const std::string& file = store_.INIFile;
    if (!file.empty() && file != kCustomStorage) {
      lock = store_.locks_->Acquire(SettingsLockName(file), kLockSpinCount);
    }
    const Storage storage = ChooseStorage();
    std::unique_ptr<TBigIniFile> ini;
    switch (storage) {
      case Storage::kRegistry:
        lock.reset();  // the registry takes no lock
        if (!OpenSettingsKey()) return false;
        break;
      case Storage::kIni:
        ini = std::make_unique<TBigIniFile>(file, *store_.file_access_);
        break;
      case Storage::kCustom:
        break;
    }
    ini_ = ini.get();

    const TStringList& lines = store_.components_;
    for (std::size_t i = 0; i < lines.Count(); ++i) {
      try {
        ProcessLine(lines[i], static_cast<int>(i), storage);
      } catch (...) {
        // A line that fails is left as it is; the others go on.
      }
    }

    bool result = true;
    if (ini) {
      try {
        ini->UpdateFile();
      } catch (const std::exception&) {
        // The old file stays whole (the engine writes through a temporary
        // file). The settings are not saved, which the caller learns; the
        // engine drops the changes so that it does not try again when freed.
        result = false;
        ini->LoadFromBytes("");
      }
    }
    return result;
  }

 private:
  Storage ChooseStorage() const {
    const std::string& file = store_.INIFile;
    if (file.empty()) return Storage::kRegistry;
    if (file == kCustomStorage) return Storage::kCustom;
    if (FileExists(file)) return Storage::kIni;
    return saving_ ? Storage::kIni : Storage::kRegistry;
  }

  // Full access to the settings key under the first root, else under the
  // second: without administrator rights the local-machine root refuses,
  // and such a user's settings live under the current user.
  bool OpenSettingsKey() {
    SettingsRegistry* registry = store_.registry_;
    if (registry == nullptr) return false;
    const std::string path = RegistryKeyPath(store_.RegistryPath, "");
    for (const TRegistryRoot root : {store_.RegistryRoot, store_.SecondRegistryRoot}) {
      if (root == TRegistryRoot::rrNone) continue;
      if (registry->OpenKey(root, path, saving_) != nullptr) {
        store_.selected_root_ = root;
        return true;
      }
    }
    return false;
  }

  void ProcessLine(const std::string& line, int index, Storage storage) {
    const std::optional<PropertyItem> item = ParsePropertyLine(line);
    if (!item) return;

    const ResolvedProperty resolved = ResolvePropertyPath(root_, item->path);
    bool process = resolved.object != nullptr;
    bool is_virtual = !process;
    WregValueKind kind = resolved.prop != nullptr ? ValueKindOf(*resolved.prop) : WregValueKind::kNone;
    store_.DoBeforeProcessItem(item->path, index, process, is_virtual, kind);
    if (!process) return;
    if (kind == WregValueKind::kNone) {
      // No published property: custom handlers may serve the object ("*"
      // and a handler name as the last part of the path).
      if (resolved.object != nullptr && !resolved.name.empty() && resolved.name.front() == '*') {
        std::unique_ptr<SettingsKey> key;
        std::unique_ptr<WregSlot> slot = MakeSlot(storage, *item, key);
        if (slot) RunHandlers(*slot, *resolved.object, resolved.name.substr(1));
      }
      return;
    }
    // A real item needs the property itself.
    if (!is_virtual && (resolved.object == nullptr || resolved.prop == nullptr)) return;

    std::unique_ptr<SettingsKey> key;
    std::unique_ptr<WregSlot> slot = MakeSlot(storage, *item, key);
    if (!slot) return;
    if (saving_) {
      Save(*slot, storage, item->path, index, is_virtual, ValueKindOps(kind), resolved);
    } else {
      Load(*slot, storage, item->path, index, is_virtual, ValueKindOps(kind), resolved);
    }
  }

  // Null when the line's registry key cannot be opened.
  std::unique_ptr<WregSlot> MakeSlot(Storage storage, const PropertyItem& item, std::unique_ptr<SettingsKey>& key) {
    switch (storage) {
      case Storage::kRegistry:
        key = store_.registry_->OpenKey(store_.selected_root_, RegistryKeyPath(store_.RegistryPath, item.subkey),
                                        saving_);
        if (!key) return nullptr;
        return MakeRegistrySlot(*key, item.value_name);
      case Storage::kIni:
        return MakeIniSlot(*ini_, IniSectionName(store_.INIFileSectionPrefix, item.subkey), item.value_name);
      case Storage::kCustom:
        return MakeCustomSlot(store_, IniSectionName(store_.INIFileSectionPrefix, item.subkey), item.value_name);
    }
    return nullptr;
  }

  void RunHandlers(WregSlot& slot, Persistent& object, const std::string& handler_name) {
    const std::vector<TWregCustomProp*> handlers = FindCustomProps(handler_name);
    if (handlers.empty()) return;
    if (saving_) {
      for (TWregCustomProp* handler : handlers) {
        Variant value;
        if (handler->GetValue(&object, handler_name, true, value) && !value.IsEmpty() && !value.IsNull()) {
          slot.WriteText(value.ToString(), false);
        }
      }
    } else {
      const Variant text(slot.ReadHandlerText());
      for (TWregCustomProp* handler : handlers) handler->SetValue(&object, handler_name, text);
    }
  }

  void Load(WregSlot& slot, Storage storage, const std::string& name, int index, bool is_virtual,
            const WregValueKindOps& kind, const ResolvedProperty& resolved) {
    if (!slot.Exists()) return;
    try {
      if (is_virtual) {
        std::optional<Variant> value = kind.load_virtual(slot);
        if (value) store_.DoSetValue(name, index, *value);
      } else {
        kind.load(slot, *resolved.object, *resolved.prop, root_);
      }
    } catch (const std::exception&) {
      // A value that does not read as its property's kind (a string where
      // an integer belongs) is removed, so that it fails only once.
      if (storage == Storage::kRegistry) slot.Delete();
    }
  }

  void Save(WregSlot& slot, Storage storage, const std::string& name, int index, bool is_virtual,
            const WregValueKindOps& kind, const ResolvedProperty& resolved) {
    WregStoredValue value;
    if (is_virtual) {
      Variant hooked;
      store_.DoGetValue(name, index, hooked);
      if (hooked.IsBlank()) {
        slot.Delete();
        return;
      }
      value = kind.save_virtual(hooked);
    } else {
      value = kind.save(*resolved.object, *resolved.prop);
    }

    try {
      slot.Store(value, kind.encoded);
    } catch (const std::exception&) {
      if (storage != Storage::kRegistry) throw;
      try {
        slot.Delete();
      } catch (const std::exception&) {
        // Nothing more can be done for this value.
      }
    }
  }

  TWreg& store_;
  Persistent& root_;
  bool saving_;
  TBigIniFile* ini_ = nullptr;
};

const ClassDesc& TWreg::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TWreg>("TWreg", Component::StaticClass())
          .Enumeration("RegistryRoot", RegistryRootInfo(), &TWreg::RegistryRoot)
          .Default(TRegistryRoot::rrHKEY_LOCAL_MACHINE)
          .Enumeration("SecondRegistryRoot", RegistryRootInfo(), &TWreg::SecondRegistryRoot)
          .Default(TRegistryRoot::rrHKEY_CURRENT_USER)
          .Text("RegistryPath", &TWreg::RegistryPath)
          .Default("\\Software\\Company name\\App name")
          .Text("INIFile", &TWreg::INIFile)
          .Default("")
          .Text("INIFileSectionPrefix", &TWreg::INIFileSectionPrefix)
          .Default("")
          .StringList("Components", &TWreg::components_)
          .Event("SetValue", &TWreg::SetValue)
          .Event("GetValue", &TWreg::GetValue)
          .Event("BeforeProcessItem", &TWreg::BeforeProcessItem)
          .Build();
  return desc;
}

TWreg::TWreg(Component* owner)
    : Component(owner), locks_(&InProcessNamedLocks()), file_access_(&DefaultFileAccess()) {}

void TWreg::DoSetValue(const std::string& name, int index, const Variant& value) {
  if (SetValue) SetValue(this, name, index, value);
}

void TWreg::DoGetValue(const std::string& name, int index, Variant& value) {
  if (GetValue) GetValue(this, name, index, value);
}

void TWreg::WriteCustomValue(const std::string&, const std::string&, const Variant&) {}

bool TWreg::ReadCustomValue(const std::string&, const std::string&, Variant&) { return false; }

void TWreg::DoBeforeProcessItem(const std::string& name, int index, bool& is_require_processing, bool& is_virtual,
                                WregValueKind& item_type) {
  if (BeforeProcessItem) BeforeProcessItem(this, name, index, is_require_processing, is_virtual, item_type);
}

bool TWreg::Run(Persistent& root, bool saving) {
  try {
    return Operation(*this, root, saving).Run();
  } catch (...) {
    // The lock or the INI file could not be had; settings operations never
    // let an exception out.
    return false;
  }
}

bool TWreg::LoadProperties(Persistent& root) { return Run(root, false); }

bool TWreg::SaveProperties(Persistent& root) { return Run(root, true); }

}  // namespace zv
