#pragma once
// The module's own instance handle. GetModuleHandle(nullptr) would be the
// host's executable; window classes, resources and the version block are ours.

#include <windows.h>

#include <string>

namespace zv::win {

HINSTANCE ModuleInstance();
// Full path of the module's file.
std::wstring ModuleFileName();

}  // namespace zv::win
