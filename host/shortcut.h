#pragma once
// Keyboard shortcuts typed by the user of the reference host ("Ctrl+Alt+K",
// or the four hexadecimal digits of a task line's shortcut code, "C04B"),
// and a real press of one: the input goes through the system's keyboard
// input (SendInput), so a registered hot key receives WM_HOTKEY exactly as
// when a person presses the keys.
//
//   std::string error;
//   if (const auto code = ParseShortcut("Ctrl+Alt+K", error)) PressShortcut(*code, error);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zhost {

// The shortcut code of a task line: bits 0-12 the virtual key, 2000
// hexadecimal Shift, 4000 Ctrl, 8000 Alt.
inline constexpr std::uint16_t kShortcutShift = 0x2000;
inline constexpr std::uint16_t kShortcutCtrl = 0x4000;
inline constexpr std::uint16_t kShortcutAlt = 0x8000;
inline constexpr std::uint16_t kShortcutKeyMask = 0x1FFF;

// Modifiers (Ctrl or Control, Alt, Shift, any letter case) and one key
// joined by "+": a letter, a digit, F1-F24 or a key name (Space, Enter,
// Tab, Esc, Backspace, Insert, Delete, Home, End, PgUp, PgDn, Left, Right,
// Up, Down, Pause). Four hexadecimal digits are taken as a shortcut code.
// Nothing, with `error` naming the part that is wrong, otherwise.
std::optional<std::uint16_t> ParseShortcut(std::string_view text, std::string& error);

// "Ctrl+Alt+K" for C04B: the modifiers in the order Shift, Ctrl, Alt, as
// the task editor shows them.
std::string ShortcutText(std::uint16_t code);

// Whether some window holds the shortcut as a hot key: the system refuses
// a trial registration then. Empty when it cannot tell.
std::optional<bool> ShortcutIsHotKey(std::uint16_t code);

// Presses the modifiers, presses and releases the key, releases the
// modifiers. False with the system's reason in `error` when the input was
// not (fully) taken.
bool PressShortcut(std::uint16_t code, std::string& error);

}  // namespace zhost
