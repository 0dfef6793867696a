// The options dialog as the module hosts it: the OK/Cancel panel, where the
// dialog opens, what is saved when it closes, and the reload of the tasks
// in every instance that shares the settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_driver.h"

namespace {

using namespace zv::test::editor;

RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// OK and Cancel inside the marked panel, in the panel's coordinates.
struct PanelLayout {
  int panel_width = 0;
  int panel_height = 0;
  RECT ok{};
  RECT cancel{};
};

PanelLayout LayoutOf(HWND dialog) {
  const RECT panel = RectOf(Control(dialog, "__pBot"));
  PanelLayout layout;
  layout.panel_width = panel.right - panel.left;
  layout.panel_height = panel.bottom - panel.top;
  for (auto [name, rect] : {std::pair{"btnOK", &layout.ok}, std::pair{"btnCancel", &layout.cancel}}) {
    const RECT r = RectOf(Control(dialog, name));
    *rect = RECT{r.left - panel.left, r.top - panel.top, r.right - panel.left, r.bottom - panel.top};
  }
  return layout;
}

void ExpectCentredUnderTheBevel(const PanelLayout& layout) {
  EXPECT_EQ(layout.panel_height, 50);
  EXPECT_EQ(layout.ok.right - layout.ok.left, 75);
  EXPECT_EQ(layout.ok.bottom - layout.ok.top, 25);
  EXPECT_EQ(layout.cancel.right - layout.cancel.left, 75);
  EXPECT_EQ(layout.cancel.left - layout.ok.right, 4);
  EXPECT_EQ(layout.ok.top, 17);
  EXPECT_EQ(layout.cancel.top, 17);
  // Both buttons and a gap of 4 after each, centred.
  EXPECT_EQ(layout.ok.left, (layout.panel_width - 2 * (75 + 4)) / 2);
}

TEST(OptionsHosting, OkAndCancelSitCentredUnderTheBevelAlsoAfterAResize) {
  PanelLayout opened;
  PanelLayout resized;
  std::string caption;
  const EditorRun run = RunEditor(std::vector<std::string>{}, [&](HWND dialog) {
    caption = Text(dialog);
    opened = LayoutOf(dialog);
    SetWindowPos(dialog, nullptr, 0, 0, 820, 520, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    resized = LayoutOf(dialog);
    Click(dialog, "btnCancel");
  });
  EXPECT_EQ(caption, "Zorvane 1.0.0.0");
  ExpectCentredUnderTheBevel(opened);
  ExpectCentredUnderTheBevel(resized);
  EXPECT_GT(resized.panel_width, opened.panel_width);
  EXPECT_EQ(run.result, 0);
}

TEST(OptionsHosting, CancelKeepsTheTasksButSavesWhereTheDialogWas) {
  const std::vector<std::string> lines = {"00000001||OPEN||DAILY||08:30;NN;1;1||Line-1"};
  const EditorRun run = RunEditor(lines, [&](HWND dialog) {
    SetWindowPos(dialog, nullptr, 123, 77, 700, 470, SWP_NOZORDER | SWP_NOACTIVATE);
    Click(dialog, "btnDel");
    Click(dialog, "btnCancel");
  });
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.stored, lines);
  EXPECT_EQ(run.left, 123);
  EXPECT_EQ(run.top, 77);
  EXPECT_EQ(run.width, 700);
  EXPECT_EQ(run.height, 470);
}

// A saved position is kept only when the host names its window and the
// dialog's centre is on the desktop; otherwise the dialog is centred over
// the host's window, or without one on the monitor under the mouse cursor.
TEST(OptionsHosting, ASavedPositionIsKeptOnlyOverTheHostsWindowAndOnScreen) {
  static const struct {
    const char* name;
    std::vector<std::string> values;
    bool with_owner;
    const char* expected;  // "saved", "owner" or "monitor"
  } kCases[] = {
      {"kept", {"Left=200", "Top=150"}, true, "saved"},
      {"no owner window", {"Left=200", "Top=150"}, false, "monitor"},
      {"centre right of the desktop", {"Left=5000", "Top=150"}, true, "owner"},
      {"nothing saved", {}, true, "owner"},
  };
  const RECT owner{50, 50, 950, 650};  // the host window of RunEditor
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  for (const auto& c : kCases) {
    RECT placed{};
    RunEditor(EditorSetup{{}, c.values, c.with_owner, {}, {}}, [&](HWND dialog) {
      placed = RectOf(dialog);
      Click(dialog, "btnCancel");
    });
    const int width = placed.right - placed.left;
    const int height = placed.bottom - placed.top;
    POINT expected{200, 150};
    if (std::string(c.expected) == "owner") {
      expected = {owner.left + (owner.right - owner.left - width) / 2, owner.top + (owner.bottom - owner.top - height) / 2};
    } else if (std::string(c.expected) == "monitor") {
      expected = {(screen_width - width) / 2, (screen_height - height) / 2};
    }
    EXPECT_EQ(placed.left, expected.x) << c.name;
    EXPECT_EQ(placed.top, expected.y) << c.name;
  }
}

TEST(OptionsHosting, TasksConfirmedWithSettingsInTheRegistryAreThereNextTime) {
  const std::string path = "Software\\Zorvane\\Tests\\EditorRegistry";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeA(root, path.c_str());
  EditorSetup setup;
  setup.registry_path = path;
  const EditorRun first = RunEditor(setup, [&](HWND dialog) {
    Choose(dialog, "comboAction", 2);  // Send data
    Choose(dialog, "comboMode", 1);    // Daily
    SetWindowTextA(Control(dialog, "comboArgs"), "kept in the registry");
    Click(dialog, "btnAdd");
    Click(dialog, "btnOK");
  });
  EXPECT_EQ(first.result, 1);
  int rows = -1;
  std::string execute;
  RunEditor(setup, [&](HWND dialog) {
    rows = static_cast<int>(SendMessageW(Control(dialog, "lvTasks"), LVM_GETITEMCOUNT, 0, 0));
    execute = Text(Control(dialog, "comboArgs"));
    Click(dialog, "btnCancel");
  });
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeA(root, path.c_str());
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(execute, "kept in the registry");
}

// Two configurations of the host on one registry path and one settings
// file: OK in the dialog of one makes the other reload, and both run the
// new task.
TEST(OptionsHosting, AnotherInstanceOnTheSameSettingsRunsTheConfirmedTasks) {
  const std::string ini = TempIniPath();
  ASSERT_TRUE(zhost::WriteTaskSettings(ini, {}));
  zhost::ReferenceHost host;
  ASSERT_TRUE(host.LoadModule(L"zorvane.dll"));
  const auto first = host.AddInstance();
  const auto second = host.AddInstance();
  host.LoadCommand(first, "Software\\Zorvane\\Tests\\Shared", ini);
  host.LoadCommand(second, "Software\\Zorvane\\Tests\\Shared", ini);
  const HWND owner = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 900, 600,
                                     nullptr, nullptr, nullptr, nullptr);
  std::thread driver([&] {
    const HWND dialog = WaitForDialog();
    if (dialog == nullptr) return;
    Choose(dialog, "comboAction", 2);  // Send data
    Choose(dialog, "comboMode", 8);    // every second
    SetWindowTextA(Control(dialog, "edCronSec"), "*");
    SetWindowTextA(Control(dialog, "comboArgs"), "ping");
    Click(dialog, "btnAdd");
    Click(dialog, "btnOK");
  });
  EXPECT_EQ(host.OptionsCommand(first, owner), 1);
  driver.join();
  bool second_ran = false;
  host.Pump(5000, [&] {
    for (const zhost::LogLine& line : host.Log()) {
      if (line.module_index == second.index && line.text.find("Executing task: Send data") != std::string::npos) {
        second_ran = true;
      }
    }
    return second_ran;
  });
  EXPECT_TRUE(second_ran) << "the other instance reloaded the tasks";
  DestroyWindow(owner);
  for (const auto& instance : {first, second}) {
    host.UnloadCommand(instance);
    host.Release(instance);
  }
  host.UnloadModule();
  DeleteFileA(ini.c_str());
}

