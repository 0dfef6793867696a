// Module parameters as a host reads and writes them: "GET-MODULE-PARAMETER"
// and "SET-MODULE-PARAMETER" through ExecutePluginCommand of zorvane.dll.

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>

#include "reference_host.h"

namespace {

using zhost::ReferenceHost;

// What came back in "RESULT": its variant type and its text.
struct Answer {
  // The variant type the module left in RESULT; names the module does not know come back as
  // VT_EMPTY, as "Colour" shows.
  VARTYPE type = VT_EMPTY;
  std::string text;
};

// Cuts the address to 32 bits and prints it in decimal, because ParentApp answers as VT_UI4; on a
// 64-bit build the upper half of the handle is dropped.
std::string Decimal(const void* handle) {
  return std::to_string(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle)));
}

// SetUp only loads the library and adds an instance; each test sends its own LOAD before asking
// anything, and TearDown unloads and releases that instance but leaves the library loaded.
class ModuleParams : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.LoadModule(L"zorvane.dll")) << "LoadLibrary failed: " << GetLastError();
    instance = host.AddInstance();
  }
  void TearDown() override {
    host.UnloadCommand(instance);
    host.Release(instance);
  }

  // A "LOAD" with its own registry path and section prefix.
  std::int32_t Load(const std::string& registry_path, const std::string& prefix) {
    // The host executable's module handle goes in as a 32-bit HANDLE, which is why ParentApp later
    // reads back as Decimal of the same handle; the path and prefix are the inputs the folder test
    // derives its expected paths from.
    return host.Command(instance, "LOAD", [&](TqelParamsList* params) {
      const auto exe = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
      zhost::AddInt(params, "HANDLE", static_cast<std::int32_t>(exe));
      zhost::AddText(params, "ApplicationName", "zhost.exe");
      zhost::AddText(params, "RegistryPath", registry_path);
      zhost::AddText(params, "INISectionPrefix", prefix);
    });
  }

  // Sends PARAM with an empty RESULT slot and reads RESULT back after the call; the command result
  // is expected to be 0 even for unknown names, which show up only as a VT_EMPTY answer.
  Answer Get(const std::string& name) {
    Answer answer;
    const std::int32_t result = host.Command(
        instance, "GET-MODULE-PARAMETER",
        [&](TqelParamsList* params) {
          zhost::AddText(params, "PARAM", name);
          zhost::AddNull(params, "RESULT");
        },
        [&](const TqelParamsList* params) {
          const TqelParamsListItem* item = zhost::Find(params, "RESULT");
          answer.type = item->Value.vt;
          answer.text = zhost::ValueText(item->Value);
        });
    EXPECT_EQ(result, 0) << name;
    return answer;
  }

  // The boolean answer of "SET-MODULE-PARAMETER" ("True"/"False").
  std::string Set(const std::string& name, const std::function<void(TqelParamsList*)>& value) {
    // Any parameter name, writable or not, still returns 0 from the command; refusal shows only as
    // "False" in RESULT.
    std::string answer;
    const std::int32_t result = host.Command(
        instance, "SET-MODULE-PARAMETER",
        [&](TqelParamsList* params) {
          zhost::AddText(params, "PARAM", name);
          // An empty function adds no VALUE item at all, which the module reads as null, as the
          // ModuleType and CustomCommands cases use.
          if (value) value(params);
          zhost::AddNull(params, "RESULT");
        },
        [&](const TqelParamsList* params) {
          const TqelParamsListItem* item = zhost::Find(params, "RESULT");
          EXPECT_EQ(item->Value.vt, VT_BOOL) << name;
          answer = zhost::ValueText(item->Value);
        });
    EXPECT_EQ(result, 0) << name;
    return answer;
  }
  // The variant type matters: Int passes an integer and Text a string, and ModuleType accepts the
  // first but refuses text that is not a number.
  static std::function<void(TqelParamsList*)> Int(std::int32_t v) {
    return [v](TqelParamsList* params) { zhost::AddInt(params, "VALUE", v); };
  }
  static std::function<void(TqelParamsList*)> Text(const std::string& v) {
    return [v](TqelParamsList* params) { zhost::AddText(params, "VALUE", v); };
  }

  ReferenceHost host;
  ReferenceHost::Instance instance;
};

