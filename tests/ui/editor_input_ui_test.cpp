// The task editor under real keyboard and mouse input: the module is loaded
// as a host loads it and opens the dialog with ShowOptionsDialog; a second
// thread asks tests/ui/xdotool_server.sh for each key press and click
// (xdotool under an X server) and checks what the dialog did before the
// next one. Task lines are read back from the settings file.
//
// Keys reach Wine only while one of its X windows has the keyboard focus,
// and Xvfb has no window manager to give it: the dialog is focused through
// xdotool before every key press (another Wine program of the suite may have
// taken the focus meanwhile).
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../win/own_window.h"
#include "editor_driver.h"
#include "reference_host.h"

namespace {

constexpr wchar_t kDialogTitle[] = L"Zorvane 1.0.0.0";
// How long one step may take to show its effect; a slow machine only waits
// longer, no check depends on speed.
constexpr DWORD kStepMs = 5000;

bool WaitUntil(const std::function<bool()>& done, DWORD limit_ms = kStepMs) {
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(10);
  }
}

// --- the requests to xdotool_server.sh --------------------------------

// The shared folder as a Windows path (Wine shows the Unix root as Z:);
// empty when the test does not run under the script.
std::wstring InputFolder() {
  wchar_t value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"ZV_UI_INPUT_DIR", value, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring path = L"Z:";
  path += value;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// Runs xdotool with `args`; true when it exited with 0 within its time-out.
bool Xdotool(const std::vector<std::string>& args) {
  static int next_request = 0;
  const std::wstring folder = InputFolder();
  if (folder.empty()) return false;
  const std::wstring base = folder + L"\\" + std::to_wstring(++next_request);
  const std::wstring draft = base + L".draft";
  FILE* file = _wfopen(draft.c_str(), L"wb");
  if (file == nullptr) return false;
  for (const std::string& arg : args) std::fprintf(file, "%s\n", arg.c_str());
  std::fclose(file);
  if (!MoveFileW(draft.c_str(), (base + L".req").c_str())) return false;
  const std::wstring answer = base + L".rc";
  // The script bounds each xdotool run by 10 seconds.
  if (!WaitUntil([&] { return GetFileAttributesW(answer.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000)) {
    ADD_FAILURE() << "xdotool_server.sh did not answer request " << next_request;
    return false;
  }
  int status = -1;
  if (FILE* rc = _wfopen(answer.c_str(), L"rb")) {
    if (std::fscanf(rc, "%d", &status) != 1) status = -1;
    std::fclose(rc);
  }
  DeleteFileW(answer.c_str());
  return status == 0;
}

// --- the dialog -------------------------------------------------------

// The dialog's own way for automation to reach a control by its name.
HWND Control(HWND dialog, const std::string& name) {
  static const UINT message = RegisterWindowMessageW(L"ZorvaneFindControl");
  DWORD_PTR result = 0;
  SendMessageTimeoutA(dialog, message, 0, reinterpret_cast<LPARAM>(name.c_str()), SMTO_NORMAL, kStepMs, &result);
  return reinterpret_cast<HWND>(result);
}

// The window with the keyboard focus in the dialog's thread.
HWND FocusOf(HWND dialog) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

// Every control a Tab may reach, by name.
std::vector<std::string> ControlNames() {
  std::vector<std::string> names = {
      "comboAction", "comboMode", "comboArgs", "btnAdd", "btnModify", "btnDel",
      "edtHotkey", "comboAfterAction", "rbAfter1", "rbAfter2", "spAfterValue", "comboAfterUnits",
      "edtEventName", "edCronWD", "edCronMon", "edCronDay", "btnCronHelp", "edCronHour", "edCronMin", "edCronSec",
      "edtTime", "chkRepeatHour", "spRepeatValueHour", "chkRepeatMin", "spRepeatValueMin",
      "lvTasks", "btnUp", "btnDown", "btnClear", "btnOK", "btnCancel",
      "pcMode", "gbTime", "gbInterval", "panOp", "panLeft", "panRight", "panUpDow", "__pBot"};
  const std::pair<const char*, int> day_buttons[] = {{"btnH_", 24}, {"btnM_", 32}, {"btn_WD_", 6}, {"btnW_", 7},
                                                     {"btnWD_", 7}};
  for (const auto& [prefix, count] : day_buttons) {
    for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(i));
  }
  return names;
}

// Names the focus: the nearest named control that is the focus window or
// holds it (a combo box's edit, a spin box's parts); the class otherwise.
class FocusNames {
 public:
  explicit FocusNames(HWND dialog) : dialog_(dialog) {
    for (const std::string& name : ControlNames()) {
      if (const HWND window = Control(dialog, name)) names_.emplace(window, name);
    }
  }
  std::string NameOf(HWND focus) const {
    if (focus == nullptr) return "(none)";
    for (HWND window = focus; window != nullptr && window != dialog_; window = GetParent(window)) {
      if (const auto found = names_.find(window); found != names_.end()) return found->second;
    }
    if (focus == dialog_) return "(the dialog)";
    wchar_t class_name[64] = {};
    GetClassNameW(focus, class_name, 64);
    char text[64] = {};
    WideCharToMultiByte(CP_UTF8, 0, class_name, -1, text, sizeof text, nullptr, nullptr);
    return std::string("(unnamed ") + text + ")";
  }

 private:
  HWND dialog_;
  std::map<HWND, std::string> names_;
};

// Gives the dialog the X keyboard focus, which makes it Wine's foreground
// window. Wine keeps each top-level window's X window in a property; the
// title is the fallback.
bool FocusDialog(HWND dialog) {
  const auto x_window = reinterpret_cast<ULONG_PTR>(GetPropW(dialog, L"__wine_x11_whole_window"));
  const bool focused = x_window != 0
                           ? Xdotool({"windowfocus", "--sync", std::to_string(x_window)})
                           : Xdotool({"search", "--name", "^Zorvane 1\\.0\\.0\\.0$", "windowfocus", "--sync"});
  return focused && WaitUntil([&] { return GetForegroundWindow() == dialog; });
}

// Presses `keys` (xdotool's names: "Tab", "shift+Tab", "Escape", "Return")
// with the dialog focused.
bool Press(HWND dialog, const std::string& keys) {
  if (!FocusDialog(dialog)) {
    ADD_FAILURE() << "cannot give the dialog the keyboard focus";
    return false;
  }
  if (!Xdotool({"key", keys})) {
    ADD_FAILURE() << "xdotool key " << keys << " failed";
    return false;
  }
  return true;
}

// Presses `keys` and waits for the focus to move to another control and
// stay there; the new focus window. Controls are told apart by name: the
// focus may pass from a combo box to its edit after the move.
HWND PressAndFollowFocus(HWND dialog, const FocusNames& names, const std::string& keys) {
  const std::string before = names.NameOf(FocusOf(dialog));
  if (!Press(dialog, keys)) return nullptr;
  WaitUntil([&] { return names.NameOf(FocusOf(dialog)) != before; });
  // Settled: the same control for a while.
  std::string now = names.NameOf(FocusOf(dialog));
  for (int i = 0; i < 20; ++i) {
    Sleep(20);
    const std::string again = names.NameOf(FocusOf(dialog));
    if (again == now) break;
    now = again;
  }
  return FocusOf(dialog);
}

// A left click in the middle of the named control, which must be the
// window there (nothing covers it).
bool ClickOn(HWND dialog, const std::string& name) {
  const HWND control = Control(dialog, name);
  RECT r{};
  if (control == nullptr || !GetWindowRect(control, &r)) {
    ADD_FAILURE() << "no control " << name;
    return false;
  }
  const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  const HWND there = WindowFromPoint(middle);
  if (there != control && !IsChild(control, there)) {
    ADD_FAILURE() << name << " is covered at (" << middle.x << ", " << middle.y << ")";
    return false;
  }
  // No --sync: xdotool then waits for the pointer to move, forever when it
  // is already there. The X server keeps the order of the motion and the
  // click, and both carry the position.
  if (!Xdotool({"mousemove", std::to_string(middle.x), std::to_string(middle.y), "click", "1"})) {
    ADD_FAILURE() << "xdotool could not click " << name;
    return false;
  }
  return true;
}

bool IsDown(HWND dialog, const std::string& name) {
  return SendMessageW(Control(dialog, name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int RowCount(HWND dialog) { return static_cast<int>(SendMessageW(Control(dialog, "lvTasks"), LVM_GETITEMCOUNT, 0, 0)); }

// --- one run of the dialog --------------------------------------------

// Item 2 onward (Add makes a new identifier every time).
std::string WithoutId(const std::string& line) { return line.size() > 10 ? line.substr(10) : line; }

struct EditorRun {
  std::vector<std::string> stored;
  std::int32_t result = -1;
  // The dialog was still open after the drive and the test closed it.
  bool left_open = false;
};

// Opens the dialog over a host window with `lines` stored and runs `drive`
// on a second thread once the dialog is shown and idle. `drive` ends by
// closing the dialog; a dialog still open after it (a failed step) is
// closed here, so a run never hangs.
EditorRun RunEditor(const std::vector<std::string>& lines, const std::function<void(HWND)>& drive) {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string ini = std::string(folder) + "zv_editor_input.ini";
  EditorRun run;
  if (!zhost::WriteTaskSettings(ini, lines)) {
    ADD_FAILURE() << "cannot write " << ini;
    return run;
  }
  zhost::ReferenceHost host;
  if (!host.LoadModule(L"zorvane.dll")) {
    ADD_FAILURE() << "cannot load zorvane.dll";
    return run;
  }
  const auto instance = host.AddInstance();
  host.LoadCommand(instance, "Software\\Zorvane\\Tests\\EditorInput", ini);
  const HWND owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 900, 620,
                                     nullptr, nullptr, nullptr, nullptr);
  std::thread driver([&] {
    HWND dialog = nullptr;
    if (!WaitUntil([&] {
          dialog = zv::test::FindOwnWindow(kDialogTitle);
          return dialog != nullptr;
        }, 15000)) {
      ADD_FAILURE() << "the dialog did not appear";
      return;
    }
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kStepMs, &ignored);
    drive(dialog);
    if (!WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) {
      run.left_open = true;
      while (IsWindow(dialog) && IsWindowVisible(dialog)) {
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        Sleep(200);
      }
    }
  });
  run.result = host.OptionsCommand(instance, owner);
  driver.join();
  run.stored = zv::test::editor::StoredLines(ini);
  DestroyWindow(owner);
  host.UnloadCommand(instance);
  host.Release(instance);
  host.UnloadModule();
  DeleteFileA(ini.c_str());
  return run;
}

bool NoXdotool() { return InputFolder().empty(); }
constexpr char kNoXdotool[] =
    "no X display or no xdotool (or not run through tests/ui/xdotool_server.sh under xvfb-run)";

const std::vector<std::string> kTwoLines = {"0000000A||OPEN||DAILY||08:30;NN;1;1||Line-1",
                                            "0000000B||SEND||WEEKLY||07:00;NY;1;15;1-5||text"};

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " > ") + name;
  return text;
}

// The cycle of Tab stops from the present focus: each focus until it comes
// back round (empty when a key cannot be pressed or the focus never comes
// back).
std::vector<std::string> TabCycle(HWND dialog, const FocusNames& names, const std::string& keys) {
  const HWND start = FocusOf(dialog);
  std::vector<std::string> cycle = {names.NameOf(start)};
  for (int i = 0; i < 80; ++i) {
    const HWND focus = PressAndFollowFocus(dialog, names, keys);
    if (focus == nullptr) return {};
    if (names.NameOf(focus) == cycle.front()) return cycle;
    cycle.push_back(names.NameOf(focus));
  }
  ADD_FAILURE() << keys << " never came back to " << cycle.front() << ": " << Joined(cycle);
  return {};
}

// --- the tests --------------------------------------------------------

// With the first row loaded (a Daily task): Tab goes through the left
// panel top to bottom, the list and its buttons, then OK and Cancel, and
// comes back round; Shift+Tab goes the same way back; Enter on OK stores
// the lines as they were.
TEST(EditorInputUi, TabWalksTheControlsInOrderBothWaysAndEnterOnOkConfirms) {
  if (NoXdotool()) GTEST_SKIP() << kNoXdotool;
  std::vector<std::string> forward;
  std::vector<std::string> backward;
  std::string focus_before_enter;
  std::string first_focus;
  const EditorRun run = RunEditor(kTwoLines, [&](HWND dialog) {
    const FocusNames names(dialog);
    if (!FocusDialog(dialog)) {
      ADD_FAILURE() << "cannot give the dialog the keyboard focus";
      return;
    }
    first_focus = names.NameOf(FocusOf(dialog));
    forward = TabCycle(dialog, names, "Tab");
    std::printf("Tab order:       %s\n", Joined(forward).c_str());
    backward = TabCycle(dialog, names, "shift+Tab");
    std::printf("Shift+Tab order: %s\n", Joined(backward).c_str());
    for (int i = 0; i < 80 && names.NameOf(FocusOf(dialog)) != "btnOK"; ++i) {
      if (PressAndFollowFocus(dialog, names, "Tab") == nullptr) return;
    }
    focus_before_enter = names.NameOf(FocusOf(dialog));
    if (focus_before_enter == "btnOK") Press(dialog, "Return");
  });
  EXPECT_FALSE(run.left_open);

  // Every enabled, visible control of this page, in a reading order.
  const std::vector<std::string> expected = {
      "comboAction", "comboMode", "comboArgs", "btnAdd", "btnModify", "btnDel", "edtTime", "chkRepeatHour",
      "chkRepeatMin", "lvTasks", "btnDown", "btnClear", "btnOK", "btnCancel"};
  EXPECT_EQ(first_focus, "comboAction") << "the dialog opens on its first control";
  ASSERT_FALSE(forward.empty());
  std::vector<std::string> from_action = forward;
  if (const auto first = std::find(from_action.begin(), from_action.end(), "comboAction"); first != from_action.end()) {
    std::rotate(from_action.begin(), first, from_action.end());
  }
  EXPECT_EQ(from_action, expected) << "Tab order: " << Joined(forward);
  // Backward from the same start: the start, then the forward cycle reversed.
  std::vector<std::string> reversed = forward;
  std::reverse(reversed.begin() + 1, reversed.end());
  EXPECT_EQ(backward, reversed) << "Shift+Tab order: " << Joined(backward);

  EXPECT_EQ(focus_before_enter, "btnOK");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.stored, kTwoLines);
}

