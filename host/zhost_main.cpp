// zhost: the reference host. Loads zorvane.dll, hands it the user's task
// list, sends it "LOAD", shows the host calls, log lines and events as they
// happen, takes commands on its standard input, then unloads it.
//
//   zhost run [--for SECONDS] [--dll PATH] [--tasks FILE] [--ini FILE]
//             [--registry PATH] [--sources NAME,NAME,...] [/TESTTRANSL]

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "command_reader.h"
#include "reference_host.h"
#include "task_handover.h"
#include "tasks/task_file.h"
#include "zhost_commands.h"
#include "zhost_output.h"

namespace zhost {
namespace {

// The cap on the run's length in milliseconds, the largest positive signed 32-bit value; for
// example --for 3000000 gives 3e9 ms, which is cut down to this.
constexpr DWORD kLongestRunMs = 0x7FFFFFFF;

// Passed to fprintf as the format, with kHelp filling the %s, so any other '%' in this text would
// be read as a format directive.
const char kUsage[] =
    "usage: zhost run [--for SECONDS] [--dll PATH] [--tasks FILE] [--ini FILE] [--registry PATH]\n"
    "                 [--sources NAME,NAME,...] [/TESTTRANSL]\n"
    "  Loads the module, hands it the task list, sends LOAD, runs for SECONDS (default 3),\n"
    "  prints host calls, log lines and events, then UNLOAD and release.\n"
    "  --tasks FILE  a plain task file: one task line per line, UTF-8, # comments; zhost\n"
    "                stores the lines where the module reads them (before LOAD and at\n"
    "                every reload): in the registry key of --registry, or, with --ini, in\n"
    "                a copy of that file (the file itself is not changed)\n"
    "  --ini FILE    a settings file: the task list stored as [Zorvane] Tasks=...\n"
    "                (without --tasks the module loads and saves this file)\n"
    "  --registry    the module's registry key without --ini (Software\\Zorvane\\Demo)\n"
    "  --sources     the simulated data sources (default Line-1,Line-2,Lab scale; ids 101, ...)\n"
    "  /TESTTRANSL   left on the command line for the module, which then checks its\n"
    "                translations\n"
    "  %s (one per line on standard input)\n"
    "  key presses a shortcut with real keyboard input (key Ctrl+Alt+K, or a shortcut\n"
    "  code: key C04B). command sends any host command: integer values go as integers,\n"
    "  KEY=\"text\" as text (quoted values may hold spaces), and an empty RESULT is added\n"
    "  unless given; it prints the result and RESULT.\n";

void PrintUsage(FILE* to) { std::fprintf(to, kUsage, kHelp); }

// Empty items are dropped: "a,,b," gives {"a","b"}, while "" and "," give nothing, which
// ParseOptions rejects. The loop stops once `start` passes the text's end; for "a,b" it pushes
// "a", then "b", then stops at start 4.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::string TaskCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " task line" : " task lines");
}

// --tasks: the task file's lines go where the module reads its settings
// (the INI file `ini_file`, else the registry key), before "LOAD" and again
// before every reload, so an edited file is taken up without a restart.
// Prints the warnings and what was handed over; false with `error`.
bool HandOverTaskFile(const std::string& task_file, const std::string& ini_file, const std::string& registry_path,
                      std::string& error) {
  // Errors from reading get the "--tasks " prefix; errors from storing are passed on as they come.
  TaskFileForModule tasks;
  if (!ReadTaskFileForModule(task_file, tasks, error)) {
    error = "--tasks " + error;
    return false;
  }
  // Encoded once, so the INI file and the registry get the same stored value.
  const std::string stored = zv::EncodeTaskLines(tasks.lines);
  std::string where;
  if (!ini_file.empty()) {
    if (!StoreTasksInIniFile(ini_file, stored, error)) return false;
    where = ini_file + ", [" + kTasksSection + "] " + kTasksKey + "=";
  } else if (!StoreTasksInRegistry(registry_path, stored, where, error)) {
    return false;
  }
  // Warnings and the summary are printed only after the store has succeeded.
  for (const std::string& warning : tasks.warnings) Print("zhost: warning: " + warning);
  Print("tasks: " + TaskCount(tasks.lines.size()) + " from " + task_file + " handed over to the module (" + where +
        ")");
  return true;
}

// --ini without --tasks: the file the module loads, checked before "LOAD"
// and before every reload.
bool CheckIniFile(const std::string& ini_file, std::string& error) {
  zv::SettingsFileCheck check;
  if (!CheckSettingsFileForModule(ini_file, check, error)) {
    error = "--ini " + error;
    return false;
  }
  // Prints nothing when the check fails; the caller reports the error.
  for (const std::string& warning : check.warnings) Print("zhost: warning: " + warning);
  Print("tasks: " + TaskCount(check.task_count) + " in [" + kTasksSection + "] " + kTasksKey + "= of " + ini_file);
  return true;
}

// The copy of the user's settings file that the module works on when the
// task list comes from --tasks; removed at the end of the run.
class SettingsCopy {
 public:
  SettingsCopy() = default;
  // Not copyable, so exactly one object owns the temporary file and deletes it.
  SettingsCopy(const SettingsCopy&) = delete;
  SettingsCopy& operator=(const SettingsCopy&) = delete;
  ~SettingsCopy() {
    // path_ is set only after a successful copy, so a failed Make never deletes anything.
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }

