/*
 * Holds an INI file in memory as head lines plus a list of sections, each a list of raw
 * "ident=value" lines, and writes it back whole. TBigIniFile reads the file through FileAccess
 * when it is made, and Parse splits the bytes into head lines and sections in a TSectionList.
 * UpdateFile, also run by the destructor, writes everything back with ReplaceFile, but only when
 * modified_ is set. TSectionValues parses each line only when first needed, caching the position
 * of its "=" and a caseless hash of its ident, and starts each search at the last hit. Both lists
 * compare texts with SameText only where these hashes agree.
 */
#include "settings/ini_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include "base/crc32.h"
#include "base/format.h"
#include "base/text.h"
#include "component/string_list.h"

namespace zv {
namespace {

// Marks a LineInfo not yet parsed. Parsed replaces it with the offset of the first "=" or with
// kNoEquals; both markers are negative, so equals >= 0 means the line has an ident.
constexpr std::int32_t kUnparsed = -2;
constexpr std::int32_t kNoEquals = -1;
constexpr char kEndOfFile = '\x1A';
// The module's run-time number format writes "."; reading takes either.
constexpr char kDecimalSeparator = '.';
// ReadFloat turns every "," into "." before parsing, so "1,5" reads as 1.5, while "1,000.5"
// becomes "1.000.5" and yields the default.
constexpr char kOtherSeparator = ',';

// CRC-32 of the upper-cased text: equal for names that match, so a search
// compares texts only where the hashes agree.
std::uint32_t CaselessHash(std::string_view text) {
  // A 150-byte text is upper-cased in pieces of 64, 64 and 22 bytes with no heap copy; the CRC
  // carries over between pieces.
  std::array<char, 64> buffer;
  std::uint32_t crc = kCrc32Start;
  while (!text.empty()) {
    const std::size_t size = std::min(text.size(), buffer.size());
    for (std::size_t i = 0; i < size; ++i) buffer[i] = UpperChar(text[i]);
    crc = Crc32Update(crc, buffer.data(), size);
    text.remove_prefix(size);
  }
  return crc;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// A number as the run-time library reads one: sign, digits with at most one
// "." (a digit on at least one side), an optional exponent; or INF / NAN,
// as WriteFloat writes them.
bool TryTextToFloat(std::string_view text, double& value) {
  // The sign is taken before the INF and NAN checks, so "-INF" gives minus infinity; "-NAN" gives
  // NaN.
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (SameText(text, "INF")) {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (SameText(text, "NAN")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // This scan checks only the shape of the text. Digits on both sides of "." are counted, so "5."
  // and ".5" pass and "." fails.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    // An exponent mark with no digits after it, as in "1e" or "1e+", is rejected.
    if (i == start) return false;
  }
  // Trailing text such as "1.5x", or an inner space as in "1 2", fails.
  if (i != text.size()) return false;
  double result = 0;
  // Parses the unsigned rest and applies the sign afterwards. An out-of-range text such as "1e400"
  // reports an error here, so the caller gets its default.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = negative ? -result : result;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSectionValues

const TSectionValues::LineInfo& TSectionValues::Parsed(std::size_t index) const {
  // Parsed is const but stores its result in info_, so each line is scanned at most once until Put
  // or Add resets its entry.
  LineInfo& info = info_[index];
  if (info.equals != kUnparsed) return info;
  const std::string& text = lines_[index];
  const std::size_t at = text.find('=');
  // equals is an int32 whose negative values are markers, so an "=" beyond the int32 range counts
  // as no "=".
  if (at == std::string::npos || at > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    info.equals = kNoEquals;
    return info;
  }
  info.equals = static_cast<std::int32_t>(at);
  // The ident is trimmed before hashing, so " Key =1" and "key=1" get the same hash and can match.
  info.ident_hash = CaselessHash(Trim(std::string_view(text).substr(0, at)));
  return info;
}

bool TSectionValues::HasIdent(std::size_t index) const { return Parsed(index).equals >= 0; }

std::string_view TSectionValues::Ident(std::size_t index) const {
  const LineInfo& info = Parsed(index);
  if (info.equals < 0) return {};
  return Trim(std::string_view(lines_[index]).substr(0, static_cast<std::size_t>(info.equals)));
}

std::string_view TSectionValues::Value(std::size_t index) const {
  const LineInfo& info = Parsed(index);
  if (info.equals < 0) return {};
  // For "a = b = c" the first "=" splits the line: the ident is "a" and the value is "b = c".
  return Trim(std::string_view(lines_[index]).substr(static_cast<std::size_t>(info.equals) + 1));
}

// Sorted by hash and then by ident, lines that share an ident are neighbours;
// a file made of forged hash collisions costs a sort, not a comparison of
// every pair.
TSectionValues::Repeats TSectionValues::CheckRepeats() const {
  // Only lines that have an ident take part.
  std::vector<std::size_t> order;
  order.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (Parsed(i).equals >= 0) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    if (info_[a].ident_hash != info_[b].ident_hash) return info_[a].ident_hash < info_[b].ident_hash;
    return CompareText(Ident(a), Ident(b)) < 0;
  });
  // After the sort, equal idents sit next to each other, so n-1 neighbour checks find any repeat.
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (info_[order[i - 1]].ident_hash == info_[order[i]].ident_hash && SameText(Ident(order[i - 1]), Ident(order[i]))) {
      return Repeats::kSome;
    }
  }
  return Repeats::kNone;
}

void TSectionValues::ParseAll() const {
  if (all_parsed_) return;
  for (std::size_t i = 0; i < lines_.size(); ++i) Parsed(i);
  all_parsed_ = true;
}

std::ptrdiff_t TSectionValues::IndexOfIdent(std::string_view ident) const {
  const std::size_t count = lines_.size();
  if (count == 0) return -1;
  ident = Trim(ident);
  const std::uint32_t hash = CaselessHash(ident);
  ParseAll();
  // Computed once and cached. Add resets it to kUnknown unless the caller promises that the ident
  // is new.
  if (repeats_ == Repeats::kUnknown) repeats_ = CheckRepeats();
  // With repeated idents the first line from the top must win, so the
  // search cannot start in the middle.
  const std::size_t start = repeats_ == Repeats::kNone && last_index_ < count ? last_index_ : 0;
  const auto matches = [&](std::size_t i) {
    const LineInfo& info = info_[i];
    return info.ident_hash == hash && info.equals >= 0 && SameText(Ident(i), ident);
  };
  // The search wraps around so each line is checked once. With lines A, B, C and last_index_ 1, a
  // search for A checks B, then C, then A.
  for (std::size_t i = start; i < count; ++i) {
    if (!matches(i)) continue;
    last_index_ = i;
    return static_cast<std::ptrdiff_t>(i);
  }
  for (std::size_t i = 0; i < start; ++i) {
    if (!matches(i)) continue;
    last_index_ = i;
    return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

// new_ident true means the caller knows the ident is absent; WriteString passes it only after
// IndexOfIdent failed. The line is then parsed at once, so all_parsed_ and repeats_ stay valid.
void TSectionValues::Add(std::string line, bool new_ident) {
  lines_.push_back(std::move(line));
  info_.emplace_back();
  if (new_ident) {
    Parsed(lines_.size() - 1);
  } else {
    all_parsed_ = false;
    repeats_ = Repeats::kUnknown;
  }
}

// WriteString puts back a line with the ident it found, so repeats_ needs no reset.
void TSectionValues::Put(std::size_t index, std::string line) {
  lines_[index] = std::move(line);
  info_[index] = LineInfo{};
  Parsed(index);
}

// Both vectors are erased together to stay aligned. A removal cannot create a repeat; a stale
// kSome only makes searches start at the top.
void TSectionValues::Delete(std::size_t index) {
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
  info_.erase(info_.begin() + static_cast<std::ptrdiff_t>(index));
  if (last_index_ >= lines_.size()) last_index_ = 0;
}

// ---------------------------------------------------------------------------
// TSectionList

std::ptrdiff_t TSectionList::FindSection(std::string_view name) const {
  // Hidden sections are skipped, so a repeated name finds the visible one. current_ is updated
  // from a const method so that the next search starts there.
  const std::size_t count = sections_.size();
  if (count == 0) return -1;
  const std::uint32_t hash = CaselessHash(name);
  const std::size_t start = current_ < count ? current_ : 0;
  // From the current section to the end, then from the first to the current.
  const auto search = [&](std::size_t from, std::size_t to) -> std::ptrdiff_t {
    const auto first = name_hashes_.begin();
    // std::find over the contiguous hash vector narrows the search to positions whose hash matches
    // before any text is compared.
    for (auto at = std::find(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(to), hash);
         at != first + static_cast<std::ptrdiff_t>(to); at = std::find(at + 1, first + static_cast<std::ptrdiff_t>(to), hash)) {
      const auto i = static_cast<std::size_t>(at - first);
      if (!sections_[i].hidden && SameText(sections_[i].name, name)) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  };
  std::ptrdiff_t found = search(start, count);
  if (found < 0) found = search(0, start);
  if (found >= 0) current_ = static_cast<std::size_t>(found);
  return found;
}

// Pushes to name_hashes_ and sections_ together to keep them parallel. current_ points at the new
// section, so a write right after finds it first.
std::size_t TSectionList::Add(std::string name, bool hidden) {
  name_hashes_.push_back(CaselessHash(name));
  sections_.push_back(Section{std::move(name), std::make_unique<TSectionValues>(), hidden});
  if (hidden) ++hidden_count_;
  current_ = sections_.size() - 1;
  return current_;
}

void TSectionList::Delete(std::size_t index) {
  if (sections_[index].hidden) {
    --hidden_count_;
  } else if (hidden_count_ > 0) {
    // Hidden namesakes all follow the visible section; the first of them is
    // what a reader of the file without this section would find.
    const std::uint32_t hash = name_hashes_[index];
    for (std::size_t i = index + 1; i < sections_.size(); ++i) {
      if (name_hashes_[i] == hash && sections_[i].hidden && SameText(sections_[i].name, sections_[index].name)) {
        sections_[i].hidden = false;
        --hidden_count_;
        break;
      }
    }
  }
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(index));
  name_hashes_.erase(name_hashes_.begin() + static_cast<std::ptrdiff_t>(index));
  // current_ must stay a valid index, or 0 once the list is empty.
  if (current_ >= sections_.size()) current_ = 0;
}

void TSectionList::Clear() {
  sections_.clear();
  name_hashes_.clear();
  hidden_count_ = 0;
  current_ = 0;
}

// ---------------------------------------------------------------------------
// TBigIniFile

TBigIniFile::TBigIniFile(std::string file_name, FileAccess& access)
    : file_name_(std::move(file_name)), access_(access) {
  // With no file name, nothing is read and UpdateFile never writes, so the INI lives only in
  // memory.
  if (file_name_.empty()) return;
  std::string bytes;
  // A missing file gives an empty INI; a file that exists but cannot be read raises EFileError out
  // of the constructor.
  if (access_.ReadFile(file_name_, bytes)) LoadFromBytes(bytes);
}

TBigIniFile::~TBigIniFile() {
  try {
    UpdateFile();
  } catch (const std::exception&) {
    // A destructor cannot report it; callers that must know call UpdateFile.
  }
}

// Lines end at CR, LF or CR LF. Empty lines and a line holding only the
// end-of-file character are skipped; "[name]" opens a section; other lines
// belong to the open section, or before the first one to the head lines. A
// section whose name repeats an earlier one is kept hidden with its lines.
void TBigIniFile::Parse(std::string_view bytes) {
  // Holds the upper-cased names of sections met so far, so a "[Main]" after "[main]" is added
  // hidden.
  std::unordered_set<std::string> seen;
  TSectionValues* current = nullptr;
  // The next CR and the next LF at or after `at`, each looked for again only
  // once passed: every byte is scanned once per kind, by memchr, whatever
  // the line ends (a file of CR-only lines included).
  const auto next = [bytes](char ch, std::size_t from) {
    const void* found = std::memchr(bytes.data() + from, ch, bytes.size() - from);
    return found == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
  };
  if (bytes.empty()) return;
  std::size_t next_cr = next('\r', 0);
  std::size_t next_lf = next('\n', 0);
  std::size_t at = 0;
  while (at < bytes.size()) {
    // For "a\r\nb\n": CR is at 1 and LF at 2, so the first line is "a" and the CR LF pair moves at
    // to 3. Both positions are then behind at and are searched again, giving 5 (none) and 4, so
    // the second line is "b".
    if (next_cr < at) next_cr = next('\r', at);
    if (next_lf < at) next_lf = next('\n', at);
    const std::size_t end = std::min(next_cr, next_lf);
    const std::string_view line = bytes.substr(at, end - at);
    at = end;
    // A last line without an ending stops at the end of bytes and ends the loop.
    if (at < bytes.size()) {
      if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
      ++at;
    }

    if (line.empty() || (line.size() == 1 && line[0] == kEndOfFile)) continue;
    // "[]" opens a section with an empty name. Brackets are not trimmed, so " [a]" is an ordinary
    // line.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string name(line.substr(1, line.size() - 2));
      const bool repeated = !seen.insert(UpperCase(name)).second;
      current = &sections_.Values(sections_.Add(std::move(name), repeated));
      continue;
    }
    if (current != nullptr) {
      current->Add(std::string(line));
    } else {
      // Lines before the first section are kept as head lines and written back first.
      head_lines_.emplace_back(line);
    }
  }
}

void TBigIniFile::LoadFromBytes(std::string_view bytes) {
  head_lines_.clear();
  sections_.Clear();
  modified_ = false;
  Parse(bytes);
}

// Uses CR LF endings with a blank line after the head and after each section. Sections with no
// lines are left out. Hidden sections are saved in place, so they come back hidden when the file
// is read again.
std::string TBigIniFile::SaveToBytes() const {
  std::string text;
  if (!head_lines_.empty()) {
    for (const std::string& line : head_lines_) {
      text += line;
      text += "\r\n";
    }
    text += "\r\n";
  }
  for (std::size_t s = 0; s < sections_.Count(); ++s) {
    const TSectionValues& values = sections_.Values(s);
    if (values.Count() == 0) continue;
    text += '[';
    text += sections_.Name(s);
    text += "]\r\n";
    for (std::size_t i = 0; i < values.Count(); ++i) {
      text += values.Line(i);
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

void TBigIniFile::UpdateFile() {
  if (!modified_ || file_name_.empty()) return;
  // modified_ is cleared only after ReplaceFile returns. If it raises, the flag stays set and a
  // later UpdateFile tries again.
  access_.ReplaceFile(file_name_, SaveToBytes());
  modified_ = false;
}

std::string TBigIniFile::ReadString(std::string_view section, std::string_view ident,
                                    std::string_view default_value) const {
  const std::ptrdiff_t s = sections_.FindSection(section);
  if (s < 0) return std::string(default_value);
  const TSectionValues& values = sections_.Values(static_cast<std::size_t>(s));
  const std::ptrdiff_t i = values.IndexOfIdent(ident);
  if (i < 0) return std::string(default_value);
  return std::string(values.Value(static_cast<std::size_t>(i)));
}

std::int32_t TBigIniFile::ReadInteger(std::string_view section, std::string_view ident,
                                      std::int32_t default_value) const {
  return StrToIntDef(ReadString(section, ident, ""), default_value);
}

double TBigIniFile::ReadFloat(std::string_view section, std::string_view ident, double default_value) const {
  std::string text = ReadString(section, ident, "");
  std::replace(text.begin(), text.end(), kOtherSeparator, kDecimalSeparator);
  double value = 0;
  return TryTextToFloat(text, value) ? value : default_value;
}

bool TBigIniFile::ReadBool(std::string_view section, std::string_view ident, bool default_value) const {
  // Any nonzero integer is true, so "2" and "-1" both read as true.
  return ReadInteger(section, ident, default_value ? 1 : 0) != 0;
}

void TBigIniFile::ReadSection(std::string_view section, TStringList& idents) const {
  const std::ptrdiff_t s = sections_.FindSection(section);
  if (s < 0) return;
  const TSectionValues& values = sections_.Values(static_cast<std::size_t>(s));
  for (std::size_t i = 0; i < values.Count(); ++i) {
    const std::string_view ident = values.Ident(i);
    // Lines without "=" have an empty ident and are left out, as is a line such as "=x".
    if (!ident.empty()) idents.Add(std::string(ident));
  }
}

void TBigIniFile::ReadSections(TStringList& sections) const {
  for (std::size_t s = 0; s < sections_.Count(); ++s) {
    // Hidden sections are not listed, so each name appears once.
    if (!sections_.Hidden(s)) sections.Add(sections_.Name(s));
  }
}

void TBigIniFile::ReadSectionValues(std::string_view section, TStringList& lines) const {
  const std::ptrdiff_t s = sections_.FindSection(section);
  if (s < 0) return;
  const TSectionValues& values = sections_.Values(static_cast<std::size_t>(s));
  for (std::size_t i = 0; i < values.Count(); ++i) lines.Add(values.Line(i));
}

bool TBigIniFile::SectionExists(std::string_view section) const { return sections_.FindSection(section) >= 0; }

bool TBigIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  const std::ptrdiff_t s = sections_.FindSection(section);
  return s >= 0 && sections_.Values(static_cast<std::size_t>(s)).IndexOfIdent(ident) >= 0;
}

std::size_t TBigIniFile::SectionForWriting(std::string_view section) {
  const std::ptrdiff_t s = sections_.FindSection(section);
  if (s >= 0) return static_cast<std::size_t>(s);
  return sections_.Add(std::string(section));
}

void TBigIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  // An empty ident does not write a line. WriteString("S", "", "") erases section S; with section
  // and value both empty, it flushes the file instead.
  if (ident.empty()) {
    if (!section.empty() || !value.empty()) {
      EraseSection(section);
    } else {
      UpdateFile();
    }
    return;
  }
  TSectionValues& values = sections_.Values(SectionForWriting(section));
  std::string line;
  line.reserve(ident.size() + 1 + value.size());
  // The ident is stored as given. Surrounding spaces in the value are trimmed away when it is
  // read.
  line.append(ident).append("=").append(value);
  const std::ptrdiff_t i = values.IndexOfIdent(ident);
  if (i < 0) {
    values.Add(std::move(line), true);
    modified_ = true;
  } else if (values.Line(static_cast<std::size_t>(i)) != line) {
    values.Put(static_cast<std::size_t>(i), std::move(line));
    modified_ = true;
  }
}

void TBigIniFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
  WriteString(section, ident, IntToStr(value));
}

void TBigIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  std::string text;
  // NaN and infinities are written as words that TryTextToFloat reads back.
  if (std::isnan(value)) {
    text = "NAN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-INF" : "INF";
  } else {
    // 15 significant digits, so 1.0/3 is written as "0.333333333333333" and large values take an
    // exponent, which ReadFloat accepts.
    text = Format("%.15g", {value});
  }
  WriteString(section, ident, text);
}

void TBigIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

void TBigIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  // SectionForWriting adds a missing section as an empty one without setting modified_;
  // SaveToBytes skips sections with no lines.
  TSectionValues& values = sections_.Values(SectionForWriting(section));
  const std::ptrdiff_t i = values.IndexOfIdent(ident);
  if (i < 0) return;
  values.Delete(static_cast<std::size_t>(i));
  modified_ = true;
}

void TBigIniFile::EraseSection(std::string_view section) {
  const std::ptrdiff_t s = sections_.FindSection(section);
  if (s < 0) return;
  sections_.Delete(static_cast<std::size_t>(s));
  modified_ = true;
}

void TBigIniFile::Clear() {
  // modified_ is set only when there was something to remove.
  if (sections_.Count() > 0 || !head_lines_.empty()) modified_ = true;
  head_lines_.clear();
  sections_.Clear();
}

void TBigIniFile::GetStrings(TStringList& lines) const {
  lines.BeginUpdate();
  if (!head_lines_.empty()) {
    for (const std::string& line : head_lines_) lines.Add(line);
    lines.Add("");
  }
  for (std::size_t s = 0; s < sections_.Count(); ++s) {
    // Unlike SaveToBytes, this lists empty and hidden sections too.
    lines.Add("[" + sections_.Name(s) + "]");
    const TSectionValues& values = sections_.Values(s);
    for (std::size_t i = 0; i < values.Count(); ++i) lines.Add(values.Line(i));
    lines.Add("");
  }
  lines.EndUpdate();
}

void TBigIniFile::SetStrings(const TStringList& lines) {
  head_lines_.clear();
  sections_.Clear();
  // The joined text goes through the same parser as file bytes. The INI is marked modified even
  // when nothing changed.
  Parse(lines.Text());
  modified_ = true;
}

}  // namespace zv
