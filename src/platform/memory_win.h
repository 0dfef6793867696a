#pragma once
// What is left of the process's memory.

#include <cstddef>

namespace zv::win {

// True when the process's address space still has a free block of `bytes`
// in one piece. In a 32-bit process the address space, not the machine's
// memory, runs out first, and what runs out is room for large blocks.
bool CanReserveAddressSpace(std::size_t bytes);

}  // namespace zv::win
