#include "base/crc32.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Crc32, JamcrcCheckValues) {
  EXPECT_EQ(Crc32Jam("123456789"), 0x340BC6D9u);
  EXPECT_EQ(Crc32Jam(""), 0xFFFFFFFFu);
  // Updating in pieces gives the same register as one pass.
  const std::uint32_t head = Crc32Update(kCrc32Start, "1234", 4);
  EXPECT_EQ(Crc32Update(head, "56789", 5), 0x340BC6D9u);
}

}  // namespace
}  // namespace zv
