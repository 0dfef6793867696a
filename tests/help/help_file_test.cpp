// The compiled help file beside the module, read through the ITS storage
// (itss.dll), the reader HTML Help itself opens .chm files with: the help
// contexts of the task editor, the topic its cron help button names, and the
// table of contents and index with every page they lead to.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

// The ITS storage's factory. Its header is not part of MinGW: the first five
// slots of the interface, in their order, are all the test calls on. Outside
// the anonymous namespace: there GCC sees that no class of this file
// implements it and turns the calls into traps.
struct IITStorage : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE StgCreateDocfile(const WCHAR*, DWORD, DWORD, IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgCreateDocfileOnILockBytes(ILockBytes*, DWORD, DWORD, IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgIsStorageFile(const WCHAR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgIsStorageILockBytes(ILockBytes*) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgOpenStorage(const WCHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) = 0;
};

namespace {

constexpr CLSID kClsidITStorage = {0x5d02926a, 0x212e, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};
constexpr IID kIidITStorage = {0x88cc31de, 0x27ab, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};

template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p_ != nullptr) p_->Release();
  }
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// zorvane.chm in the folder of the test program, which is the module's.
std::wstring HelpFilePath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"zorvane.chm";
}

std::uint32_t U32At(const std::string& data, std::size_t offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

class HelpFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  static void TearDownTestSuite() { CoUninitialize(); }

  void SetUp() override {
    ComRef<IITStorage> its;
    ASSERT_EQ(CoCreateInstance(kClsidITStorage, nullptr, CLSCTX_INPROC_SERVER, kIidITStorage,
                               reinterpret_cast<void**>(its.Out())),
              S_OK);
    const std::wstring path = HelpFilePath();
    ASSERT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "no zorvane.chm beside the module";
    ASSERT_EQ(its->StgOpenStorage(path.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                  storage_.Out()),
              S_OK);
  }

  // A file inside the .chm by its name as HTML Help asks for it ("#IVB",
  // "task-editor.htm"); nothing when there is no such file.
  std::optional<std::string> Read(const std::string& name) {
    ComRef<IStream> stream;
    if (storage_->OpenStream(Wide(name).c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out()) != S_OK) {
      return std::nullopt;
    }
    std::string data;
    char buffer[4096];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) data.append(buffer, got);
    return data;
  }

  // The topic of a help context, found as HTML Help finds it: #IVB pairs a
  // context number with the offset of the topic's name in #STRINGS.
  std::optional<std::string> TopicOfContext(std::uint32_t context) {
    const std::optional<std::string> map = Read("#IVB");
    const std::optional<std::string> strings = Read("#STRINGS");
    if (!map || !strings || map->size() < 4) return std::nullopt;
    const std::size_t end = std::min<std::size_t>(map->size(), 4 + std::size_t{U32At(*map, 0)});
    for (std::size_t at = 4; at + 8 <= end; at += 8) {
      if (U32At(*map, at) != context) continue;
      const std::size_t offset = U32At(*map, at + 4);
      if (offset >= strings->size()) return std::nullopt;
      return std::string(strings->c_str() + offset);
    }
    return std::nullopt;
  }

  // The records of #SYSTEM: code 0 names the table of contents, 1 the index,
  // 2 the default topic.
  std::optional<std::string> SystemText(std::uint16_t code) {
    const std::optional<std::string> system = Read("#SYSTEM");
    if (!system) return std::nullopt;
    for (std::size_t at = 4; at + 4 <= system->size();) {
      std::uint16_t record = 0;
      std::uint16_t length = 0;
      std::memcpy(&record, system->data() + at, 2);
      std::memcpy(&length, system->data() + at + 2, 2);
      if (at + 4 + length > system->size()) break;
      if (record == code) return std::string(system->c_str() + at + 4);
      at += 4 + length;
    }
    return std::nullopt;
  }

  ComRef<IStorage> storage_;
};

std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// The texts that follow `key` up to the next double quote, with `key`
// matched in any letter case: key href=" gives the link targets of a page,
// key name="local" value=" the pages of a table of contents or index.
std::vector<std::string> QuotedAfter(const std::string& html, const std::string& key) {
  const std::string lower = Lower(html);
  std::vector<std::string> values;
  for (std::size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    const std::size_t end = html.find('"', start);
    if (end == std::string::npos) break;
    values.push_back(html.substr(start, end - start));
  }
  return values;
}

TEST_F(HelpFile, ContextsOfTheEditorOpenTheirTopics) {
  struct Case {
    std::uint32_t context;
    const char* topic;
    const char* title;
  };
  for (const Case& c : {Case{80, "task-editor.htm", "<title>The task editor</title>"},
                        Case{20, "cron-format.htm", "<title>Cron format</title>"}}) {
    SCOPED_TRACE(c.context);
    const std::optional<std::string> topic = TopicOfContext(c.context);
    ASSERT_TRUE(topic.has_value()) << "context not mapped";
    EXPECT_EQ(*topic, c.topic);
    const std::optional<std::string> page = Read(*topic);
    ASSERT_TRUE(page.has_value()) << "the mapped topic is not in the file";
    EXPECT_NE(page->find(c.title), std::string::npos);
  }
}

TEST_F(HelpFile, CronHelpButtonTopicIsTheCronPage) {
  // The button asks for zorvane.chm::cron-format: a file without extension,
  // which the viewer must recognise as HTML by its content.
  const std::optional<std::string> topic = Read("cron-format");
  ASSERT_TRUE(topic.has_value());
  EXPECT_EQ(*topic, Read("cron-format.htm").value_or(""));
  EXPECT_EQ(topic->rfind("<!DOCTYPE HTML", 0), 0u);
}

TEST_F(HelpFile, ContentsAndIndexLeadOnlyToPagesOfTheFile) {
  EXPECT_EQ(SystemText(0).value_or(""), "contents.hhc");
  EXPECT_EQ(SystemText(1).value_or(""), "index.hhk");
  const std::optional<std::string> contents = Read("contents.hhc");
  const std::optional<std::string> index = Read("index.hhk");
  ASSERT_TRUE(contents.has_value());
  ASSERT_TRUE(index.has_value());
  const std::string local = "name=\"local\" value=\"";
  const std::vector<std::string> contents_pages = QuotedAfter(*contents, local);
  for (const char* page : {"welcome.htm", "task-editor.htm", "cron-format.htm"}) {
    EXPECT_NE(std::find(contents_pages.begin(), contents_pages.end(), page), contents_pages.end()) << page;
  }

  // Every page that the contents, the index and the default topic lead to,
  // and every page or style sheet that those pages link to, is in the file.
  std::deque<std::string> pending(contents_pages.begin(), contents_pages.end());
  for (const std::string& page : QuotedAfter(*index, local)) pending.push_back(page);
  pending.push_back(SystemText(2).value_or("(no default topic)"));
  std::set<std::string> seen;
  while (!pending.empty()) {
    const std::string name = pending.front();
    pending.pop_front();
    if (!seen.insert(name).second) continue;
    const std::optional<std::string> page = Read(name);
    EXPECT_TRUE(page.has_value()) << name << " is named but not in the file";
    if (!page || name.size() < 4 || name.compare(name.size() - 4, 4, ".htm") != 0) continue;
    for (std::string link : QuotedAfter(*page, "href=\"")) {
      link = link.substr(0, link.find('#'));
      if (!link.empty()) pending.push_back(link);
    }
  }
  EXPECT_TRUE(seen.count("help.css")) << "the links of the pages were not followed";
}

}  // namespace
