// The module's exported entry points. Every export is a barrier: nothing
// thrown inside ever leaves it.

#include <windows.h>

extern "C" {

// The version of the plug-in interface this module implements.
int __stdcall GetPluginIntfVersion() { return 4; }

}
