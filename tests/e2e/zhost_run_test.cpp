// zhost.exe as a user runs it: a child process with its output and its input
// on pipes, working on a settings file of its own.

#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>

#include "zhost_process.h"

namespace {

using namespace zv::test;

// With every field of the cron spec *;*;*;*;*;* a star and the run limited by --for 4, the test
// expects the task to run at least twice, then checks the log format and that the run leaves the
// settings where they were.
TEST(ZhostRun, RunsASecondsCronTaskAndShowsItsLogLinesAndHostCalls) {
  // The argument ends in the escaped CR LF %0D%0A; the printed call is expected to close as ',
  // hello)', with no line break left before the parenthesis.
  const TempFile ini("[Zorvane]\r\nTasks=0000000A||SEND||CRON||*;*;*;*;*;*||hello%0D%0A\r\n");
  const std::string before = ini.Text();
  const std::string registry = "Software\\Zorvane\\ZhostRunTest";
  // These deletes make the two KeyExists checks at the end speak only of this run; their results
  // are ignored, so a key that is not there is no failure.
  RegDeleteKeyA(HKEY_CURRENT_USER, registry.c_str());  // left by an earlier failure
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, registry.c_str());

  Zhost zhost("--ini \"" + ini.Path() + "\" --registry " + registry + " --sources Line-1,Line-2 --for 4");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  // Finish waits for the exit and joins the reader thread, so the Output taken next holds
  // everything the child wrote.
  EXPECT_EQ(zhost.Finish(), 0);
  const std::string output = zhost.Output();

  EXPECT_GE(Count(output, "Executing task: Send data"), 2u) << output;
  EXPECT_GE(Count(output, "call  fSendString("), 2u) << output;
  EXPECT_NE(output.find(", hello)"), std::string::npos) << output;
  EXPECT_NE(output.find("data sources: Line-1 (101), Line-2 (102)"), std::string::npos) << output;
  std::istringstream lines(output);
  // getline splits on LF only, so a blank CR LF line comes back as a lone CR; it and an empty line
  // are skipped, and every other line must start with the form 00:00:00.000 and a space.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line != "\r") {
      EXPECT_TRUE(StartsWithTime(line)) << line;
    }
  }

  // The run neither rewrites the file nor moves the settings to the registry.
  EXPECT_EQ(ini.Text(), before);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, registry));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, registry));
}

TEST(ZhostRun, TakesCommandsOnItsInputAndReportsRaisedEventsBack) {
  // GO (a host event) raises PONG; PONG, reported back by the host, sends.
  const TempFile ini(
      "[Zorvane]\r\nTasks=0000000B||EVENT||EVENT||GO||pong%0D%0A"
      "0000000C||SEND||EVENT||PONG||pong received%0D%0A\r\n");
  // With --for 600 only the quit sent below can end the run within Finish's wait, so an exit code
  // of 0 shows that quit ended it.
  Zhost zhost("--ini \"" + ini.Path() + "\" --for 600");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  // Commands are sent only after LOAD has been printed, so none reaches zhost before the module is
  // loaded.
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD -> 0")) << zhost.Output();

  zhost.Send("event GO");
  // Waiting for the host call covers the whole chain: GO raises PONG, PONG is reported back, and
  // the SEND task runs.
  EXPECT_TRUE(zhost.WaitForOutput("fSendString(")) << zhost.Output();
  zhost.Send("frobnicate");
  EXPECT_TRUE(zhost.WaitForOutput("unknown command 'frobnicate'")) << zhost.Output();
  zhost.Send("event");
  EXPECT_TRUE(zhost.WaitForOutput("zhost: event needs the event's name, such as: event PORT-OPEN")) << zhost.Output();
  zhost.Send("save now");
  EXPECT_TRUE(zhost.WaitForOutput("zhost: save takes nothing after it, not 'now'")) << zhost.Output();
  zhost.Send("save");
  zhost.Send("quit");
  ASSERT_EQ(zhost.Finish(), 0) << "quit must end the run\n" << zhost.Output();

  const std::string output = zhost.Output();
  EXPECT_NE(output.find("cmd   EVENT GO -> 0"), std::string::npos) << output;
  EXPECT_NE(output.find("Executing task: Generate event"), std::string::npos) << output;
  EXPECT_NE(output.find("event EVENT-TYPE=PONG"), std::string::npos) << output;
  EXPECT_NE(output.find("cmd   EVENT PONG (reported back) -> 0"), std::string::npos) << output;
  EXPECT_NE(output.find(", pong received)"), std::string::npos) << output;
  EXPECT_NE(output.find("cmd   UNLOAD -> 0"), std::string::npos) << output;
  // The file had no Left= key before the run, so finding Left=1 shows that the save command wrote
  // the settings back.
  EXPECT_NE(ini.Text().find("Left=1"), std::string::npos) << "save writes the settings into the file\n"
                                                           << ini.Text();
}

