// The task editor through the module, opened as a host opens it
// (ShowOptionsDialog with its window as "OWNERFORM"), its real controls
// driven from a second thread with window messages; OK stores the lines in
// the settings file, which the test reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_driver.h"

namespace {

using namespace zv::test::editor;

// Opens with no tasks and checks the starting state: the first action and the first mode are
// selected, the list buttons that need a selected row are off, Add is on and the hour repeat box
// is off. It then adds five tasks and checks the lines that OK stores.
TEST(TaskEditorUi, OpensEmptyWithFirstActionAndModeAndBuildsTheListFields) {
  bool opened_as_expected = false;
  const EditorRun run = RunEditor(std::vector<std::string>{}, [&](HWND dialog) {
    opened_as_expected = SendMessageW(Control(dialog, "comboAction"), CB_GETCURSEL, 0, 0) == 0 &&
                         SendMessageW(Control(dialog, "comboMode"), CB_GETCURSEL, 0, 0) == 0 &&
                         !Enabled(dialog, "btnModify") && !Enabled(dialog, "btnDel") && !Enabled(dialog, "btnUp") &&
                         !Enabled(dialog, "btnDown") && Enabled(dialog, "btnAdd") &&
                         !Enabled(dialog, "chkRepeatHour");
    // Each hour button is one above its hour, so btnH_9, btnH_10 and btnH_18 store as "8,9,17".
    for (const char* hour : {"btnH_9", "btnH_10", "btnH_18"}) Click(dialog, hour);  // hours 8, 9, 17
    Click(dialog, "btnAdd");
    // Mode 4 writes MONTHLY. Consecutive days join into a range, so days 1, 2, 3 and 32 store as
    // "1-3,32".
    Choose(dialog, "comboMode", 4);
    for (const char* day : {"btnM_1", "btnM_2", "btnM_3", "btnM_32"}) Click(dialog, day);
    Click(dialog, "btnAdd");
    Choose(dialog, "comboMode", 3);
    // In WEEKDAY mode the btn_WD_ buttons fill the list before the semicolon and btnWD_5 fills the
    // field after it, which gives "1,6;5".
    for (const char* button : {"btn_WD_1", "btn_WD_6", "btnWD_5"}) Click(dialog, button);
    Click(dialog, "btnAdd");
    // Clicking the same two buttons again clears them, so this line stores an empty list before
    // ";5".
    for (const char* button : {"btn_WD_1", "btn_WD_6"}) Click(dialog, button);  // Friday alone
    Click(dialog, "btnAdd");
    // Only this task has an argument, so only its line ends in "||hello". Mode 1 writes DAILY.
    Choose(dialog, "comboAction", 2);  // Send data: a plain box captioned "Data"
    Choose(dialog, "comboMode", 1);
    SetWindowTextA(Control(dialog, "comboArgs"), "hello");
    Click(dialog, "btnAdd");
    Click(dialog, "btnOK");
  });
  EXPECT_TRUE(opened_as_expected);
  // A result of 1 means the dialog closed through OK.
  EXPECT_EQ(run.result, 1);
  const std::vector<std::string> expected = {
      "OPEN||HOURLY||00:00;NN;1;1;8,9,17",    "OPEN||MONTHLY||00:00;NN;1;1;1-3,32",
      "OPEN||WEEKDAY||00:00;NN;1;1;1,6;5",    "OPEN||WEEKDAY||00:00;NN;1;1;;5",
      "SEND||DAILY||00:00;NN;1;1||hello"};
  ASSERT_EQ(run.stored.size(), expected.size());
  // Each line is compared without its leading id, because the editor chooses the ids of added
  // tasks and the test does not.
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(WithoutId(run.stored[i]), expected[i]) << i;
}

// Every kind of line is loaded, selected and written back through Modify. The stored lines must
// match the loaded ones exactly, ids included.
TEST(TaskEditorUi, EveryModeSurvivesLoadAndModifyByteForByteAndUnknownActionsStay) {
  const std::vector<std::string> lines = {
      "0000000A||OPEN||HOURLY||00:30;NY;1;15;8,9,17||Line-1",
      "0000000B||CLOSE||DAILY||08:30;NN;1;1||Line-2",
      "0000000C||SEND||WEEKLY||07:00;NY;1;15;1-5||text",
      "0000000D||NEWLOG||WEEKDAY||18:00;NN;1;1;1,6;5||Line-1",
      "0000000E||NEWLOG||MONTHLY||00:00;YN;2;1;1,32||Line-1",
      "0000000F||EVENT||HOTKEY||Ctrl+Alt+K;C04B||MY-EVENT",
      "00000010||CLOSE||AFTER||Y;5;1;0000000A||Line-1",
      "00000011||SEND||EVENT||PORT-OPEN||x",
      "00000012||FROB||DAILY||08:30;NN;1;1||kept",
      "00000013||OPEN||CRON||*;*;*;*;*;*/10||Line-1",
  };
  bool first_up_ignored = false;
  const EditorRun run = RunEditor(lines, [&](HWND dialog) {
    const HWND list = Control(dialog, "lvTasks");
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
      // Row 8 carries the unknown action FROB, so it is never modified. The final check shows that
      // it is still stored exactly as loaded.
      if (row == 8) continue;  // the unknown action is not one the editor can write
      SelectRow(dialog, row);
      Click(dialog, "btnModify");
    }
    SelectRow(dialog, 0);
    // Up is off on the first row, and the click that follows must not move anything, because every
    // stored line is checked in its original order.
    first_up_ignored = !Enabled(dialog, "btnUp");
    Click(dialog, "btnUp");
    (void)list;
    Click(dialog, "btnOK");
  });
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(first_up_ignored);
  ASSERT_EQ(run.stored.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(run.stored[i], lines[i]) << i;
}

// Down swaps both the visible rows and the stored lines. The second run shows that Cancel stores
// nothing, even after Clear.
TEST(TaskEditorUi, DownSwapsRowAndLineAndCancelKeepsTheStoredLines) {
  const std::vector<std::string> lines = {"00000001||OPEN||DAILY||08:30;NN;1;1||A",
                                          "00000002||CLOSE||DAILY||09:30;NN;1;1||B"};
  std::string second_row_after_swap;
  const EditorRun swapped = RunEditor(lines, [&](HWND dialog) {
    SelectRow(dialog, 0);
    Click(dialog, "btnDown");
    char text[64] = {};
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    // Reads column 0 of row 1, the action caption of the task that was in row 0 before Down.
    SendMessageA(Control(dialog, "lvTasks"), LVM_GETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&item));
    second_row_after_swap = text;
    Click(dialog, "btnOK");
  });
  EXPECT_EQ(second_row_after_swap, "Open data source");
  ASSERT_EQ(swapped.stored.size(), 2u);
  EXPECT_EQ(swapped.stored[0], lines[1]);
  EXPECT_EQ(swapped.stored[1], lines[0]);

