// Format with format strings that a language file may supply: any format
// either gives a text or raises EConvertError, and no specifier makes the
// text grow past what its width bound allows (a translated "%999999999d"
// must not ask for a gigabyte).
//
// Input: the format string, then optionally a NUL and the arguments, each a
// kind byte and its bytes:
//   0 a small integer (1 byte, signed)   1 a 64-bit integer (8 bytes)
//   2 a double (8 bytes, any bits)       3 a text (length byte, then text)
//   4 a pointer (8 bytes)                5 a 32-bit edge (1 byte picks it)
// Without a NUL the arguments are a fixed mix of every kind, so that the
// corpus can be plain format strings.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "base/format.h"
#include "base/format_directive.h"

namespace {

using namespace zv;

constexpr std::size_t kMaxArgs = 16;
// The longest text one value of a number type renders to before padding:
// a fixed-point double near its maximum with 18 decimals and thousands
// separators is about 450 characters.
constexpr std::size_t kMaxNumberText = 512;

class ArgReader {
 public:
  explicit ArgReader(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::uint8_t Byte() { return AtEnd() ? 0 : static_cast<std::uint8_t>(bytes_[pos_++]); }
  std::uint64_t Word() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | Byte();
    return value;
  }
  std::string_view Text(std::size_t length) {
    const std::string_view text = bytes_.substr(std::min(pos_, bytes_.size()), length);
    pos_ += text.size();
    return text;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

std::vector<FormatArg> ReadArgs(std::string_view bytes) {
  static constexpr std::int64_t kEdges[] = {0, -1, 1, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(),
                                            std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::int64_t>::max(), 1024, 1025};
  std::vector<FormatArg> args;
  ArgReader in(bytes);
  while (!in.AtEnd() && args.size() < kMaxArgs) {
    switch (in.Byte() % 6) {
      case 0: args.emplace_back(static_cast<std::int8_t>(in.Byte())); break;
      case 1: args.emplace_back(static_cast<std::int64_t>(in.Word())); break;
      case 2: {
        const std::uint64_t bits = in.Word();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        args.emplace_back(value);
        break;
      }
      case 3: args.emplace_back(in.Text(in.Byte())); break;
      case 4: args.emplace_back(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(in.Word()))); break;
      default: args.emplace_back(kEdges[in.Byte() % std::size(kEdges)]); break;
    }
  }
  return args;
}

std::vector<FormatArg> DefaultArgs() {
  static const int kLocal = 0;
  return {3,    "text", 2.5,  -7, "x", 1.7976931348623157e308, std::numeric_limits<std::int64_t>::min(),
          &kLocal, 5e-324, 0.0, 12,  "", -1234567.891,         std::numeric_limits<std::int32_t>::min()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view format = input.substr(0, nul);
  const std::vector<FormatArg> args =
      nul == std::string_view::npos ? DefaultArgs() : ReadArgs(input.substr(nul + 1));

  std::size_t longest_text = 0;
  for (const FormatArg& arg : args) {
    if (const auto* text = std::get_if<std::string>(&arg.value())) longest_text = std::max(longest_text, text->size());
  }
  try {
    const std::string text = Format(format, std::span<const FormatArg>(args));
    // Every specifier takes at least two characters of the format and gives
    // at most the larger of its width bound and its value's text.
    const std::size_t per_specifier =
        std::max({static_cast<std::size_t>(kMaxFormatNumber) + 1, kMaxNumberText, longest_text});
    if (text.size() > format.size() + format.size() / 2 * per_specifier) __builtin_trap();
  } catch (const EConvertError&) {
    // A format that does not fit its arguments: the expected error.
  }
  return 0;
}
