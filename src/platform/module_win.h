#pragma once
// The module itself: its instance handle, its file, and whether it is
// being freed.
//
// GetModuleHandle(nullptr) would be the host's executable; window classes,
// resources and the version block are ours.
//
// Unloading: DllMain calls BeginModuleUnload first thing on detach. From then
// on the module starts no work of its own (window procedures call no
// handler) and calls nothing in the host, because once DllMain returns its
// code is gone; DllMain waits for the module's threads only until they have
// left its code (ExitModuleThread).

#include <windows.h>

#include <string>

namespace zv::win {

HINSTANCE ModuleInstance();
// Full path of a module's file (this module's by default).
std::wstring ModuleFileName(HMODULE module = ModuleInstance());

// DllMain's detach has begun (for FreeLibrary or at process exit).
void BeginModuleUnload();
bool ModuleUnloading();

// How a thread that the module created ends: the last call of its thread
// procedure, made when nothing of the procedure is left to destroy.
// `left_module` (an event) is set once none of the module's code remains
// for the thread to run; the thread then ends through the system as usual.
// See the .cpp for why.
[[noreturn]] void ExitModuleThread(HANDLE left_module, DWORD exit_code);
// Waits for such a thread: true once it has left the module's code and,
// unless the module is being freed, has ended. False on time-out.
bool WaitForModuleThread(HANDLE thread, HANDLE left_module, DWORD timeout_ms);

}  // namespace zv::win