TEST(ZhostRun, CommandSendsAnyHostCommandAndShowsItsResult) {
  const TempFile ini("[Zorvane]\r\nTasks=\r\n");
  Zhost zhost("--ini \"" + ini.Path() + "\" --for 600 /TESTTRANSL");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD -> 0")) << zhost.Output();

  // The cases run in order on one process and build on each other: the note set as "Custom Note"
  // is read back as CustomNote with its double space kept, and SET-ITEMS fills what ITEMS prints.
  const struct {
    const char* typed;
    const char* printed;
  } cases[] = {
      {"command GET-MODULE-PARAMETER PARAM=TESTTRANSL", "cmd   GET-MODULE-PARAMETER -> 0, RESULT=True"},
      {"command GET-MODULE-PARAMETER PARAM=moduletype", "cmd   GET-MODULE-PARAMETER -> 0, RESULT=8"},
      {"command SET-MODULE-PARAMETER PARAM=\"Custom Note\" VALUE=\"two  words\"",
       "cmd   SET-MODULE-PARAMETER -> 0, RESULT=True"},
      {"command GET-MODULE-PARAMETER PARAM=CustomNote", "cmd   GET-MODULE-PARAMETER -> 0, RESULT=two  words"},
      {"command SET-STATE RESULT=1", "cmd   SET-STATE -> 0, RESULT=1"},  // the given RESULT, an integer
      {"command GET-MODULE-PARAMETER PARAM=ModuleEnabled", "cmd   GET-MODULE-PARAMETER -> 0, RESULT=8"},
      {"command GET-MODULE-PARAMETER", "cmd   GET-MODULE-PARAMETER -> -2, RESULT="},
      {"command SET-ITEMS ITEMS=\"A|a|Integer|\"", "cmd   SET-ITEMS -> 0, RESULT="},
      {"command ITEMS", "cmd   ITEMS -> 0, RESULT=A|a|Integer|"},
      {"command GET-MODULE-PARAMETER PARAM=Colour extra", "zhost: expected KEY=VALUE at 'extra'"},
      {"command GET-MODULE-PARAMETER PARAM=\"open", "zhost: unbalanced quotes in the value of PARAM"},
      {"language EN", "cmd   LOAD LANGUAGE=EN -> 0"},
      {"command GET-MODULE-PARAMETER PARAM=ModuleLoadCount", "cmd   GET-MODULE-PARAMETER -> 0, RESULT=1"},
  };
  for (const auto& c : cases) {
    // Searching only past the size taken before the send keeps an earlier line from matching:
    // moduletype and ModuleEnabled both print RESULT=8, so the second case would otherwise pass at
    // once.
    const std::size_t before = zhost.Output().size();
    zhost.Send(c.typed);
    EXPECT_TRUE(zhost.WaitForOutput(c.printed, before)) << c.typed << "\n" << zhost.Output();
  }
  zhost.Send("quit");
  EXPECT_EQ(zhost.Finish(), 0) << zhost.Output();
}

}  // namespace
