// zhost: the reference host. Loads zorvane.dll, hands it the user's task
// list, sends it "LOAD", shows the host calls, log lines and events as they
// happen, takes commands on its standard input, then unloads it.
//
//   zhost run [--for SECONDS] [--dll PATH] [--tasks FILE] [--ini FILE]
//             [--registry PATH] [--sources NAME,NAME,...] [/TESTTRANSL]

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "command_reader.h"
#include "reference_host.h"
#include "shortcut.h"
#include "task_handover.h"
#include "tasks/task_file.h"

namespace zhost {
namespace {

constexpr DWORD kLongestRunMs = 0x7FFFFFFF;

const char kHelp[] =
    "commands: event NAME | key SHORTCUT | command NAME [KEY=VALUE ...] | language CODE | reload | save | options "
    "| quit";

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

// Every line starts with the local time; lines come from the main thread and
// from whatever thread the module calls the host on.
std::mutex g_print_lock;

// The module's texts are 8-bit text in the system's code page; the output
// is UTF-8, which terminals (and Wine's, on Linux) show as they are.
std::string Utf8Of(const std::string& ansi) {
  if (ansi.empty()) return ansi;
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(wide_length, 0)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), wide_length);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

void Print(const std::string& text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string line = Utf8Of(text);
  std::lock_guard lock(g_print_lock);
  std::printf("%02u:%02u:%02u.%03u %s\n", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, line.c_str());
  std::fflush(stdout);
}

const char* LevelName(int level) {
  switch (level) {
    case 0: return "error";
    case 1: return "warning";
    default: return "info";
  }
}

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

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One KEY=VALUE of a typed "command"; a quoted value is always text.
struct Assignment {
  std::string key;
  std::string value;
  bool quoted = false;
};

// Words separated by spaces, each KEY=VALUE; a value in double quotes may
// hold spaces and loses its quotes. Nothing (and `error`) on bad syntax.
std::optional<std::vector<Assignment>> ParseAssignments(const std::string& text, std::string& error) {
  std::vector<Assignment> assignments;
  std::size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) return assignments;
    const std::size_t word_end = std::min(text.find(' ', at), text.size());
    const std::size_t equals = text.find('=', at);
    if (equals == std::string::npos || equals >= word_end || equals == at) {
      error = "expected KEY=VALUE at '" + text.substr(at, word_end - at) + "'";
      return std::nullopt;
    }
    Assignment assignment;
    assignment.key = text.substr(at, equals - at);
    at = equals + 1;
    if (at < text.size() && text[at] == '"') {
      const std::size_t close = text.find('"', at + 1);
      if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ' ')) {
        error = "unbalanced quotes in the value of " + assignment.key;
        return std::nullopt;
      }
      assignment.value = text.substr(at + 1, close - at - 1);
      assignment.quoted = true;
      at = close + 1;
    } else {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      assignment.value = text.substr(at, end - at);
      at = end;
    }
    assignments.push_back(std::move(assignment));
  }
}

// A value typed as a 32-bit decimal integer.
std::optional<std::int32_t> IntegerValue(const std::string& value) {
  const std::size_t digits = value.starts_with('-') ? 1 : 0;
  if (value.size() == digits || value.size() > digits + 10) return std::nullopt;
  if (value.find_first_not_of("0123456789", digits) != std::string::npos) return std::nullopt;
  const long long number = std::stoll(value);
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(number);
}

// Line breaks in an answer (parser items, lists) are shown as \r and \n so
// that every printed line still starts with the time.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char ch : text) {
    if (ch == '\r') {
      line += "\\r";
    } else if (ch == '\n') {
      line += "\\n";
    } else {
      line += ch;
    }
  }
  return line;
}

