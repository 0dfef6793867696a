// zhost: the reference host. Loads zorvane.dll, sends it "LOAD", shows the
// host calls, log lines and events as they happen, takes commands on its
// standard input, then unloads it.
//
//   zhost run [--for SECONDS] [--dll PATH] [--ini FILE] [--registry PATH]
//             [--sources NAME,NAME,...] [/TESTTRANSL]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "reference_host.h"

namespace zhost {
namespace {

constexpr std::size_t kMaxCommandLength = 4096;
constexpr DWORD kReaderStopWaitMs = 200;
constexpr DWORD kPipePollMs = 50;
constexpr UINT kCommandWaiting = WM_APP + 1;
constexpr DWORD kLongestRunMs = 0x7FFFFFFF;

const char kHelp[] =
    "commands: event NAME | command NAME [KEY=VALUE ...] | language CODE | reload | save | options | quit";

int Usage() {
  std::fprintf(stderr,
               "usage: zhost run [--for SECONDS] [--dll PATH] [--ini FILE] [--registry PATH]\n"
               "                 [--sources NAME,NAME,...] [/TESTTRANSL]\n"
               "  Loads the module, sends LOAD, runs for SECONDS (default 3), prints host calls,\n"
               "  log lines and events, then UNLOAD and release. Data sources default to\n"
               "  Line-1, Line-2, Lab scale (ids 101, 102, ...). /TESTTRANSL is left on the\n"
               "  command line for the module, which checks its translations when it is there.\n"
               "  %s (one per line on standard input)\n"
               "  command sends any host command: integer values go as integers, KEY=\"text\"\n"
               "  as text (quoted values may hold spaces), and an empty RESULT is added\n"
               "  unless given; it prints the result and RESULT.\n",
               kHelp);
  return 2;
}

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

// Reads command lines from standard input on its own thread and hands them
// to the main thread, which sends the commands: the module's windows belong
// to the main thread, and its commands must not come from a thread that
// never pumps. The end of the input ends the reading, not the run (the demo
// runs with its input from /dev/null).
class CommandReader {
 public:
  explicit CommandReader(DWORD main_thread) : state_(std::make_shared<State>()) {
    state_->main_thread = main_thread;
    auto* shared = new std::shared_ptr<State>(state_);
    thread_ = CreateThread(nullptr, 0, ThreadProc, shared, 0, nullptr);
    if (thread_ == nullptr) delete shared;
  }

  // A blocking read of a console ends only by being cancelled. If the cancel
  // does not end the thread in time, the thread keeps its own share of the
  // state and the process exit that follows ends it.
  ~CommandReader() {
    if (thread_ == nullptr) return;
    state_->stopping = true;
    if (WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT) {
      CancelSynchronousIo(thread_);
      WaitForSingleObject(thread_, kReaderStopWaitMs);
    }
    CloseHandle(thread_);
  }

  CommandReader(const CommandReader&) = delete;
  CommandReader& operator=(const CommandReader&) = delete;

  // One line at a time: the messages that a command caused (a timer the
  // module triggered, a log line) are handled before the next command, as
  // they would be between two calls of a real host.
  std::optional<std::string> Take() {
    std::lock_guard lock(state_->lock);
    if (state_->lines.empty()) return std::nullopt;
    std::string line = std::move(state_->lines.front());
    state_->lines.pop_front();
    if (!state_->lines.empty()) PostThreadMessageW(state_->main_thread, kCommandWaiting, 0, 0);
    return line;
  }

 private:
  struct State {
    DWORD main_thread = 0;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::deque<std::string> lines;
  };

  static DWORD WINAPI ThreadProc(void* parameter) {
    const std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State>*>(parameter));
    try {
      Read(**state);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zhost: standard input: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "zhost: standard input: unknown error\n");
    }
    return 0;
  }

  // A pipe is read only when it holds data, so the thread sees the stop flag
  // within one poll; a file ends at once; a console read blocks until a line
  // comes (or the read is cancelled). Under Wine a Unix pipe is a pipe that
  // cannot be peeked: it is read like a console.
  static void Read(State& state) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
    bool pipe = GetFileType(input) == FILE_TYPE_PIPE;
    std::string line;
    char buffer[512];
    DWORD read = 0;
    while (!state.stopping) {
      DWORD size = sizeof buffer;
      DWORD waiting = 0;
      if (pipe && !PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer closed it
        pipe = false;
      }
      if (pipe) {
        if (waiting == 0) {
          Sleep(kPipePollMs);
          continue;
        }
        size = waiting < size ? waiting : size;
      }
      if (!ReadFile(input, buffer, size, &read, nullptr) || read == 0) break;
      for (DWORD i = 0; i < read; ++i) {
        if (buffer[i] == '\n') {
          Hand(state, line);
          line.clear();
        } else if (buffer[i] != '\r' && line.size() < kMaxCommandLength) {
          line += buffer[i];
        }
      }
    }
    if (!line.empty() && !state.stopping) Hand(state, line);
  }

  static void Hand(State& state, const std::string& line) {
    {
      std::lock_guard lock(state.lock);
      state.lines.push_back(line);
    }
    PostThreadMessageW(state.main_thread, kCommandWaiting, 0, 0);  // wakes the pump
  }

  std::shared_ptr<State> state_;
  HANDLE thread_ = nullptr;
};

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

