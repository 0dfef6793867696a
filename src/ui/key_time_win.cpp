/*
 * Wraps the common-controls hot-key box and time picker. Each control keeps its value in a field
 * while it has no window. HandleCreated pushes that value into the new window, the getters read
 * the live window while one exists, and HandleDestroying reads the value back, so it survives the
 * window being re-created. Changes reach OnChange through the control's command or notification.
 * ShortCutToText turns a hot-key code into readable text.
 */
#include "ui/key_time_win.h"

#include <commctrl.h>

#include "base/errors.h"
#include "component/class_builder.h"

namespace zv {

// --- hot key -----------------------------------------------------------

const ClassDesc& THotKey::StaticClass() {
  static const ClassDesc desc = ClassBuilder<THotKey>("THotKey", TControl::StaticClass())
                                    .Integer("HotKey", &THotKey::HotKey, &THotKey::SetHotKey)
                                    .Event("OnChange", &THotKey::OnChange)
                                    .Build();
  return desc;
}

namespace {

// These are the modifier bits of the shortcut code; the control itself keeps modifiers as HOTKEYF_
// flags in the high byte of its value.
constexpr std::uint16_t kShiftBit = 0x2000;
constexpr std::uint16_t kCtrlBit = 0x4000;
constexpr std::uint16_t kAltBit = 0x8000;

}  // namespace

std::uint16_t THotKey::HotKey() const {
  if (Handle() == nullptr) return code_;
  const auto value = static_cast<WORD>(SendMessageW(Handle(), HKM_GETHOTKEY, 0, 0));
  const BYTE key = LOBYTE(value);
  const BYTE mods = HIBYTE(value);
  // No key means no shortcut, whatever modifiers the box holds.
  if (key == 0) return 0;
  // Example: Ctrl+A comes back as key 41 hex with HOTKEYF_CONTROL and becomes 4041 hex.
  std::uint16_t code = key;
  if ((mods & HOTKEYF_SHIFT) != 0) code |= kShiftBit;
  if ((mods & HOTKEYF_CONTROL) != 0) code |= kCtrlBit;
  if ((mods & HOTKEYF_ALT) != 0) code |= kAltBit;
  return code;
}

void THotKey::SetHotKey(std::uint16_t code) {
  // The code is stored first, so it holds even without a window, and HandleCreated applies it
  // later.
  code_ = code;
  if (Handle() == nullptr) return;
  BYTE mods = 0;
  if ((code & kShiftBit) != 0) mods |= HOTKEYF_SHIFT;
  if ((code & kCtrlBit) != 0) mods |= HOTKEYF_CONTROL;
  if ((code & kAltBit) != 0) mods |= HOTKEYF_ALT;
  // Only the low byte of the code goes to the box as the key, with the modifier flags packed above
  // it.
  SendMessageW(Handle(), HKM_SETHOTKEY, MAKEWORD(code & 0xFF, mods), 0);
}

void THotKey::CreateParams(TCreateParams& params) {
  params.class_name = HOTKEY_CLASSW;
  params.style = WS_TABSTOP;
  params.ex_style = WS_EX_CLIENTEDGE;
}

void THotKey::HandleCreated() {
  InitCommonControlsOnce();
  // A key typed alone gets Shift+Ctrl+Alt, so a shortcut never takes a
  // plain key away from the other programs.
  SendMessageW(Handle(), HKM_SETRULES, HKCOMB_NONE, MAKELPARAM(HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
  // The rules are set before the stored code is pushed, so the box starts with the saved shortcut.
  SetHotKey(code_);
}

void THotKey::HandleDestroying() { code_ = HotKey(); }

void THotKey::Command(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange(this);
}

std::string ShortCutToText(std::uint16_t code) {
  std::string text;
  if ((code & kShiftBit) != 0) text += "Shift+";
  if ((code & kCtrlBit) != 0) text += "Ctrl+";
  if ((code & kAltBit) != 0) text += "Alt+";
  // Example: 4074 hex gives Ctrl+ and key 74 hex, which is F5, so the text is Ctrl+F5.
  const UINT key = code & 0x1FFF;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return text + static_cast<char>(key);
  if (key >= VK_F1 && key <= VK_F24) return text + "F" + std::to_string(key - VK_F1 + 1);
  // GetKeyNameTextW takes the scan code in bits 16 to 23 of its argument.
  LONG scan = static_cast<LONG>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  switch (key) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      scan |= 1 << 24;  // the extended keys, not the keypad's
      break;
    default:
      break;
  }
  wchar_t name[64] = {};
  if (GetKeyNameTextW(scan, name, 64) > 0) return text + AnsiOf(name);
  // A key with no name comes out as # followed by its decimal key number.
  return text + "#" + std::to_string(key);
}

// --- time --------------------------------------------------------------

const ClassDesc& TDateTimePicker::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TDateTimePicker>("TDateTimePicker", TControl::StaticClass())
                                    .Event("OnChange", &TDateTimePicker::OnChange)
                                    .Build();
  return desc;
}

int TDateTimePicker::Hour() const {
  if (Handle() == nullptr) return hour_;
  SYSTEMTIME time{};
  // When the picker has no valid time, the stored value is returned instead.
  if (SendMessageW(Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID) return hour_;
  return time.wHour;
}

int TDateTimePicker::Minute() const {
  if (Handle() == nullptr) return minute_;
  SYSTEMTIME time{};
  if (SendMessageW(Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID) return minute_;
  return time.wMinute;
}

void TDateTimePicker::SetTime(int hour, int minute) {
  // The range is checked before anything is stored, so a failed call leaves the old time in place;
  // SetTime(24, 0) throws.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    throw Exception("Invalid argument to time encode");
  }
  hour_ = hour;
  minute_ = minute;
  if (Handle() == nullptr) return;
  SYSTEMTIME time{};
  // The picker holds a whole date, so today's local date carries the chosen hour and minute, with
  // seconds and milliseconds cleared.
  GetLocalTime(&time);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = 0;
  time.wMilliseconds = 0;
  SendMessageW(Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

void TDateTimePicker::CreateParams(TCreateParams& params) {
  params.class_name = DATETIMEPICK_CLASSW;
  // Up-down arrows replace the drop-down calendar.
  params.style = WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN;
}

void TDateTimePicker::HandleCreated() {
  InitCommonControlsOnce();
  // This is a two-digit, 24-hour format, so SetTime(7, 5) shows 07:05; it is set before the stored
  // time is pushed.
  SendMessageW(Handle(), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"HH':'mm"));
  SetTime(hour_, minute_);
}

void TDateTimePicker::HandleDestroying() {
  // The live window is read before it goes, so a re-created picker shows the same time.
  hour_ = Hour();
  minute_ = Minute();
}

LRESULT TDateTimePicker::Notify(NMHDR& header) {
  if (header.code == DTN_DATETIMECHANGE && OnChange) OnChange(this);
  return 0;
}

}  // namespace zv
