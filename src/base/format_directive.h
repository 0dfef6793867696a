#pragma once
// Reading one format specifier of Format:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// and the cursor over the arguments that "*" and the index move.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/format.h"

namespace zv {

// The two errors of a format; the text is the format string as given.
[[noreturn]] void RaiseFormatInvalid(std::string_view format);
[[noreturn]] void RaiseFormatNoArgument(std::string_view format);

// The arguments in order; an index ("%1:s") moves the cursor.
class FormatArgCursor {
 public:
  FormatArgCursor(std::string_view format, std::span<const FormatArg> args) : format_(format), args_(args) {}

  const FormatArg& Take();
  std::int64_t TakeInt();  // for "*": an integer argument
  std::size_t position() const { return next_; }
  void MoveTo(std::size_t index) { next_ = index; }

 private:
  std::string_view format_;
  std::span<const FormatArg> args_;
  std::size_t next_ = 0;
};

// The largest index, width or precision a specifier may give, written out
// or through "*"; see ReadFormatSpec.
inline constexpr int kMaxFormatNumber = 1024;

struct FormatSpec {
  bool left = false;  // "-": pad on the right
  int width = -1;     // -1: none
  int precision = -1; // -1: the type's default
  char type = 0;      // upper case: D U X E F G N M P S, or whatever else was written
};

// Reads the specifier that starts at `pos` (just after its "%", which is not
// "%%") and leaves `pos` after its type letter. A number above
// kMaxFormatNumber makes the format invalid; a negative one from "*" counts
// as none.
FormatSpec ReadFormatSpec(std::string_view format, std::size_t& pos, FormatArgCursor& args);

}  // namespace zv