std::wstring WideText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// "LANGUAGE" DE with the dialog: German captions from the language file
// beside the module; the boxes of the task's own data keep theirs, and the
// lines keep their keywords.
TEST(OptionsHosting, TheDialogSpeaksTheHostsLanguageAndStoresTheSameLines) {
  EditorSetup setup;
  setup.language = "DE";
  std::wstring add;
  std::wstring first_mode;
  std::wstring cron_weekday;
  const EditorRun run = RunEditor(setup, [&](HWND dialog) {
    add = WideText(Control(dialog, "btnAdd"));
    wchar_t item[64] = {};
    SendMessageW(Control(dialog, "comboMode"), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    first_mode = item;
    Choose(dialog, "comboMode", 8);
    cron_weekday = WideText(Control(dialog, "edCronWD"));
    Choose(dialog, "comboMode", 0);
    Click(dialog, "btnAdd");
    Click(dialog, "btnOK");
  });
  EXPECT_EQ(add, L"&Hinzuf\u00fcgen");
  EXPECT_EQ(first_mode, L"St\u00fcndlich");
  EXPECT_EQ(cron_weekday, L"*");
  ASSERT_EQ(run.stored.size(), 1u);
  EXPECT_EQ(WithoutId(run.stored[0]), "OPEN||HOURLY||00:00;NN;1;1");
}

}  // namespace
