// The language-file reader on arbitrary bytes: the input is written to a
// file and loaded for a language pair that its first bytes choose, then
// texts taken from the input are looked up (in every collection mode the
// input's directives set). The collection must stay sorted, and the
// languages section must read without harm.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "settings/lang_dictionary.h"

namespace {

const std::string& FuzzFile() {
  static const std::string path = "/tmp/zv_lng_fuzz_" + std::to_string(::getpid()) + ".lng";
  return path;
}

// The "XX:>" codes of the input's first lines that have one, else EN and DE.
void PickLanguages(std::string_view input, std::string& source, std::string& target) {
  source = "EN";
  target = "DE";
  int found = 0;
  std::size_t start = 0;
  for (int line = 0; line < 64 && start < input.size() && found < 2; ++line) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view text = input.substr(start, end - start);
    const std::size_t mark = text.find(":>");
    if (mark != std::string_view::npos && mark <= 8) {
      (found == 0 ? source : target) = std::string(zv::Trim(text.substr(0, mark)));
      ++found;
    }
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zv;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(FuzzFile(), std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  std::string source;
  std::string target;
  PickLanguages(input, source, target);

  LangDictionary dictionary;
  const int count = dictionary.Load(FuzzFile(), source, target, 1252);
  if (count < 0 || dictionary.Count() != count) std::abort();

  // Texts to look up: every line of the input (up to a few dozen), the
  // rest of source lines, and a pair joined by a line break.
  std::vector<std::string> texts;
  std::size_t start = 0;
  const std::string prefix = source + ":>";
  for (int line = 0; line < 48 && start < input.size(); ++line) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    std::string text(input.substr(start, end - start));
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    texts.push_back(std::move(text));
    start = end + 1;
  }
  if (texts.size() >= 2) texts.push_back(texts[0] + "\r\n" + texts[1]);
  for (const std::string& text : texts) {
    dictionary.LookupText(text, "[TfrmOption]frmOption.Caption");
    dictionary.LookupText("&" + text);
    dictionary.LookupText(UpperCase(text));
  }
  const std::vector<std::string> collected = dictionary.Collected();
  for (std::size_t i = 1; i < collected.size(); ++i) {
    if (CompareText(collected[i - 1], collected[i]) >= 0) std::abort();  // sorted, each once
  }

  std::vector<std::string> languages;
  ReadLanguages(FuzzFile(), &languages);
  dictionary.Clear();
  if (dictionary.Count() != 0 || dictionary.LookupText("x")) std::abort();
  return 0;
}
