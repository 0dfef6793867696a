#pragma once
// Reporting failures caught at the boundary.

#include <string>
#include <string_view>

namespace zv {

class TqelPlugin;

// Logs "{context} message" at level 0 through the instance (when given) and
// sends it with the call stack to the debugger output. Never raises.
void ReportException(TqelPlugin* plugin, std::string_view context, std::string_view message);

// Logs the calling thread's call stack at level 0. Never raises.
void LogCallStack(TqelPlugin* plugin);

// The calling thread's call stack as text, one "module+offset" frame a line.
std::string CallStackText();

}  // namespace zv
