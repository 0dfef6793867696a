/*
 * Finds a named RCDATA resource in this module and returns its bytes as a view into the loaded
 * image, or an empty view when any step fails.
 */
#include "platform/resource_win.h"

#include "platform/module_win.h"

namespace zv::win {

std::string_view ModuleResourceText(const wchar_t* name) {
  HRSRC found = FindResourceW(ModuleInstance(), name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(ModuleInstance(), found);
  const DWORD size = SizeofResource(ModuleInstance(), found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return {static_cast<const char*>(data), size};
}

}  // namespace zv::win
