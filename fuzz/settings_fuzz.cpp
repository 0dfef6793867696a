// Settings values and property lists, both of which come from files and
// the registry that anyone may edit.
//
// The input is at once an encoded value (DecodeValue), a text to encode
// (EncodeValue must round-trip it) and a property list that a store runs
// over a small component tree, with every stored value read as the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "settings/cfg_options.h"
#include "settings/property_list.h"
#include "settings/str_holder.h"
#include "settings/value_codec.h"
#include "settings/wregistry.h"

namespace {

// A store whose every value is the fuzz input, and that writes nowhere.
class InputStore : public zv::TWreg {
 public:
  explicit InputStore(std::string_view input) : input_(input) {}

 protected:
  bool ReadCustomValue(const std::string&, const std::string&, zv::Variant& value) override {
    value = zv::Variant(input_);
    return true;
  }

 private:
  std::string_view input_;
};

bool IsSafeEncoded(std::string_view text) {
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte > 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string decoded = zv::DecodeValue(input);
  if (decoded.size() > input.size()) std::abort();
  if (!IsSafeEncoded(zv::EncodeValue(decoded))) std::abort();
  const std::string encoded = zv::EncodeValue(input);
  if (!IsSafeEncoded(encoded) || zv::DecodeValue(encoded) != input) std::abort();

  for (const std::string& line : zv::SplitLines(input)) {
    const auto item = zv::ParsePropertyLine(line);
    if (!item) continue;
    if (item->path.empty() || item->value_name.empty()) std::abort();
    if (item->value_name.find('\\') != std::string::npos) std::abort();
    if (zv::IniSectionName("Plugins", item->subkey).find('\\') != std::string::npos) std::abort();
  }

  zv::Component root;
  root.SetName("root");
  auto* cfg = new zv::TDataSourceCfg(&root);
  cfg->SetName("cfg");
  auto* holder = new zv::TqelStrHolder(&root);
  holder->SetName("lstTasks");
  InputStore store(input);
  store.INIFile = "$CUSTOM$";
  store.Components().SetText(input);
  store.LoadProperties(root);
  store.LoadProperties(*cfg);
  store.SaveProperties(root);
  return 0;
}
