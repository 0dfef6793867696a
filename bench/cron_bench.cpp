// Cron expressions: the parse, and the search chained the way a schedule
// thread runs it (next = NextCronTime(next), from 2024-01-01, starting again
// at 2037-01-01 or when there is no next time). One iteration is one call.
// "ref_ns" is the per-call time (median) of the fastest public C/C++ cron
// libraries with a seconds field on the same kind of machine; the goal is a
// third of it. Run with --benchmark_repetitions=5 for medians.

#include <benchmark/benchmark.h>

#include <string>

#include "cron/cron_expression.h"

namespace {

using namespace zv;

struct Case {
  const char* expression;
  double reference_ns;
};

constexpr Case kCases[] = {
    {"0 */5 * * * *", 476},   {"0 30 8 * * 1-5", 888},  {"*/10 * * * * *", 301},
    {"0 0 0 1 * *", 2257},    {"0 0 0 29 2 *", 11428},  {"0 15 8-17 * * *", 621},
    {"0 0 12 * * 6,7", 910},  {"0 0 0 30 2 *", 21000},  // never due
};

void Parse(benchmark::State& state, const Case& c) {
  TChronSchedule schedule;
  for (auto _ : state) {
    ParseCronExpression(c.expression, schedule);
    benchmark::DoNotOptimize(schedule);
  }
}

void Next(benchmark::State& state, const Case& c) {
  TChronSchedule schedule;
  ParseCronExpression(c.expression, schedule);
  const TDateTime first = EncodeDate(2024, 1, 1);
  const TDateTime last = EncodeDate(2037, 1, 1);
  TDateTime next = first;
  for (auto _ : state) {
    next = NextCronTime(schedule, next);
    if (next == 0 || next >= last) next = first;
    benchmark::DoNotOptimize(next);
  }
  state.counters["ref_ns"] = c.reference_ns;
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("CronParse/") + c.expression).c_str(), Parse, c);
  }
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("CronNext/") + c.expression).c_str(), Next, c);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
