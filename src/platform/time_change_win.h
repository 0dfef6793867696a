#pragma once
// Reports of the system that the time may have changed: a resume from
// sleep (WM_POWERBROADCAST), the clock set (WM_TIMECHANGE), the time zone
// or regional settings changed (WM_SETTINGCHANGE "intl" / "TimeZone").
//
// Sleeps on a timeout do not see such changes: on Windows 8 and later a
// timeout does not run while the machine sleeps, and a timeout counts
// elapsed time, not the wall clock. Whatever waits for a wall-clock time
// subscribes here and is told to look again.
//
// Lifecycle: the first subscription starts one watcher thread for the
// process, with a hidden top-level window (message-only windows receive no
// broadcasts); the last one to go ends it and waits for it. Callbacks run on
// the watcher thread, one at a time, under its lock: they must be quick and
// take no lock of their own that a subscriber may hold while subscribing or
// unsubscribing (set an event, set a flag, post a message). Once the
// destructor of a subscription returns, its callback does not run again.

#include <windows.h>

#include <cstdint>
#include <functional>

namespace zv::win {

class TimeChangeSubscription {
 public:
  TimeChangeSubscription() = default;
  // Raises EOutOfResources "Cannot watch for time changes" when the watcher
  // cannot be started.
  explicit TimeChangeSubscription(std::function<void()> on_change);
  ~TimeChangeSubscription();
  TimeChangeSubscription(TimeChangeSubscription&& other) noexcept;
  TimeChangeSubscription& operator=(TimeChangeSubscription&& other) noexcept;
  TimeChangeSubscription(const TimeChangeSubscription&) = delete;
  TimeChangeSubscription& operator=(const TimeChangeSubscription&) = delete;

  explicit operator bool() const { return id_ != 0; }
  void Reset();

 private:
  std::uint32_t id_ = 0;
};

// The watcher's window while it runs (null otherwise), and the reports it
// has passed on since the module started: for tests and diagnostics.
HWND TimeChangeWindow();
std::uint32_t TimeChangeReports();

}  // namespace zv::win
