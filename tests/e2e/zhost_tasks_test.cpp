// zhost.exe given the user's files: a plain task file handed over to the
// module (--tasks), the checks of the files it is given, and a shortcut
// pressed with real keyboard input (key).

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "zhost_process.h"

namespace {

using namespace zv::test;
using Texts = std::vector<std::string>;

// The module's registry key of a test's run, deleted before and after it.
class RegistryKeyCleanup {
 public:
  // The key is deleted on construction, in case an earlier failed run left it, and again on
  // destruction; both roots are tried and the results ignored, so a missing key is no error.
  explicit RegistryKeyCleanup(std::string path) : path_(std::move(path)) { Delete(); }
  ~RegistryKeyCleanup() { Delete(); }
  RegistryKeyCleanup(const RegistryKeyCleanup&) = delete;
  RegistryKeyCleanup& operator=(const RegistryKeyCleanup&) = delete;

  // The text value `name` under whichever root holds the key.
  std::string Value(const char* name) const {
    // HKLM is read before HKCU and the first root that yields a REG_SZ value wins; with
    // RRF_RT_REG_SZ, any other value type, a missing key or a value larger than the 4096-byte
    // buffer fails and falls through to the next root.
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      char value[4096] = {};
      DWORD size = sizeof value;
      if (RegGetValueA(root, path_.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS) return value;
    }
    // Returned when neither root has the value, so a failing EXPECT_EQ shows (missing) rather than
    // an empty text.
    return "(missing)";
  }

 private:
  void Delete() const {
    RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path_.c_str());
  }

  std::string path_;
};

// The temporary folder may hold spaces, and the quotes keep such a path one argument on zhost's
// command line.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The text as a Windows "Unicode" file: little-endian UTF-16 with its mark.
std::string Utf16File(const std::string& ascii) {
  // FF FE is the little-endian byte-order mark, and each byte is followed by a zero byte: "ab"
  // becomes FF FE 61 00 62 00. Only ASCII input gives valid UTF-16 this way.
  std::string bytes = "\xFF\xFE";
  for (const char ch : ascii) {
    bytes += ch;
    bytes += '\0';
  }
  return bytes;
}

TEST(ZhostTasks, HandsOverATaskFileAsItIsWrittenAndReadsItAgainOnReload) {
  const RegistryKeyCleanup registry("Software\\Zorvane\\ZhostTasksTest");
  // A byte-order mark, CR LF, comments and blank lines; "+" and "%" in the
  // argument, which the settings would read as a space and an escape.
  const TempFile tasks(
      "\xEF\xBB\xBF# sent when the host reports GO\r\n"
      "\r\n"
      "0000000A||SEND||EVENT||GO||SET +5V 50% a+b\r\n"
      "   # an indented comment\r\n",
      ".txt");
  // --tasks hands the file over under the given registry key, the one the cleanup object above
  // deletes before and after the test.
  Zhost zhost("--tasks " + Quoted(tasks.Path()) + " --registry Software\\Zorvane\\ZhostTasksTest --for 600");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD -> 0 (loaded)")) << zhost.Output();
  EXPECT_NE(zhost.Output().find("tasks: 1 task line from " + tasks.Path() + " handed over to the module (registry "),
            std::string::npos)
      << zhost.Output();
  // The stored line shows how the file's text goes into the settings: '+' becomes %2B, '%' becomes
  // %%, %0D%0A is appended, and the mark, comments and blank lines are gone.
  EXPECT_EQ(registry.Value("Tasks"), "0000000A||SEND||EVENT||GO||SET %2B5V 50%% a%2Bb%0D%0A");

  zhost.Send("event GO");
  // SentTexts counts only call lines that end in a line break, so waiting for a size of 1 waits
  // for one complete line rather than a partly read one.
  ASSERT_TRUE(zhost.WaitUntil([](const std::string& out) { return SentTexts(out).size() == 1; })) << zhost.Output();
  EXPECT_EQ(SentTexts(zhost.Output()), Texts{"SET +5V 50% a+b"});

  // The file changes (LF now, a second task): reload hands it over again.
  tasks.Write("0000000A||SEND||EVENT||GO||SET +5V 50% a+b\n0000000B||SEND||EVENT||GO||second\n");
  // Both waits below start at this size, so the LOAD-SETTINGS-NOW line they find is the answer to
  // this reload.
  const std::size_t before = zhost.Output().size();
  zhost.Send("reload");
  EXPECT_TRUE(zhost.WaitForOutput("tasks: 2 task lines from ", before)) << zhost.Output();
  EXPECT_TRUE(zhost.WaitForOutput(
      "cmd   LOAD-SETTINGS-NOW -> -2 (reloaded; the settings commands always answer -2)", before))
      << zhost.Output();
  zhost.Send("event GO");
  // Three sent texts in all: one from the first GO, and two from this GO, since both tasks of the
  // new file hold GO.
  ASSERT_TRUE(zhost.WaitUntil([](const std::string& out) { return SentTexts(out).size() == 3; })) << zhost.Output();

  zhost.Send("quit");
  ASSERT_EQ(zhost.Finish(), 0) << zhost.Output();
  const std::string output = zhost.Output();
  EXPECT_EQ(SentTexts(output), (Texts{"SET +5V 50% a+b", "SET +5V 50% a+b", "second"})) << output;
  EXPECT_NE(output.find("release -> -1 (the instance is freed"), std::string::npos) << output;
}

