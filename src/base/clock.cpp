#include "base/clock.h"

#include "base/system.h"

namespace zv {
namespace {

class LocalClock final : public Clock {
 public:
  TDateTime Now() const override {
    const sys::LocalTime t = sys::ReadLocalTime();
    TDateTime result = 0;
    TryEncodeDateTime({t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}, result);
    return result;
  }
  std::uint64_t TickCount64() const override { return sys::ReadTickCount64(); }
};

}  // namespace

const Clock& SystemClock() {
  static const LocalClock clock;
  return clock;
}

}  // namespace zv
