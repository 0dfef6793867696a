/*
 * Keeps the list's events in a vector of unique_ptrs, so whatever leaves the vector is freed. Add
 * builds each event on the list's clock and raises OnEventAdded, while Append takes back an event
 * from ExtractAll without raising it.
 */
#include "cron/sch_event_list_win.h"

#include <utility>

namespace zv {

TScheduledEvent& TSchEventList::Add(std::string name) {
  items_.push_back(std::make_unique<TScheduledEvent>(std::move(name), *clock_));
  TScheduledEvent& event = *items_.back();
  if (OnEventAdded) OnEventAdded(this, &event);
  return event;
}

void TSchEventList::Delete(std::size_t index) {
  // Moved out first, the event is freed only after erase, when the vector no longer holds it; at()
  // throws on a bad index before anything changes.
  std::unique_ptr<TScheduledEvent> event = std::move(items_.at(index));
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::vector<std::unique_ptr<TScheduledEvent>> TSchEventList::ExtractAll() { return std::exchange(items_, {}); }

TScheduledEvent& TSchEventList::Append(std::unique_ptr<TScheduledEvent> event) {
  items_.push_back(std::move(event));
  return *items_.back();
}

void TSchEventList::Clear() {
  while (!items_.empty()) {
    // As in Delete, the event is popped before it is freed.
    std::unique_ptr<TScheduledEvent> event = std::move(items_.back());
    items_.pop_back();
  }
}

}  // namespace zv
