// Threads saving and loading one INI file at once, each its own section:
// every load finds the file whole and the thread's own last save in it,
// however the others' saves interleave (each save reads the whole file,
// changes its section and writes it all back, so without the file's lock
// one thread's save would undo another's).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "settings/cfg_options.h"
#include "settings/settings_ops.h"
#include "settings_test_support.h"

namespace zv {
namespace {

const char* const kModuleList =
    "Left,Left\nTop,Top\nHeight,Height\nWidth,Width\n;---short---\nlstTasks.Strings,Tasks\n";

// Settings whose every value derives from `n`, so a mix of two saves shows.
void FillFrom(int n, TDataSourceCfg& cfg) {
  cfg.Left = n;
  cfg.Top = n + 1;
  cfg.Height = n + 2;
  cfg.Width = n + 3;
  cfg.lstTasks_Strings.Clear();
  for (int i = 0; i <= n % 9; ++i) {
    cfg.lstTasks_Strings.Add("task " + std::to_string(n) + " line " + std::to_string(i) + " %  \xFC");
  }
}

bool Consistent(const TDataSourceCfg& cfg) {
  TDataSourceCfg expected;
  FillFrom(cfg.Left, expected);
  return cfg.Top == expected.Top && cfg.Height == expected.Height && cfg.Width == expected.Width &&
         cfg.lstTasks_Strings.Text() == expected.lstTasks_Strings.Text();
}

TEST(SettingsStoreStress, ThreadsSaveAndLoadOneIniFile) {
  testing::TempFolder folder;
  TStringList list;
  list.SetText(kModuleList);
  SettingsStoreLocation location;
  location.ini_file = folder.File("shared.ini");
  location.section_prefix = "Plugins";

  {
    TDataSourceCfg first;
    FillFrom(100, first);
    ASSERT_TRUE(SaveSettings(location, list, first));
  }

  constexpr int kThreads = 4;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::atomic<int> saves{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      SettingsStoreLocation own = location;
      own.section_prefix = "Thread" + std::to_string(t);
      for (int n = 1000 * (t + 1); std::chrono::steady_clock::now() < deadline; ++n) {
        TDataSourceCfg mine;
        FillFrom(n, mine);
        if (!SaveSettings(own, list, mine)) ++failures;
        ++saves;
        TDataSourceCfg seen;
        if (!LoadSettings(own, list, seen) || seen.Left != n || !Consistent(seen)) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("%d saves and loads by %d threads\n", saves.load(), kThreads);
  EXPECT_EQ(failures.load(), 0);

  // The last save is what the file holds.
  TDataSourceCfg last;
  FillFrom(4242, last);
  ASSERT_TRUE(SaveSettings(location, list, last));
  TDataSourceCfg loaded;
  ASSERT_TRUE(LoadSettings(location, list, loaded));
  EXPECT_EQ(loaded.Left, 4242);
  EXPECT_TRUE(Consistent(loaded));
  EXPECT_EQ(folder.FileCount(), 1u) << "no temporary files left";
}

}  // namespace
}  // namespace zv