// Esc, and Enter while the focus is not on a button (the default button is
// Cancel), close the dialog unconfirmed: the line added before is dropped.
TEST(EditorInputUi, EscAndEnterOffTheButtonsCancelAndKeepTheStoredLines) {
  if (NoXdotool()) GTEST_SKIP() << kNoXdotool;
  for (const char* keys : {"Escape", "Return"}) {
    SCOPED_TRACE(keys);
    int rows_after_add = 0;
    std::string focus_before_key;
    const EditorRun run = RunEditor(kTwoLines, [&](HWND dialog) {
      if (!ClickOn(dialog, "btnAdd")) return;
      WaitUntil([&] { return RowCount(dialog) == 3; });
      rows_after_add = RowCount(dialog);
      const FocusNames names(dialog);
      // From Add back to the mode box, a drop-down list.
      for (int i = 0; i < 80 && names.NameOf(FocusOf(dialog)) != "comboMode"; ++i) {
        if (PressAndFollowFocus(dialog, names, "shift+Tab") == nullptr) return;
      }
      focus_before_key = names.NameOf(FocusOf(dialog));
      Press(dialog, keys);
    });
    EXPECT_FALSE(run.left_open);
    EXPECT_EQ(rows_after_add, 3);
    EXPECT_EQ(focus_before_key, "comboMode");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.stored, kTwoLines);
  }
}

