#include "base/format.h"

#include <gtest/gtest.h>

#include "../expect_error.h"
#include "base/errors.h"

namespace zv {
namespace {

TEST(Format, Conversions) {
  static const struct {
    std::string_view format;
    std::vector<FormatArg> args;
    std::string_view expected;
  } kCases[] = {
      {"Unable to add task #%d", {3}, "Unable to add task #3"},
      {"'%s' is not a valid integer value", {"abc"}, "'abc' is not a valid integer value"},
      {"%5d|%-5d|%.3d", {42, 42, 7}, "   42|42   |007"},
      {"%d", {-15}, "-15"},
      {"%u", {-1}, "4294967295"},
      {"%x %.4x", {255, 0x4B}, "FF 004B"},
      {"%f %.1f %.0f %.2f", {1.005, 2.25, 2.5, -0.001}, "1.00 2.3 3 0.00"},
      {"%.0f %.1f", {0.6, 99.96}, "1 100.0"},
      {"%e", {1.5}, "1.50000000000000E+000"},
      {"%.3e", {-12345.0}, "-1.23E+004"},
      {"%g %g %g", {0.5, 100.0, 1e20}, "0.5 100 1E20"},
      {"%g", {1e-6}, "1E-6"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%m", {-1234.5}, "-$1,234.50"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d", {4, 7}, "   7"},
      {"%.2s|%3s", {"abcdef", "x"}, "ab|  x"},
      {"100%%", {}, "100%"},
      {"%s", {'c'}, "c"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Format(c.format, std::span<const FormatArg>(c.args)), c.expected) << "format: " << c.format;
  }
}

TEST(Format, MismatchesRaise) {
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s", {5}), EConvertError);
  EXPECT_THROW(Format("%f", {5}), EConvertError);
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  EXPECT_THROW(Format("%", {}), EConvertError);
  EXPECT_THROW(Format("%q", {1}), EConvertError);
  EXPECT_TRUE(
      test::Raises<EConvertError>([] { Format("%d", {"x"}); }, "Format '%d' invalid or incompatible with argument"));
}

// Widths, precisions and indexes come from format strings that a language
// file may supply: each is bounded, so no specifier can ask for gigabytes.
TEST(Format, NumbersInASpecifierAreBounded) {
  static const struct {
    std::string_view format;
    std::vector<FormatArg> args;
    std::size_t size;  // of the result; 0: the format is invalid
  } kCases[] = {
      {"%1024d", {1}, 1024},
      {"%-1024s", {"x"}, 1024},
      {"%.1024d", {-1}, 1025},
      {"%.1024x", {255}, 1024},
      {"%*d", {1024, 1}, 1024},
      {"%.*s", {100000, "abc"}, 0},
      {"%1025d", {1}, 0},
      {"%.1025d", {1}, 0},
      {"%999999999d", {1}, 0},
      {"%99999999999999999999999999s", {"x"}, 0},
      {"%.999999999s", {"x"}, 0},
      {"%.999999999f", {1.0}, 0},
      {"%*d", {1025, 1}, 0},
      {"%*d", {std::int64_t{1} << 32, 1}, 0},  // would wrap to 0 as an int
      {"%-*.*d", {2000000000, 5, 1}, 0},
      {"%1025:d", {1}, 0},
      {"%0001024d", {1}, 1024},  // leading zeros are no larger number
  };
  for (const auto& c : kCases) {
    const auto args = std::span<const FormatArg>(c.args);
    if (c.size == 0) {
      EXPECT_TRUE(
          test::Raises<EConvertError>([&] { Format(c.format, args); },
                                      "Format '" + std::string(c.format) + "' invalid or incompatible with argument"));
    } else {
      EXPECT_EQ(Format(c.format, args).size(), c.size) << "format: " << c.format;
    }
  }
}

// "*" takes an integer argument; a negative one stands for no width or
// precision, as if none had been written.
TEST(Format, NegativeStarIsNone) {
  EXPECT_EQ(Format("[%*d]", {-5, 7}), "[7]");
  EXPECT_EQ(Format("[%.*s]", {-1, "abc"}), "[abc]");
  EXPECT_EQ(Format("[%.*f]", {std::int64_t{-1} << 40, 1.5}), "[1.50]");
}

}  // namespace
}  // namespace zv