TEST(ZhostTasks, WithAnIniFileTheModuleWorksOnACopyAndTheFileStaysAsItWas) {
  // The ini file holds Left=7 and a task of its own; with --tasks also given, only the task file's
  // text is expected to be sent, and the ini file must stay byte for byte as it was.
  const TempFile ini("[Zorvane]\r\nLeft=7\r\nTasks=0000000B||SEND||EVENT||GO||from the ini file%0D%0A\r\n");
  const std::string before = ini.Text();
  const TempFile tasks("0000000A||SEND||EVENT||GO||from the task file\n", ".txt");
  Zhost zhost("--tasks " + Quoted(tasks.Path()) + " --ini " + Quoted(ini.Path()) + " --for 600");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD -> 0")) << zhost.Output();
  const std::string said = "the module works on a copy of " + ini.Path() + " (";
  const std::size_t at = zhost.Output().find(said);
  ASSERT_NE(at, std::string::npos) << zhost.Output();
  // The copy's path is the text between the opening parenthesis after the message and the next
  // closing one; it is kept to check after quit that the copy was removed.
  const std::size_t start = at + said.size();
  const std::string copy = zhost.Output().substr(start, zhost.Output().find(')', start) - start);

  zhost.Send("event GO");
  // save is expected to answer -2 and report that it saved, yet the ini file must be unchanged
  // afterwards: the module works on the copy.
  zhost.Send("save");
  EXPECT_TRUE(zhost.WaitForOutput("cmd   SAVE-SETTINGS-NOW -> -2 (saved; ")) << zhost.Output();
  zhost.Send("quit");
  ASSERT_EQ(zhost.Finish(), 0) << zhost.Output();

  EXPECT_EQ(SentTexts(zhost.Output()), Texts{"from the task file"}) << zhost.Output();
  EXPECT_EQ(ini.Text(), before);
  EXPECT_EQ(GetFileAttributesA(copy.c_str()), INVALID_FILE_ATTRIBUTES) << copy << " is left behind";
}

