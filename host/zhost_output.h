#pragma once
// What zhost prints: every line on standard output, starting with the local
// time, and the host commands' results with their meaning in words.

#include <cstdint>
#include <string>

namespace zhost {

// One line, in UTF-8 (the module's texts are in the system's 8-bit code
// page), after the time; safe from any thread.
void Print(const std::string& text);

// "error", "warning" or "info" for a log line's level 0, 1, 2.
const char* LevelName(int level);

// "0 (done)", "-2 (not handled: ...)": a command's result and what it means;
// `done` says what 0 means for the command.
std::string ResultText(std::int32_t result, const char* done = "done");
// The settings commands answer -2 after doing their work: `done` says what
// they did.
std::string SettingsResultText(std::int32_t result, const char* done);

}  // namespace zhost
