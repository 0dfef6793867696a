#pragma once
// Owners of raw Win32 handles: one small move-only type per kind of handle,
// each giving its handle back with the one function that kind needs, so no
// path (an early return, an exception) can leak one or free it twice.
//
//   UniqueHandle   kernel objects (threads, events, mutexes): CloseHandle.
//                  Null and INVALID_HANDLE_VALUE both mean "none": the
//                  creating functions disagree on which one reports failure
//                  (CreateEvent null, CreateFile INVALID_HANDLE_VALUE), and
//                  INVALID_HANDLE_VALUE is also GetCurrentProcess()'s
//                  pseudo-handle, which must never be closed.
//   UniqueWindow   a window: DestroyWindow, which only the window's own
//                  thread may call.
//   UniqueAtom     a global atom: GlobalDeleteAtom.
//   UniqueRegKey   an opened registry key: RegCloseKey (never a predefined
//                  root such as HKEY_CURRENT_USER).
//   ModuleRef      a counted reference to a module (LoadLibrary, or
//                  GetModuleHandleEx without the unchanged-count flag):
//                  FreeLibrary.
//
// The names of the members follow std::unique_ptr: get, release, reset.

#include <windows.h>

#include <utility>

namespace zv::win {

template <typename Traits>
class UniqueOwner {
 public:
  using Value = typename Traits::Value;

  UniqueOwner() noexcept = default;
  explicit UniqueOwner(Value value) noexcept : value_(Normal(value)) {}
  ~UniqueOwner() { reset(); }
  UniqueOwner(UniqueOwner&& other) noexcept : value_(other.release()) {}
  UniqueOwner& operator=(UniqueOwner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueOwner(const UniqueOwner&) = delete;
  UniqueOwner& operator=(const UniqueOwner&) = delete;

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::kNone; }
  // Hands the handle over; the owner is empty afterwards.
  [[nodiscard]] Value release() noexcept { return std::exchange(value_, Traits::kNone); }
  // Frees the handle held, if any, and holds `value` instead.
  void reset(Value value = Traits::kNone) noexcept {
    const Value old = std::exchange(value_, Normal(value));
    if (old != Traits::kNone) Traits::Free(old);
  }

 private:
  static Value Normal(Value value) noexcept { return Traits::IsValid(value) ? value : Traits::kNone; }

  Value value_ = Traits::kNone;
};

struct KernelHandleTraits {
  using Value = HANDLE;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) noexcept { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void Free(Value value) noexcept { CloseHandle(value); }
};

struct WindowTraits {
  using Value = HWND;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) noexcept { return value != nullptr; }
  static void Free(Value value) noexcept { DestroyWindow(value); }
};

struct GlobalAtomTraits {
  using Value = ATOM;
  static constexpr Value kNone = 0;
  static bool IsValid(Value value) noexcept { return value != 0; }
  static void Free(Value value) noexcept { GlobalDeleteAtom(value); }
};

struct RegKeyTraits {
  using Value = HKEY;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) noexcept { return value != nullptr; }
  static void Free(Value value) noexcept { RegCloseKey(value); }
};

struct ModuleTraits {
  using Value = HMODULE;
  static constexpr Value kNone = nullptr;
  static bool IsValid(Value value) noexcept { return value != nullptr; }
  static void Free(Value value) noexcept { FreeLibrary(value); }
};

using UniqueHandle = UniqueOwner<KernelHandleTraits>;
using UniqueWindow = UniqueOwner<WindowTraits>;
using UniqueAtom = UniqueOwner<GlobalAtomTraits>;
using UniqueRegKey = UniqueOwner<RegKeyTraits>;
using ModuleRef = UniqueOwner<ModuleTraits>;

}  // namespace zv::win
