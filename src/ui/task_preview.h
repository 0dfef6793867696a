#pragma once
// The editor's advice for the task being edited: its next three due times
// as the task engine computes them (task line -> schedule text ->
// NextCronTime), the engine's own error for a line it would refuse, or
// what triggers a task that has no schedule.

#include <string>

#include "base/datetime.h"

namespace zv {

// `line` without its identifier ("OPEN||DAILY||08:30;NN;1;1||Line-1").
std::string TaskPreviewText(const std::string& line, TDateTime now);

}  // namespace zv
