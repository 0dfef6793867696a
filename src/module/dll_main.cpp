// Library start and shutdown. DllMain runs under the loader lock, so at
// start it only sets up memory: no file, registry or window work happens
// there. At a FreeLibrary it frees what the host left loaded; DllMain then
// waits for the module's threads only until they have left its code
// (ExitModuleThread), never for their end, which needs the lock it holds.

#include <windows.h>

#include "module/exports.h"
#include "platform/module_win.h"
#include "plugin/instance_table.h"

// The C++ run-time's hook for leak checkers: frees the reserve it keeps for
// exceptions thrown when memory runs out (about 19 KB, taken at load and
// otherwise left behind by every FreeLibrary).
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      zv::CreateInstanceTable();
      zv::RegisterModuleClasses();
      break;
    case DLL_PROCESS_DETACH:
      // First: from here on the module starts no work and calls no host.
      zv::win::BeginModuleUnload();
      zv::ShutdownExports();
      // At process exit (reserved != null) the other threads are gone and
      // the process frees everything; a FreeLibrary frees what the host left.
      if (reserved == nullptr) {
        zv::DestroyInstanceTable();
        __gnu_cxx::__freeres();  // nothing of the module throws any more
      }
      break;
    default:
      break;
  }
  return TRUE;
}
