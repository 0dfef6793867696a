#include "component/variant.h"

#include <charconv>

namespace zv {

std::string Variant::ToString() const {
  switch (GetType()) {
    case Type::Empty:
    case Type::Null:
      return {};
    case Type::Boolean:
      return AsBoolean() ? "True" : "False";
    case Type::Integer:
      return std::to_string(AsInteger());
    case Type::Float: {
      char buffer[64];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, AsFloat());
      return std::string(buffer, result.ptr);
    }
    case Type::String:
      return AsString();
  }
  return {};
}

}  // namespace zv
