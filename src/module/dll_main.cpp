// Library start and shutdown. DllMain runs under the loader lock, so it only
// sets up memory: no file, registry or window work happens here.

#include <windows.h>

#include "module/exports.h"
#include "plugin/instance_table.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(instance);
      zv::CreateInstanceTable();
      zv::RegisterModuleClasses();
      break;
    case DLL_PROCESS_DETACH:
      zv::ShutdownExports();
      // At process exit (reserved != null) the other threads are gone and
      // the process frees everything; a FreeLibrary frees what the host left.
      if (reserved == nullptr) zv::DestroyInstanceTable();
      break;
    default:
      break;
  }
  return TRUE;
}
