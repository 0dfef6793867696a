#include "settings/wregistry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "component/class_builder.h"
#include "component/properties.h"
#include "settings/custom_props.h"
#include "settings/ini_file.h"
#include "settings/property_list.h"
#include "settings/property_path.h"
#include "settings/value_codec.h"

namespace zv {

const EnumInfo& RegistryRootInfo() {
  static const EnumInfo info{"TRegistryRoot",
                             {"rrHKEY_CLASSES_ROOT", "rrHKEY_CURRENT_USER", "rrHKEY_LOCAL_MACHINE", "rrHKEY_USERS",
                              "rrHKEY_CURRENT_CONFIG", "rrNone"}};
  return info;
}

TWregValueKind ValueKindOf(const PropInfo& prop) {
  switch (prop.kind) {
    case PropKind::Integer:
      return TWregValueKind::vkInteger;
    case PropKind::Int64:
      return TWregValueKind::vkInt64;
    case PropKind::Float:
      return TWregValueKind::vkFloat;
    case PropKind::Text:
      return TWregValueKind::vkString;
    case PropKind::Char:
      return TWregValueKind::vkChar;
    case PropKind::Enumeration:
      return TWregValueKind::vkEnumeration;
    case PropKind::Variant:
      return TWregValueKind::vkVariant;
    case PropKind::Object:
      if (prop.object_kind == ObjectKind::StringList) return TWregValueKind::vkStringList;
      if (prop.object_kind == ObjectKind::Reference) return TWregValueKind::vkComponent;
      return TWregValueKind::vkOther;
    case PropKind::Set:
    case PropKind::Event:
      return TWregValueKind::vkOther;
  }
  return TWregValueKind::vkOther;
}

namespace {

bool IsEncodedKind(TWregValueKind kind) {
  return kind == TWregValueKind::vkString || kind == TWregValueKind::vkChar || kind == TWregValueKind::vkStringList;
}

std::string FloatText(double value) { return Format("%.15g", {value}); }

std::int32_t VariantToInteger(const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::Boolean:
      return value.AsBoolean() ? 1 : 0;
    case Variant::Type::Integer:
      return static_cast<std::int32_t>(value.AsInteger());
    case Variant::Type::Float:
      return static_cast<std::int32_t>(static_cast<std::int64_t>(value.AsFloat()));
    default:
      return StrToInt(Trim(value.ToString()));
  }
}

double VariantToFloat(const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::Float:
      return value.AsFloat();
    case Variant::Type::Integer:
      return static_cast<double>(value.AsInteger());
    case Variant::Type::Boolean:
      return value.AsBoolean() ? 1.0 : 0.0;
    default: {
      const std::string text(Trim(value.ToString()));
      double result = 0;
      char* end = nullptr;
      result = std::strtod(text.c_str(), &end);
      if (text.empty() || end != text.c_str() + text.size()) {
        throw EConvertError("'" + text + "' is not a valid floating point value");
      }
      return result;
    }
  }
}

bool FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

// Where one item is stored, with the reads and writes by stored form.
class TWreg::Slot {
 public:
  virtual ~Slot() = default;
  virtual bool Exists() = 0;
  // The stored text of string-stored kinds.
  virtual std::string ReadText() = 0;
  virtual std::int32_t ReadInteger() = 0;
  virtual double ReadFloat() = 0;
  // `encoded`: the text is an EncodeValue result.
  virtual void WriteText(const std::string& text, bool encoded) = 0;
  virtual void WriteInteger(std::int32_t value) = 0;
  virtual void WriteFloat(double value) = 0;
  virtual void Delete() = 0;
  // For custom handlers: the stored text, empty when there is none.
  virtual std::string ReadHandlerText() = 0;
};

class TWreg::RegistrySlot : public TWreg::Slot {
 public:
  RegistrySlot(TSettingsKey& key, std::string name) : key_(key), name_(std::move(name)) {}

  bool Exists() override {
    value_.reset();
    TRegValue value;
    if (!key_.ReadValue(name_, value)) return false;
    value_ = std::move(value);
    return true;
  }

  // A text property reads an integer or a double as its decimal form.
  std::string ReadText() override {
    const TRegValue& value = Value();
    switch (value.type) {
      case TRegDataType::rdString:
        return value.text;
      case TRegDataType::rdInteger:
        return IntToStr(static_cast<std::int32_t>(value.dword));
      case TRegDataType::rdBinary:
        return FloatText(BinaryDouble(value));
      case TRegDataType::rdOther:
        break;
    }
    WrongType();
  }

  std::int32_t ReadInteger() override {
    const TRegValue& value = Value();
    if (value.type != TRegDataType::rdInteger) WrongType();
    return static_cast<std::int32_t>(value.dword);
  }

