#pragma once
// The commands a user types into a running zhost, one per line on its
// standard input.

#include <functional>
#include <string>

#include "reference_host.h"

namespace zhost {

// The typed commands in one line, for the usage and after a mistake.
inline constexpr char kHelp[] =
    "commands: event NAME | key SHORTCUT | command NAME [KEY=VALUE ...] | language CODE | reload | save | options "
    "| quit";

// The run's host, its instance of the module and what a reload does first
// with the user's file (hand the task file over again, check the INI file).
struct Session {
  ReferenceHost& host;
  ReferenceHost::Instance instance;
  std::function<bool(std::string& error)> prepare_tasks;
};

// Carries out one typed line and prints what happened; true for "quit".
// A mistake is printed, naming what is wrong, and the run goes on.
bool RunCommand(Session& session, const std::string& typed);

}  // namespace zhost
