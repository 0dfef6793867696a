// HOTKEY tasks pressed on the keyboard, through the module as a host loads
// it. Run by press_hot_key.sh under an X server, which presses Ctrl+Alt+K.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference_host.h"
#include "ui_support.h"

namespace {

using zhost::HostState;

std::vector<std::string> Sent() {
  std::vector<std::string> texts;
  for (const std::string& call : HostState().Calls()) {
    if (call.rfind("fSendString(", 0) != 0) continue;
    const std::size_t comma = call.find(", ");
    texts.push_back(call.substr(comma + 2, call.size() - comma - 3));
  }
  return texts;
}

TEST(TaskHotKeyUi, OnePressRunsEveryTaskWithThatShortcutInListOrder) {
  const std::wstring ready_file = zv::test::ReadyFile();
  if (ready_file.empty()) {
    GTEST_SKIP() << "nobody presses the keys: run through tests/ui/press_hot_key.sh under xvfb-run";
  }
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string ini = std::string(folder) + "zv_hot_key_tasks.ini";
  ASSERT_TRUE(zhost::WriteTaskSettings(ini, {
                                                "00000001||SEND||HOTKEY||Ctrl+Alt+K;C04B||first",
                                                "00000002||SEND||HOTKEY||Ctrl+Alt+J;C04A||other key",
                                                "00000003||SEND||HOTKEY||Ctrl+Alt+K;C04B||second",
                                            }));

  zhost::ReferenceHost host;
  ASSERT_TRUE(host.LoadModule(L"zorvane.dll"));
  HostState().ClearCalls();
  const auto instance = host.AddInstance();
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests\\HotKeyTasks", ini), 0);

  const HWND focus = zv::test::FocusAndSignalReady(ready_file);
  ASSERT_NE(focus, nullptr) << "no focus window or no ready file";
  host.Pump(30000, [] { return Sent().size() >= 2; });
  DestroyWindow(focus);
  host.UnloadCommand(instance);
  host.Release(instance);
  host.UnloadModule();
  DeleteFileA(ini.c_str());

  // Presses keep coming while the program runs: each one runs both tasks,
  // in list order, in one go.
  const std::vector<std::string> sent = Sent();
  ASSERT_GE(sent.size(), 2u) << "no press reached the module";
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], i % 2 == 0 ? "first" : "second") << i;
}

}  // namespace
