#pragma once
// The search for the next due time without its pass over years that have no
// due day: every year walked month by month and day by day. Same answers as
// NextCronTime, only slower for expressions that are seldom or never due;
// the tests hold the two to each other.

#include "cron/cron_expression.h"

namespace zv::cron_detail {

TDateTime NextCronTimeByFullWalk(const TChronSchedule& schedule, TDateTime previous, TDateTime start_time = 0,
                                 TDateTime end_time = 0);

}  // namespace zv::cron_detail
