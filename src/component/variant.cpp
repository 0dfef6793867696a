/*
 * Turns a variant's value into text, with empty and null giving the empty string.
 */
#include "component/variant.h"

#include <charconv>

namespace zv {

std::string Variant::ToString() const {
  switch (GetType()) {
    case Type::kEmpty:
    case Type::kNull:
      return {};
    case Type::kBoolean:
      return AsBoolean() ? "True" : "False";
    case Type::kInteger:
      return std::to_string(AsInteger());
    case Type::kFloat: {
      char buffer[64];
      // Without a precision, to_chars writes the shortest form that reads back as the same double.
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, AsFloat());
      return std::string(buffer, result.ptr);
    }
    case Type::kString:
      return AsString();
  }
  return {};
}

}  // namespace zv
