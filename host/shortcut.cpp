/*
 * Turns typed shortcut text into the 16-bit shortcut code of a task line and back, tests whether a
 * code is already held as a hot key, and presses a code through the system's keyboard input.
 * ParseShortcut first tries four hexadecimal digits, then splits the text on '+', requires every
 * part but the last to be a modifier from kModifiers and the last to be a key that KeyOf knows.
 * ShortcutText reverses this using the first name kNamedKeys lists for a key. Parsing and printing
 * share the tables of the anonymous namespace, so a name added to kNamedKeys is accepted at once
 * and shown when it is the first for its key.
 */
#include "shortcut.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace zhost {
namespace {

// Virtual-key codes end at FE.
constexpr UINT kLastVirtualKey = 0xFE;

// A name a user may type and its virtual key; several names may share one key.
struct NamedKey {
  const char* name;
  UINT key;
};

// The names a person types; the first of a key's names is the one shown.
constexpr NamedKey kNamedKeys[] = {
    {"Space", VK_SPACE},   {"Enter", VK_RETURN},    {"Return", VK_RETURN}, {"Tab", VK_TAB},
    {"Esc", VK_ESCAPE},    {"Escape", VK_ESCAPE},   {"Backspace", VK_BACK}, {"Insert", VK_INSERT},
    {"Ins", VK_INSERT},    {"Delete", VK_DELETE},   {"Del", VK_DELETE},    {"Home", VK_HOME},
    {"End", VK_END},       {"PgUp", VK_PRIOR},      {"PageUp", VK_PRIOR},  {"PgDn", VK_NEXT},
    {"PageDown", VK_NEXT}, {"Left", VK_LEFT},       {"Right", VK_RIGHT},   {"Up", VK_UP},
    {"Down", VK_DOWN},     {"Pause", VK_PAUSE},
};

// A modifier name and its bit in the shortcut code; "Ctrl" and "Control" set the same bit.
struct Modifier {
  const char* name;
  std::uint16_t bit;
};

constexpr Modifier kModifiers[] = {
    {"Ctrl", kShortcutCtrl}, {"Control", kShortcutCtrl}, {"Alt", kShortcutAlt}, {"Shift", kShortcutShift}};

// Shown when the last part is no key; it is written by hand, so it must be changed along with
// KeyOf and kNamedKeys.
constexpr char kKeyForms[] = "a letter, a digit, F1-F24, Space, Enter, Tab, Esc, Backspace, Insert, Delete, "
                             "Home, End, PgUp, PgDn, Left, Right, Up, Down or Pause";

// ASCII-only case folding: lengths must match, then only A-Z are lowered, so "ctrl" matches "Ctrl"
// while other bytes must be equal.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Callers pass only non-empty parts, as name[0] is read without a check. A single lower-case
// letter becomes its upper-case code, because letter virtual keys equal upper-case ASCII; an
// upper-case letter or a digit is its own code.
std::optional<UINT> KeyOf(std::string_view name) {
  if (name.size() == 1) {
    const char ch = name[0];
    if (ch >= 'a' && ch <= 'z') return static_cast<UINT>(ch - 'a' + 'A');
    if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return static_cast<UINT>(ch);
    return std::nullopt;
  }
  // "F7" gives 7 and VK_F1 + 6. "F" gives 0, "F25" gives 25 and "F05" has a leading '0', so all
  // three are refused.
  if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
    int number = 0;
    for (const char ch : name.substr(1)) {
      if (ch < '0' || ch > '9') return std::nullopt;
      number = number * 10 + (ch - '0');
    }
    if (number >= 1 && number <= 24 && name[1] != '0') return static_cast<UINT>(VK_F1 + number - 1);
    return std::nullopt;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (SameText(name, named.name)) return named.key;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> ModifierOf(std::string_view name) {
  for (const Modifier& modifier : kModifiers) {
    if (SameText(name, modifier.name)) return modifier.bit;
  }
  return std::nullopt;
}

// Exactly four digits of either case: "C04B" gives 0xC04B. Four digits reach at most 0xFFFF, so
// the 16-bit result cannot overflow.
std::optional<std::uint16_t> HexCode(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  std::uint16_t code = 0;
  for (const char ch : text) {
    int digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else if (ch >= 'a' && ch <= 'f') {
      digit = ch - 'a' + 10;
    } else {
      return std::nullopt;
    }
    code = static_cast<std::uint16_t>(code * 16 + digit);
  }
  return code;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The extended keys, told apart from the keypad's keys of the same names.
bool IsExtendedKey(UINT key) {
  switch (key) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      return true;
    default:
      return false;
  }
}

// Maps the code's modifier bits to the MOD_ flags that RegisterHotKey takes.
UINT ModifierFlags(std::uint16_t code) {
  UINT flags = 0;
  if ((code & kShortcutShift) != 0) flags |= MOD_SHIFT;
  if ((code & kShortcutCtrl) != 0) flags |= MOD_CONTROL;
  if ((code & kShortcutAlt) != 0) flags |= MOD_ALT;
  return flags;
}

// Sets both the virtual key and its scan code. The extended flag keeps navigation keys from being
// read as the keypad keys of the same names.
INPUT KeyInput(UINT key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(key);
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(key) ? KEYEVENTF_EXTENDEDKEY : 0);
  return input;
}

}  // namespace

