#pragma once
// zhost's standard input: command lines read on a thread of their own and
// handed to the main thread one at a time.

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zhost {

// Reads command lines from standard input on its own thread and hands them
// to the main thread, which sends the commands: the module's windows belong
// to the main thread, and its commands must not come from a thread that
// never pumps. The end of the input ends the reading, not the run (the demo
// runs with its input from /dev/null).
class CommandReader {
 public:
  // Lines longer than this are cut.
  static constexpr std::size_t kMaxCommandLength = 4096;

  // Each line posts kCommandWaiting to `main_thread`, which wakes its pump.
  explicit CommandReader(DWORD main_thread);
  // A blocking read of a console ends only by being cancelled. If the cancel
  // does not end the thread in time, the thread keeps its own share of the
  // state and the process exit that follows ends it.
  ~CommandReader();

  CommandReader(const CommandReader&) = delete;
  CommandReader& operator=(const CommandReader&) = delete;

  // One line at a time: the messages that a command caused (a timer the
  // module triggered, a log line) are handled before the next command, as
  // they would be between two calls of a real host.
  std::optional<std::string> Take();

  static constexpr UINT kCommandWaiting = WM_APP + 1;

 private:
  struct State {
    DWORD main_thread = 0;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::deque<std::string> lines;
  };

  static DWORD WINAPI ThreadProc(void* parameter);
  static void Read(State& state);
  static void Hand(State& state, const std::string& line);

  std::shared_ptr<State> state_;
  HANDLE thread_ = nullptr;
};

}  // namespace zhost