  std::string args_caption;
  const EditorRun cancelled = RunEditor(lines, [&](HWND dialog) {
    Choose(dialog, "comboAction", 2);
    // Choosing action 2 (Send data) relabels the argument box "Data".
    args_caption = Text(Control(dialog, "lblArgs"));
    Click(dialog, "btnClear");
    Click(dialog, "btnCancel");
  });
  EXPECT_EQ(args_caption, "Data");
  // Result 0 is Cancel, so the Clear before it never reaches the settings file.
  EXPECT_EQ(cancelled.result, 0);
  EXPECT_EQ(cancelled.stored, lines);
}

// With Close chosen, the argument combo lists the host's data sources. With "After another task"
// chosen, the second combo lists each loaded task as "action - mode - parameters".
TEST(TaskEditorUi, CloseOffersTheHostsSourcesAndAfterOffersEveryTask) {
  const std::vector<std::string> lines = {"00000001||OPEN||DAILY||08:30;NN;1;1||Line-1",
                                          "00000002||SEND||CRON||*;*;*;*;*;*/10||ping"};
  std::vector<std::string> sources;
  std::vector<std::string> after_list;
  bool last_down_disabled = false;
  const EditorRun run = RunEditor(lines, [&](HWND dialog) {
    Choose(dialog, "comboAction", 1);  // Close data source
    sources = ComboItems(dialog, "comboArgs");
    Choose(dialog, "comboMode", 6);  // After another task
    after_list = ComboItems(dialog, "comboAfterAction");
    SelectRow(dialog, 1);
    // Row 1 is the last row, so Down is off and the click below must leave the order unchanged.
    last_down_disabled = !Enabled(dialog, "btnDown");
    Click(dialog, "btnDown");
    Click(dialog, "btnOK");
  });
  EXPECT_EQ(sources, (std::vector<std::string>{"Line-1", "Line-2", "Lab scale"}));
  EXPECT_EQ(after_list, (std::vector<std::string>{"Open data source - Daily - 08:30;NN;1;1",
                                                  "Send data - Cron schedule - *;*;*;*;*;*/10"}));
  EXPECT_TRUE(last_down_disabled);
  EXPECT_EQ(run.stored, lines) << "Down on the last row moves nothing";
}

TEST(TaskEditorUi, ModifyRightAfterOpeningKeepsTheFirstTaskAsItIs) {
  // The first task is loaded at opening, its delay unit (hours) included.
  const std::vector<std::string> lines = {"00000001||OPEN||AFTER||Y;5;2;00000002||Line-1",
                                          "00000002||SEND||CRON||*;*;*;*;*;*/10||ping"};
  const EditorRun run = RunEditor(lines, [&](HWND dialog) {
    // No row is selected before Modify, so Modify applies what the controls hold from opening.
    // That is the first task, and it must be written back unchanged.
    Click(dialog, "btnModify");
    Click(dialog, "btnOK");
  });
  EXPECT_EQ(run.stored, lines);
}

