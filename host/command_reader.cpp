#include "command_reader.h"

#include <cstdio>
#include <exception>

namespace zhost {
namespace {

constexpr DWORD kReaderStopWaitMs = 200;
constexpr DWORD kPipePollMs = 50;

}  // namespace

CommandReader::CommandReader(DWORD main_thread) : state_(std::make_shared<State>()) {
  state_->main_thread = main_thread;
  auto* shared = new std::shared_ptr<State>(state_);
  thread_ = CreateThread(nullptr, 0, ThreadProc, shared, 0, nullptr);
  if (thread_ == nullptr) delete shared;
}

CommandReader::~CommandReader() {
  if (thread_ == nullptr) return;
  state_->stopping = true;
  if (WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT) {
    CancelSynchronousIo(thread_);
    WaitForSingleObject(thread_, kReaderStopWaitMs);
  }
  CloseHandle(thread_);
}

std::optional<std::string> CommandReader::Take() {
  std::lock_guard lock(state_->lock);
  if (state_->lines.empty()) return std::nullopt;
  std::string line = std::move(state_->lines.front());
  state_->lines.pop_front();
  if (!state_->lines.empty()) PostThreadMessageW(state_->main_thread, kCommandWaiting, 0, 0);
  return line;
}

DWORD WINAPI CommandReader::ThreadProc(void* parameter) {
  const std::unique_ptr<std::shared_ptr<State>> state(static_cast<std::shared_ptr<State>*>(parameter));
  try {
    Read(**state);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zhost: standard input: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "zhost: standard input: unknown error\n");
  }
  return 0;
}

// A pipe is read only when it holds data, so the thread sees the stop flag
// within one poll; a file ends at once; a console read blocks until a line
// comes (or the read is cancelled). Under Wine a Unix pipe is a pipe that
// cannot be peeked: it is read like a console.
void CommandReader::Read(State& state) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  bool pipe = GetFileType(input) == FILE_TYPE_PIPE;
  std::string line;
  char buffer[512];
  DWORD read = 0;
  while (!state.stopping) {
    DWORD size = sizeof buffer;
    DWORD waiting = 0;
    if (pipe && !PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) break;  // the writer closed it
      pipe = false;
    }
    if (pipe) {
      if (waiting == 0) {
        Sleep(kPipePollMs);
        continue;
      }
      size = waiting < size ? waiting : size;
    }
    if (!ReadFile(input, buffer, size, &read, nullptr) || read == 0) break;
    for (DWORD i = 0; i < read; ++i) {
      if (buffer[i] == '\n') {
        Hand(state, line);
        line.clear();
      } else if (buffer[i] != '\r' && line.size() < kMaxCommandLength) {
        line += buffer[i];
      }
    }
  }
  if (!line.empty() && !state.stopping) Hand(state, line);
}

void CommandReader::Hand(State& state, const std::string& line) {
  {
    std::lock_guard lock(state.lock);
    state.lines.push_back(line);
  }
  PostThreadMessageW(state.main_thread, kCommandWaiting, 0, 0);  // wakes the pump
}

}  // namespace zhost
