#pragma once
// Format with the run-time library's syntax, used by every message text:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// width and precision may be "*" (taken from the arguments); types are
// d u x (integers), e f g n m (floats), p (pointer), s (text), and "%%".
// A format that does not match its arguments raises EConvertError, and so
// does a width, precision or index above 1024 (format_directive.h says why).

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace zv {

class FormatArg {
 public:
  template <typename T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, char>) && (!std::is_same_v<T, bool>)
  FormatArg(T value) : value_(static_cast<std::int64_t>(value)) {}
  FormatArg(bool value) : value_(std::int64_t{value ? 1 : 0}) {}
  FormatArg(char value) : value_(std::string(1, value)) {}
  FormatArg(double value) : value_(value) {}
  FormatArg(float value) : value_(static_cast<double>(value)) {}
  FormatArg(const char* value) : value_(std::string(value ? value : "")) {}
  FormatArg(std::string_view value) : value_(std::string(value)) {}
  FormatArg(const std::string& value) : value_(value) {}
  FormatArg(const void* value) : value_(value) {}

  const std::variant<std::int64_t, double, std::string, const void*>& value() const { return value_; }

 private:
  std::variant<std::int64_t, double, std::string, const void*> value_;
};

std::string Format(std::string_view format, std::span<const FormatArg> args);

inline std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()));
}

}  // namespace zv
