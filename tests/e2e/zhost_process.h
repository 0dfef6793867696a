#pragma once
// zhost.exe as a user runs it: a child process with its output and its input
// on pipes, and the files it is given.

#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zv::test {

inline constexpr DWORD kWaitMs = 60000;  // a guard against a hang, not a speed limit

inline std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

inline std::string BinFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// A file in the temporary folder, removed at the end of the test.
class TempFile {
 public:
  explicit TempFile(const std::string& text, const std::string& extension = ".ini") {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    static int count = 0;
    path_ = std::string(folder) + "zhost_run_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++count) + extension;
    Write(text);
  }
  ~TempFile() { DeleteFileA(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return path_; }
  std::string Text() const {
    std::ifstream file(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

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

  // True once `done` holds for the output so far.
  template <typename Predicate>
  bool WaitUntil(Predicate done) {
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    while (!done(Output())) {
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

inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

inline bool StartsWithTime(const std::string& line) {
  const char* form = "00:00:00.000 ";
  if (line.size() < std::strlen(form)) return false;
  for (std::size_t i = 0; form[i] != '\0'; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (form[i] == '0' ? !digit : line[i] != form[i]) return false;
  }
  return true;
}

inline bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The texts zhost's host function fSendString received, in order: the
// printed lines "call  fSendString(INDEX, TEXT)".
inline std::vector<std::string> SentTexts(const std::string& output) {
  std::vector<std::string> texts;
  const std::string call = "call  fSendString(";
  for (std::size_t at = output.find(call); at != std::string::npos; at = output.find(call, at + 1)) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) break;  // not complete yet
    std::string line = output.substr(at + call.size(), end - at - call.size());
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t comma = line.find(", ");
    if (comma == std::string::npos || line.empty() || line.back() != ')') continue;
    texts.push_back(line.substr(comma + 2, line.size() - comma - 3));
  }
  return texts;
}

}  // namespace zv::test
