/*
 * Reads and writes one named settings value through a WregSlot, backed by a registry key, an INI
 * section or a TWreg's custom storage. Store picks the write by the value's type. The registry
 * slot caches what Exists read. The custom slot reads only what its last Exists filled in, so
 * Exists comes before each read. The Variant conversion helpers serve the custom slot's reads.
 */
#include "settings/wreg_slot.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/errors.h"
#include "base/format.h"
#include "base/text.h"
#include "settings/ini_file.h"
#include "settings/wregistry.h"

namespace zv {

std::int32_t VariantToInteger(const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::kBoolean:
      return value.AsBoolean() ? 1 : 0;
    case Variant::Type::kInteger:
      return static_cast<std::int32_t>(value.AsInteger());
    case Variant::Type::kFloat:
      // Floats are truncated toward zero through 64 bits first: 2.9 gives 2, -2.9 gives -2.
      return static_cast<std::int32_t>(static_cast<std::int64_t>(value.AsFloat()));
    default:
      // Other types are trimmed and parsed as text by StrToInt.
      return StrToInt(Trim(value.ToString()));
  }
}

double VariantToFloat(const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::kFloat:
      return value.AsFloat();
    case Variant::Type::kInteger:
      return static_cast<double>(value.AsInteger());
    case Variant::Type::kBoolean:
      return value.AsBoolean() ? 1.0 : 0.0;
    default: {
      const std::string text(Trim(value.ToString()));
      double result = 0;
      char* end = nullptr;
      result = std::strtod(text.c_str(), &end);
      // The whole trimmed text must parse: "1.5" gives 1.5, while "1.5x" or an empty text throws
      // EConvertError.
      if (text.empty() || end != text.c_str() + text.size()) {
        throw EConvertError("'" + text + "' is not a valid floating point value");
      }
      return result;
    }
  }
}

void WregSlot::Store(const WregStoredValue& value, bool encoded) {
  if (const auto* integer = std::get_if<std::int32_t>(&value)) {
    WriteInteger(*integer);
  } else if (const auto* number = std::get_if<double>(&value)) {
    WriteFloat(*number);
  } else if (const auto* text = std::get_if<std::string>(&value); text != nullptr && !text->empty()) {
    WriteText(*text, encoded);
  } else {
    Delete();
  }
}

namespace {

std::string FloatText(double value) { return Format("%.15g", {value}); }

class RegistrySlot : public WregSlot {
 public:
  RegistrySlot(SettingsKey& key, std::string name) : key_(key), name_(std::move(name)) {}

  bool Exists() override {
    // The cache is cleared first, so a failed read leaves no stale value behind.
    value_.reset();
    RegValue value;
    if (!key_.ReadValue(name_, value)) return false;
    value_ = std::move(value);
    return true;
  }

  // A text property reads an integer or a double as its decimal form.
  std::string ReadText() override {
    // Reads through the cache, reading the value on first use; a missing value throws
    // ERegistryError.
    const RegValue& value = Value();
    switch (value.type) {
      case RegDataType::kString:
        return value.text;
      case RegDataType::kInteger:
        return IntToStr(static_cast<std::int32_t>(value.dword));
      case RegDataType::kBinary:
        // A double is stored as raw binary and read back as text in "%.15g" form.
        return FloatText(BinaryDouble(value));
      case RegDataType::kOther:
        break;
    }
    WrongType();
  }

  std::int32_t ReadInteger() override {
    const RegValue& value = Value();
    if (value.type != RegDataType::kInteger) WrongType();
    return static_cast<std::int32_t>(value.dword);
  }

  double ReadFloat() override { return BinaryDouble(Value()); }

  void WriteText(const std::string& text, bool) override { key_.WriteValue(name_, RegValue::String(text)); }
  void WriteInteger(std::int32_t value) override {
    key_.WriteValue(name_, RegValue::Integer(static_cast<std::uint32_t>(value)));
  }
  void WriteFloat(double value) override {
    // The double's exact bytes are stored, which BinaryDouble reads back only when the value is
    // binary and exactly that size.
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    key_.WriteValue(name_, RegValue::Binary(std::move(bytes)));
  }
  void Delete() override { key_.DeleteValue(name_); }

  // A missing value, or one whose type cannot be read as text, gives an empty text instead of an
  // exception.
  std::string ReadHandlerText() override {
    if (!Exists()) return {};
    try {
      return ReadText();
    } catch (const ERegistryError&) {
      return {};
    }
  }

 private:
  const RegValue& Value() {
    if (!value_ && !Exists()) throw ERegistryError("Registry value " + name_ + " does not exist");
    return *value_;
  }
  double BinaryDouble(const RegValue& value) const {
    double result = 0;
    if (value.type != RegDataType::kBinary || value.bytes.size() != sizeof result) WrongType();
    std::memcpy(&result, value.bytes.data(), sizeof result);
    return result;
  }
  [[noreturn]] void WrongType() const { throw ERegistryError("Invalid data type for '" + name_ + "'"); }

  SettingsKey& key_;
  std::string name_;
  std::optional<RegValue> value_;
};

class IniSlot : public WregSlot {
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
      // Example: "ab " is written as "ab+", which DecodeValue turns back into "ab ".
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

}  // namespace

// Defined outside the anonymous namespace: the store lets this class (and
// no other) reach its protected custom-storage hooks.
class WregCustomSlot : public WregSlot {
 public:
  WregCustomSlot(TWreg& store, std::string section, std::string ident)
      : store_(store), section_(std::move(section)), ident_(std::move(ident)) {}

  // Fills value_ from the store; every read method uses whatever the last Exists call left there.
  bool Exists() override { return store_.ReadCustomValue(section_, ident_, value_); }
  std::string ReadText() override { return value_.ToString(); }
  std::int32_t ReadInteger() override { return VariantToInteger(value_); }
  double ReadFloat() override { return VariantToFloat(value_); }
  void WriteText(const std::string& text, bool) override { store_.WriteCustomValue(section_, ident_, Variant(text)); }
  void WriteInteger(std::int32_t value) override { store_.WriteCustomValue(section_, ident_, Variant(value)); }
  void WriteFloat(double value) override { store_.WriteCustomValue(section_, ident_, Variant(value)); }
  // Deleting does nothing for custom storage.
  void Delete() override {}
  // A value the store does not have reads as an empty text.
  std::string ReadHandlerText() override { return Exists() ? ReadText() : std::string(); }

 private:
  TWreg& store_;
  std::string section_;
  std::string ident_;
  Variant value_;
};

std::unique_ptr<WregSlot> MakeRegistrySlot(SettingsKey& key, std::string name) {
  return std::make_unique<RegistrySlot>(key, std::move(name));
}

std::unique_ptr<WregSlot> MakeIniSlot(TBigIniFile& ini, std::string section, std::string ident) {
  return std::make_unique<IniSlot>(ini, std::move(section), std::move(ident));
}

std::unique_ptr<WregSlot> MakeCustomSlot(TWreg& store, std::string section, std::string ident) {
  return std::make_unique<WregCustomSlot>(store, std::move(section), std::move(ident));
}

}  // namespace zv
