#pragma once
// What the benchmarks that feed task lines to the module through the
// reference host share: timing, a settings file of their own and the pieces
// of generated task lines.

#include <windows.h>

#include <cstdio>
#include <string>

namespace zv::bench {

// The performance counter now, and milliseconds between two readings.
inline LONGLONG Now() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

inline double MsBetween(LONGLONG from, LONGLONG to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// A settings file in the temp folder, named for the benchmark and process.
inline std::string TempIniFile(const std::string& name) {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "zv_" + name + "_" + std::to_string(GetCurrentProcessId()) + ".ini";
}

// A task identifier: 8 hexadecimal digits.
inline std::string TaskId(unsigned number) {
  char id[9];
  std::snprintf(id, sizeof id, "%08X", number);
  return id;
}

inline std::string TwoDigits(int value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

// A distinct shortcut for each of 144 hot-key tasks: Ctrl+Alt,
// Shift+Ctrl+Alt or Ctrl+Shift with A-Z, 0-9 or F1-F12 ("Ctrl+Alt+A;C041").
inline std::string HotKeyParams(int number) {
  static const char* const kModifierNames[] = {"Ctrl+Alt+", "Shift+Ctrl+Alt+", "Ctrl+Shift+"};
  static const unsigned kModifierBits[] = {0xC000, 0xE000, 0x6000};
  const int key_index = number % 48;
  const int modifiers = (number / 48) % 3;
  std::string name;
  unsigned key = 0;
  if (key_index < 26) {
    key = 'A' + static_cast<unsigned>(key_index);
    name = std::string(1, static_cast<char>(key));
  } else if (key_index < 36) {
    key = '0' + static_cast<unsigned>(key_index - 26);
    name = std::string(1, static_cast<char>(key));
  } else {
    key = VK_F1 + static_cast<unsigned>(key_index - 36);
    name = "F" + std::to_string(key_index - 35);
  }
  char code[5];
  std::snprintf(code, sizeof code, "%04X", kModifierBits[modifiers] | key);
  return kModifierNames[modifiers] + name + ";" + code;
}

}  // namespace zv::bench
