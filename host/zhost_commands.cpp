/*
 * Turns each line typed on zhost's standard input into a call on the reference host. RunCommand
 * checks the first word against a table of commands and what each needs after it. It then hands
 * the work to the host's event, language, settings and options calls, to PressKey for keyboard
 * shortcuts, or to RunHostCommand, which turns KEY=VALUE words into a parameter list. Results and
 * mistakes are printed with Print, and only "quit" returns true so the caller can stop its loop. A
 * reload first runs the Session's optional prepare_tasks step.
 */
#include "zhost_commands.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "shortcut.h"
#include "zhost_output.h"

namespace zhost {
namespace {

std::string Trim(const std::string& text) {
  // Only spaces and tabs are stripped, at both ends; an all-blank text gives the empty text, for
  // example "  ab \t" becomes "ab".
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One KEY=VALUE of a typed "command"; a quoted value is always text.
struct Assignment {
  std::string key;
  std::string value;
  // Set for a value given in double quotes, so that a typed "42" stays text and is not sent as an
  // integer.
  bool quoted = false;
};

// Words separated by spaces, each KEY=VALUE; a value in double quotes may
// hold spaces and loses its quotes. Nothing (and `error`) on bad syntax.
std::optional<std::vector<Assignment>> ParseAssignments(const std::string& text, std::string& error) {
  // Example: ` A=1 B="x y"` gives {A,"1"} and {B,"x y",quoted}; "A=" gives key A with an empty
  // value.
  std::vector<Assignment> assignments;
  std::size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) return assignments;
    // find returns npos past the last word, so min clamps the word's end to the text's size; for a
    // quoted value this end only bounds the search for '='.
    const std::size_t word_end = std::min(text.find(' ', at), text.size());
    const std::size_t equals = text.find('=', at);
    // Rejects a word with no '=', whose first '=' lies past the word, or with an empty key such as
    // "=5".
    if (equals == std::string::npos || equals >= word_end || equals == at) {
      error = "expected KEY=VALUE at '" + text.substr(at, word_end - at) + "'";
      return std::nullopt;
    }
    Assignment assignment;
    assignment.key = text.substr(at, equals - at);
    at = equals + 1;
    if (at < text.size() && text[at] == '"') {
      const std::size_t close = text.find('"', at + 1);
      // The closing quote must end the word: `A="x"y` and a value with no closing quote are both
      // errors, and a quoted value cannot hold a quote itself.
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
      // The loop's find_first_not_of skips the spaces that follow, however many.
      at = end;
    }
    assignments.push_back(std::move(assignment));
  }
}

// A value typed as a 32-bit decimal integer.
std::optional<std::int32_t> IntegerValue(const std::string& value) {
  // `digits` is the index of the first digit. An empty text, a lone "-" and more than 10 digits
  // are rejected, and "+5" fails the digit check. Ten digits cannot overflow stoll, but
  // "2147483648" passes the length check and is then refused by the range check. "007" gives 7.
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
  // `rest` is already trimmed by RunCommand. The text after the name keeps its leading space,
  // which ParseAssignments skips.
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
    // Case-insensitive, so a typed result=... or Result=... also stops the empty RESULT from being
    // added.
    if (_stricmp(assignment.key.c_str(), "RESULT") == 0) has_result = true;
  }
  std::optional<std::string> answer;
  const std::int32_t result = host.Command(
      instance, name,
      [&](TqelParamsList* params) {
        for (const Assignment& assignment : *assignments) {
          // Quoted values always go as text. Unquoted values go as integers only when IntegerValue
          // accepts them, so A=12x goes as text.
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
  // A reply without a RESULT text prints as an empty RESULT.
  Print("cmd   " + name + " -> " + std::to_string(result) + ", RESULT=" + OneLine(answer.value_or("")));
}

// The host's visible main window, made at the first "options": the owner
// that a real host passes as "OWNERFORM", over which the dialog is placed.
HWND MainWindow() {
  // The function-local static is made once, at the first call; every later call returns that same
  // handle, a null one included if creation failed.
  static const HWND window = [] {
    const HWND made = CreateWindowExW(0, L"STATIC", L"zhost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 800, 560,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    return made;
  }();
  return window;
}

// "key SHORTCUT": spaces around "+" are allowed ("Ctrl + Alt + K").
void PressKey(const std::string& typed) {
  // Drops spaces before and after each '+', for example "Ctrl + Alt + K" becomes "Ctrl+Alt+K".
  // Spaces anywhere else are kept and caught below.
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
  // Example: "Ctrl+K X" has a space at 6 and prints "'X' after 'Ctrl+K' is one too many".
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
  // At least four hex digits, so a code shows as, for example, C04B, the form "key" also accepts.
  std::snprintf(hex, sizeof hex, "%04X", *code);
  const std::string name = ShortcutText(*code) + " (code " + hex + ")";
  // Queried before the press. An empty answer means the holder is not known and adds nothing to
  // the printed line.
  const std::optional<bool> held = ShortcutIsHotKey(*code);
  if (!PressShortcut(*code, error)) {
    Print("zhost: key " + name + ": " + error);
    return;
  }
  Print("key   " + name + " pressed" +
        (!held ? std::string() : *held ? ": a hot key holds it" : ": no hot key holds it, so no task runs"));
}

}  // namespace

bool RunCommand(Session& session, const std::string& typed) {
  ReferenceHost& host = session.host;
  const ReferenceHost::Instance& instance = session.instance;
  const std::string line = Trim(typed);
  // A blank line does nothing and prints nothing.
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
  // Only the words in the table have their argument checked here; "key" leaves that to PressKey.
  for (const auto& command : kCommands) {
    if (word != command.word) continue;
    // Only "language" must be one word; an event or command name may be followed by more words.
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
  // Returned before any other work, so the caller stops at once.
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
    // prepare_tasks is empty without --tasks and --ini. When it fails, LOAD-SETTINGS-NOW is never
    // sent and the module's tasks stay as they were.
    if (session.prepare_tasks && !session.prepare_tasks(error)) {
      Print("zhost: " + error + "; no reload: the module keeps the tasks it has");
      return false;
    }
    const std::int32_t result = host.SettingsCommand(instance, "LOAD-SETTINGS-NOW", true);
    // SettingsResultText because the settings commands answer -2 even when they did their work.
    Print("cmd   LOAD-SETTINGS-NOW -> " + SettingsResultText(result, "reloaded"));
  } else if (word == "options") {
    // As a real host does: its main window owns the dialog.
    const std::int32_t result = host.OptionsCommand(instance, MainWindow());
    // Any result other than 1 is reported as cancelled.
    Print(result == 1 ? "options: confirmed" : "options: cancelled");
  } else if (word == "save") {
    const std::int32_t result = host.SettingsCommand(instance, "SAVE-SETTINGS-NOW");
    Print("cmd   SAVE-SETTINGS-NOW -> " + SettingsResultText(result, "saved"));
  } else {
    // The whole trimmed line is echoed, not just its first word.
    Print("zhost: unknown command '" + line + "'; " + kHelp);
  }
  return false;
}

}  // namespace zhost
