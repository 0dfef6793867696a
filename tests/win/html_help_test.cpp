// The help component against the system's HTML Help (Wine's under Wine) and
// the module's compiled help file next to the test program.
#include "ui/html_help_win.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "message_pump.h"
#include "own_window.h"
#include "ui/form_win.h"
#include "ui/std_controls_win.h"

namespace zv {
namespace {

std::string HelpFileNextToProgram() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string file = path;
  return file.substr(0, file.find_last_of('\\') + 1) + "zorvane.chm";
}

int HelpWindows() { return test::CountOwnWindows(L"HH Parent"); }

TEST(HtmlHelp, FindsTheSystemsHtmlHelpThroughTheRegistry) {
  const std::wstring server = HtmlHelpServerPath();
  ASSERT_FALSE(server.empty());
  EXPECT_EQ(server.find(L'%'), std::wstring::npos) << "the system folder is filled in";
  EXPECT_NE(GetFileAttributesW(server.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(HtmlHelp, BuildsHelpPathsAndTheNewestComponentAnswers) {
  THtmlHelp help;
  help.SetChmFile("C:\\Module\\zorvane.chm");
  EXPECT_EQ(help.HelpPath(""), "C:\\Module\\zorvane.chm");
  EXPECT_EQ(help.HelpPath("cron-format"), "C:\\Module\\zorvane.chm::cron-format");
  help.WinDef = "main";
  EXPECT_EQ(help.HelpPath("cron-format"), "C:\\Module\\zorvane.chm::cron-format>main");
  EXPECT_EQ(ApplicationHelp(), &help);
  {
    THtmlHelp inner;
    EXPECT_EQ(ApplicationHelp(), &inner);
  }
  EXPECT_EQ(ApplicationHelp(), &help);
  help.SetDefaultFile(true);
  EXPECT_EQ(help.ChmFile(), "") << "the default file replaces the one set";
}

// The second dialog's help works too: each component loads HTML Help for
// itself and closes its windows when it goes.
TEST(HtmlHelp, ShowsContextsAndTopicsOfTheModulesHelpInEveryDialog) {
  const std::string chm = HelpFileNextToProgram();
  ASSERT_NE(GetFileAttributesA(chm.c_str()), INVALID_FILE_ATTRIBUTES) << chm;
  for (int dialog = 0; dialog < 2; ++dialog) {
    THtmlHelp help;
    help.SetChmFile(chm);
    EXPECT_NE(help.ShowContext(80), nullptr) << "dialog " << dialog;
    EXPECT_TRUE(help.HtmlHelpLoaded());
    EXPECT_NE(help.ShowTopic("cron-format"), nullptr) << "dialog " << dialog;
    test::PumpUntil([] { return HelpWindows() > 0; });
    EXPECT_GT(HelpWindows(), 0);
  }
  test::PumpFor(200);
  EXPECT_EQ(HelpWindows(), 0) << "the help windows close with their component";
}

TEST(HtmlHelp, HelpCommandsNeverRunTheSystemsOwnHelp) {
  THtmlHelp help;  // no file: HTML Help finds nothing to show
  bool call_help = true;
  EXPECT_TRUE(help.HelpCommand(HELP_QUIT, 0, call_help));
  EXPECT_FALSE(call_help);
}

// What a form asks of the help: the help context of the control, else of
// its nearest parent that has one.
TEST(HtmlHelp, FormsAskForTheContextOfTheControlOrItsParent) {
  struct Spy : THtmlHelp {
    std::vector<std::pair<UINT, DWORD_PTR>> asked;
    bool HelpCommand(UINT command, DWORD_PTR data, bool& call_help) override {
      call_help = false;
      asked.emplace_back(command, data);
      return true;
    }
  };
  TForm form;
  form.SetBounds(0, 0, 300, 200);
  form.HelpContext = 80;
  auto* panel = new TPanel(&form);
  panel->SetBounds(0, 0, 300, 100);
  panel->SetParentComponent(&form);
  auto* cron_box = new TEdit(&form);
  cron_box->HelpContext = 20;
  cron_box->SetBounds(8, 8, 80, 23);
  cron_box->SetParentComponent(panel);
  auto* plain_box = new TEdit(&form);
  plain_box->SetBounds(8, 40, 80, 23);
  plain_box->SetParentComponent(panel);
  form.CreateHandles(nullptr);
  Spy help;
  form.ShowHelpFor(cron_box->Handle(), HELP_CONTEXT);
  form.ShowHelpFor(plain_box->Handle(), HELP_CONTEXTPOPUP);
  form.ShowHelpFor(form.Handle(), HELP_CONTEXT);
  const std::vector<std::pair<UINT, DWORD_PTR>> expected = {
      {HELP_CONTEXT, 20}, {HELP_CONTEXTPOPUP, 80}, {HELP_CONTEXT, 80}};
  EXPECT_EQ(help.asked, expected);
}

}  // namespace
}  // namespace zv
