#include "base/format.h"

#include <gtest/gtest.h>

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
  try {
    Format("%d", {"x"});
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

}  // namespace
}  // namespace zv
