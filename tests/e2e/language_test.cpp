// The module's language as a host sets it: "LANGUAGE" with "LOAD" switches
// the instance's texts (the log lines of its tasks) to the language file's
// translation beside the module, and back.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference_host.h"

namespace {

using zhost::ReferenceHost;

std::string TempIniFile() {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + "zv_language_" + std::to_string(GetCurrentProcessId()) + ".ini";
}

// Pumps until a log line of the instance holds `text`, clearing what was
// collected before.
bool LogShows(ReferenceHost& host, const std::string& text) {
  host.ClearRecords();
  bool seen = false;
  host.Pump(5000, [&] {
    for (const zhost::LogLine& line : host.Log()) {
      if (line.text.find(text) != std::string::npos) seen = true;
    }
    return seen;
  });
  return seen;
}

TEST(Language, LanguageWithLoadSwitchesTheTaskLogLinesAndBack) {
  const std::string ini = TempIniFile();
  ASSERT_TRUE(zhost::WriteTaskSettings(ini, {"0000000A||SEND||CRON||*;*;*;*;*;*||ping"}));
  ReferenceHost host;
  ASSERT_TRUE(host.LoadModule(L"zorvane.dll"));
  const auto instance = host.AddInstance();
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests\\Language", ini), 0);
  EXPECT_TRUE(LogShows(host, "Executing task: Send data")) << "the file's default language is English";

  // A "LOAD" nested in the first one does nothing but apply its language.
  auto set_language = [&](const char* code) {
    host.Command(instance, "LOAD", [&](TqelParamsList* params) { zhost::AddText(params, "LANGUAGE", code); });
    host.Command(instance, "UNLOAD", [&](TqelParamsList* params) { zhost::AddText(params, "INI-FILE", ini); });
  };
  set_language("DE");
  EXPECT_TRUE(LogShows(host, "Aufgabe wird ausgef")) << "German after LANGUAGE DE";
  set_language("EN");
  EXPECT_TRUE(LogShows(host, "Executing task: Send data")) << "English again after LANGUAGE EN";

  host.UnloadCommand(instance);
  host.Release(instance);
  host.UnloadModule();
  DeleteFileA(ini.c_str());
}

}  // namespace
