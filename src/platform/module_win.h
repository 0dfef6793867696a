#pragma once
// The module's own instance handle. GetModuleHandle(nullptr) would be the
// host's executable; window classes, resources and the version block are ours.

#include <windows.h>

#include <string>

namespace zv::win {

HINSTANCE ModuleInstance();
// Full path of a module's file (this module's by default).
std::wstring ModuleFileName(HMODULE module = ModuleInstance());

}  // namespace zv::win
