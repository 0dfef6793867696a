// The INI engine against the Win32 profile API on the same file, in one run
// (Windows build, run under Wine): load, 100,000 random reads, 10,000 writes
// and save with TBigIniFile; then the same reads with GetPrivateProfileStringA.
// The profile API is slow, so it reads the same sequence only until a time
// budget is spent, and its time for all the reads is scaled from that sample.
//
//   bench_ini_win.exe [budget_seconds]     (default 10)

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ini_bench_data.h"
#include "settings/ini_file.h"

namespace {

using namespace zv;
using namespace zv::bench;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string TempPath(const char* name) {
  char folder[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  return std::string(folder, length) + name;
}

}  // namespace

int main(int argc, char** argv) {
  const double budget_ms = (argc > 1 ? std::atof(argv[1]) : 10.0) * 1000.0;
  const std::string path = TempPath("zv_ini_bench.ini");
  const std::string saved = TempPath("zv_ini_bench_saved.ini");
  {
    std::ofstream out(path, std::ios::binary);
    out << MakeIniText();
  }
  const auto reads = MakeReads();
  const auto writes = MakeWrites();
  std::printf("file: %d sections x %d keys, %s\n", kSections, kKeysPerSection, path.c_str());

  // TBigIniFile.
  auto start = Clock::now();
  TBigIniFile ini(path);
  const double load_ms = MsSince(start);

  start = Clock::now();
  std::size_t total_length = 0;
  for (const Access& read : reads) total_length += ini.ReadString(read.section, read.key, "").size();
  const double reads_ms = MsSince(start);
  std::size_t misses = 0;  // checked apart, so that the check is not timed
  for (const Access& read : reads) {
    if (ini.ReadString(read.section, read.key, "") != ValueOf(read.s, read.k)) ++misses;
  }
  if (total_length == 0) ++misses;

  TBigIniFile copy(saved);
  copy.LoadFromBytes(ini.SaveToBytes());
  start = Clock::now();
  for (const Access& write : writes) copy.WriteString(write.section, write.key, "changed");
  const double writes_ms = MsSince(start);
  start = Clock::now();
  copy.UpdateFile();
  const double save_ms = MsSince(start);

  std::printf("TBigIniFile: load %.1f ms, %d reads %.1f ms (%.3f us/read, %zu wrong), %d writes %.1f ms, save %.1f ms\n",
              load_ms, kReads, reads_ms, reads_ms * 1000.0 / kReads, misses, kWrites, writes_ms, save_ms);

  // The profile API: the first call reads the file; then the same reads in
  // the same order until the budget is spent.
  char buffer[256];
  start = Clock::now();
  GetPrivateProfileStringA(reads[0].section.c_str(), reads[0].key.c_str(), "", buffer, sizeof buffer, path.c_str());
  const double api_first_ms = MsSince(start);

  int done = 0;
  std::size_t api_misses = 0;
  start = Clock::now();
  while (done < kReads && (done % 100 != 0 || MsSince(start) < budget_ms)) {
    const Access& read = reads[static_cast<std::size_t>(done)];
    GetPrivateProfileStringA(read.section.c_str(), read.key.c_str(), "", buffer, sizeof buffer, path.c_str());
    if (ValueOf(read.s, read.k) != buffer) ++api_misses;
    ++done;
  }
  const double api_sample_ms = MsSince(start);
  const double api_reads_ms = api_sample_ms * kReads / done;

  std::printf("GetPrivateProfileStringA: first call %.1f ms, %d of %d reads timed in %.1f ms (%.3f us/read, %zu wrong),"
              " scaled to %d reads: %.1f ms\n",
              api_first_ms, done, kReads, api_sample_ms, api_sample_ms * 1000.0 / done, api_misses, kReads,
              api_reads_ms);
  std::printf("ratio, reads: %.0fx faster\n", api_reads_ms / reads_ms);
  std::printf("ratio, first access + reads: %.0fx faster\n", (api_first_ms + api_reads_ms) / (load_ms + reads_ms));

  DeleteFileA(path.c_str());
  DeleteFileA(saved.c_str());
  return misses == 0 && api_misses == 0 ? 0 : 1;
}
