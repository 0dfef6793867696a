// Loads the module as a host does and checks its first export.
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using GetPluginIntfVersionFn = int(__stdcall*)();

// Loads the module by name, as a host does, then looks up its first export.
TEST(Dll, LoadsAndAnswersTheInterfaceVersion) {
  HMODULE module = LoadLibraryW(L"zorvane.dll");
  ASSERT_NE(module, nullptr) << "LoadLibrary failed: " << GetLastError();
  auto get_version = reinterpret_cast<GetPluginIntfVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetPluginIntfVersion")));
  // The export must be found under its plain name, not under a name with the stdcall decoration.
  ASSERT_NE(get_version, nullptr) << "export missing or decorated";
  EXPECT_EQ(get_version(), 4);
  // The decorated alias "@0" must not be exported as well.
  EXPECT_EQ(GetProcAddress(module, "GetPluginIntfVersion@0"), nullptr) << "decorated name exported too";
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(Dll, CarriesItsVersionResource) {
  wchar_t path[MAX_PATH];
  HMODULE module = LoadLibraryW(L"zorvane.dll");
  ASSERT_NE(module, nullptr);
  ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, data.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length));
  // MAKELONG(0, 1) puts 1 in the high word and 0 in the low word, which reads as version 1.0. The
  // check below adds .0.0.
  EXPECT_EQ(info->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
  EXPECT_EQ(info->dwFileVersionLS, 0u);              // .0.0
  FreeLibrary(module);
}

}  // namespace