// Hex is tried before the split, so "C04B" is a code while "C" alone is the letter key. A hex code
// keeps its modifier bits as given; only its key bits must lie in 1..FE.
std::optional<std::uint16_t> ParseShortcut(std::string_view text, std::string& error) {
  if (text.empty()) {
    error = "the shortcut is empty";
    return std::nullopt;
  }
  // "C04B": 0xC04B & 0x1FFF = 0x4B ('K'), which is in range, so the whole code is returned. "C000"
  // has key bits 0 and is refused.
  if (const auto code = HexCode(text)) {
    const UINT key = *code & kShortcutKeyMask;
    if (key == 0 || key > kLastVirtualKey) {
      error = "the shortcut code " + Quoted(text) + (key == 0 ? " has no key (its low 13 bits are 0)"
                                                               : " names no key (its low 13 bits are above FE)");
      return std::nullopt;
    }
    return code;
  }
  // Every '+' splits and empty parts are kept: "Ctrl++K" gives "Ctrl", "" and "K". Text without
  // '+' gives one part, so parts is never empty.
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  std::uint16_t code = 0;
  // A modifier named twice sets the same bit again, so "Ctrl+Control+K" equals "Ctrl+K".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.empty()) {
      error = Quoted(text) + " has an empty part before a '+'";
      return std::nullopt;
    }
    if (const auto bit = ModifierOf(part)) {
      code |= *bit;
    } else if (KeyOf(part)) {
      error = Quoted(part) + " in " + Quoted(text) + " is a key, not a modifier: the key comes last";
      return std::nullopt;
    } else {
      error = Quoted(part) + " in " + Quoted(text) + " is not a modifier: hot keys take Ctrl, Alt and Shift";
      return std::nullopt;
    }
  }
  const std::string_view last = parts.back();
  if (last.empty()) {
    error = Quoted(text) + " ends with '+': the key is missing";
    return std::nullopt;
  }
  // Checked before KeyOf, so "Ctrl+Alt" is reported as lacking a key rather than as an unknown
  // key.
  if (ModifierOf(last)) {
    error = Quoted(text) + " has no key: " + Quoted(last) + " is a modifier";
    return std::nullopt;
  }
  const auto key = KeyOf(last);
  if (!key) {
    error = Quoted(last) + (parts.size() > 1 ? " in " + Quoted(text) : std::string()) + " is not a key: write " +
            kKeyForms;
    return std::nullopt;
  }
  // "Ctrl+Alt+K": 0x4000 | 0x8000 | 0x4B = 0xC04B.
  return static_cast<std::uint16_t>(code | *key);
}

// The prefixes always come in the order Shift, Ctrl, Alt, whatever order was typed. A key with no
// name becomes '#' and hex digits: key 0x90 shows as "#90".
std::string ShortcutText(std::uint16_t code) {
  std::string text;
  if ((code & kShortcutShift) != 0) text += "Shift+";
  if ((code & kShortcutCtrl) != 0) text += "Ctrl+";
  if ((code & kShortcutAlt) != 0) text += "Alt+";
  const UINT key = code & kShortcutKeyMask;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return text + static_cast<char>(key);
  if (key >= VK_F1 && key <= VK_F24) return text + "F" + std::to_string(key - VK_F1 + 1);
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return text + named.name;
  }
  char number[16];
  std::snprintf(number, sizeof number, "#%02X", key);
  return text + number;
}

// The trial registration belongs to this thread (no window) and is undone
// at once; this thread is the one that pumps, so no press can arrive in
// between.
std::optional<bool> ShortcutIsHotKey(std::uint16_t code) {
  constexpr int kTrialId = 0xBFF0;  // an application identifier, below 0xC000
  // Success means no window holds the combination, so the trial is undone at once. Only
  // ERROR_HOTKEY_ALREADY_REGISTERED counts as held; any other failure gives an empty result.
  if (RegisterHotKey(nullptr, kTrialId, ModifierFlags(code), code & kShortcutKeyMask)) {
    UnregisterHotKey(nullptr, kTrialId);
    return false;
  }
  if (GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED) return true;
  return std::nullopt;
}

// The modifiers go down in the order Ctrl, Alt, Shift and come up in reverse. Ctrl+Alt+K sends six
// events in one call: Ctrl, Alt and K down, then K, Alt and Ctrl up.
bool PressShortcut(std::uint16_t code, std::string& error) {
  std::vector<UINT> modifiers;
  if ((code & kShortcutCtrl) != 0) modifiers.push_back(VK_CONTROL);
  if ((code & kShortcutAlt) != 0) modifiers.push_back(VK_MENU);
  if ((code & kShortcutShift) != 0) modifiers.push_back(VK_SHIFT);
  const UINT key = code & kShortcutKeyMask;

  std::vector<INPUT> inputs;
  for (const UINT modifier : modifiers) inputs.push_back(KeyInput(modifier, false));
  inputs.push_back(KeyInput(key, false));
  inputs.push_back(KeyInput(key, true));
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) inputs.push_back(KeyInput(*it, true));

  // SendInput returns how many events it inserted, so a count below the total means the press was
  // cut short.
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  if (sent == inputs.size()) return true;
  error = "the system took " + std::to_string(sent) + " of " + std::to_string(inputs.size()) +
          " key events (error " + std::to_string(GetLastError()) + ")";
  // A press cut short must not leave a modifier held down for every later key.
  std::vector<INPUT> releases;
  releases.push_back(KeyInput(key, true));
  for (const UINT modifier : modifiers) releases.push_back(KeyInput(modifier, true));
  SendInput(static_cast<UINT>(releases.size()), releases.data(), sizeof(INPUT));
  return false;
}

}  // namespace zhost
