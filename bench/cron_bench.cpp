// Cron expressions: the parse, and the search chained the way a schedule
// thread runs it (next = NextCronTime(next), from 2024-01-01, starting again
// at 2037-01-01 or when there is no next time). One iteration is one call.
// "ref_ns" is the per-call time (median) of the fastest public C/C++ cron
// libraries with a seconds field on the same kind of machine; the goal is a
// third of it. "allocs" is the heap allocations per parse. Run with
// --benchmark_repetitions=5 for medians.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "base/errors.h"
#include "cron/cron_expression.h"

// Every allocation of the program is counted, so a benchmark can report how
// many its iterations made.
namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using namespace zv;

struct Case {
  const char* expression;
  double reference_ns;  // 0: no reference figure
};

constexpr Case kCases[] = {
    {"0 */5 * * * *", 476},   {"0 30 8 * * 1-5", 888},  {"*/10 * * * * *", 301},
    {"0 0 0 1 * *", 2257},    {"0 0 0 29 2 *", 11428},  {"0 15 8-17 * * *", 621},
    {"0 0 12 * * 6,7", 910},  {"0 0 0 30 2 *", 21000},  // never due
    {"0 0 0 31 4,6,9,11 *", 0},                          // never due
    {"0 0 9 29 2 1", 0},                                 // 29 February on a Monday: every 28 years or so
};

void Parse(benchmark::State& state, const Case& c) {
  TChronSchedule schedule;
  const long long allocations = g_allocations.load();
  for (auto _ : state) {
    ParseCronExpression(c.expression, schedule);
    benchmark::DoNotOptimize(schedule);
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(g_allocations.load() - allocations),
                                                benchmark::Counter::kAvgIterations);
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
  if (c.reference_ns > 0) state.counters["ref_ns"] = c.reference_ns;
}

// An expression that no day can match and whose walk would outrun the
// search's loop tests: the search gives up with "Invalid cron format".
void GivesUp(benchmark::State& state, const char* expression) {
  TChronSchedule schedule;
  ParseCronExpression(expression, schedule);
  const TDateTime from = EncodeDate(2024, 1, 1);
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(NextCronTime(schedule, from));
      state.SkipWithError("the search did not give up");
      break;
    } catch (const Exception&) {
    }
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("CronParse/") + c.expression).c_str(), Parse, c);
  }
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("CronNext/") + c.expression).c_str(), Next, c);
  }
  for (const char* expression : {"0 0 0 31 2,4,6,9,11 *", "0 0 0 * * 8"}) {
    benchmark::RegisterBenchmark((std::string("CronNextGivesUp/") + expression).c_str(), GivesUp, expression);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