TEST_F(ModuleParams, ExposeTheInstanceStateWithTheirTypes) {
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  const struct {
    const char* name;
    VARTYPE type;
    std::string text;
  } cases[] = {
      {"moduletype", VT_UI4, "8"},  // names ignore letter case
      {"ModuleLoadCount", VT_I4, "1"},
      {"ModuleEnabled", VT_UI4, "0"},
      {"LogTitle", VT_BSTR, "Zorvane"},
      {"DESCRIPTION", VT_BSTR, "Zorvane"},
      {"ModuleName", VT_BSTR, "zorvane.dll"},
      {"ApplicationFullName", VT_BSTR, "zhost.exe"},
      {"ModuleRegistryPath", VT_BSTR, "Software\\Zorvane\\Tests"},
      {"INISectionPrefix", VT_BSTR, "Zorvane/"},
      {"DisplayFullVersion", VT_BSTR, "1.0.0.0"},
      {"ModuleRegistryRoot1", VT_UI1, "2"},
      {"ModuleRegistryRoot2", VT_UI1, "1"},
      {"ModuleIndex", VT_UI4, std::to_string(instance.index)},
      {"ModuleHandle", VT_UI4, std::to_string(instance.handle)},
      {"ParentApp", VT_UI4, Decimal(GetModuleHandleW(nullptr))},
      {"ModuleDllHandle", VT_UI4, "0"},  // made by the export layer
      {"ParserItemsCount", VT_I4, "0"},
      {"TerminateNow", VT_BOOL, "False"},
      {"IsTemporaryLoad", VT_BOOL, "False"},
      {"TESTTRANSL", VT_BOOL, "False"},  // this process has no /TESTTRANSL
      {"ModuleConfigId", VT_BSTR, ""},
      {"CustomCommands", VT_BSTR, ""},
      {"Colour", VT_EMPTY, ""},
      {"Custom", VT_EMPTY, ""},  // "Custom" needs a name after it
  };
  // Each case is checked for both type and text, so a right value in the wrong variant type still
  // fails.
  for (const auto& c : cases) {
    const Answer answer = Get(c.name);
    EXPECT_EQ(answer.type, c.type) << c.name;
    EXPECT_EQ(answer.text, c.text) << c.name;
  }
  // A drive-letter path ending in a backslash, e.g. "C:\dir\"; the size check rules out a bare
  // "C:\".
  const std::string path = Get("ModulePath").text;
  EXPECT_TRUE(path.size() > 3 && path[1] == ':' && path.back() == '\\') << path;
  // Every name ends with CRLF, the last one included.
  EXPECT_EQ(Get("TranslatorComponentProperties").text,
            "CAPTION\r\nHINT\r\nTEXT\r\nTITLE\r\nCAPTIONS\r\nMsgNoData\r\nMsgWriteComplete\r\n"
            "MsgWriteCompleteError\r\nMessagesText\r\nColumns\r\n");
}

// From the path "...\Lab:1\Modules" the expected AppDataPath ends in "Lab 1"; from the prefix "{7:
// Cfg 7 }/Zorvane" the config id is "Cfg 7", trimmed; the data folder is AppDataPath + "Cfg 7\" +
// description.
TEST_F(ModuleParams, FoldersComeFromTheRegistryPathTheSectionPrefixAndTheDescription) {
  ASSERT_EQ(Load("Software\\Zorvane\\Suite\\Lab:1\\Modules", "{7: Cfg 7 }/Zorvane"), 0);
  char common[MAX_PATH] = {};
  // CSIDL_COMMON_APPDATA is the machine-wide application data folder, the base every expected path
  // here builds on.
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)));
  const std::string app_data = std::string(common) + "\\Lab 1\\";
  EXPECT_EQ(Get("AppDataPath").text, app_data);
  EXPECT_EQ(Get("ModuleConfigId").text, "Cfg 7");
  EXPECT_EQ(Get("ModuleDataPath").text, app_data + "Cfg 7\\Zorvane\\");
  // With an empty description the last folder falls back to "zorvane", the library's file name in
  // lower case without its extension.
  ASSERT_EQ(Set("Description", Text("")), "True");
  EXPECT_EQ(Get("ModuleDataPath").text, app_data + "Cfg 7\\zorvane\\") << "the library's name without a description";
}

