/*
 * Keeps a message table of "||"-separated lines in step with four lists that each hold one field
 * per line, and answers lookups by message ID. A change to MessagesArray splits every line and
 * refills the text, caption, ask-again and result lists. A change to any of those four lists
 * rewrites every line from them. Both paths end by rebuilding the upper-cased ID index that
 * IndexOfID, GetField and FormatText read. The shared rebuilding_ flag, held by RebuildGuard for
 * the length of either rebuild, makes the notifications a rebuild sets off return at once instead
 * of starting the other rebuild.
 */
#include "settings/msg_array.h"

#include <iterator>
#include <limits>
#include <vector>

#include "base/text.h"
#include "component/class_builder.h"

namespace zv {

namespace {

constexpr std::string_view kSeparator = "||";
// Fields 0 to 8 exist in every split line; 0 to 7 are written back.
constexpr std::size_t kSplitFields = 9;
constexpr std::size_t kWrittenFields = 8;

// ButtonCaptions starts as this list and is stored only when it differs from it in any line or in
// order.
const char* const kDefaultButtonCaptions[] = {"&Yes",  "&No",        "OK",         "Cancel", "&Abort",  "&Retry",
                                              "&Ignore", "&All", "N&o to All", "Yes to &All", "&Help", "Unknown"};

const std::vector<std::string>& DefaultButtonCaptions() {
  static const std::vector<std::string> captions(std::begin(kDefaultButtonCaptions), std::end(kDefaultButtonCaptions));
  return captions;
}

// The comparison is exact after trimming, so " y " reads as "D", not "Y".
std::string NormaliseAskAgain(std::string_view field) {
  const std::string_view mode = Trim(field);
  return mode == "N" || mode == "Y" ? std::string(mode) : std::string("D");
}

// Pads short lines with empty fields so that indexes 1, 2, 4 and 7 are always valid; a line split
// into two fields gets seven empty ones appended.
std::vector<std::string> SplitEntry(std::string_view line) {
  std::vector<std::string> fields = SplitText(line, kSeparator);
  if (fields.size() < kSplitFields) fields.resize(kSplitFields);
  return fields;
}

// The update scope groups the clear and the adds into one change of the list; its OnChange lands
// in DerivedListChanged, which returns at once while rebuilding_ is set.
void ReplaceLines(TStringList& list, const std::vector<std::string>& lines) {
  const TStringList::UpdateScope update(list);
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
}

// Every occurrence of an ASCII pattern, without regard to letter case.
std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Matches are consumed whole and the replacement is never scanned again; e.g. "%0A" in "x%0ay"
    // gives "x", the replacement, "y".
    if (i + pattern.size() <= text.size() && SameText(text.substr(i, pattern.size()), pattern)) {
      out += replacement;
      i += pattern.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Sets the flag for its own lifetime and clears it in the destructor, also when a rebuild throws;
// copying is deleted so one guard alone clears a given flag.
class RebuildGuard {
 public:
  explicit RebuildGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~RebuildGuard() { flag_ = false; }
  RebuildGuard(const RebuildGuard&) = delete;
  RebuildGuard& operator=(const RebuildGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// Each caption's declared default equals the initial value the header gives it, and ButtonCaptions
// is stored only once it no longer matches DefaultButtonCaptions.
const ClassDesc& TMsgArray::StaticClass() {
  // The four derived lists are written as part of MessagesArray; they are
  // published for the translator, which rewrites MessagesText.
  static const ClassDesc desc =
      ClassBuilder<TMsgArray>("TMsgArray", Component::StaticClass())
          .StringList("MessagesArray", &TMsgArray::messages_array_)
          .StringList("MessagesText", &TMsgArray::messages_text_)
          .NotStored()
          .StringList("MessagesCaption", &TMsgArray::messages_caption_)
          .NotStored()
          .StringList("DontShowAgainText", &TMsgArray::dont_show_again_text_)
          .NotStored()
          .StringList("LastDialogsResult", &TMsgArray::last_dialogs_result_)
          .NotStored()
          .StringList("ButtonCaptions", &TMsgArray::button_captions_)
          .StoredIf([](const TMsgArray& table) { return table.button_captions_.Lines() != DefaultButtonCaptions(); })
          .Text("AgainCheckCaption", &TMsgArray::AgainCheckCaption)
          .Default("Do not ask me again")
          .Text("InformationCaption", &TMsgArray::InformationCaption)
          .Default("Information")
          .Text("WarningCaption", &TMsgArray::WarningCaption)
          .Default("Warning")
          .Text("ErrorCaption", &TMsgArray::ErrorCaption)
          .Default("Error")
          .Text("QuestionCaption", &TMsgArray::QuestionCaption)
          .Default("Question")
          .Boolean("UseSystemCaptions", &TMsgArray::UseSystemCaptions)
          .Default(false)
          .Event("OnHelp", &TMsgArray::OnHelp)
          .Event("OnClose", &TMsgArray::OnClose)
          .Event("OnShow", &TMsgArray::OnShow)
          .Event("OnCustomButtonClick", &TMsgArray::OnCustomButtonClick)
          .Event("OnButtonCreate", &TMsgArray::OnButtonCreate)
          .Build();
  return desc;
}

// The closing MessagesArrayChanged call brings the derived lists and the index in line with
// MessagesArray before any notification has fired.
TMsgArray::TMsgArray(Component* owner) : Component(owner) {
  for (const std::string& caption : DefaultButtonCaptions()) button_captions_.Add(caption);
  messages_array_.OnChange = [this](TStringList&) { MessagesArrayChanged(); };
  for (TStringList* derived : {&messages_text_, &messages_caption_, &dont_show_again_text_, &last_dialogs_result_}) {
    derived->OnChange = [this](TStringList&) { DerivedListChanged(); };
  }
  MessagesArrayChanged();
}

// Example: "Ask1||Save now?||Confirm||x||y||a||b||No" gives text "Save now?", caption "Confirm",
// ask-again "D" (as "y" is lower case) and result "No".
void TMsgArray::MessagesArrayChanged() {
  if (rebuilding_) return;
  const RebuildGuard guard(rebuilding_);
  std::vector<std::string> texts, captions, ask_again, results;
  const std::size_t count = messages_array_.Count();
  texts.reserve(count), captions.reserve(count), ask_again.reserve(count), results.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<std::string> fields = SplitEntry(messages_array_[i]);
    texts.push_back(std::move(fields[1]));
    captions.push_back(std::move(fields[2]));
    ask_again.push_back(NormaliseAskAgain(fields[4]));
    results.push_back(std::move(fields[7]));
  }
  // Each replacement fires a derived list's OnChange; the guard keeps that from rewriting
  // MessagesArray from lists that are still only partly refilled.
  ReplaceLines(messages_text_, texts);
  ReplaceLines(messages_caption_, captions);
  ReplaceLines(dont_show_again_text_, ask_again);
  ReplaceLines(last_dialogs_result_, results);
  RebuildIndex();
}

// Works by position: a derived list shorter than MessagesArray leaves the later lines' fields as
// they were, and derived lines past the last table line are ignored. The ask-again field is
// normalised either way.
void TMsgArray::DerivedListChanged() {
  if (rebuilding_) return;
  const RebuildGuard guard(rebuilding_);
  // Each Put fires MessagesArray's OnChange, which returns at once because rebuilding_ is set.
  const TStringList::UpdateScope update(messages_array_);
  for (std::size_t i = 0; i < messages_array_.Count(); ++i) {
    std::vector<std::string> fields = SplitEntry(messages_array_[i]);
    if (i < messages_text_.Count()) fields[1] = messages_text_[i];
    if (i < messages_caption_.Count()) fields[2] = messages_caption_[i];
    fields[4] = NormaliseAskAgain(i < dont_show_again_text_.Count() ? dont_show_again_text_[i] : fields[4]);
    if (i < last_dialogs_result_.Count()) fields[7] = last_dialogs_result_[i];
    std::string line;
    // Example: fields "ID", "a", "b", "", "D" and three empty ones become "ID||a||b||||D||||||||";
    // any ninth field is dropped.
    for (std::size_t f = 0; f < kWrittenFields; ++f) {
      line += fields[f];
      line += kSeparator;
    }
    messages_array_.Put(i, std::move(line));
  }
  RebuildIndex();
}

// Keys are field 0, trimmed by ExtractField and upper-cased, and values are line numbers.
// IndexOfID treats its argument the same way, so " ask1" finds the line of "ASK1".
void TMsgArray::RebuildIndex() {
  index_.Clear();
  for (std::size_t i = 0; i < messages_array_.Count(); ++i) {
    index_.Add(UpperCase(ExtractField(messages_array_[i], 1)), static_cast<std::intptr_t>(i));
  }
}

int TMsgArray::IndexOfID(std::string_view id) const {
  std::intptr_t line = -1;
  if (!index_.Find(UpperCase(Trim(id)), line)) return -1;
  return static_cast<int>(line);
}

std::string TMsgArray::GetField(int field, std::string_view id, std::string_view default_text, bool no_raise) const {
  const int index = IndexOfID(id);
  if (index >= 0 && static_cast<std::size_t>(index) < messages_array_.Count()) {
    // Field numbers count from 0 here and from 1 in ExtractField; a number
    // no line can reach yields the empty field.
    const int n = field < 0 || field == std::numeric_limits<int>::max() ? 0 : field + 1;
    // E.g. field 2, the caption, reads ExtractField field 3; negative numbers and INT_MAX both map
    // to 0, so adding one cannot overflow.
    return UnescapeLineBreaks(ExtractField(messages_array_[static_cast<std::size_t>(index)], n));
  }
  if (!no_raise) throw EMsgArrayError(Format("Invalid message ID [%s]", {id}));
  return std::string(default_text);
}

std::string TMsgArray::GetText(std::string_view id) const { return GetField(1, id); }

// Reads field 1 as GetText does, but the error names the failing index (-1 for a missing ID)
// rather than the ID.
std::string TMsgArray::FormatText(std::string_view id, std::span<const FormatArg> args) const {
  const int index = IndexOfID(id);
  if (index < 0 || static_cast<std::size_t>(index) >= messages_array_.Count()) {
    throw EMsgArrayError(Format("Invalid message index [%d]", {index}));
  }
  const std::string text = UnescapeLineBreaks(ExtractField(messages_array_[static_cast<std::size_t>(index)], 2));
  // Format runs only when arguments are given, so without them a text holding a literal "%" comes
  // back unchanged.
  return args.empty() ? text : Format(text, args);
}

// Each pass matches without regard to case, e.g. "Line%0aNext" gives "Line", LF, "Next".
std::string TMsgArray::UnescapeLineBreaks(std::string_view text) {
  std::string out = ReplaceAllNoCase(text, "%0D%0A", "\r\n");
  out = ReplaceAllNoCase(out, "%0D", "\r");
  return ReplaceAllNoCase(out, "%0A", "\n");
}

// Example for "ID||Text||Cap": n = 2 skips the separator at offset 2, starts at 4, stops at the
// separator at 8 and returns "Text". n = 4 finds no third separator and returns empty. The last
// field runs to the line's end.
std::string TMsgArray::ExtractField(std::string_view line, int n) {
  if (n < 1) return {};
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const std::size_t separator = line.find(kSeparator, start);
    if (separator == std::string_view::npos) return {};
    start = separator + kSeparator.size();
  }
  const std::size_t end = line.find(kSeparator, start);
  return std::string(Trim(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
}

}  // namespace zv
