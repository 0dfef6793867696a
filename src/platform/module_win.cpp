#include "platform/module_win.h"

#include <atomic>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace zv::win {
namespace {

std::atomic<bool> g_unloading{false};

}  // namespace

HINSTANCE ModuleInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

std::wstring ModuleFileName(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void BeginModuleUnload() { g_unloading = true; }

bool ModuleUnloading() { return g_unloading.load(); }

// A thread ends through the loader, which takes the loader lock to tell
// every module. A host that frees the module while a schedule is running
// holds that lock in our DllMain, which must see the module's threads gone
// from its code before it returns (the code is unmapped then): waiting for
// a thread to end there waited for the lock the waiting thread held, until
// Stop gave up after 3 s and terminated the thread. Terminating is no cure:
// under Wine a thread ended by force stays in the loader's list of threads,
// and the next load of a DLL with thread-local data (this module, loaded
// again) walks into that thread's freed block and crashes.
//
// So the thread leaves the module's code before it ends, in a way the
// waiting side can see without the lock: it queues ExitThread as an
// asynchronous call to itself, then signals `left_module` and enters an
// alertable wait in one step (SignalObjectAndWait). The system runs the
// queued ExitThread from inside that wait, so the thread never returns to
// the module's code; the signal tells DllMain so, and the thread ends
// properly (loader lock and all) once DllMain has returned. ExitThread and
// an asynchronous call take one pointer-sized argument by the same calling
// convention, which is what makes the cast below sound.
void ExitModuleThread(HANDLE left_module, DWORD exit_code) {
  const auto exit_thread = reinterpret_cast<PAPCFUNC>(reinterpret_cast<void*>(&ExitThread));
  if (QueueUserAPC(exit_thread, GetCurrentThread(), exit_code) != 0) {
    // Waits on itself: nothing but the queued call ends the wait.
    SignalObjectAndWait(left_module, GetCurrentThread(), INFINITE, TRUE);
  }
  // Not reached unless the call could not be queued.
  SetEvent(left_module);
  ExitThread(exit_code);
}

bool WaitForModuleThread(HANDLE thread, HANDLE left_module, DWORD timeout_ms) {
  // The thread's own handle too: one ended by force never sets the event.
  const HANDLE handles[2] = {left_module, thread};
  if (WaitForMultipleObjects(2, handles, FALSE, timeout_ms) == WAIT_TIMEOUT) return false;
  // Its end needs the loader lock, which DllMain holds while unloading.
  if (!ModuleUnloading()) WaitForSingleObject(thread, INFINITE);
  return true;
}

}  // namespace zv::win
