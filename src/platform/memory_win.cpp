#include "platform/memory_win.h"

#include <windows.h>

namespace zv::win {

// A real reservation, given back at once. Counting the free regions is no
// substitute under Wine, which hands out thread stacks and heap blocks from
// areas it reserved for itself at start (measured: 484 MiB of free regions
// at start, then room for 900 more thread stacks of 2 MiB); and the system's
// memory status stays far above what is left (1,414 MiB "available" with
// the last megabytes taken).
bool CanReserveAddressSpace(std::size_t bytes) {
  void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
  if (block == nullptr) return false;
  VirtualFree(block, 0, MEM_RELEASE);
  return true;
}

}  // namespace zv::win