  double ReadFloat() override { return BinaryDouble(Value()); }

  void WriteText(const std::string& text, bool) override { key_.WriteValue(name_, TRegValue::String(text)); }
  void WriteInteger(std::int32_t value) override {
    key_.WriteValue(name_, TRegValue::Integer(static_cast<std::uint32_t>(value)));
  }
  void WriteFloat(double value) override {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    key_.WriteValue(name_, TRegValue::Binary(std::move(bytes)));
  }
  void Delete() override { key_.DeleteValue(name_); }

  std::string ReadHandlerText() override {
    if (!Exists()) return {};
    try {
      return ReadText();
    } catch (const ERegistryError&) {
      return {};
    }
  }

 private:
  const TRegValue& Value() {
    if (!value_ && !Exists()) throw ERegistryError("Registry value " + name_ + " does not exist");
    return *value_;
  }
  double BinaryDouble(const TRegValue& value) const {
    double result = 0;
    if (value.type != TRegDataType::rdBinary || value.bytes.size() != sizeof result) WrongType();
    std::memcpy(&result, value.bytes.data(), sizeof result);
    return result;
  }
  [[noreturn]] void WrongType() const { throw ERegistryError("Invalid data type for '" + name_ + "'"); }

  TSettingsKey& key_;
  std::string name_;
  std::optional<TRegValue> value_;
};

class TWreg::IniSlot : public TWreg::Slot {
 public:
  IniSlot(TBigIniFile& ini, std::string section, std::string ident)
      : ini_(ini), section_(std::move(section)), ident_(std::move(ident)) {}

  bool Exists() override { return ini_.ValueExists(section_, ident_); }
  std::string ReadText() override { return ini_.ReadString(section_, ident_, ""); }
  std::int32_t ReadInteger() override { return ini_.ReadInteger(section_, ident_, 0); }
  double ReadFloat() override { return ini_.ReadFloat(section_, ident_, 0); }

  void WriteText(const std::string& text, bool encoded) override {
    // The INI file trims its values. An encoded text keeps its leading
    // spaces as "+", and its last space is written as "+" too, which reads
    // back as the same space, so that a text ending in a space survives.
    if (encoded && !text.empty() && text.back() == ' ') {
      std::string kept = text;
      kept.back() = '+';
      ini_.WriteString(section_, ident_, kept);
      return;
    }
    ini_.WriteString(section_, ident_, text);
  }
  void WriteInteger(std::int32_t value) override { ini_.WriteInteger(section_, ident_, value); }
  void WriteFloat(double value) override { ini_.WriteFloat(section_, ident_, value); }
  void Delete() override { ini_.DeleteKey(section_, ident_); }
  std::string ReadHandlerText() override { return ReadText(); }

 private:
  TBigIniFile& ini_;
  std::string section_;
  std::string ident_;
};

class TWreg::CustomSlot : public TWreg::Slot {
 public:
  CustomSlot(TWreg& store, std::string section, std::string ident)
      : store_(store), section_(std::move(section)), ident_(std::move(ident)) {}

  bool Exists() override { return store_.ReadCustomValue(section_, ident_, value_); }
  std::string ReadText() override { return value_.ToString(); }
  std::int32_t ReadInteger() override { return VariantToInteger(value_); }
  double ReadFloat() override { return VariantToFloat(value_); }
  void WriteText(const std::string& text, bool) override { store_.WriteCustomValue(section_, ident_, Variant(text)); }
  void WriteInteger(std::int32_t value) override { store_.WriteCustomValue(section_, ident_, Variant(value)); }
  void WriteFloat(double value) override { store_.WriteCustomValue(section_, ident_, Variant(value)); }
  void Delete() override {}
  std::string ReadHandlerText() override { return Exists() ? ReadText() : std::string(); }

 private:
  TWreg& store_;
  std::string section_;
  std::string ident_;
  Variant value_;
};

// One load or save: the storage it chose and opened, and the processing of
// every line.
class TWreg::Operation {
 public:
  enum class Storage { Registry, Ini, Custom };

  Operation(TWreg& store, Persistent& root, bool saving) : store_(store), root_(root), saving_(saving) {}

