// String holder items: DecodeStrItem takes any item of any version; a line
// encoded as version 2 decodes to itself.
//
// Input: one byte of version (-128..127), one byte of key length, the key,
// then the item.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/str_holder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int version = static_cast<std::int8_t>(data[0]);
  const std::size_t key_length = std::min<std::size_t>(data[1], size - 2);
  const std::string_view key(reinterpret_cast<const char*>(data + 2), key_length);
  const std::string_view item(reinterpret_cast<const char*>(data + 2 + key_length), size - 2 - key_length);

  const std::string line = zv::TqelStrHolder::DecodeStrItem(version, key, item);
  if (version <= 0 && line.size() > 255) std::abort();
  // Any 8-bit line survives the written form.
  if (zv::TqelStrHolder::DecodeStrItem(2, key, zv::TqelStrHolder::EncodeStrItem(key, item)) != item) std::abort();
  (void)line;
  return 0;
}