TEST(TaskEditorUi, ALineWithNoTimeOfDayLoadsTheRestAndSaysSo) {
  // The hour 25 is refused. The flags "NY" still load, and their second flag turns on the minute
  // repeat box.
  const std::vector<std::string> lines = {"00000001||OPEN||DAILY||25:00;NY;1;15||Line-1"};
  std::string preview;
  bool minute_repeat = false;
  const EditorRun run = RunEditor(lines, [&](HWND dialog) {
    // The preview label reports the bad time and names the task by its 1-based line number.
    preview = Text(Control(dialog, "lblNextRuns"));
    minute_repeat = SendMessageW(Control(dialog, "chkRepeatMin"), BM_GETCHECK, 0, 0) == BST_CHECKED;
    Click(dialog, "btnOK");
  });
  EXPECT_EQ(preview, "Task line 1: \"25:00\" is not a time of day; the time box keeps 00:00.");
  EXPECT_TRUE(minute_repeat);
  EXPECT_EQ(run.stored, lines) << "the line is stored as it was";
}

// Counts the top-level help windows of this process by their window class.
int HelpWindows() { return zv::test::CountOwnWindows(L"HH Parent"); }

void CloseHelpWindows() {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"HH Parent", nullptr); w != nullptr;
       w = FindWindowExW(nullptr, w, L"HH Parent", nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    // Only this process's help windows are closed. WM_CLOSE is posted rather than sent, so this
    // thread does not wait on the help window.
    if (process == GetCurrentProcessId()) PostMessageW(w, WM_CLOSE, 0, 0);
  }
}

// Polls every 50 ms, up to 200 times (about 10 s), until the presence of help windows matches
// shown. Returns false if it never does.
bool WaitForHelpWindows(bool shown) {
  for (int i = 0; i < 200; ++i) {
    if ((HelpWindows() > 0) == shown) return true;
    Sleep(50);
  }
  return false;
}

// F1 on a cron box, the title bar's help on a control and the cron help
// button each open the module's help; the help goes with the dialog.
TEST(TaskEditorUi, F1TheTitleBarsHelpAndTheCronButtonOpenTheHelp) {
  std::vector<bool> opened;
  const EditorRun run = RunEditor(std::vector<std::string>{}, [&](HWND dialog) {
    // Mode 8 is the cron schedule, which shows the cron boxes and the cron help button.
    Choose(dialog, "comboMode", 8);
    PostMessageW(Control(dialog, "edCronWD"), WM_KEYDOWN, VK_F1, 0);
    opened.push_back(WaitForHelpWindows(true));
    CloseHelpWindows();
    // Stops driving the dialog if the last help window stays open, so the next check cannot count
    // a window that was already there.
    if (!WaitForHelpWindows(false)) return;
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.hItemHandle = Control(dialog, "edCronMin");
    // WM_HELP with a HELPINFO naming a control is what the title bar's help button sends for that
    // control.
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    opened.push_back(WaitForHelpWindows(true));
    CloseHelpWindows();
    if (!WaitForHelpWindows(false)) return;
    Click(dialog, "btnCronHelp");
    opened.push_back(WaitForHelpWindows(true));
    // The third help window is left open on purpose. The check after the run expects it to close
    // together with the dialog.
    Click(dialog, "btnCancel");
  });
  EXPECT_EQ(opened, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(WaitForHelpWindows(false)) << "the help windows close with the dialog";
}

TEST(TaskEditorUi, TasksAddedAndConfirmedRunInTheHost) {
  bool ran = false;
  // The third argument drives the host after OK. It pumps for up to 5000 ms until the host's log
  // shows the task starting.
  const EditorRun run = RunEditor(
      std::vector<std::string>{},
      [&](HWND dialog) {
        Choose(dialog, "comboAction", 2);  // Send data
        Choose(dialog, "comboMode", 8);    // Cron schedule
        SetWindowTextA(Control(dialog, "edCronSec"), "*");
        SetWindowTextA(Control(dialog, "comboArgs"), "ping");
        Click(dialog, "btnAdd");
        Click(dialog, "btnOK");
      },
      [&](zhost::ReferenceHost& host) {
        host.Pump(5000, [&] {
          for (const zhost::LogLine& line : host.Log()) {
            if (line.text.find("Executing task: Send data") != std::string::npos) ran = true;
          }
          return ran;
        });
      });
  EXPECT_EQ(run.result, 1);
  ASSERT_EQ(run.stored.size(), 1u);
  EXPECT_EQ(WithoutId(run.stored[0]), "SEND||CRON||*;*;*;*;*/1;*||ping");
  EXPECT_TRUE(ran) << "the reloaded task ran every second";
}

}  // namespace
