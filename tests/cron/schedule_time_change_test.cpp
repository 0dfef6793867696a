// The schedule loop when the wall clock moves by itself: a resume from
// sleep, the clock set forward or back, and both nights of daylight-saving
// time. The loop runs as its thread does, on a fake clock whose tick count
// (elapsed time) goes on while its wall clock is set.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cron/schedule.h"
#include "cron_test_support.h"
#include "schedule_fakes.h"

namespace zv {
namespace {

using cron_test::At;
using cron_test::FakeClock;
using cron_test::Text;

// Something that happens to the machine, `at_ms` of elapsed time after the
// start: it sleeps for `sleep_ms` (the wall clock and the tick count go on,
// the thread's timeout does not), then its wall clock is set to `wall` (if
// given); with `notify` the system then reports the change and the loop
// passes at once, as the module's watcher makes it.
struct MachineEvent {
  std::int64_t at_ms;
  std::int64_t sleep_ms;
  const char* wall;
  bool notify;
};

struct Firing {
  std::string wall;          // "YYYY-MM-DD hh:mm:ss[.zzz]"
  std::uint64_t elapsed_ms;  // tick count
};

class RecordingSignal final : public ScheduleSignal {
 public:
  explicit RecordingSignal(const FakeClock& clock) : clock_(clock) {}
  bool HandlerAssigned() const override { return true; }
  bool Deliver() override {
    firings.push_back({Text(clock_.Now()), clock_.TickCount64()});
    return true;
  }
  std::vector<Firing> firings;

