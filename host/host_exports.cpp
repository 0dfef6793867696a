// The host functions a data-logging host exports from its executable; the
// module finds them by name in the module given as "HANDLE". Link this file
// into every executable that hosts the module.

#include <windows.h>
#include <oleauto.h>

#include "reference_host.h"

using zhost::HostState;

extern "C" {

__declspec(dllexport) std::int32_t __stdcall fSendString(std::uint32_t module_index, std::int32_t, std::int32_t,
                                                          const char* text) {
  HostState().SendString(module_index, text);
  return 0;
}

// Looked up by the module but never called.
__declspec(dllexport) std::int32_t __stdcall fSendData() { return 0; }
__declspec(dllexport) std::int32_t __stdcall fSendByte() { return 0; }
__declspec(dllexport) std::int32_t __stdcall fSendNotify() { return 0; }

__declspec(dllexport) std::int32_t __stdcall Dorvell_GetConfigID(const wchar_t* name) {
  return HostState().ConfigId(name != nullptr ? name : L"");
}

__declspec(dllexport) std::int32_t __stdcall Dorvell_StartPause(std::int32_t id, std::int32_t start) {
  HostState().StartPause(id, start != 0);
  return 0;
}

__declspec(dllexport) std::int32_t __stdcall Dorvell_SetOption(std::int32_t id, const wchar_t* option, VARIANT) {
  HostState().NewLogFile(id, option != nullptr ? option : L"");
  return 0;
}

__declspec(dllexport) std::int32_t __stdcall Dorvell_GetConfigurations(BSTR* configurations) {
  if (configurations == nullptr) return 0;
  const std::wstring text = HostState().ConfigurationsText();
  *configurations = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return 1;
}

}  // extern "C"
