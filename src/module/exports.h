#pragma once
// The module's assembly: what DllMain calls in the exports' unit.

namespace zv {

// Registers the plug-in class that new instances are made of and the
// component classes its stored form descriptions name. Once, at library start.
void RegisterModuleClasses();

// The process is going away or the library is being freed: waits in the
// exports stop early.
void ShutdownExports();

}  // namespace zv