TEST_F(ModuleParams, CustomValuesByNameByIndexAndCount) {
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  // The separators "_" and ":" after "Custom" are not part of the item names: the values read back
  // as "CustomSpeed" and "CustomMode".
  EXPECT_EQ(Set("Custom_Speed", Int(5)), "True");
  EXPECT_EQ(Set("Custom:Mode", Text("fast")), "True");
  const struct {
    const char* name;
    VARTYPE type;
    const char* text;
  } cases[] = {
      {"CustomSpeed", VT_I4, "5"},
      {"Custom speed", VT_I4, "5"},    // item names ignore letter case
      {"CustomCOUNT", VT_I4, "2"},
      {"Customcount", VT_NULL, ""},    // the item named count
      {"Custom_0", VT_I4, "5"},        // short names are indices
      {"Custom1", VT_BSTR, "fast"},
      {"Custom_2", VT_NULL, ""},
      {"customSpeed", VT_EMPTY, ""},   // the prefix's letter case counts
  };
  for (const auto& c : cases) {
    const Answer answer = Get(c.name);
    EXPECT_EQ(answer.type, c.type) << c.name;
    EXPECT_EQ(answer.text, c.text) << c.name;
  }
  // A short name writes by index as well: index 1 is Mode, so Mode becomes "slow".
  EXPECT_EQ(Set("Custom_1", Text("slow")), "True");
  EXPECT_EQ(Get("CustomMode").text, "slow");
  // Index 7 is past the two items, yet the answer is "True"; the count check below shows nothing
  // was added.
  EXPECT_EQ(Set("Custom_7", Int(1)), "True") << "an index beyond the count changes nothing";
  EXPECT_EQ(Get("CustomCOUNT").text, "2");
  // Writing CustomCOUNT with no VALUE empties the list: the count drops to 0 and Speed reads as
  // null.
  EXPECT_EQ(Set("CustomCOUNT", {}), "True");
  EXPECT_EQ(Get("CustomCOUNT").text, "0");
  EXPECT_EQ(Get("CustomSpeed").type, VT_NULL);
}

TEST_F(ModuleParams, EnabledTypesFollowSetState) {
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  // Enabling first and disabling second makes the "0" check follow a real change instead of
  // matching the default from the load.
  for (const std::int32_t state : {1, 0}) {
    const auto fill = [&](TqelParamsList* params) { zhost::AddInt(params, "RESULT", state); };
    EXPECT_EQ(host.Command(instance, "SET-STATE", fill), 0);
    EXPECT_EQ(Get("ModuleEnabled").text, state == 1 ? "8" : "0");
  }
}