 private:
  const FakeClock& clock_;
};

// Runs `expression` from `start` for `run_ms` of elapsed time as a schedule
// thread would, the machine doing `events` meanwhile.
std::vector<Firing> RunSchedule(const char* expression, const char* start, std::int64_t run_ms,
                        std::vector<MachineEvent> events) {
  FakeClock clock(start);
  TSchedule schedule(clock);
  schedule.SetCronText(expression);
  RecordingSignal signal(clock);
  ScheduleLoop loop(schedule, signal, false);
  std::size_t next_event = 0;
  const auto elapsed = [&] { return static_cast<std::int64_t>(clock.TickCount64()); };
  while (elapsed() < run_ms) {
    const ScheduleLoop::Pass pass = loop.RunPass();
    if (pass.next != ScheduleLoop::Next::kWait) break;
    std::int64_t wake_ms = elapsed() + pass.wait_ms;
    bool woken = false;
    while (!woken && next_event < events.size() && events[next_event].at_ms < wake_ms) {
      const MachineEvent& event = events[next_event++];
      clock.Advance(event.at_ms - elapsed());
      clock.Advance(event.sleep_ms);
      wake_ms += event.sleep_ms;  // a timeout does not run while the machine sleeps
      if (event.wall != nullptr) clock.SetWall(event.wall);
      if (event.notify) {
        loop.TimeChanged();
        woken = true;
      }
    }
    if (!woken) clock.Advance(wake_ms - elapsed());
  }
  return signal.firings;
}

std::vector<std::string> Walls(const std::vector<Firing>& firings) {
  std::vector<std::string> walls;
  for (const Firing& firing : firings) walls.push_back(firing.wall.substr(0, 19));
  return walls;
}

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;

struct Case {
  const char* name;
  const char* expression;
  const char* start;
  MachineEvent event;
  std::int64_t run_ms;
  std::vector<std::string> expected;  // the firings, to the second
};

TEST(ScheduleTimeChange, ADueTimeInAGapFiresOnceRightAfterIt) {
  const Case cases[] = {
      // Asleep from 23:00 to 08:00: the wait begun at 18:00 still had hours
      // to run, but the report of the resume brings the 08:30 firing back
      // to 08:30.
      {"resume before the due time", "0 30 8 * * *", "2024-05-20 18:00:00", {5 * kHour, 9 * kHour, nullptr, true},
       17 * kHour, {"2024-05-21 08:30:00"}},
      // Asleep past the due time: it fires once, at the resume.
      {"resume after the due time", "0 30 8 * * *", "2024-05-20 18:00:00", {5 * kHour, 11 * kHour, nullptr, true},
       17 * kHour, {"2024-05-21 10:00:00"}},
      // Twelve due times passed in a two-hour sleep: one firing, then the
      // schedule goes on at its pace.
      {"resume after many due times", "0 */10 * * * *", "2024-05-20 12:05:00", {0, 2 * kHour, nullptr, true},
       2 * kHour + 16 * kMinute, {"2024-05-20 14:05:00", "2024-05-20 14:10:00", "2024-05-20 14:20:00"}},
      // The clock set forward over the due time: one firing at once.
      {"clock set forward over it", "0 30 8 * * *", "2024-05-21 07:00:00", {kMinute, 0, "2024-05-21 09:00:00", true},
       12 * kHour, {"2024-05-21 09:00:00"}},
      // Set forward short of it: the due time is met, not half an hour late.
      {"clock set forward short of it", "0 30 8 * * *", "2024-05-21 06:00:00",
       {kMinute, 0, "2024-05-21 08:00:00", true}, 12 * kHour, {"2024-05-21 08:30:00"}},
      // Without a report the pass that ends the sleep notices the jump: the
      // due time it passed fires once, then the next.
      {"clock set forward, no report", "*/10 * * * * *", "2024-05-21 07:00:00",
       {13'000, 0, "2024-05-21 07:05:00", false}, 26'000,
       {"2024-05-21 07:00:10", "2024-05-21 07:05:02", "2024-05-21 07:05:10"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walls(RunSchedule(c.expression, c.start, c.run_ms, {c.event})), c.expected) << c.name;
  }
}

TEST(ScheduleTimeChange, AClockSetBackNeverFiresADueTimeTwice) {
  const Case cases[] = {
      // Fired at 08:30; at 08:40 the clock goes back to 08:00: 08:30 comes
      // again on the clock but does not fire again.
      {"a time of day", "0 30 8 * * *", "2024-05-21 08:29:00", {11 * kMinute, 0, "2024-05-21 08:00:00", true},
       25 * kHour, {"2024-05-21 08:30:00", "2024-05-22 08:30:00"}},
      // Every ten minutes, set back five minutes just after 10:00 fired:
      // less than its period, so 10:00 does not fire again.
      {"less than the period", "0 */10 * * * *", "2024-05-21 09:59:00",
       {2 * kMinute, 0, "2024-05-21 09:56:00", true}, 30 * kMinute,
       {"2024-05-21 10:00:00", "2024-05-21 10:10:00", "2024-05-21 10:20:00"}},
      // The same without a report: noticed at the next pass.
      {"less than the period, no report", "0 */10 * * * *", "2024-05-21 09:59:00",
       {2 * kMinute, 0, "2024-05-21 09:56:00", false}, 30 * kMinute,
       {"2024-05-21 10:00:00", "2024-05-21 10:10:00", "2024-05-21 10:20:00"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walls(RunSchedule(c.expression, c.start, c.run_ms, {c.event})), c.expected) << c.name;
  }
}

// Daylight-saving time, as in central Europe in 2024: on 31 March the
// clocks go from 02:00 to 03:00, on 27 October from 03:00 back to 02:00.
// Each night is run with the change reported and without (the loop then
// notices it at its next pass).
TEST(ScheduleTimeChange, DaylightSavingNights) {
  for (const bool notify : {true, false}) {
    const MachineEvent spring{2 * kHour, 0, "2024-03-31 03:00:00", notify};  // from 00:00
    const MachineEvent autumn{3 * kHour, 0, "2024-10-27 02:00:00", notify};  // from 00:00

    // A due time inside the missing hour fires once, right after the jump
    // (reported) or at the next pass (within half the time that was left).
    const std::vector<Firing> spring_daily = RunSchedule("0 30 2 * * *", "2024-03-31 00:00:00", 26 * kHour, {spring});
    ASSERT_EQ(spring_daily.size(), 2u) << notify;
    if (notify) {
      EXPECT_EQ(spring_daily[0].wall, "2024-03-31 03:00:00") << "right after the jump";
    } else {
      EXPECT_LT(At(spring_daily[0].wall.c_str()), At("2024-03-31 03:16:00"));
    }
    EXPECT_EQ(spring_daily[1].wall.substr(0, 19), "2024-04-01 02:30:00");

    // A due time inside the repeated hour fires once, not twice.
    const std::vector<Firing> autumn_daily = RunSchedule("0 30 2 * * *", "2024-10-27 00:00:00", 28 * kHour, {autumn});
    EXPECT_EQ(Walls(autumn_daily), (std::vector<std::string>{"2024-10-27 02:30:00", "2024-10-28 02:30:00"}))
        << notify;

    // Every ten minutes keeps its pace of ten minutes of elapsed time across
    // both jumps: no firing missing, none in a burst.
    // Both start an hour before the jump.
    for (const auto& [start, jump] : {std::pair{"2024-03-31 01:00:00", MachineEvent{kHour, 0, spring.wall, notify}},
                                      std::pair{"2024-10-27 02:00:00", MachineEvent{kHour, 0, autumn.wall, notify}}}) {
      const std::vector<Firing> firings = RunSchedule("0 */10 * * * *", start, 3 * kHour, {jump});
      ASSERT_GE(firings.size(), 17u) << start << " " << notify;
      for (std::size_t i = 1; i < firings.size(); ++i) {
        const auto gap_ms = static_cast<std::int64_t>(firings[i].elapsed_ms - firings[i - 1].elapsed_ms);
        EXPECT_NEAR(gap_ms, 10 * kMinute, 100) << start << (notify ? " reported: " : " noticed: ")
                                               << firings[i - 1].wall << " then " << firings[i].wall;
      }
    }
  }
}

}  // namespace
}  // namespace zv