  bool Make(const std::string& original, std::string& error) {
    char folder[MAX_PATH] = {};
    if (GetTempPathA(MAX_PATH, folder) == 0) {
      error = "no folder for temporary files (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    // With no separator, npos + 1 wraps to 0 and the whole text is the name; "C:\cfg\demo.ini"
    // gives "demo.ini".
    const std::string name = original.substr(original.find_last_of("\\/") + 1);
    // GetTempPathA ends its folder with a backslash. The process id keeps two zhost runs from
    // sharing one copy, for example "zhost-1234-demo.ini".
    const std::string path = std::string(folder) + "zhost-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    // FALSE lets an older copy with the same name be overwritten.
    if (!CopyFileA(original.c_str(), path.c_str(), FALSE)) {
      error = original + " cannot be copied to " + path + " (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    path_ = path;
    return true;
  }

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct Options {
  double seconds = 3;
  std::wstring dll = L"zorvane.dll";
  std::string ini;
  std::string tasks;
  // The registry key used when --ini is not given; --tasks stores there too.
  std::string registry = "Software\\Zorvane\\Demo";
  // Empty means the host keeps its own default sources.
  std::vector<std::string> sources;
  bool help = false;
};

// False with `error` naming the argument; an empty error asks for the usage.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  // No command at all: false with an empty error, so main prints only the usage.
  if (argc < 2) return false;
  const std::string command = argv[1];
  if (command == "help" || command == "--help" || command == "-h" || command == "/?") {
    options.help = true;
    return true;
  }
  if (command != "run") {
    error = "unknown command '" + command + "': the command is run";
    return false;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Skipped wherever it appears, without a value, since the module reads it from the command
    // line itself.
    if (arg == "/TESTTRANSL") continue;  // for the module, which reads the command line itself
    if (arg != "--for" && arg != "--dll" && arg != "--ini" && arg != "--tasks" && arg != "--registry" &&
        arg != "--sources") {
      error = "unknown option '" + arg + "'";
      return false;
    }
    if (i + 1 >= argc) {
      error = arg + " needs a value";
      return false;
    }
    // Consumes the value, so the loop continues at the next option; a repeated option keeps its
    // last value.
    const std::string value = argv[++i];
    if (arg == "--for") {
      char* end = nullptr;
      options.seconds = std::strtod(value.c_str(), &end);
      // The whole text must be a number that is finite and not negative: "2.5" and "0" pass, while
      // "2s", "inf", "nan" and "-1" are refused.
      if (end == value.c_str() || *end != '\0' || !std::isfinite(options.seconds) || options.seconds < 0) {
        error = "--for takes a number of seconds, not '" + value + "'";
        return false;
      }
    } else if (arg == "--dll") {
      // Widens each byte to one wide character, with no code page conversion.
      options.dll.assign(value.begin(), value.end());
    } else if (arg == "--ini") {
      options.ini = value;
    } else if (arg == "--tasks") {
      options.tasks = value;
    } else if (arg == "--registry") {
      options.registry = value;
    } else {
      options.sources = SplitList(value);
      if (options.sources.empty()) {
        error = "--sources takes names separated by commas, not '" + value + "'";
        return false;
      }
    }
    // Checked after storing the value; an empty --for was already refused by strtod, and an empty
    // --sources by SplitList.
    if (value.empty() && arg != "--for") {
      error = arg + " needs a value, not an empty text";
      return false;
    }
  }
  return true;
}

// Gives the exit code Run returns for a failure it reports itself.
int Fail(const std::string& error) {
  std::fprintf(stderr, "zhost: %s\n", error.c_str());
  std::fflush(stderr);
  return 1;
}

int Run(const Options& options) {
  // Replaced before the names are printed, so the printed list is the one the module will see.
  if (!options.sources.empty()) HostState().SetSourceNames(options.sources);
  std::string names;
  for (const DataSource& source : HostState().Sources()) {
    names += (names.empty() ? "" : ", ") + source.name + " (" + std::to_string(source.id) + ")";
  }
  Print("data sources: " + names);

  // The task list: from a task file into the module's settings, or checked
  // where the module will find it.
  std::string error;
  // Lives until Run returns, so the copy is deleted on every return path after Make, failures
  // included.
  SettingsCopy copy;
  // Stays the user's file unless a copy is made; empty means the module uses the registry.
  std::string module_ini = options.ini;
  std::function<bool(std::string&)> prepare_tasks;
  if (!options.tasks.empty()) {
    if (!options.ini.empty()) {
      // The file is checked before it is copied, and either failure stops the run before the
      // module is loaded.
      if (!CheckSettingsFileForCopy(options.ini, error) || !copy.Make(options.ini, error)) {
        return Fail("--ini " + error);
      }
      module_ini = copy.Path();
      Print("zhost: with --tasks, the module works on a copy of " + options.ini + " (" + module_ini +
            ") whose [Zorvane] Tasks= holds the task file's lines; " + options.ini +
            " is not changed, and what save or the task editor write goes into the copy, which is removed at the end");
    }
    // `options` is captured by reference, as it outlives Run. `module_ini` is captured by value,
    // so each reload stores into the same copy, or into the registry when it is empty.
    prepare_tasks = [&options, module_ini](std::string& e) {
      return HandOverTaskFile(options.tasks, module_ini, options.registry, e);
    };
  } else if (!options.ini.empty()) {
    // With --ini alone, each call only checks the user's file and changes nothing.
    prepare_tasks = [&options](std::string& e) { return CheckIniFile(options.ini, e); };
  }
  // Runs once before LOAD. With neither --tasks nor --ini there is no step, and nothing is
  // checked.
  if (prepare_tasks && !prepare_tasks(error)) return Fail(error);

  ReferenceHost host;
  host.report_events_back = true;
  host.on_log = [](const LogLine& line) {
    Print(std::string("log   [") + LevelName(line.level) + "] " + line.text + "  (" + line.via + ")");
  };
  host.on_event = [](const Event& event) {
    std::string text;
    for (const auto& [name, value] : event.values) text += (text.empty() ? "" : ", ") + name + "=" + value;
    Print("event " + text);
  };
  // The first argument is not used.
  host.on_report = [](std::uint32_t, const std::string& event_type, std::int32_t result) {
    Print("cmd   EVENT " + event_type + " (reported back) -> " + ResultText(result));
  };
  HostState().on_call = [](const std::string& call) { Print("call  " + call); };

  if (!host.LoadModule(options.dll)) {
    // GetLastError is read straight after the failed load, before any other call can change it.
    std::fprintf(stderr, "zhost: cannot load the module (error %lu)\n", GetLastError());
    return 1;
  }
  {
    // A throw-away instance answers the module's description, as a host's
    // module list would ask it.
    const auto probe = host.AddInstance();
    TPluginCallRec rec = host.MakeRecord(probe, nullptr);
    const char* description = host.GetModuleDescription(&rec);
    Print("loaded: interface version " + std::to_string(host.GetPluginIntfVersion()) + ", " +
          (description != nullptr ? description : "(no description)"));
    host.Release(probe);
  }

  // The session gets its own copy of prepare_tasks, which the reload command runs.
  Session session{host, host.AddInstance(), prepare_tasks};
  // module_ini is the copy, the user's file or empty, matching where prepare_tasks put or checked
  // the tasks.
  Print("cmd   LOAD -> " + ResultText(host.LoadCommand(session.instance, options.registry, module_ini), "loaded"));
  {
    CommandReader reader(GetCurrentThreadId());
    bool quit = false;
    const double ms = options.seconds * 1000;
    // Example: --for 3 gives 3000 ms. The callback takes at most one typed line per call and
    // returns true after "quit" to end the pump early.
    host.Pump(ms < kLongestRunMs ? static_cast<DWORD>(ms) : kLongestRunMs, [&] {
      if (const auto line = reader.Take()) quit = RunCommand(session, *line);
      return quit;
    });
    if (quit) Print("quit");
  }
  Print("cmd   UNLOAD -> " + ResultText(host.UnloadCommand(session.instance), "unloaded"));
  // Pumps for another 100 ms between UNLOAD and the release.
  host.Pump(100);
  const std::int32_t released = host.Release(session.instance);
  Print("release -> " + std::to_string(released) +
        (released == -1 ? " (the instance is freed; a release answers -1, as no instance is left)" : ""));
  host.UnloadModule();
  Print("done");
  return 0;
}

}  // namespace
}  // namespace zhost

int main(int argc, char** argv) {
  // A Windows console shows the UTF-8 lines too.
  SetConsoleOutputCP(CP_UTF8);
  zhost::Options options;
  std::string error;
  if (!zhost::ParseOptions(argc, argv, options, error)) {
    // An empty error means no command was given, so only the usage is printed; bad arguments exit
    // with 2.
    if (!error.empty()) std::fprintf(stderr, "zhost: %s\n\n", error.c_str());
    zhost::PrintUsage(stderr);
    return 2;
  }
  if (options.help) {
    zhost::PrintUsage(stdout);
    return 0;
  }
  // Run returns 0 or 1, and an exception escaping it also exits with 1.
  try {
    return zhost::Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zhost: %s\n", e.what());
    return 1;
  }
}