TEST(ZhostTasks, ReloadChecksTheIniFileAgainAndKeepsTheTasksWhenItIsBroken) {
  const TempFile ini("[Zorvane]\r\nTasks=0000000A||SEND||EVENT||GO||kept%0D%0A\r\n");
  Zhost zhost("--ini " + Quoted(ini.Path()) + " --for 600");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD -> 0")) << zhost.Output();
  EXPECT_NE(zhost.Output().find("tasks: 1 task line in [Zorvane] Tasks= of " + ini.Path()), std::string::npos)
      << zhost.Output();

  // The new text has only a section [Tasks], which the check on reload refuses, so the task 'lost'
  // must never load.
  ini.Write("[Tasks]\r\nTasks=0000000B||SEND||EVENT||GO||lost%0D%0A\r\n");
  const std::size_t before = zhost.Output().size();
  zhost.Send("reload");
  EXPECT_TRUE(zhost.WaitForOutput("zhost: --ini " + ini.Path() + " has no section [Zorvane] (it has [Tasks])", before))
      << zhost.Output();
  EXPECT_TRUE(zhost.WaitForOutput("; no reload: the module keeps the tasks it has", before)) << zhost.Output();
  zhost.Send("event GO");
  zhost.Send("quit");
  ASSERT_EQ(zhost.Finish(), 0) << zhost.Output();
  // Only 'kept' is sent: the module still holds the task of the first load.
  EXPECT_EQ(SentTexts(zhost.Output()), Texts{"kept"}) << zhost.Output();
  // The search covers the whole output, so it shows that no LOAD-SETTINGS-NOW reached the module
  // at any point, the refused reload included.
  EXPECT_EQ(zhost.Output().find("LOAD-SETTINGS-NOW"), std::string::npos) << zhost.Output();
}

// Every file that would make the module load no tasks, or other tasks than
// meant, gets a message naming the file (and the line) and saying what
// happens: a refusal ends the run before "LOAD", a warning lets it go on.
TEST(ZhostTasks, NamesWhatIsWrongWithTheFilesItIsGiven) {
  // Each case writes one file, runs zhost on it with --for 0, and checks the exit code, the
  // message and whether LOAD was reached.
  const struct {
    const char* option;
    std::string content;  // empty: no such file
    const char* extension;
    long exit_code;
    std::string said;  // after "zhost: OPTION PATH" for a refusal, "zhost: warning: PATH" for a warning
  } cases[] = {
      {"--tasks", "", ".txt", 1, " does not exist"},
      {"--tasks", Utf16File("0000000A||SEND||EVENT||GO||x\r\n"), ".txt", 1, " is UTF-16 text"},
      {"--tasks", "; the module's settings\r\n[Zorvane]\r\nTasks=0000000A||SEND||EVENT||GO||x%0D%0A\r\n", ".ini", 1,
       " is a settings file ("},
      {"--tasks", "# Latin-1, not UTF-8\n0000000A||SEND||EVENT||GO||caf\xE9\n", ".txt", 1,
       " line 2 is not UTF-8 text: save the file as UTF-8"},
      {"--tasks", "# nothing but comments\n\n", ".txt", 0,
       " holds no task lines (only comments and blank lines): the module runs no tasks"},
      {"--ini", "", ".ini", 1,
       " does not exist: nothing is run (without the file the module would quietly load its settings from the "
       "registry)"},
      {"--ini", Utf16File("[Zorvane]\r\nTasks=\r\n"), ".ini", 1, " is UTF-16 text"},
      {"--ini", "\xEF\xBB\xBF[Zorvane]\r\nTasks=0000000A||SEND||EVENT||GO||x%0D%0A\r\n", ".ini", 1,
       " begins with a UTF-8 byte-order mark, which hides the section [Zorvane] on line 1 from the module: it would "
       "load no tasks"},
      {"--ini", "[Tasks]\r\nTasks=0000000A||SEND||EVENT||GO||x%0D%0A\r\n", ".ini", 1,
       " has no section [Zorvane] (it has [Tasks]): the module would load no tasks"},
      {"--ini", "[Zorvane]\r\nTask=0000000A||SEND||EVENT||GO||x%0D%0A\r\n", ".ini", 1,
       " has no key Tasks= in [Zorvane] (line 1), only Task=: the module would load no tasks"},
      {"--ini", "0000000A||SEND||EVENT||GO||x\n", ".txt", 1,
       " has no section [Zorvane] (it has no section at all): the module would load no tasks; write the list as "
       "Tasks=... under [Zorvane], or give a file of task lines, one per line, with --tasks"},
      {"--ini", "", ".ini", 0, " is empty: the module starts with no tasks"},
      {"--ini", "[Zorvane]\r\nTasks=\r\n", ".ini", 0, " line 2: Tasks= is empty: the module starts with no tasks"},
      {"--ini",
       "[Zorvane]\r\nTasks=0000000A||SEND||EVENT||GO||x%0D%0A\r\nTasks=0000000B||SEND||EVENT||GO||y%0D%0A\r\n", ".ini",
       0, " line 3: a second key Tasks= in [Zorvane]: the module reads only the first (line 2) and ignores this one"},
      {"--ini",
       "[Zorvane]\r\nTasks=0000000A||SEND||EVENT||GO||x\r\n0000000B||SEND||EVENT||GO||y\r\n"
       "0000000C||SEND||EVENT||GO||z=1\r\n",
       ".ini", 0,
       " line 3 holds a task line of its own (and 1 more line after it): the module reads only the value of Tasks= "
       "and ignores it"},
      {"--ini", "[Zorvane]\r\nTasks=0000000A||SEND||EVENT||GO||x%0D%0A\r\n[zorvane]\r\nTasks=\r\n", ".ini", 0,
       " line 3: a second section [Zorvane]: the module reads only the first (line 1) and ignores this one"},
  };
  for (const auto& c : cases) {
    const TempFile file(c.content, c.extension);
    // Empty content stands for a missing file only in a refusing case, where the file is deleted
    // here; the --ini case with exit code 0 keeps an empty file to get the 'is empty' warning.
    if (c.content.empty() && c.exit_code != 0) DeleteFileA(file.Path().c_str());
    // --for 0 asks for no running time, so a case that gets past the checks is expected to end on
    // its own with exit code 0.
    Zhost zhost(std::string(c.option) + " " + Quoted(file.Path()) + " --for 0");
    ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
    EXPECT_EQ(zhost.Finish(), c.exit_code) << c.option << c.said << "\n" << zhost.Output();
    const std::string output = zhost.Output();
    // A refusal is expected as "zhost: OPTION PATH" followed by said, a warning as "zhost:
    // warning: PATH" followed by said; a missing --tasks file, for example, gives "zhost: --tasks
    // PATH does not exist".
    const std::string expected =
        (c.exit_code != 0 ? "zhost: " + std::string(c.option) + " " : std::string("zhost: warning: ")) + file.Path() +
        c.said;
    EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    // LOAD must appear exactly when the exit code is 0: a refusal ends the run before the module
    // is loaded.
    EXPECT_EQ(output.find("cmd   LOAD") != std::string::npos, c.exit_code == 0) << output;
  }
}

