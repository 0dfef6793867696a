#pragma once
// TSchEventList: the scheduled events of a task list, owned by the list
// (deleting, clearing or freeing it stops and frees them).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/object.h"
#include "component/event.h"
#include "cron/scheduled_event_win.h"

namespace zv {

class TSchEventList : public TObject {
 public:
  explicit TSchEventList(const Clock& clock = SystemClock()) : clock_(&clock) {}
  ~TSchEventList() override { Clear(); }

  // Creates an event with that name, appends it, then raises OnEventAdded.
  TScheduledEvent& Add(std::string name);
  TScheduledEvent& Items(std::size_t index) const { return *items_.at(index); }
  std::size_t Count() const { return items_.size(); }
  void Delete(std::size_t index);
  // Frees the events, the last first.
  void Clear();
  // Takes every event out, in order, as it is (running or not).
  std::vector<std::unique_ptr<TScheduledEvent>> ExtractAll();
  // Appends an event taken out of a list; OnEventAdded is not raised.
  TScheduledEvent& Append(std::unique_ptr<TScheduledEvent> event);

  // (Sender: the list, the new event).
  Event<void(TObject* sender, TScheduledEvent* event)> OnEventAdded;

 private:
  const Clock* clock_;
  std::vector<std::unique_ptr<TScheduledEvent>> items_;
};

}  // namespace zv
