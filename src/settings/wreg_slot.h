#pragma once
// Where the settings store (wregistry.h) keeps one item's value: a registry
// value, an INI file's ident or the store's custom storage. A slot reads and
// writes the stored forms (text, 32-bit integer, double); which form an item
// takes is its value kind's business (wreg_value_kinds.h).

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "base/settings_platform.h"
#include "component/variant.h"

namespace zv {

class TBigIniFile;
class TWreg;

// What a save stores for one item: nothing (the stored value is deleted),
// an integer, a floating-point number or a text (an empty text stores
// nothing too).
using WregStoredValue = std::variant<std::monostate, std::int32_t, double, std::string>;

class WregSlot {
 public:
  WregSlot() = default;
  WregSlot(const WregSlot&) = delete;
  WregSlot& operator=(const WregSlot&) = delete;
  virtual ~WregSlot() = default;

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

  // Writes `value` in its form, or deletes the stored value when there is
  // nothing to store.
  void Store(const WregStoredValue& value, bool encoded);
};

// A value of the open registry key `key` (which outlives the slot).
std::unique_ptr<WregSlot> MakeRegistrySlot(SettingsKey& key, std::string name);
// An ident of an INI file held in memory.
std::unique_ptr<WregSlot> MakeIniSlot(TBigIniFile& ini, std::string section, std::string ident);
// A value of the store's custom storage (its WriteCustomValue and
// ReadCustomValue).
std::unique_ptr<WregSlot> MakeCustomSlot(TWreg& store, std::string section, std::string ident);

// A variant as a stored integer or floating-point number: Booleans are 0 or
// 1, texts are read as numbers (EConvertError when they are none).
std::int32_t VariantToInteger(const Variant& value);
double VariantToFloat(const Variant& value);

}  // namespace zv
