// The handle owners: each kind gives its handle back exactly once, with the
// function of its kind, and treats the kind's "no handle" values as empty.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>

#include "platform/handle_win.h"

namespace zv::win {
namespace {

// GetHandleInformation fails on a handle that is already closed, which is how the tests tell
// whether an owner has closed it.
bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

// The platform's two "no handle" values, null and INVALID_HANDLE_VALUE, are both held as empty and
// read back as null.
TEST(UniqueHandle, NullAndInvalidHandleValueAreBothEmpty) {
  for (const HANDLE none : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    UniqueHandle handle(none);
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.get(), nullptr);
    handle.reset(none);  // nothing to close either time
    EXPECT_FALSE(handle);
  }
}

TEST(UniqueHandle, ClosesOnceAndHandsOverOnMoveAndRelease) {
  const HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  {
    UniqueHandle first(raw);
    UniqueHandle second(std::move(first));
    // A moved-from owner is empty, so only the last owner closes the handle.
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    UniqueHandle third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw)) << "the last owner closes it";

  const HANDLE kept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(kept, nullptr);
  {
    UniqueHandle owner(kept);
    // release() hands the handle back and empties the owner, so the destructor closes nothing.
    EXPECT_EQ(owner.release(), kept);
  }
  EXPECT_TRUE(IsOpen(kept)) << "a released handle is the caller's";
  UniqueHandle replaced(kept);
  // reset closes the handle it held (kept) and takes ownership of the new event.
  replaced.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_FALSE(IsOpen(kept)) << "reset closes the old handle";
  EXPECT_TRUE(replaced);
}

TEST(HandleOwners, WindowsAtomsKeysAndModulesGoWithTheirOwner) {
  HWND raw_window = nullptr;
  {
    // A message-only window, destroyed when its owner leaves the scope.
    UniqueWindow window(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    raw_window = window.get();
  }
  EXPECT_FALSE(IsWindow(raw_window));

  {
    // The atom is deleted with its owner, so a later lookup of the same name finds nothing.
    UniqueAtom atom(GlobalAddAtomW(L"zv handle test atom"));
    ASSERT_TRUE(atom);
    EXPECT_EQ(GlobalFindAtomW(L"zv handle test atom"), atom.get());
  }
  EXPECT_EQ(GlobalFindAtomW(L"zv handle test atom"), 0);

  HKEY raw_key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &raw_key), ERROR_SUCCESS);
  { UniqueRegKey key(raw_key); }
  DWORD subkeys = 0;
  // The query fails because the owner closed raw_key at the end of its one-line scope.
  EXPECT_NE(RegQueryInfoKeyW(raw_key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS)
      << "the key is closed";

  // The module must start unloaded, or the reference counts below could not reach zero.
  ASSERT_EQ(GetModuleHandleW(L"zorvane.dll"), nullptr) << "an earlier test left the module loaded";
  {
    ModuleRef outer(LoadLibraryW(L"zorvane.dll"));
    ASSERT_TRUE(outer);
    { ModuleRef inner(LoadLibraryW(L"zorvane.dll")); }
    EXPECT_NE(GetModuleHandleW(L"zorvane.dll"), nullptr) << "one reference is left";
  }
  EXPECT_EQ(GetModuleHandleW(L"zorvane.dll"), nullptr);
}

}  // namespace
}  // namespace zv::win