  bool Run() {
    store_.selected_root_ = TRegistryRoot::rrNone;
    // The lock comes before the look at the file: a look while another
    // process puts a new file in place would find none (or, on Windows,
    // make that process's replacement fail while the file is open).
    std::unique_ptr<TNamedLockHold> lock;
    const std::string& file = store_.INIFile;
    if (!file.empty() && file != kCustomStorage) {
      lock = store_.locks_->Acquire(SettingsLockName(file), kLockSpinCount);
    }
    const Storage storage = ChooseStorage();
    std::unique_ptr<TBigIniFile> ini;
    switch (storage) {
      case Storage::Registry:
        lock.reset();  // the registry takes no lock
        if (!OpenSettingsKey()) return false;
        break;
      case Storage::Ini:
        ini = std::make_unique<TBigIniFile>(file, *store_.file_access_);
        break;
      case Storage::Custom:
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
    if (file.empty()) return Storage::Registry;
    if (file == kCustomStorage) return Storage::Custom;
    if (FileExists(file)) return Storage::Ini;
    return saving_ ? Storage::Ini : Storage::Registry;
  }

  // Full access to the settings key under the first root, else under the
  // second: without administrator rights the local-machine root refuses,
  // and such a user's settings live under the current user.
  bool OpenSettingsKey() {
    TSettingsRegistry* registry = store_.registry_;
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
    const std::optional<TPropertyItem> item = ParsePropertyLine(line);
    if (!item) return;

    const TResolvedProperty resolved = ResolvePropertyPath(root_, item->path);
    bool process = resolved.object != nullptr;
    bool is_virtual = !process;
    TWregValueKind kind = resolved.prop != nullptr ? ValueKindOf(*resolved.prop) : TWregValueKind::vkNone;
    store_.DoBeforeProcessItem(item->path, index, process, is_virtual, kind);
    if (!process) return;
    if (kind == TWregValueKind::vkNone) {
      // No published property: custom handlers may serve the object ("*"
      // and a handler name as the last part of the path).
      if (resolved.object != nullptr && !resolved.name.empty() && resolved.name.front() == '*') {
        std::unique_ptr<TSettingsKey> key;
        std::unique_ptr<Slot> slot = MakeSlot(storage, *item, key);
        if (slot) RunHandlers(*slot, *resolved.object, resolved.name.substr(1));
      }
      return;
    }
    // A real item needs the property itself.
    if (!is_virtual && (resolved.object == nullptr || resolved.prop == nullptr)) return;

    std::unique_ptr<TSettingsKey> key;
    std::unique_ptr<Slot> slot = MakeSlot(storage, *item, key);
    if (!slot) return;
    if (saving_) {
      Save(*slot, storage, item->path, index, is_virtual, kind, resolved);
    } else {
      Load(*slot, storage, item->path, index, is_virtual, kind, resolved);
    }
  }

  // Null when the line's registry key cannot be opened.
  std::unique_ptr<Slot> MakeSlot(Storage storage, const TPropertyItem& item, std::unique_ptr<TSettingsKey>& key) {
    switch (storage) {
      case Storage::Registry:
        key = store_.registry_->OpenKey(store_.selected_root_, RegistryKeyPath(store_.RegistryPath, item.subkey),
                                        saving_);
        if (!key) return nullptr;
        return std::make_unique<RegistrySlot>(*key, item.value_name);
      case Storage::Ini:
        return std::make_unique<IniSlot>(*ini_, IniSectionName(store_.INIFileSectionPrefix, item.subkey),
                                         item.value_name);
      case Storage::Custom:
        return std::make_unique<CustomSlot>(store_, IniSectionName(store_.INIFileSectionPrefix, item.subkey),
                                            item.value_name);
    }
    return nullptr;
  }

  void RunHandlers(Slot& slot, Persistent& object, const std::string& handler_name) {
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

  void Load(Slot& slot, Storage storage, const std::string& name, int index, bool is_virtual, TWregValueKind kind,
            const TResolvedProperty& resolved) {
    if (!slot.Exists()) return;
    try {
      if (is_virtual) {
        std::optional<Variant> value = ReadVirtual(slot, kind);
        if (value) store_.DoSetValue(name, index, *value);
      } else {
        Assign(slot, kind, *resolved.object, *resolved.prop);
      }
    } catch (const std::exception&) {
      // A value that does not read as its property's kind (a string where
      // an integer belongs) is removed, so that it fails only once.
      if (storage == Storage::Registry) slot.Delete();
    }
  }

  static std::optional<Variant> ReadVirtual(Slot& slot, TWregValueKind kind) {
    switch (kind) {
      case TWregValueKind::vkInteger:
      case TWregValueKind::vkInt64:
        return Variant(slot.ReadInteger());
      case TWregValueKind::vkFloat:
        return Variant(slot.ReadFloat());
      case TWregValueKind::vkString:
      case TWregValueKind::vkChar:
      case TWregValueKind::vkStringList:
        return Variant(DecodeValue(slot.ReadText()));
      case TWregValueKind::vkEnumeration:
      case TWregValueKind::vkVariant:
      case TWregValueKind::vkComponent:
        return Variant(slot.ReadText());
      case TWregValueKind::vkNone:
      case TWregValueKind::vkOther:
        break;
    }
    return std::nullopt;
  }

  void Assign(Slot& slot, TWregValueKind kind, Persistent& object, const PropInfo& prop) {
    switch (kind) {
      case TWregValueKind::vkInteger:
      case TWregValueKind::vkInt64:
        SetOrdProp(object, prop, slot.ReadInteger());
        break;
      case TWregValueKind::vkFloat:
        SetFloatProp(object, prop, slot.ReadFloat());
        break;
      case TWregValueKind::vkString:
        SetStrProp(object, prop, DecodeValue(slot.ReadText()));
        break;
      case TWregValueKind::vkChar:
        SetOrdProp(object, prop, StrToInt(DecodeValue(slot.ReadText())));
        break;
      case TWregValueKind::vkEnumeration: {
        const std::string text = slot.ReadText();
        if (!text.empty()) SetEnumProp(object, prop, text);
        break;
      }
      case TWregValueKind::vkVariant:
        SetVariantProp(object, prop, Variant(slot.ReadText()));
        break;
      case TWregValueKind::vkStringList: {
        const std::string text = slot.ReadText();
        TStringList& list = GetStringsProp(object, prop);
        if (text == kNullValue) {
          list.Clear();
        } else {
          list.SetText(DecodeValue(text));
        }
        break;
      }
      case TWregValueKind::vkComponent: {
        const std::string text = slot.ReadText();
        if (text == kNullValue) {
          // Docking references are set up by the docking itself.
          if (prop.name.find("Dock") == std::string::npos) SetObjectProp(object, prop, nullptr);
        } else if (!text.empty()) {
          // A component that is not there (yet) leaves the reference alone.
          if (Component* target = FindComponentByPath(text, root_)) SetObjectProp(object, prop, target);
        }
        break;
      }
      case TWregValueKind::vkNone:
      case TWregValueKind::vkOther:
        break;
    }
  }

  void Save(Slot& slot, Storage storage, const std::string& name, int index, bool is_virtual, TWregValueKind kind,
            const TResolvedProperty& resolved) {
    // What to store: a number, a text (possibly encoded), or nothing.
    std::optional<std::int32_t> integer;
    std::optional<double> number;
    std::string text;
    if (is_virtual) {
      Variant value;
      store_.DoGetValue(name, index, value);
      if (value.IsBlank()) {
        slot.Delete();
        return;
      }
      switch (kind) {
        case TWregValueKind::vkInteger:
        case TWregValueKind::vkInt64:
          integer = VariantToInteger(value);
          break;
        case TWregValueKind::vkFloat:
          number = VariantToFloat(value);
          break;
        case TWregValueKind::vkString:
        case TWregValueKind::vkChar:
        case TWregValueKind::vkStringList:
          text = EncodeValue(value.ToString());
          break;
        case TWregValueKind::vkEnumeration:
        case TWregValueKind::vkVariant:
        case TWregValueKind::vkComponent:
          text = value.ToString();
          break;
        case TWregValueKind::vkNone:
        case TWregValueKind::vkOther:
          break;
      }
    } else {
      Persistent& object = *resolved.object;
      const PropInfo& prop = *resolved.prop;
      switch (kind) {
        case TWregValueKind::vkInteger:
        case TWregValueKind::vkInt64:
          integer = static_cast<std::int32_t>(GetOrdProp(object, prop));
          break;
        case TWregValueKind::vkFloat:
          number = GetFloatProp(object, prop);
          break;
        case TWregValueKind::vkString:
          text = EncodeValue(GetStrProp(object, prop));
          break;
        case TWregValueKind::vkChar:
          text = EncodeValue(IntToStr(GetOrdProp(object, prop)));
          break;
        case TWregValueKind::vkEnumeration:
          text = GetEnumProp(object, prop);
          break;
        case TWregValueKind::vkVariant:
          text = GetVariantProp(object, prop).ToString();
          break;
        case TWregValueKind::vkStringList:
          text = EncodeValue(GetStringsProp(object, prop).Text());
          break;
        case TWregValueKind::vkComponent:
          if (auto* target = dynamic_cast<Component*>(GetObjectProp(object, prop))) text = ComponentPath(*target);
          break;
        case TWregValueKind::vkNone:
        case TWregValueKind::vkOther:
          break;
      }
    }

    try {
      if (integer) {
        slot.WriteInteger(*integer);
      } else if (number) {
        slot.WriteFloat(*number);
      } else if (text.empty()) {
        slot.Delete();
      } else {
        slot.WriteText(text, IsEncodedKind(kind));
      }
    } catch (const std::exception&) {
      if (storage != Storage::Registry) throw;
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
                                TWregValueKind& item_type) {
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
