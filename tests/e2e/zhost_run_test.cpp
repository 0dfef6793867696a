// zhost.exe as a user runs it: a child process with its output and its input
// on pipes, working on a settings file of its own.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr DWORD kWaitMs = 60000;  // a guard against a hang, not a speed limit

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string BinFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// An INI file in the temporary folder, removed at the end of the test.
class TempIni {
 public:
  explicit TempIni(const std::string& text) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    static int count = 0;
    path_ = std::string(folder) + "zhost_run_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++count) + ".ini";
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempIni() { DeleteFileA(path_.c_str()); }
  const std::string& Path() const { return path_; }
  std::string Text() const {
    std::ifstream file(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

 private:
  std::string path_;
};

// zhost.exe started with `arguments`; its output is collected on a thread
// as it comes.
class Zhost {
 public:
  explicit Zhost(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_out = nullptr;
    HANDLE child_in = nullptr;
    if (!CreatePipe(&out_, &child_out, &inherit, 0) || !CreatePipe(&child_in, &in_, &inherit, 0)) return;
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = child_out;
    const std::string folder = BinFolder();
    std::wstring command = Widen("\"" + folder + "zhost.exe\" run " + arguments);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, Widen(folder).c_str(), &startup,
                       &info)) {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
    }
    // Only the child holds its ends now: its exit ends our reads.
    CloseHandle(child_out);
    CloseHandle(child_in);
    if (process_ != nullptr) reader_ = std::thread([this] { Collect(); });
  }

  ~Zhost() {
    CloseInput();
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, kWaitMs) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
    if (reader_.joinable()) reader_.join();
    if (out_ != nullptr) CloseHandle(out_);
  }

  Zhost(const Zhost&) = delete;
  Zhost& operator=(const Zhost&) = delete;

  bool Started() const { return process_ != nullptr; }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(in_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }

  void CloseInput() {
    if (in_ != nullptr) CloseHandle(in_);
    in_ = nullptr;
  }

  // True once `text` is in the output at or after position `from`.
  bool WaitForOutput(const std::string& text, std::size_t from = 0) {
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    while (Output().find(text, from) == std::string::npos) {
      if (GetTickCount64() >= deadline) return false;
      Sleep(50);
    }
    return true;
  }

  // The exit code, or -1 when it does not end in time.
  long Finish() {
    if (WaitForSingleObject(process_, kWaitMs) != WAIT_OBJECT_0) return -1;
    if (reader_.joinable()) reader_.join();
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

  std::string Output() {
    std::lock_guard lock(lock_);
    return output_;
  }

 private:
  void Collect() {
    char buffer[1024];
    DWORD read = 0;
    while (ReadFile(out_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
      std::lock_guard lock(lock_);
      output_.append(buffer, read);
    }
  }

  HANDLE process_ = nullptr;
  HANDLE out_ = nullptr;
  HANDLE in_ = nullptr;
  std::mutex lock_;
  std::string output_;
  std::thread reader_;
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool StartsWithTime(const std::string& line) {
  const char* form = "00:00:00.000 ";
  if (line.size() < std::strlen(form)) return false;
  for (std::size_t i = 0; form[i] != '\0'; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (form[i] == '0' ? !digit : line[i] != form[i]) return false;
  }
  return true;
}

bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(ZhostRun, RunsASecondsCronTaskAndShowsItsLogLinesAndHostCalls) {
  const TempIni ini("[Zorvane]\r\nTasks=0000000A||SEND||CRON||*;*;*;*;*;*||hello%0D%0A\r\n");
  const std::string before = ini.Text();
  const std::string registry = "Software\\Zorvane\\ZhostRunTest";
  RegDeleteKeyA(HKEY_CURRENT_USER, registry.c_str());  // left by an earlier failure
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, registry.c_str());

  Zhost zhost("--ini \"" + ini.Path() + "\" --registry " + registry + " --sources Line-1,Line-2 --for 4");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  EXPECT_EQ(zhost.Finish(), 0);
  const std::string output = zhost.Output();

  EXPECT_GE(Count(output, "Executing task: Send data"), 2u) << output;
  EXPECT_GE(Count(output, "call  fSendString("), 2u) << output;
  EXPECT_NE(output.find(", hello)"), std::string::npos) << output;
  EXPECT_NE(output.find("data sources: Line-1 (101), Line-2 (102)"), std::string::npos) << output;
  std::istringstream lines(output);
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
  const TempIni ini(
      "[Zorvane]\r\nTasks=0000000B||EVENT||EVENT||GO||pong%0D%0A"
      "0000000C||SEND||EVENT||PONG||pong received%0D%0A\r\n");
  Zhost zhost("--ini \"" + ini.Path() + "\" --for 600");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD -> 0")) << zhost.Output();

  zhost.Send("event GO");
  EXPECT_TRUE(zhost.WaitForOutput("fSendString(")) << zhost.Output();
  zhost.Send("frobnicate");
  EXPECT_TRUE(zhost.WaitForOutput("unknown command 'frobnicate'")) << zhost.Output();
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
  EXPECT_NE(ini.Text().find("Left=1"), std::string::npos) << "save writes the settings into the file\n"
                                                           << ini.Text();
}

TEST(ZhostRun, CommandSendsAnyHostCommandAndShowsItsResult) {
  const TempIni ini("[Zorvane]\r\nTasks=\r\n");
  Zhost zhost("--ini \"" + ini.Path() + "\" --for 600 /TESTTRANSL");
  ASSERT_TRUE(zhost.Started()) << "CreateProcess failed: " << GetLastError();
  ASSERT_TRUE(zhost.WaitForOutput("cmd   LOAD -> 0")) << zhost.Output();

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
    const std::size_t before = zhost.Output().size();
    zhost.Send(c.typed);
    EXPECT_TRUE(zhost.WaitForOutput(c.printed, before)) << c.typed << "\n" << zhost.Output();
  }
  zhost.Send("quit");
  EXPECT_EQ(zhost.Finish(), 0) << zhost.Output();
}

}  // namespace