TEST_F(ModuleParams, ParserItemsByIndexExtendTheItems) {
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  const auto items = [](TqelParamsList* params) { zhost::AddText(params, "ITEMS", "Weight|W|Float|g\r\nTare|T||"); };
  ASSERT_EQ(host.Command(instance, "SET-ITEMS", items), 0);
  // Asking for index 5 is what grows the list, so this read must come before the count check:
  // index 5 gives 6 items, the four added ones being empty "||String|" lines.
  const Answer fifth = Get("ParserItemName005");
  EXPECT_EQ(fifth.type, VT_BSTR);
  EXPECT_EQ(fifth.text, "");
  EXPECT_EQ(Get("ParserItemsCount").text, "6");
  // Each line reads "description|name|type|unit": the name of item 0 is "W" and the description of
  // item 1 is "Tare".
  EXPECT_EQ(Get("ParserItemName000").text, "W");
  EXPECT_EQ(Get("ParserItemDesc1").text, "Tare");
  const Answer type = Get("ParserItemType000");
  EXPECT_EQ(type.type, VT_I1);
  EXPECT_EQ(type.text, "5");
  EXPECT_EQ(Get("ParserItemType001").text, "17");
  EXPECT_EQ(Get("ParserItemNamexyz").text, "") << "not a number: index -1";
  EXPECT_EQ(Get("ParserItemType-01").text, "0");
  EXPECT_EQ(Get("parseritemname000").type, VT_EMPTY) << "the prefix's letter case counts";
  // Unlike CustomCommands, the items are joined by CRLF with none after the last.
  EXPECT_EQ(Get("ParserItems").text,
            "Weight|W|Float|g\r\nTare|T||\r\n||String|\r\n||String|\r\n||String|\r\n||String|");

  // Writing ParserItems replaces the whole list: six items become one.
  EXPECT_EQ(Set("ParserItems", Text("One|1|Integer|")), "True");
  EXPECT_EQ(Get("ParserItemsCount").text, "1");
}

TEST_F(ModuleParams, WritesTheWritableAndRefusesTheRest) {
  ASSERT_EQ(host.LoadCommand(instance, "Software\\Zorvane\\Tests"), 0);
  EXPECT_EQ(Set("Colour", Text("red")), "False");
  EXPECT_EQ(Get("Colour").type, VT_EMPTY);
  EXPECT_EQ(Set("ModuleLoadCount", Int(7)), "False") << "read-only";
  EXPECT_EQ(Get("ModuleLoadCount").text, "1");

  EXPECT_EQ(Set("ModuleType", Text("not a number")), "False");
  EXPECT_EQ(Get("ModuleType").text, "8");
  // 0x8C is 140 in decimal; a null VALUE then sets 0, and a missing VALUE is accepted because it
  // reads as null.
  EXPECT_EQ(Set("ModuleType", Int(0x8C)), "True");
  EXPECT_EQ(Get("ModuleType").text, "140");
  EXPECT_EQ(Set("ModuleType", [](TqelParamsList* params) { zhost::AddNull(params, "VALUE"); }), "True");
  EXPECT_EQ(Get("ModuleType").text, "0");
  EXPECT_EQ(Set("ModuleType", {}), "True") << "no VALUE reads as null";

  // Parameter names ignore letter case when writing too.
  EXPECT_EQ(Set("logtitle", Text("Scheduler")), "True");
  EXPECT_EQ(Get("LogTitle").text, "Scheduler");
  EXPECT_EQ(Set("EventsSupported", Text("PORT-OPEN")), "True");
  EXPECT_EQ(Get("EventsSupported").text, "PORT-OPEN");
  // 0x1234 reads back as 4660.
  EXPECT_EQ(Set("OWNERFORM", Int(0x1234)), "True");
  EXPECT_EQ(Get("OWNERFORM").text, "4660");
  // Each write appends the text plus CRLF, so two identical writes leave two lines.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Set("CustomCommands", Text("Menu|Item||1|0")), "True");
  EXPECT_EQ(Get("CustomCommands").text, "Menu|Item||1|0\r\nMenu|Item||1|0\r\n") << "every text is appended";

  // Without PARAM both commands return PLUGIN_RESULT_NOT_HANDLED instead of 0.
  EXPECT_EQ(host.Command(instance, "GET-MODULE-PARAMETER"), PLUGIN_RESULT_NOT_HANDLED) << "no PARAM";
  EXPECT_EQ(host.Command(instance, "SET-MODULE-PARAMETER"), PLUGIN_RESULT_NOT_HANDLED) << "no PARAM";
}

}  // namespace
