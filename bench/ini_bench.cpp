// The INI engine on a file of 100,000 keys in 1,000 sections: load, 100,000
// random reads, 10,000 writes, save. Each benchmark iteration is one whole
// phase; "per_op" is the time of one read or write.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ini_bench_data.h"
#include "settings/ini_file.h"

namespace {

namespace fs = std::filesystem;
using namespace zv;
using namespace zv::bench;

// The file is made once, on first use, under a name with a random number, and later calls return
// the same path; main removes it after all benchmarks have run.
const std::string& SourceFile() {
  static const std::string path = [] {
    const fs::path file = fs::temp_directory_path() / ("zv_ini_bench_" + std::to_string(std::random_device{}()) + ".ini");
    std::ofstream(file, std::ios::binary) << MakeIniText();
    return file.string();
  }();
  return path;
}

void Load(benchmark::State& state) {
  for (auto _ : state) {
    TBigIniFile ini(SourceFile());
    // Querying the last section keeps the compiler from discarding the loaded object.
    benchmark::DoNotOptimize(ini.SectionExists("Section999"));
  }
  // Bytes processed equal iterations × file size, so the report shows load throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(SourceFile())));
}

void RandomReads(benchmark::State& state) {
  const TBigIniFile ini(SourceFile());
  const auto reads = MakeReads();
  std::size_t misses = 0;
  for (auto _ : state) {
    for (const Access& read : reads) {
      const std::string value = ini.ReadString(read.section, read.key, "");
      // Every read pair lies within the generated file, whose values are never empty, so an empty
      // result can only be a miss.
      if (value.empty()) ++misses;
    }
  }
  if (misses != 0) state.SkipWithError("a read missed");
  state.SetItemsProcessed(state.iterations() * kReads);
  // Passing kIsRate with kInvert turns the operation count into seconds per operation: 100,000
  // reads in 20 ms give 200 ns per read.
  state.counters["per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kReads), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void LoadAndReads(benchmark::State& state) {
  const auto reads = MakeReads();
  for (auto _ : state) {
    const TBigIniFile ini(SourceFile());
    for (const Access& read : reads) benchmark::DoNotOptimize(ini.ReadString(read.section, read.key, ""));
  }
}

void Writes(benchmark::State& state) {
  const auto writes = MakeWrites();
  for (auto _ : state) {
    state.PauseTiming();
    {
      // The empty path means the object reads nothing at construction; LoadFromBytes fills it
      // while timing is paused.
      TBigIniFile ini("");
      std::ifstream in(SourceFile(), std::ios::binary);
      ini.LoadFromBytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
      state.ResumeTiming();
      // Key indices run up to 110, so writes with an index from 100 to 110, about one in ten, add
      // a key instead of changing one.
      for (const Access& write : writes) ini.WriteString(write.section, write.key, "changed");
      // Timing is paused again before the closing brace, so destroying the object is not timed
      // either.
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
  state.counters["per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kWrites), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Save(benchmark::State& state) {
  // Saving goes to a separate ".out" file, so the shared source file stays as generated for the
  // other benchmarks.
  const std::string target = SourceFile() + ".out";
  TBigIniFile ini(target);
  {
    std::ifstream in(SourceFile(), std::ios::binary);
    ini.LoadFromBytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  int round = 0;
  for (auto _ : state) {
    // The value rises each round, so every UpdateFile call has a changed value to write.
    ini.WriteInteger("Section0", "Key0", ++round);  // something to write
    ini.UpdateFile();
  }
  // Bytes processed use the size of the saved file, which matches the source except for Key0's
  // value.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(target)));
  std::error_code ignored;
  fs::remove(target, ignored);
}

BENCHMARK(Load)->Unit(benchmark::kMillisecond);
BENCHMARK(RandomReads)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndReads)->Unit(benchmark::kMillisecond);
BENCHMARK(Writes)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Unit(benchmark::kMillisecond);

}  // namespace

// A custom main, instead of BENCHMARK_MAIN, lets the temporary file be deleted after every
// benchmark has run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove(SourceFile(), ignored);
  return 0;
}