// "command NAME [KEY=VALUE ...]": any host command, with "RESULT" shown.
void RunHostCommand(ReferenceHost& host, const ReferenceHost::Instance& instance, const std::string& rest) {
  const std::size_t space = rest.find(' ');
  const std::string name = rest.substr(0, space);
  std::string error;
  const auto assignments = ParseAssignments(space == std::string::npos ? std::string() : rest.substr(space), error);
  if (!assignments) {
    Print("zhost: " + error + "; " + kHelp);
    return;
  }
  bool has_result = false;
  for (const Assignment& assignment : *assignments) {
    if (_stricmp(assignment.key.c_str(), "RESULT") == 0) has_result = true;
  }
  std::optional<std::string> answer;
  const std::int32_t result = host.Command(
      instance, name,
      [&](TqelParamsList* params) {
        for (const Assignment& assignment : *assignments) {
          const auto integer = assignment.quoted ? std::nullopt : IntegerValue(assignment.value);
          if (integer) {
            AddInt(params, assignment.key, *integer);
          } else {
            AddText(params, assignment.key, assignment.value);
          }
        }
        if (!has_result) AddNull(params, "RESULT");
      },
      [&](const TqelParamsList* params) { answer = FindText(params, "RESULT"); });
  Print("cmd   " + name + " -> " + std::to_string(result) + ", RESULT=" + OneLine(answer.value_or("")));
}

