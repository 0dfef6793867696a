#pragma once
// The value of a variant-typed published property: empty (never assigned),
// null, or a Boolean, integer, floating-point or text value. Generic code
// (settings store, translator, form reader) moves such values as text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zv {

class Variant {
 public:
  enum class Type { kEmpty, kNull, kBoolean, kInteger, kFloat, kString };

  Variant() = default;
  Variant(bool value) : value_(value) {}
  Variant(int value) : value_(std::int64_t{value}) {}
  Variant(std::int64_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(std::string_view value) : value_(std::string(value)) {}
  Variant(const char* value) : value_(std::string(value ? value : "")) {}
  static Variant Null() {
    Variant v;
    v.value_ = NullValue{};
    return v;
  }

  Type GetType() const { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const { return GetType() == Type::kEmpty; }
  bool IsNull() const { return GetType() == Type::kNull; }
  // Empty, null or the empty text: "no value" to the settings store.
  bool IsBlank() const { return IsEmpty() || IsNull() || (GetType() == Type::kString && AsString().empty()); }

  bool AsBoolean() const { return std::get<bool>(value_); }
  std::int64_t AsInteger() const { return std::get<std::int64_t>(value_); }
  double AsFloat() const { return std::get<double>(value_); }
  const std::string& AsString() const { return std::get<std::string>(value_); }

  // The value as text: "" for empty and null, "True"/"False", decimal
  // numbers (the shortest form that reads back as the same double).
  std::string ToString() const;

  friend bool operator==(const Variant& a, const Variant& b) { return a.value_ == b.value_; }

 private:
  struct EmptyValue {
    friend bool operator==(EmptyValue, EmptyValue) { return true; }
  };
  struct NullValue {
    friend bool operator==(NullValue, NullValue) { return true; }
  };
  std::variant<EmptyValue, NullValue, bool, std::int64_t, double, std::string> value_;
};

}  // namespace zv