// One typed command; true for "quit".
bool RunCommand(ReferenceHost& host, const ReferenceHost::Instance& instance, const std::string& typed) {
  const std::string line = Trim(typed);
  if (line.empty()) return false;
  const std::size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
  if (word == "quit" && rest.empty()) return true;
  if (word == "event" && !rest.empty()) {
    const std::int32_t result = host.EventCommand(instance, rest);
    Print("cmd   EVENT " + rest + " -> " + std::to_string(result));
  } else if (word == "command" && !rest.empty()) {
    RunHostCommand(host, instance, rest);
  } else if (word == "language" && !rest.empty() && rest.find(' ') == std::string::npos) {
    const std::int32_t result = host.LanguageCommand(instance, rest);
    Print("cmd   LOAD LANGUAGE=" + rest + " -> " + std::to_string(result));
  } else if (word == "reload" && rest.empty()) {
    const std::int32_t result = host.SettingsCommand(instance, "LOAD-SETTINGS-NOW", true);
    Print("cmd   LOAD-SETTINGS-NOW -> " + std::to_string(result));
  } else if (word == "options" && rest.empty()) {
    // As a real host does: its main window owns the dialog.
    const std::int32_t result = host.OptionsCommand(instance, MainWindow());
    Print(result == 1 ? "options: confirmed" : "options: cancelled");
  } else if (word == "save" && rest.empty()) {
    const std::int32_t result = host.SettingsCommand(instance, "SAVE-SETTINGS-NOW");
    Print("cmd   SAVE-SETTINGS-NOW -> " + std::to_string(result));
  } else {
    Print("zhost: unknown command '" + line + "'; " + kHelp);
  }
  return false;
}

struct Options {
  double seconds = 3;
  std::wstring dll = L"zorvane.dll";
  std::string ini;
  std::string registry = "Software\\Zorvane\\Demo";
  std::vector<std::string> sources;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2 || std::string(argv[1]) != "run") return false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "/TESTTRANSL") continue;  // for the module, which reads the command line itself
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--for") {
      char* end = nullptr;
      options.seconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !std::isfinite(options.seconds) || options.seconds < 0) return false;
    } else if (arg == "--dll") {
      options.dll.assign(value.begin(), value.end());
    } else if (arg == "--ini") {
      options.ini = value;
    } else if (arg == "--registry") {
      options.registry = value;
    } else if (arg == "--sources") {
      options.sources = SplitList(value);
      if (options.sources.empty()) return false;
    } else {
      return false;
    }
  }
  return true;
}

int Run(const Options& options) {
  if (!options.sources.empty()) HostState().SetSourceNames(options.sources);
  std::string names;
  for (const DataSource& source : HostState().Sources()) {
    names += (names.empty() ? "" : ", ") + source.name + " (" + std::to_string(source.id) + ")";
  }
  Print("data sources: " + names);
  if (!options.ini.empty() && GetFileAttributesA(options.ini.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Print("zhost: " + options.ini + " does not exist: the settings come from the registry until a save");
  }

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
    Print("cmd   EVENT " + event_type + " (reported back) -> " + std::to_string(result));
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

  const auto instance = host.AddInstance();
  Print("cmd   LOAD -> " + std::to_string(host.LoadCommand(instance, options.registry, options.ini)));
  {
    CommandReader reader(GetCurrentThreadId());
    bool quit = false;
    const double ms = options.seconds * 1000;
    host.Pump(ms < kLongestRunMs ? static_cast<DWORD>(ms) : kLongestRunMs, [&] {
      if (const auto line = reader.Take()) quit = RunCommand(host, instance, *line);
      return quit;
    });
    if (quit) Print("quit");
  }
  Print("cmd   UNLOAD -> " + std::to_string(host.UnloadCommand(instance)));
  host.Pump(100);
  Print("release -> " + std::to_string(host.Release(instance)));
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
  if (!zhost::ParseOptions(argc, argv, options)) return zhost::Usage();
  try {
    return zhost::Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zhost: %s\n", e.what());
    return 1;
  }
}