// The host's visible main window, made at the first "options": the owner
// that a real host passes as "OWNERFORM", over which the dialog is placed.
HWND MainWindow() {
  static const HWND window = [] {
    const HWND made = CreateWindowExW(0, L"STATIC", L"zhost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 800, 560,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return made;
  }();
  return window;
}

// What a command's result means, next to the number. The settings
// commands answer -2 ("not handled") even when they did their work, and a
// release answers -1, as no instance is left to answer for.
std::string ResultText(std::int32_t result, const char* done = "done") {
  const char* meaning = nullptr;
  switch (result) {
    case 0: meaning = done; break;
    case -1: meaning = "refused: no instance, no COMMAND, or the instance is unloading"; break;
    case -2: meaning = "not handled: the module has no such command"; break;
    case -3: meaning = "failed inside the module: its log says why"; break;
    default: return std::to_string(result);
  }
  return std::to_string(result) + " (" + meaning + ")";
}

std::string SettingsResultText(std::int32_t result, const char* done) {
  if (result != -2) return ResultText(result);
  return "-2 (" + std::string(done) + "; the settings commands always answer -2)";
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
  TaskFileForModule tasks;
  if (!ReadTaskFileForModule(task_file, tasks, error)) {
    error = "--tasks " + error;
    return false;
  }
  const std::string stored = zv::EncodeTaskLines(tasks.lines);
  std::string where;
  if (!ini_file.empty()) {
    if (!StoreTasksInIniFile(ini_file, stored, error)) return false;
    where = ini_file + ", [" + kTasksSection + "] " + kTasksKey + "=";
  } else if (!StoreTasksInRegistry(registry_path, stored, where, error)) {
    return false;
  }
  for (const std::string& warning : tasks.warnings) Print("zhost: warning: " + warning);
  Print("tasks: " + TaskCount(tasks.lines.size()) + " from " + task_file + " handed over to the module (" + where +
        ")");
  return true;
}

// --ini without --tasks: the file the module loads, checked before "LOAD"
// and before every reload.
bool CheckIniFile(const std::string& ini_file, std::string& error) {
  SettingsFileCheck check;
  if (!CheckSettingsFile(ini_file, check, error)) {
    error = "--ini " + error;
    return false;
  }
  for (const std::string& warning : check.warnings) Print("zhost: warning: " + warning);
  Print("tasks: " + TaskCount(check.task_count) + " in [" + kTasksSection + "] " + kTasksKey + "= of " + ini_file);
  return true;
}

// The copy of the user's settings file that the module works on when the
// task list comes from --tasks; removed at the end of the run.
class SettingsCopy {
 public:
  SettingsCopy() = default;
  SettingsCopy(const SettingsCopy&) = delete;
  SettingsCopy& operator=(const SettingsCopy&) = delete;
  ~SettingsCopy() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }

  bool Make(const std::string& original, std::string& error) {
    char folder[MAX_PATH] = {};
    if (GetTempPathA(MAX_PATH, folder) == 0) {
      error = "no folder for temporary files (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    const std::string name = original.substr(original.find_last_of("\\/") + 1);
    const std::string path = std::string(folder) + "zhost-" + std::to_string(GetCurrentProcessId()) + "-" + name;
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

// The run's host, its instance of the module and what a reload does first
// with the user's file (hand the task file over again, check the INI file).
struct Session {
  ReferenceHost& host;
  ReferenceHost::Instance instance;
  std::function<bool(std::string& error)> prepare_tasks;
};

// "key SHORTCUT": spaces around "+" are allowed ("Ctrl + Alt + K").
void PressKey(const std::string& typed) {
  std::string shortcut;
  for (const char ch : typed) {
    if (ch == '+') {
      while (!shortcut.empty() && shortcut.back() == ' ') shortcut.pop_back();
    } else if (ch == ' ' && !shortcut.empty() && shortcut.back() == '+') {
      continue;
    }
    shortcut += ch;
  }
  if (shortcut.empty()) {
    Print("zhost: key needs a shortcut, such as: key Ctrl+Alt+K");
    return;
  }
  if (const std::size_t space = shortcut.find(' '); space != std::string::npos) {
    Print("zhost: key takes one shortcut: '" + Trim(shortcut.substr(space)) + "' after '" +
          shortcut.substr(0, space) + "' is one too many");
    return;
  }
  std::string error;
  const auto code = ParseShortcut(shortcut, error);
  if (!code) {
    Print("zhost: key: " + error);
    return;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", *code);
  const std::string name = ShortcutText(*code) + " (code " + hex + ")";
  const std::optional<bool> held = ShortcutIsHotKey(*code);
  if (!PressShortcut(*code, error)) {
    Print("zhost: key " + name + ": " + error);
    return;
  }
  Print("key   " + name + " pressed" +
        (!held ? std::string() : *held ? ": a hot key holds it" : ": no hot key holds it, so no task runs"));
}

// One typed command; true for "quit".
bool RunCommand(Session& session, const std::string& typed) {
  ReferenceHost& host = session.host;
  const ReferenceHost::Instance& instance = session.instance;
  const std::string line = Trim(typed);
  if (line.empty()) return false;
  const std::size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
  // Commands known by name, with what each needs after it (nothing for
  // those without an argument).
  const struct {
    const char* word;
    const char* argument;
    const char* example;
  } kCommands[] = {{"event", "the event's name", "event PORT-OPEN"},
                   {"command", "a command name", "command GET-MODULE-PARAMETER PARAM=ModuleType"},
                   {"language", "one language code", "language DE"},
                   {"reload", nullptr, nullptr},
                   {"save", nullptr, nullptr},
                   {"options", nullptr, nullptr},
                   {"quit", nullptr, nullptr}};
  for (const auto& command : kCommands) {
    if (word != command.word) continue;
    const bool one_word = word != "language" || rest.find(' ') == std::string::npos;
    if (command.argument != nullptr && (rest.empty() || !one_word)) {
      Print("zhost: " + word + " needs " + command.argument + ", such as: " + command.example);
      return false;
    }
    if (command.argument == nullptr && !rest.empty()) {
      Print("zhost: " + word + " takes nothing after it, not '" + rest + "'");
      return false;
    }
  }
  if (word == "quit") return true;
  if (word == "event") {
    const std::int32_t result = host.EventCommand(instance, rest);
    Print("cmd   EVENT " + rest + " -> " + ResultText(result));
  } else if (word == "key") {
    PressKey(rest);
  } else if (word == "command") {
    RunHostCommand(host, instance, rest);
  } else if (word == "language") {
    const std::int32_t result = host.LanguageCommand(instance, rest);
    Print("cmd   LOAD LANGUAGE=" + rest + " -> " + ResultText(result));
  } else if (word == "reload") {
    std::string error;
    if (session.prepare_tasks && !session.prepare_tasks(error)) {
      Print("zhost: " + error + "; no reload: the module keeps the tasks it has");
      return false;
    }
    const std::int32_t result = host.SettingsCommand(instance, "LOAD-SETTINGS-NOW", true);
    Print("cmd   LOAD-SETTINGS-NOW -> " + SettingsResultText(result, "reloaded"));
  } else if (word == "options") {
    // As a real host does: its main window owns the dialog.
    const std::int32_t result = host.OptionsCommand(instance, MainWindow());
    Print(result == 1 ? "options: confirmed" : "options: cancelled");
  } else if (word == "save") {
    const std::int32_t result = host.SettingsCommand(instance, "SAVE-SETTINGS-NOW");
    Print("cmd   SAVE-SETTINGS-NOW -> " + SettingsResultText(result, "saved"));
  } else {
    Print("zhost: unknown command '" + line + "'; " + kHelp);
  }
  return false;
}

struct Options {
  double seconds = 3;
  std::wstring dll = L"zorvane.dll";
  std::string ini;
  std::string tasks;
  std::string registry = "Software\\Zorvane\\Demo";
  std::vector<std::string> sources;
  bool help = false;
};

// False with `error` naming the argument; an empty error asks for the usage.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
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
    const std::string value = argv[++i];
    if (arg == "--for") {
      char* end = nullptr;
      options.seconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !std::isfinite(options.seconds) || options.seconds < 0) {
        error = "--for takes a number of seconds, not '" + value + "'";
        return false;
      }
    } else if (arg == "--dll") {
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
    if (value.empty() && arg != "--for") {
      error = arg + " needs a value, not an empty text";
      return false;
    }
  }
  return true;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "zhost: %s\n", error.c_str());
  std::fflush(stderr);
  return 1;
}

int Run(const Options& options) {
  if (!options.sources.empty()) HostState().SetSourceNames(options.sources);
  std::string names;
  for (const DataSource& source : HostState().Sources()) {
    names += (names.empty() ? "" : ", ") + source.name + " (" + std::to_string(source.id) + ")";
  }
  Print("data sources: " + names);

  // The task list: from a task file into the module's settings, or checked
  // where the module will find it.
  std::string error;
  SettingsCopy copy;
  std::string module_ini = options.ini;
  std::function<bool(std::string&)> prepare_tasks;
  if (!options.tasks.empty()) {
    if (!options.ini.empty()) {
      if (!CheckSettingsFileForCopy(options.ini, error) || !copy.Make(options.ini, error)) {
        return Fail("--ini " + error);
      }
      module_ini = copy.Path();
      Print("zhost: with --tasks, the module works on a copy of " + options.ini + " (" + module_ini +
            ") whose [Zorvane] Tasks= holds the task file's lines; " + options.ini +
            " is not changed, and what save or the task editor write goes into the copy, which is removed at the end");
    }
    prepare_tasks = [&options, module_ini](std::string& e) {
      return HandOverTaskFile(options.tasks, module_ini, options.registry, e);
    };
  } else if (!options.ini.empty()) {
    prepare_tasks = [&options](std::string& e) { return CheckIniFile(options.ini, e); };
  }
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
  host.on_report = [](std::uint32_t, const std::string& event_type, std::int32_t result) {
    Print("cmd   EVENT " + event_type + " (reported back) -> " + ResultText(result));
  };
  HostState().on_call = [](const std::string& call) { Print("call  " + call); };

  if (!host.LoadModule(options.dll)) {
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

  Session session{host, host.AddInstance(), prepare_tasks};
  Print("cmd   LOAD -> " + ResultText(host.LoadCommand(session.instance, options.registry, module_ini), "loaded"));
  {
    CommandReader reader(GetCurrentThreadId());
    bool quit = false;
    const double ms = options.seconds * 1000;
    host.Pump(ms < kLongestRunMs ? static_cast<DWORD>(ms) : kLongestRunMs, [&] {
      if (const auto line = reader.Take()) quit = RunCommand(session, *line);
      return quit;
    });
    if (quit) Print("quit");
  }
  Print("cmd   UNLOAD -> " + ResultText(host.UnloadCommand(session.instance), "unloaded"));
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
    if (!error.empty()) std::fprintf(stderr, "zhost: %s\n\n", error.c_str());
    zhost::PrintUsage(stderr);
    return 2;
  }
  if (options.help) {
    zhost::PrintUsage(stdout);
    return 0;
  }
  try {
    return zhost::Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zhost: %s\n", e.what());
    return 1;
  }
}
