// The Win32 components that form descriptions and settings name: each
// publishes its properties and events under its stored class name.

#include <gtest/gtest.h>

#include <vector>

#include "component/class_desc.h"
#include "cron/scheduled_event_win.h"
#include "platform/timer_ex_win.h"
#include "tasks/global_hot_key_win.h"

namespace zv {
namespace {

TEST(PublishedClasses, PublishTheirPropertiesAndEvents) {
  const struct {
    const ClassDesc& desc;
    const char* name;
    std::vector<const char*> properties;
  } kCases[] = {
      {TqelTimerEx::StaticClass(), "TqelTimerEx", {"Enabled", "Interval", "OnTimer"}},
      {TqelGlobalHotKey::StaticClass(), "TqelGlobalHotKey", {"Active", "HotKey", "OnKeyDown"}},
      {TScheduledEvent::StaticClass(),
       "TScheduledEvent",
       {"Name", "SignalType", "MaxRuns", "RunCount", "Running", "OnSchedule", "OnStarted", "OnStopped", "OnExpired",
        "OnFinished", "OnRunLimit"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.desc.Name(), c.name);
    for (const char* property : c.properties) {
      EXPECT_NE(c.desc.FindProperty(property), nullptr) << c.name << "." << property;
    }
  }
}

}  // namespace
}  // namespace zv
