#pragma once
// CRC-32 with the reflected polynomial EDB88320, the register starting at
// FFFFFFFF and no final inversion (CRC-32/JAMCRC): the check value of
// "123456789" is 340BC6D9. Task identifiers and the hash maps use it.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zv {

inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t size);

inline std::uint32_t Crc32Jam(std::string_view text) { return Crc32Update(kCrc32Start, text.data(), text.size()); }

}  // namespace zv
