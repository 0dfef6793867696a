#include "tasks/task_file.h"

#include <fstream>
#include <iterator>

#include "base/text.h"
#include "component/string_list.h"
#include "settings/ini_file.h"
#include "settings/value_codec.h"
#include "tasks/task_check.h"

namespace zv {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kSettingsSection = "Zorvane";
constexpr std::string_view kTasksKey = "Tasks";

// A settings file begins (after comments and blank lines) with a section.
bool LooksLikeSettings(std::string_view content) {
  for (const std::string& line : SplitText(content, "\n")) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#' || text.front() == ';') continue;
    return text.front() == '[';
  }
  return false;
}

}  // namespace

TaskList ParseTaskFileText(std::string_view content) {
  if (content.starts_with(kUtf8Bom)) content.remove_prefix(kUtf8Bom.size());
  TaskList list;
  int number = 0;
  for (std::string line : SplitText(content, "\n")) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    list.lines.push_back(line);
    list.file_lines.push_back(number);
  }
  return list;
}

bool ReadTaskListFile(const std::string& file_name, TaskList& list, std::string& error) {
  list = TaskList{};
  std::ifstream in(file_name, std::ios::binary);
  if (!in) {
    error = "cannot open " + file_name;
    return false;
  }
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF") ||
      content.find('\0') != std::string::npos) {
    error = file_name + " is UTF-16 (or holds zero bytes): save it as UTF-8";
    return false;
  }
  const bool bom = content.starts_with(kUtf8Bom);
  if (!LooksLikeSettings(bom ? std::string_view(content).substr(kUtf8Bom.size()) : std::string_view(content))) {
    list = ParseTaskFileText(content);
    return true;
  }
  if (bom) {
    error = file_name + " begins with a UTF-8 byte-order mark: the module finds no section behind it; "
            "save it without one";
    return false;
  }
  TBigIniFile ini(file_name);
  if (!ini.SectionExists(kSettingsSection)) {
    error = file_name + " has no section [" + std::string(kSettingsSection) + "]";
    return false;
  }
  if (!ini.ValueExists(kSettingsSection, kTasksKey)) {
    error = file_name + " has no key " + std::string(kTasksKey) + "= in [" + std::string(kSettingsSection) + "]";
    return false;
  }
  const std::string stored = ini.ReadString(kSettingsSection, kTasksKey, "");
  TStringList decoded;
  decoded.SetText(DecodeValue(stored));
  for (std::size_t i = 0; i < decoded.Count(); ++i) list.lines.push_back(decoded[i]);
  list.stored_lines = SplitStoredTaskLines(stored);
  if (list.stored_lines.size() != list.lines.size()) list.stored_lines.clear();
  list.settings_file = true;
  return true;
}

std::string EncodeTaskLines(const std::vector<std::string>& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return EncodeValue(list.Text());
}

}  // namespace zv