TEST(ZhostTasks, CommandLineErrorsNameTheArgument) {
  const struct {
    const char* arguments;
    const char* said;
  } cases[] = {
      {"--for soon", "zhost: --for takes a number of seconds, not 'soon'"},
      {"--tasks", "zhost: --tasks needs a value"},
      {"--frobnicate 1", "zhost: unknown option '--frobnicate'"},
      {"--sources ,", "zhost: --sources takes names separated by commas, not ','"},
  };
  for (const auto& c : cases) {
    Zhost zhost(c.arguments);
    ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
    // Each command-line error is expected to end with exit code 2, not the 1 of a refused file,
    // and to print the usage after its message.
    EXPECT_EQ(zhost.Finish(), 2) << c.arguments;
    EXPECT_NE(zhost.Output().find(c.said), std::string::npos) << zhost.Output();
    EXPECT_NE(zhost.Output().find("usage: zhost run"), std::string::npos) << zhost.Output();
  }
}

// SendInput reaches a registered hot key under Wine without any window of
// the process having the focus, and without an X display: the server
// matches the key events against the hot keys before it looks for a window
// to deliver them to. Run alone (the keyboard lock of CTest): a program
// holding Ctrl+Alt+K meanwhile would take the press.
TEST(ZhostKey, PressesAShortcutThatRunsItsHotKeyTask) {
  const RegistryKeyCleanup registry("Software\\Zorvane\\ZhostKeyTest");
  // The task line holds the shortcut both as text and as its code, Ctrl+Alt+K;C04B, the same pair
  // that the key command prints on a press.
  const TempFile tasks("00000001||SEND||HOTKEY||Ctrl+Alt+K;C04B||pressed\n", ".txt");
  Zhost zhost("--tasks " + Quoted(tasks.Path()) + " --registry Software\\Zorvane\\ZhostKeyTest --for 600");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD -> 0")) << zhost.Output();

  // The message says whether a hot key held the press, and the task's send follows it as one more
  // call line.
  zhost.Send("key Ctrl+Alt+K");
  EXPECT_TRUE(zhost.WaitForOutput("key   Ctrl+Alt+K (code C04B) pressed: a hot key holds it")) << zhost.Output();
  ASSERT_TRUE(zhost.WaitUntil([](const std::string& out) { return SentTexts(out).size() == 1; })) << zhost.Output();

  // The first case presses the same shortcut by its code, which adds the second 'pressed'; the
  // Ctrl+Alt+J case shows that a spaced, lower-case shortcut is read and that a press no hot key
  // holds sends nothing.
  const struct {
    const char* typed;
    const char* said;
  } cases[] = {
      {"key C04B", "key   Ctrl+Alt+K (code C04B) pressed: a hot key holds it"},
      {"key ctrl + alt + j", "key   Ctrl+Alt+J (code C04A) pressed: no hot key holds it, so no task runs"},
      {"key", "zhost: key needs a shortcut, such as: key Ctrl+Alt+K"},
      {"key Ctrl+Alt+K now", "zhost: key takes one shortcut: 'now' after 'Ctrl+Alt+K' is one too many"},
      {"key Ctrl+Hyper+K",
       "zhost: key: 'Hyper' in 'Ctrl+Hyper+K' is not a modifier: hot keys take Ctrl, Alt and Shift"},
      {"key K+Ctrl", "zhost: key: 'K' in 'K+Ctrl' is a key, not a modifier: the key comes last"},
      {"key Ctrl+Alt+", "zhost: key: 'Ctrl+Alt+' ends with '+': the key is missing"},
      {"key Ctrl+Alt", "zhost: key: 'Ctrl+Alt' has no key: 'Alt' is a modifier"},
      {"key Ctrl+F25", "zhost: key: 'F25' in 'Ctrl+F25' is not a key: write a letter, a digit, F1-F24, Space"},
      {"key C000", "zhost: key: the shortcut code 'C000' has no key"},
      {"key C1FF", "zhost: key: the shortcut code 'C1FF' names no key (its low 13 bits are above FE)"},
  };
  for (const auto& c : cases) {
    // Each message is searched for only after this size, since the first case prints the same line
    // as the press above.
    const std::size_t before = zhost.Output().size();
    zhost.Send(c.typed);
    EXPECT_TRUE(zhost.WaitForOutput(c.said, before)) << c.typed << "\n" << zhost.Output();
  }

  // A reload that keeps the shortcut keeps its registration: the press runs
  // the tasks that hold it now.
  tasks.Write("00000002||SEND||HOTKEY||Ctrl+Alt+K;C04B||after reload\n"
              "00000003||SEND||HOTKEY||Ctrl+Alt+K;C04B||too\n");
  std::size_t before = zhost.Output().size();
  zhost.Send("reload");
  // The press waits for the reload's -2 answer, so the tasks of the new file are in place when the
  // key is pressed.
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD-SETTINGS-NOW -> -2", before)) << zhost.Output();
  before = zhost.Output().size();
  zhost.Send("key Ctrl+Alt+K");
  EXPECT_TRUE(zhost.WaitForOutput("key   Ctrl+Alt+K (code C04B) pressed: a hot key holds it", before))
      << zhost.Output();
  // Four texts in all: 'pressed' twice before the reload, then 'after reload' and 'too' from the
  // two tasks that now hold the shortcut.
  ASSERT_TRUE(zhost.WaitUntil([](const std::string& out) { return SentTexts(out).size() == 4; })) << zhost.Output();

  zhost.Send("quit");
  ASSERT_EQ(zhost.Finish(), 0) << zhost.Output();
  // Ctrl+Alt+K twice, Ctrl+Alt+J (no task) once, Ctrl+Alt+K after the reload.
  EXPECT_EQ(SentTexts(zhost.Output()), (Texts{"pressed", "pressed", "after reload", "too"})) << zhost.Output();
}

}  // namespace
