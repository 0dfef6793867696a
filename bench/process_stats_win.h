#pragma once
// What the Windows benchmarks report about the process: its threads and its
// address space, read from the system (Wine keeps no private-bytes counter,
// so committed private memory comes from walking the address space).

#include <windows.h>
#include <tlhelp32.h>

namespace zv::bench {

inline int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

struct AddressSpace {
  double in_use_mib = 0;   // reserved or committed
  double private_mib = 0;  // committed private memory (private bytes)
  double free_mib = 0;
};

inline AddressSpace ReadAddressSpace() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  auto* address = static_cast<BYTE*>(info.lpMinimumApplicationAddress);
  AddressSpace space;
  MEMORY_BASIC_INFORMATION region{};
  while (address < info.lpMaximumApplicationAddress && VirtualQuery(address, &region, sizeof region) == sizeof region) {
    const double mib = static_cast<double>(region.RegionSize) / (1024.0 * 1024.0);
    if (region.State == MEM_FREE) {
      space.free_mib += mib;
    } else {
      space.in_use_mib += mib;
      if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) space.private_mib += mib;
    }
    address = static_cast<BYTE*>(region.BaseAddress) + region.RegionSize;
  }
  return space;
}

}  // namespace zv::bench
