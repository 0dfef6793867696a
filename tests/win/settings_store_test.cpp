// The settings store with the real registry of the Wine prefix (keys of
// this test's own below HKEY_CURRENT_USER, removed afterwards) and INI files
// in a temporary folder, alone and as the plug-in object runs it.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../settings/settings_test_support.h"
#include "component/class_builder.h"
#include "platform/named_lock_win.h"
#include "platform/registry_win.h"
#include "plugin/call_record.h"
#include "plugin/params_list.h"
#include "plugin/plugin_object.h"
#include "settings/cfg_options.h"
#include "settings/wregistry.h"

namespace zv {
namespace {

using testing::TempFolder;

// Each line maps a property to its stored name; a short save in RoundTrip writes the entries above
// the ";---short---" line but not lstTasks.Strings below it.
const char* const kModuleList =
    "Left,Left\nTop,Top\nHeight,Height\nWidth,Width\n;---short---\nlstTasks.Strings,Tasks\n";
// Spaces, "%", "+" and letters beyond ASCII (Windows-1252: a-umlaut,
// u-umlaut, the euro sign).
const char* const kTaskLines =
    "1A2B3C4D||OPEN||DAILY||08:30;NN;1;1||Line-1\r\n"
    "5E6F7A8B||SEND||HOURLY||15;NN;1;1||AT  +CSQ 100% \xE4rger \xFC\x80\r\n"
    "9C0D1E2F||EVENT||EVENT||PORT-OPEN||  two  spaces  \r\n";

// Widens byte by byte, which is correct only for ASCII; every path and name passed here is ASCII.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A key of this test below a root, removed with everything in it at the end.
class TestKey {
 public:
  TestKey(HKEY root, std::string parent) : root_(root), parent_(std::move(parent)) {
    // The process id and tick count keep repeated or parallel runs from sharing a key.
    path_ = parent_ + "\\Run" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount64());
  }
  ~TestKey() {
    // The whole tree goes first, so the parents below may be empty enough to delete.
    RegDeleteTreeW(root_, Wide(path_).c_str());
    // The parents go only when nothing else is left in them.
    std::string parent = parent_;
    // RegDeleteKeyW fails on a key that still has subkeys, so for "Software\\Zorvane Tests" the
    // loop removes "Zorvane Tests" if empty, then stops at "Software", which holds other keys.
    while (!parent.empty() && RegDeleteKeyW(root_, Wide(parent).c_str()) == ERROR_SUCCESS) {
      const std::size_t cut = parent.rfind('\\');
      parent = cut == std::string::npos ? "" : parent.substr(0, cut);
    }
  }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  const std::string& Path() const { return path_; }
  bool Exists(const std::string& subkey = "") const {
    HKEY key = nullptr;
    const std::string path = subkey.empty() ? path_ : path_ + "\\" + subkey;
    // Opened only to test whether it exists.
    if (RegOpenKeyExW(root_, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // The value's type, or REG_NONE when there is none; its bytes in `data`.
  DWORD Read(const std::string& name, std::string* data = nullptr, const std::string& subkey = "") const {
    const std::string path = subkey.empty() ? path_ : path_ + "\\" + subkey;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first call passes no buffer and only learns the size; RRF_RT_ANY accepts any type, so
    // the caller sees the real type.
    if (RegGetValueW(root_, Wide(path).c_str(), Wide(name).c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                     &size) != ERROR_SUCCESS) {
      return REG_NONE;
    }
    std::string bytes(size, '\0');
    RegGetValueW(root_, Wide(path).c_str(), Wide(name).c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, bytes.data(),
                 &size);
    // Trimmed to the size the second call reported.
    bytes.resize(size);
    if (data != nullptr) *data = bytes;
    return type;
  }
  // A REG_SZ value as 8-bit text.
  std::string Text(const std::string& name) const {
    std::string bytes;
    if (Read(name, &bytes) != REG_SZ) return "<not REG_SZ>";
    std::string text;
    // Reads little-endian UTF-16 pairs up to the terminator; characters outside ASCII become '?'.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const wchar_t ch = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8);
      if (ch == L'\0') break;
      text.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    }
    return text;
  }
  void WriteString(const std::string& name, const std::wstring& text) const {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root_, Wide(path_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

 private:
  HKEY root_;
  std::string parent_;
  std::string path_;
};

class RealRegistryStore : public ::testing::Test {
 protected:
  // Only HKEY_CURRENT_USER is used, with no second root, so a refused write fails rather than
  // going elsewhere.
  std::unique_ptr<TWreg> Store(const std::string& list, const std::string& ini = "") {
    auto store = std::make_unique<TWreg>();
    store->RegistryRoot = TRegistryRoot::rrHKEY_CURRENT_USER;
    store->SecondRegistryRoot = TRegistryRoot::rrNone;
    store->RegistryPath = "\\" + key_.Path();
    store->INIFile = ini;
    store->Components().SetText(list);
    store->SetRegistry(&win::SystemRegistry());
    store->SetNamedLocks(win::SystemNamedLocks());
    return store;
  }

  // Members are destroyed in reverse order: the temporary folder first, then the key.
  TestKey key_{HKEY_CURRENT_USER, "Software\\Zorvane Tests"};
  TempFolder folder_;
};

TEST_F(RealRegistryStore, SettingsObjectRoundTripsWithItsStoredForms) {
  TDataSourceCfg saved;
  saved.Left = -20;
  saved.Top = 30;
  saved.Height = 500;
  saved.Width = 700;
  saved.lstTasks_Strings.SetText(kTaskLines);
  ASSERT_TRUE(Store(kModuleList)->SaveProperties(saved));

  // Integers are stored as four-byte REG_DWORD values; the expected bytes follow.
  EXPECT_EQ(key_.Read("Left"), static_cast<DWORD>(REG_DWORD));
  std::string left;
  key_.Read("Left", &left);
  ASSERT_EQ(left.size(), 4u);
  EXPECT_EQ(left, std::string("\xEC\xFF\xFF\xFF", 4));
  const std::string tasks = key_.Text("Tasks");
  // No raw CR remains: line breaks are stored as %0D%0A, and the last line's break ends the value.
  EXPECT_EQ(tasks.find('\r'), std::string::npos);
  EXPECT_EQ(tasks.rfind("%0D%0A"), tasks.size() - 6) << tasks;
  // "AT  +CSQ" becomes "AT+ %2BCSQ": a space followed by another space turns into '+', '+' is
  // escaped as %2B, and '%' is doubled.
  EXPECT_NE(tasks.find("AT+ %2BCSQ 100%% %C3%A4rger %C3%BC%E2%82%AC%0D%0A"), std::string::npos) << tasks;
  EXPECT_NE(tasks.find("||+ two+ spaces+ %0D%0A"), std::string::npos) << tasks;

  TDataSourceCfg loaded;
  ASSERT_TRUE(Store(kModuleList)->LoadProperties(loaded));
  EXPECT_EQ(loaded.Left, -20);
  EXPECT_EQ(loaded.Top, 30);
  EXPECT_EQ(loaded.Height, 500);
  EXPECT_EQ(loaded.Width, 700);
  // Loading restores the exact text, CRLFs, runs of spaces and Windows-1252 bytes included.
  EXPECT_EQ(loaded.lstTasks_Strings.Text(), kTaskLines);
}

TEST_F(RealRegistryStore, FloatingPointIsAnEightByteBinary) {
  class TRatio : public Component {
   public:
    static const ClassDesc& StaticClass() {
      // The ClassBuilder registers `ratio` as a Float property named Ratio.
      static const ClassDesc desc =
          ClassBuilder<TRatio>("TRatio", Component::StaticClass()).Float("Ratio", &TRatio::ratio).Build();
      return desc;
    }
    const ClassDesc& GetClass() const override { return StaticClass(); }
    double ratio = 0;
  };
  TRatio saved;
  saved.ratio = -1.0 / 3.0;
  ASSERT_TRUE(Store("Ratio,Ratio")->SaveProperties(saved));
  std::string bytes;
  ASSERT_EQ(key_.Read("Ratio", &bytes), static_cast<DWORD>(REG_BINARY));
  ASSERT_EQ(bytes.size(), 8u);
  double stored = 0;
  // The eight bytes are the double's memory image, so exact equality holds.
  std::memcpy(&stored, bytes.data(), 8);
  EXPECT_EQ(stored, -1.0 / 3.0);
  TRatio loaded;
  ASSERT_TRUE(Store("Ratio,Ratio")->LoadProperties(loaded));
  EXPECT_EQ(loaded.ratio, -1.0 / 3.0);
}

TEST_F(RealRegistryStore, MissingIniFileLoadsTheRegistryAndTheNextSaveCreatesIt) {
  TDataSourceCfg saved;
  saved.Width = 800;
  saved.lstTasks_Strings.SetText(kTaskLines);
  ASSERT_TRUE(Store(kModuleList)->SaveProperties(saved));

  const std::string ini = folder_.File("moved.ini");
  TDataSourceCfg loaded;
  ASSERT_TRUE(Store(kModuleList, ini)->LoadProperties(loaded));
  EXPECT_EQ(loaded.Width, 800);
  EXPECT_EQ(loaded.lstTasks_Strings.Text(), kTaskLines);
  // A load with a missing INI file reads the registry and creates no file.
  EXPECT_EQ(folder_.FileCount(), 0u);

  ASSERT_TRUE(Store(kModuleList, ini)->SaveProperties(loaded));
  const std::string text = testing::FileText(ini);
  // An rfind at position 0 checks for a prefix; fields not set here keep their starting values.
  EXPECT_EQ(text.rfind("[Common]\r\nLeft=1\r\nTop=1\r\nHeight=456\r\nWidth=800\r\nTasks=1A2B3C4D||OPEN", 0), 0u)
      << text;

  TDataSourceCfg from_file;
  ASSERT_TRUE(Store(kModuleList, ini)->LoadProperties(from_file));
  EXPECT_EQ(from_file.lstTasks_Strings.Text(), kTaskLines);
}

TEST_F(RealRegistryStore, SubkeysAndSections) {
  TDataSourceCfg cfg;
  cfg.Left = 5;
  // The source's "Sub\\\\Name" is Sub\\Name in the text; the doubled backslash puts value Name
  // under subkey Sub.
  ASSERT_TRUE(Store("Left,Sub\\\\Name")->SaveProperties(cfg));
  EXPECT_TRUE(key_.Exists("Sub"));
  EXPECT_EQ(key_.Read("Name", nullptr, "Sub"), static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(key_.Read("Sub\\Name"), static_cast<DWORD>(REG_NONE));

  const struct {
    const char* prefix;
    const char* text;
  } cases[] = {
      {"Plugins", "[Plugins.Common]\r\nTop=1\r\n\r\n[Plugins.Sub]\r\nName=5\r\n\r\n"},
      {"Plugins\\", "[Plugins]\r\nTop=1\r\n\r\n[Plugins.Sub]\r\nName=5\r\n\r\n"},
      {"", "[Common]\r\nTop=1\r\n\r\n[Sub]\r\nName=5\r\n\r\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string ini = folder_.File("sections" + std::to_string(++n) + ".ini");
    auto store = Store("Top,Top\nLeft,Sub\\\\Name", ini);
    store->INIFileSectionPrefix = c.prefix;
    ASSERT_TRUE(store->SaveProperties(cfg));
    EXPECT_EQ(testing::FileText(ini), c.text) << c.prefix;
  }
}

TEST_F(RealRegistryStore, EmptyValueDeletesTheStoredOne) {
  TDataSourceCfg cfg;
  cfg.lstTasks_Strings.SetText(kTaskLines);
  ASSERT_TRUE(Store(kModuleList)->SaveProperties(cfg));
  ASSERT_EQ(key_.Read("Tasks"), static_cast<DWORD>(REG_SZ));
  cfg.lstTasks_Strings.Clear();
  ASSERT_TRUE(Store(kModuleList)->SaveProperties(cfg));
  // Saving an empty list deletes the stored value, while the other values stay.
  EXPECT_EQ(key_.Read("Tasks"), static_cast<DWORD>(REG_NONE));
  EXPECT_EQ(key_.Read("Left"), static_cast<DWORD>(REG_DWORD));
}

TEST_F(RealRegistryStore, StringWhereAnIntegerBelongsIsDeletedAndThePropertyKept) {
  TDataSourceCfg cfg;
  cfg.Top = 77;
  ASSERT_TRUE(Store(kModuleList)->SaveProperties(cfg));
  key_.WriteString("Left", L"12");
  cfg.Left = 3;
  cfg.Top = 0;
  // The string value has the wrong type: it is deleted, Left keeps its pre-load 3, and loading
  // goes on to Top.
  ASSERT_TRUE(Store(kModuleList)->LoadProperties(cfg));
  EXPECT_EQ(cfg.Left, 3);
  EXPECT_EQ(cfg.Top, 77) << "the other lines were read";
  EXPECT_EQ(key_.Read("Left"), static_cast<DWORD>(REG_NONE));
}

// HKEY_LOCAL_MACHINE refuses a new key below its volatile "Hardware" key
// (as it refuses any new key to users without administrator rights); the
// same path below HKEY_CURRENT_USER is an ordinary key.
TEST(RegistryRootFallback, RefusedLocalMachineMeansCurrentUser) {
  // The key sits below HKEY_CURRENT_USER, where the store must fall back when the machine root
  // refuses.
  TestKey key(HKEY_CURRENT_USER, "Hardware\\Zorvane Tests");
  TWreg store;
  store.RegistryPath = key.Path();
  store.Components().SetText(kModuleList);
  store.SetRegistry(&win::SystemRegistry());
  // A new store starts with HKEY_LOCAL_MACHINE first and HKEY_CURRENT_USER second.
  ASSERT_EQ(store.RegistryRoot, TRegistryRoot::rrHKEY_LOCAL_MACHINE);
  ASSERT_EQ(store.SecondRegistryRoot, TRegistryRoot::rrHKEY_CURRENT_USER);

  TDataSourceCfg cfg;
  cfg.Height = 321;
  ASSERT_TRUE(store.SaveProperties(cfg));
  EXPECT_EQ(store.SelectedRegistryRoot(), TRegistryRoot::rrHKEY_CURRENT_USER);
  EXPECT_EQ(key.Read("Height"), static_cast<DWORD>(REG_DWORD));

  TDataSourceCfg loaded;
  ASSERT_TRUE(store.LoadProperties(loaded));
  EXPECT_EQ(store.SelectedRegistryRoot(), TRegistryRoot::rrHKEY_CURRENT_USER);
  EXPECT_EQ(loaded.Height, 321);

  // With no second root, the refused machine root leaves nowhere to save.
  store.SecondRegistryRoot = TRegistryRoot::rrNone;
  EXPECT_FALSE(store.SaveProperties(cfg)) << "no root left";
}

// The plug-in object runs the store with its own registry path, section
// prefix and INI file; the dialog closed without OK saves only the short
// list.
class PluginSettings : public ::testing::Test {
 protected:
  // The plug-in is created with a reference that the destructor drops with Release.
  PluginSettings() : plugin_(CreatePlugin<TqelPlugin>(nullptr)) { list_.SetText(kModuleList); }
  ~PluginSettings() override { plugin_->Release(); }

  void Load(const std::string& registry_path, const std::string& ini) {
    ParamsListPtr params(NewParamsList());
    Add(params.get(), "RegistryPath", win::Variant::FromText(registry_path));
    Add(params.get(), "INISectionPrefix", win::Variant::FromText("Plugins\\Zorvane"));
    // INI-FILE is sent only when given, so an empty string keeps the plug-in on the registry.
    if (!ini.empty()) Add(params.get(), "INI-FILE", win::Variant::FromText(ini));
    TPluginCallRec rec{};
    InitCallRec(rec, nullptr);
    rec.Params = params.get();
    // ExecuteCommand returns 0 when LOAD succeeds.
    ASSERT_EQ(plugin_->ExecuteCommand("LOAD", &rec), 0);
  }

  void RoundTrip() {
    TDataSourceCfg saved;
    saved.Left = 40;
    saved.Top = 50;
    saved.lstTasks_Strings.SetText(kTaskLines);
    // The full save writes every entry, Tasks included.
    ASSERT_TRUE(plugin_->SaveSettings(list_, saved));

    saved.Left = 41;
    saved.Height = 600;
    saved.lstTasks_Strings.SetText("dropped||OPEN||DAILY||00:00;NN;1;1||x\r\n");
    // The short save stores Left 41 and Height 600 but not the "dropped" task list.
    plugin_->SaveShortSettings(list_, saved);

    TDataSourceCfg loaded;
    ASSERT_TRUE(plugin_->LoadSettings(list_, loaded));
    EXPECT_EQ(loaded.Left, 41);
    EXPECT_EQ(loaded.Top, 50);
    EXPECT_EQ(loaded.Height, 600);
    // Top comes from the full save, Left and Height from the short one.
    EXPECT_EQ(loaded.Width, 691);
    EXPECT_EQ(loaded.lstTasks_Strings.Text(), kTaskLines) << "the short list keeps the task lines";
  }

  TqelPlugin* plugin_;
  TStringList list_;
};

TEST_F(PluginSettings, ThroughTheRegistry) {
  TestKey key(HKEY_CURRENT_USER, "Hardware\\Zorvane Tests");
  Load(key.Path(), "");
  // The plug-in starts on the machine root, which refuses this path, so its saves land below the
  // current user.
  ASSERT_EQ(plugin_->SettingsLocation().registry_root, TRegistryRoot::rrHKEY_LOCAL_MACHINE);
  RoundTrip();
  EXPECT_EQ(key.Read("Tasks"), static_cast<DWORD>(REG_SZ)) << "below the current user: the machine refused";
}

TEST_F(PluginSettings, ThroughAnIniFile) {
  TempFolder folder;
  const std::string ini = folder.File("host settings.ini");
  Load("Software\\Zorvane Tests\\unused", ini);
  RoundTrip();
  const std::string text = testing::FileText(ini);
  // The prefix "Plugins\\Zorvane" turns into the section Plugins.Zorvane.Common: its backslash
  // becomes a dot.
  EXPECT_EQ(text.rfind("[Plugins.Zorvane.Common]\r\nLeft=41\r\n", 0), 0u) << text;
}

}  // namespace
}  // namespace zv