// On the Hourly page (an empty list opens on it) a click puts an hour
// button down and a second click puts it up again, independently of the
// others; a click on Add appends the line, a click on OK stores it.
TEST(EditorInputUi, ClicksOnHourButtonsAddAndOkStoreTheHourlyLine) {
  if (NoXdotool()) GTEST_SKIP() << kNoXdotool;
  std::vector<std::pair<std::string, bool>> states;
  int rows_after_add = -1;
  const EditorRun run = RunEditor({}, [&](HWND dialog) {
    // A first click on a window without the X focus may only activate it.
    if (!FocusDialog(dialog)) {
      ADD_FAILURE() << "cannot give the dialog the keyboard focus";
      return;
    }
    // Hours 8, 9 and 17; then 9 again. A click elsewhere comes between the
    // two clicks on 9, so they are not taken for a double click.
    for (const char* button : {"btnH_9", "btnH_10", "btnH_18", "btnH_10"}) {
      const bool was_down = IsDown(dialog, button);
      if (!ClickOn(dialog, button)) return;
      WaitUntil([&] { return IsDown(dialog, button) != was_down; });
      states.emplace_back(button, IsDown(dialog, button));
    }
    if (!ClickOn(dialog, "btnAdd")) return;
    WaitUntil([&] { return RowCount(dialog) == 1; });
    rows_after_add = RowCount(dialog);
    ClickOn(dialog, "btnOK");
  });
  EXPECT_FALSE(run.left_open);
  const std::vector<std::pair<std::string, bool>> expected_states = {
      {"btnH_9", true}, {"btnH_10", true}, {"btnH_18", true}, {"btnH_10", false}};
  EXPECT_EQ(states, expected_states);
  EXPECT_EQ(rows_after_add, 1);
  EXPECT_EQ(run.result, 1);
  ASSERT_EQ(run.stored.size(), 1u);
  EXPECT_EQ(WithoutId(run.stored[0]), "OPEN||HOURLY||00:00;NN;1;1;8,17");
}

}  // namespace
