/*
 * Runs a modal dialog that edits a plugin's scheduled tasks. Each task is one "||"-separated line
 * in the lstTasks holder: id, action keyword, mode keyword, mode parameters and an optional
 * argument. The lvTasks list view holds one display row per line, at the same index.
 * LineFromControls turns the mode-page controls into a line, which Add and Modify store, and
 * LoadTask turns a selected line back into control settings. While a task loads, loading_task_
 * holds back the per-control preview refreshes, so the next-runs label is rebuilt once at the end.
 * ShowTaskEditor builds the form from its resource description and runs it, and RegisterUiClasses
 * wires the form class, the options-editor hook and two translator callbacks.
 */
#include "ui/task_editor_win.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>

#include "base/clock.h"
#include "base/text.h"
#include "component/class_builder.h"
#include "component/form_reader.h"
#include "platform/resource_win.h"
#include "plugin/plugin_object.h"
#include "settings/str_holder.h"
#include "settings/translator.h"
#include "tasks/plugin_dm.h"
#include "tasks/task_line.h"
#include "ui/plugin_cfg_func_win.h"
#include "ui/task_preview.h"

namespace zv {
namespace {

// Day-button layout in pixels: buttons are kButtonWidth wide unless widened, rows sit
// kButtonHeight plus kButtonGap apart, and the first row starts kButtonTop below its sheet's top.
constexpr int kButtonWidth = 30;
constexpr int kButtonHeight = 22;
constexpr int kButtonTop = 4;
constexpr int kButtonGap = 1;
// Space left below a page's sizer control when the page height is set in comboModeChange.
constexpr int kPageMargin = 15;

// These values serve as indexes into the comboMode items, the pcMode pages, the lstModes keywords
// and kPageSizers, so all four must keep this order.
enum Page { kHourly, kDaily, kWeekly, kWeekday, kMonthly, kHotKey, kAfter, kEvent, kCron };

// The control whose bottom sets each page's height ("" = none).
constexpr const char* kPageSizers[] = {"btnH_23", "", "btnW_1", "btnWD_1", "btnM_32",
                                       "edtHotkey", "gbInterval", "edtEventName", "edCronSec"};

// The k-th "||" item of a line (from 1), trimmed; empty beyond the last.
std::string Item(const std::string& line, std::size_t k) {
  const std::vector<std::string> items = SplitText(line, "||");
  // A k of 0, or one past the item count, yields an empty string. For example, "7A || OPEN ||
  // Daily" with k = 2 gives "OPEN".
  return k >= 1 && k <= items.size() ? std::string(Trim(items[k - 1])) : std::string();
}

// Pads single digits with one zero, so 7 gives "07" and 12 gives "12", for the "HH:MM" time field
// and for warning text.
std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Returns the pixel width of the text in the dialog font. Without a device context it estimates 6
// pixels per byte of the UTF-8 text. The old font is selected back before the context is released.
int TextWidth(HWND window, const std::string& text) {
  const HDC dc = GetDC(window);
  if (dc == nullptr) return static_cast<int>(text.size()) * 6;
  const HGDIOBJ old = SelectObject(dc, DialogFont());
  const std::wstring wide = WideOf(text);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

// The exchange in RegisterUiClasses turns this flag true exactly once, so only the first call
// installs the options editor and the translator callbacks.
std::atomic<bool> g_editor_registered{false};

}  // namespace

// Built once, as a function-local static. It maps the handler names used by the form description
// to member functions, so that reading the form can connect events by name.
const ClassDesc& TfrmOption::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TfrmOption>("TfrmOption", TForm::StaticClass())
                                    .Handler("FormCreate", &TfrmOption::FormCreate)
                                    .Handler("comboModeChange", &TfrmOption::comboModeChange)
                                    .Handler("comboActionChange", &TfrmOption::comboActionChange)
                                    .Handler("btnAddClick", &TfrmOption::btnAddClick)
                                    .Handler("btnDelClick", &TfrmOption::btnDelClick)
                                    .Handler("btnClearClick", &TfrmOption::btnClearClick)
                                    .Handler("actUpExecute", &TfrmOption::actUpExecute)
                                    .Handler("LvSelectItem_Tasks", &TfrmOption::LvSelectItem_Tasks)
                                    .Handler("chkRepeatHourClick", &TfrmOption::chkRepeatHourClick)
                                    .Handler("rbAfter1Click", &TfrmOption::rbAfter1Click)
                                    .Handler("btnCronHelpClick", &TfrmOption::btnCronHelpClick)
                                    .Handler("btnSBClick", &TfrmOption::btnSBClick)
                                    .Handler("ControlsChange", &TfrmOption::ControlsChange)
                                    .Build();
  return desc;
}

TfrmOption::TfrmOption(Component* owner) : TForm(owner) {}

TfrmOption::~TfrmOption() = default;

template <typename T>
T& TfrmOption::Get(const char* name) const {
  // Throws instead of returning null, so every caller may use the reference directly. A missing
  // control aborts the handler with a message naming it.
  T* component = FindComponentAs<T>(name);
  if (component == nullptr) throw Exception(std::string("The editor has no ") + name);
  return *component;
}

// The task lines. Row i of lvTasks always describes line i, and every edit below changes both at
// the same index.
TqelStrHolder& TfrmOption::Tasks() const { return Get<TqelStrHolder>("lstTasks"); }

// Matches the keyword against the names of mmActions' items, ignoring case. The returned index is
// also the comboAction index, because FormCreate fills that box from the same items in the same
// order. No match gives -1 and an empty caption.
int TfrmOption::ActionCaption(const std::string& keyword, std::string& caption) const {
  const auto& actions = Get<TMenuItem>("mmActions").Items();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (SameText(actions[i]->Name(), keyword)) {
      caption = actions[i]->Caption;
      return static_cast<int>(i);
    }
  }
  caption.clear();
  return -1;
}

// Builds the three display columns: action caption, mode caption and the raw mode parameters.
std::vector<std::string> TfrmOption::RowOf(const std::string& line) const {
  const std::string action = Item(line, 2);
  const std::string mode = Item(line, 3);
  std::string action_caption;
  // An unknown keyword shows as itself, so the row stays with its line.
  if (ActionCaption(action, action_caption) < 0) action_caption = action;
  std::string mode_caption = mode;
  // The keyword's position in lstModes picks the comboMode caption at the same position. An
  // unknown keyword, or one past the box's items, shows as the keyword itself.
  const std::ptrdiff_t mode_index = Get<TqelStrHolder>("lstModes").Strings().IndexOf(mode);
  const TStringList& modes = Get<TComboBox>("comboMode").Items();
  if (mode_index >= 0 && static_cast<std::size_t>(mode_index) < modes.Count()) {
    mode_caption = modes[static_cast<std::size_t>(mode_index)];
  }
  return {action_caption, mode_caption, Item(line, 4)};
}

void TfrmOption::FormCreate(TObject*) {
  // Fills comboAction with the menu captions in menu order, so a box index equals an action index
  // everywhere else.
  PrepareConfigForm(*this, pcfCloseHandler | pcfOkCancel);
  TqelPlugin* plugin = FindPluginOwner(*this);

  auto& action_box = Get<TComboBox>("comboAction");
  action_box.Items().Clear();
  for (const TMenuItem* item : Get<TMenuItem>("mmActions").Items()) action_box.Items().Add(item->Caption);
  action_box.ItemsChanged();

  std::vector<std::string> day_lines;
  if (plugin != nullptr) {
    // The module's day names are one per line. Element 0 is not used and element 1 is Sunday, so
    // fewer than 8 lines falls back to the built-in English names.
    if (auto answer = QueryModule(*plugin, "GetShortDayNames", {win::Variant(0)})) {
      day_lines = SplitLines(Utf8AnswerText(*answer));
    }
  }
  if (day_lines.size() < 8) day_lines = {"", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // Reorders the names to Monday first: elements 2..7, then element 1. Weekly and weekday button
  // tags 1..7 therefore stand for Monday..Sunday.
  std::vector<std::string> monday_first(day_lines.begin() + 2, day_lines.begin() + 8);
  monday_first.push_back(day_lines[1]);
  CreateDayButtons(monday_first);

  auto& events = Get<TComboBox>("edtEventName");
  if (plugin != nullptr) {
    if (auto answer = QueryModule(*plugin, "GetEventIds", {win::Variant(0)})) {
      // The typed event name is saved and put back, because replacing the items can change the
      // box's text.
      const std::string text = events.Text();
      events.Items().SetText(answer->ToText());
      events.ItemsChanged();
      events.SetText(text);
    }
  }

  // One row per stored line, built before any selection, so that indexes line up from the start.
  std::vector<TListView::Row> rows;
  const TStringList& lines = Tasks().Strings();
  rows.reserve(lines.Count());
  for (std::size_t i = 0; i < lines.Count(); ++i) rows.push_back(RowOf(lines[i]));
  auto& list = Get<TListView>("lvTasks");
  list.SetRows(std::move(rows));

  // The time box starts at 00:00. When rows exist, the first one is selected.
  Get<TDateTimePicker>("edtTime").SetTime(0, 0);
  if (list.RowCount() > 0) list.SetSelected(0);

  // Defaults to the first action and the first mode when none is chosen. The change handlers then
  // set up the argument box and show the matching page.
  if (action_box.ItemIndex() < 0) action_box.SetItemIndex(0);
  comboActionChange(this);
  auto& mode_box = Get<TComboBox>("comboMode");
  if (mode_box.ItemIndex() < 0) mode_box.SetItemIndex(0);
  comboModeChange(this);

  // Runs the remaining dependent enabling and builds the first preview, after every control has
  // its starting value.
  UpdateButtons();
  chkRepeatHourClick(this);
  // A loaded first task keeps its own delay unit: Modify must not turn its
  // minutes into seconds.
  if (list.Selected() < 0) Get<TComboBox>("comboAfterUnits").SetItemIndex(0);
  rbAfter1Click(this);
  ControlsChange(this);
}

// Lays out one toggle button per caption in rows of `columns`, named prefix plus 1..n and tagged
// first_value + i. The tags are the numbers written into task lines. `widths` needs an entry for
// each caption. The buttons are owned by the form, and every click refreshes the preview.
void TfrmOption::AddDayButtons(const char* page, const std::string& prefix, const std::vector<std::string>& captions,
                               int first_value, int columns, int top, const std::vector<int>& widths) {
  auto& sheet = Get<TTabSheet>(page);
  int x = 0;
  int y = top;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    // Wraps to a new row after each `columns` buttons. The 24 hourly buttons in rows of 12 land at
    // y = 4 and y = 27.
    if (i > 0 && static_cast<int>(i) % columns == 0) {
      x = 0;
      y += kButtonHeight + kButtonGap;
    }
    // All buttons of one prefix are created back to back, which is the single-block order that
    // ForEachDayButton depends on.
    auto* button = new TToggleButton(this);
    button->SetName(prefix + std::to_string(i + 1));
    button->SetTag(first_value + static_cast<int>(i));
    button->SetCaption(captions[i]);
    button->SetBounds(x, y, widths[i], kButtonHeight);
    button->OnClick = [this](TObject* sender) {
      btnSBClick(sender);
      ControlsChange(sender);
    };
    button->SetParentComponent(&sheet);
    x += widths[i] + kButtonGap;
  }
}

void TfrmOption::CreateDayButtons(const std::vector<std::string>& day_names) {
  std::vector<std::string> captions;
  for (int h = 0; h < 24; ++h) captions.push_back(std::to_string(h));
  // Hour buttons are tagged 0..23, in two rows of 12.
  AddDayButtons("tsHourly", "btnH_", captions, 0, 12, kButtonTop, std::vector<int>(24, kButtonWidth));

  captions.clear();
  for (int d = 1; d <= 31; ++d) captions.push_back(std::to_string(d));
  // Month buttons are tagged 1..31 for the dates. A 32nd button tagged 32, with the mLastDay
  // caption and a 123-pixel width, stands for the last day.
  captions.push_back(Get<TMenuItem>("mLastDay").Caption);
  std::vector<int> widths(32, kButtonWidth);
  widths[31] = 123;
  AddDayButtons("tsMonthly", "btnM_", captions, 1, 7, kButtonTop, widths);

  captions.clear();
  widths.clear();
  const HWND measure = Handle();
  for (const char* name : {"mFirst", "mSecond", "mThird", "mFourth", "mFifth", "mLast"}) {
    captions.push_back(Get<TMenuItem>(name).Caption);
    // Each ordinal button is at least kButtonWidth wide, or its caption width plus 8 pixels of
    // padding.
    widths.push_back(std::max(kButtonWidth, TextWidth(measure, captions.back()) + 8));
  }
  // Ordinals tagged 1..6 use the prefix "btn_WD_", which no other prefix's name-prefix match can
  // reach.
  AddDayButtons("tsWeekday", "btn_WD_", captions, 1, 6, kButtonTop, widths);

  // The day buttons share one width: the widest day name plus 8, and never under 38.
  int day_width = 38;
  for (const std::string& name : day_names) day_width = std::max(day_width, TextWidth(measure, name) + 8);
  AddDayButtons("tsWeekly", "btnW_", day_names, 1, 7, kButtonTop, std::vector<int>(7, day_width));
  // The weekday page's day row sits at y = 30, under the ordinal row.
  AddDayButtons("tsWeekday", "btnWD_", day_names, 1, 7, 30, std::vector<int>(7, day_width));
}

void TfrmOption::comboModeChange(TObject*) {
  // The mode index is also the page index (see Page), and it is -1 when no mode is chosen.
  const int page = Get<TComboBox>("comboMode").ItemIndex();
  auto& pages = Get<TPageControl>("pcMode");
  if (page == kAfter) {
    auto& after = Get<TComboBox>("comboAfterAction");
    const int chosen = after.ItemIndex();
    // Remembers the chosen task by id rather than by position, 0 when nothing is chosen. The
    // choice then survives the list being rebuilt or reordered.
    const std::uint32_t chosen_id = chosen >= 0 && static_cast<std::size_t>(chosen) < after_ids_.size()
                                        ? after_ids_[static_cast<std::size_t>(chosen)]
                                        : 0;
    after.Items().Clear();
    after_ids_.clear();
    const auto& rows = Get<TListView>("lvTasks").Rows();
    const TStringList& lines = Tasks().Strings();
    // Stops at the shorter of rows and lines, so each entry pairs a row's text with the id from
    // the same line.
    for (std::size_t i = 0; i < rows.size() && i < lines.Count(); ++i) {
      const TListView::Row& row = rows[i];
      after.Items().Add(row[0] + " - " + row[1] + " - " + row[2]);
      std::uint32_t id = 0;
      const std::string text = Item(lines[i], 1);
      std::int64_t value = 0;
      // Task ids are hexadecimal. An empty or unparsable id is stored as 0, and larger values keep
      // only their low 32 bits.
      if (!text.empty() && TryStrToInt64("$" + text, value)) id = static_cast<std::uint32_t>(value);
      after_ids_.push_back(id);
    }
    // Cleared first, so that an old index cannot end up pointing at a different task.
    after.SetItemIndex(-1);
    after.ItemsChanged();
    if (chosen >= 0) {
      const auto found = std::find(after_ids_.begin(), after_ids_.end(), chosen_id);
      if (found != after_ids_.end()) after.SetItemIndex(static_cast<int>(found - after_ids_.begin()));
    }
  }
  pages.SetActivePageIndex(page);
  int height = 0;
  // A page without a sizer (Daily), a missing sizer control or a mode of -1 leaves the page at
  // height 0.
  if (page >= 0 && page <= kCron && kPageSizers[page][0] != '\0') {
    if (auto* sizer = FindComponentAs<TControl>(kPageSizers[page])) height = sizer->Top() + sizer->Height() + kPageMargin;
  }
  pages.SetHeight(height);
  // The checkbox's tag carries the current page for chkRepeatHourClick, which turns hour
  // repetition off in Hourly mode.
  Get<TCheckBox>("chkRepeatHour").SetTag(page);
  // The time group right below the page.
  auto& time_group = Get<TGroupBox>("gbTime");
  time_group.SetTop(pages.Top() + height);
  // The time-of-day group only applies to the five timed modes, Hourly to Monthly.
  time_group.SetVisible(page >= kHourly && page <= kMonthly);
  chkRepeatHourClick(this);
  rbAfter1Click(this);
  ControlsChange(this);
}

void TfrmOption::chkRepeatHourClick(TObject*) {
  auto& hour = Get<TCheckBox>("chkRepeatHour");
  auto& minute = Get<TCheckBox>("chkRepeatMin");
  Get<TSpinEdit>("spRepeatValueMin").SetEnabled(minute.Checked());
  // In Hourly mode the hour checkbox is disabled and unchecked, so its spin box is disabled too.
  const bool hour_allowed = hour.Tag() != kHourly;
  hour.SetEnabled(hour_allowed);
  if (!hour_allowed) hour.SetChecked(false);
  Get<TSpinEdit>("spRepeatValueHour").SetEnabled(hour.Checked() && hour.Enabled());
  // Skipped while a task loads. The selection handler refreshes once at the end instead.
  if (!loading_task_) ControlsChange(this);
}

void TfrmOption::rbAfter1Click(TObject*) {
  // The delay value and its unit only apply when rbAfter2 is checked.
  const bool delayed = Get<TRadioButton>("rbAfter2").Checked();
  Get<TSpinEdit>("spAfterValue").SetEnabled(delayed);
  Get<TComboBox>("comboAfterUnits").SetEnabled(delayed);
  if (!loading_task_) ControlsChange(this);
}

void TfrmOption::comboActionChange(TObject*) {
  const int index = Get<TComboBox>("comboAction").ItemIndex();
  const auto& actions = Get<TMenuItem>("mmActions").Items();
  auto& args = Get<TComboBox>("comboArgs");
  auto& label = Get<TLabel>("lblArgs");
  const TMenuItem* action =
      index >= 0 && static_cast<std::size_t>(index) < actions.size() ? actions[static_cast<std::size_t>(index)] : nullptr;
  // An action takes an argument only if its menu item has sub-items. The first sub-item's caption
  // labels the box, and its tag picks the style: 2 gives a drop-down, anything else plain text.
  const bool has_argument = action != nullptr && !action->Items().empty();
  if (has_argument) {
    const TMenuItem* argument = action->Items().front();
    // OPEN and CLOSE list the module's configurations, read one per line up to the first empty
    // line.
    if (SameText(action->Name(), "OPEN") || SameText(action->Name(), "CLOSE")) {
      args.Items().Clear();
      if (TqelPlugin* plugin = FindPluginOwner(*this)) {
        if (auto answer = QueryModule(*plugin, "GetConfigs", {win::Variant(0)})) {
          for (const std::string& line : SplitLines(Utf8AnswerText(*answer))) {
            if (line.empty()) break;
            args.Items().Add(line);
          }
        }
      }
    }
    label.SetCaption(argument->Caption);
    args.SetStyle(argument->Tag() == 2 ? TComboBoxStyle::csDropDown : TComboBoxStyle::csPlainText);
    args.ItemsChanged();
  } else {
    // With no argument, the text is cleared and the label goes back to the text kept in its Hint.
    args.SetText("");
    args.SetStyle(TComboBoxStyle::csPlainText);
    label.SetCaption(label.Hint);
  }
  args.SetEnabled(has_argument);
  label.SetEnabled(has_argument);
  UpdateButtons();
  ControlsChange(this);
}

void TfrmOption::UpdateButtons() {
  // With 3 rows and row 2 selected, Up and Delete are enabled but Down is not, because Down needs
  // a row below the selection. Add needs a mode and an action, and Modify also needs a selected
  // row.
  const int selected = Get<TListView>("lvTasks").Selected();
  const int count = Get<TListView>("lvTasks").RowCount();
  Get<TButton>("btnUp").SetEnabled(selected > 0);
  Get<TButton>("btnDown").SetEnabled(selected >= 0 && selected < count - 1);
  Get<TButton>("btnDel").SetEnabled(selected >= 0);
  const bool can_add = Get<TComboBox>("comboMode").ItemIndex() >= 0 && Get<TComboBox>("comboAction").ItemIndex() >= 0;
  Get<TButton>("btnAdd").SetEnabled(can_add);
  Get<TButton>("btnModify").SetEnabled(can_add && selected >= 0);
}

void TfrmOption::ForEachDayButton(const std::string& prefix, const std::function<void(TToggleButton&)>& visit) const {
  // The buttons of a prefix are one block in creation order: the walk
  // stops at the first component after it.
  bool in_block = false;
  for (Component* component : OwnedComponents()) {
    // The prefix match ignores case, and a match only counts if the component is a toggle button.
    const bool match = component->Name().size() >= prefix.size() &&
                       SameText(std::string_view(component->Name()).substr(0, prefix.size()), prefix);
    auto* button = dynamic_cast<TToggleButton*>(component);
    if (!match || button == nullptr) {
      if (in_block) break;
      continue;
    }
    in_block = true;
    visit(*button);
  }
}

// Gathers the tags of the pressed buttons in creation order and hands them to CompressNumberList.
std::string TfrmOption::CollectDownButtons(const std::string& prefix) const {
  std::vector<int> values;
  ForEachDayButton(prefix, [&](TToggleButton& button) {
    if (button.Down()) values.push_back(static_cast<int>(button.Tag()));
  });
  return CompressNumberList(std::move(values));
}

void TfrmOption::SetDownButtons(const std::string& list, const std::string& prefix) {
  std::set<int> values;
  // Entries that are not numbers become -1, which matches no button because tags start at 0 or 1.
  for (const std::string& number : ExpandNumberList(list)) values.insert(StrToIntDef(number, -1));
  ForEachDayButton(prefix,
                   [&](TToggleButton& button) { button.SetDown(values.count(static_cast<int>(button.Tag())) != 0); });
}

std::string TfrmOption::LineFromControls() const {
  // An empty result means the controls do not yet describe a task. Add, Modify and the preview all
  // handle it.
  const int mode = Get<TComboBox>("comboMode").ItemIndex();
  const int action = Get<TComboBox>("comboAction").ItemIndex();
  const auto& actions = Get<TMenuItem>("mmActions").Items();
  const TStringList& modes = Get<TqelStrHolder>("lstModes").Strings();
  if (mode < 0 || action < 0 || static_cast<std::size_t>(action) >= actions.size() ||
      static_cast<std::size_t>(mode) >= modes.Count()) {
    return {};
  }
  std::string params;
  switch (mode) {
    case kHourly:
    case kDaily:
    case kWeekly:
    case kWeekday:
    case kMonthly: {
      const auto& time = Get<TDateTimePicker>("edtTime");
      // Timed modes write "HH:MM;" followed by the hour and minute repeat flags, the hour repeat
      // count (always 1 in Hourly) and the minute repeat count. Daily at 08:05 with no repeats and
      // both counts at 1 gives "08:05;NN;1;1".
      params = TwoDigits(time.Hour()) + ":" + TwoDigits(time.Minute()) + ";";
      params += Get<TCheckBox>("chkRepeatHour").Checked() ? "Y" : "N";
      params += Get<TCheckBox>("chkRepeatMin").Checked() ? "Y" : "N";
      params += ";" + (mode == kHourly ? std::string("1") : std::to_string(Get<TSpinEdit>("spRepeatValueHour").Value()));
      params += ";" + std::to_string(Get<TSpinEdit>("spRepeatValueMin").Value());
      std::string first;
      std::string second;
      if (mode == kHourly) first = CollectDownButtons("btnH_");
      if (mode == kWeekly) first = CollectDownButtons("btnW_");
      if (mode == kMonthly) first = CollectDownButtons("btnM_");
      if (mode == kWeekday) {
        first = CollectDownButtons("btn_WD_");
        second = CollectDownButtons("btnWD_");
      }
      // A field 5 is written whenever field 6 is, even when empty. A weekday task with days but no
      // ordinals ends ";;<days>", so LoadTask finds the days in field 6.
      if (!first.empty() || !second.empty()) params += ";" + first;
      if (!second.empty()) params += ";" + second;
      break;
    }
    case kHotKey: {
      const std::uint16_t code = Get<THotKey>("edtHotkey").HotKey();
      // The readable shortcut text comes first, then the code as four hex digits. LoadTask reads
      // back only the hex field.
      params = ShortCutToText(code) + ";" + IntToHex(code, 4);
      break;
    }
    case kAfter: {
      const auto& after = Get<TComboBox>("comboAfterAction");
      const int chosen = after.ItemIndex();
      // Gives Y or N for the delay, the delay value, the unit index (0 when none is chosen) and
      // the hex id of the task it follows, or "0".
      params = Get<TRadioButton>("rbAfter2").Checked() ? "Y" : "N";
      params += ";" + std::to_string(Get<TSpinEdit>("spAfterValue").Value());
      params += ";" + std::to_string(std::max(Get<TComboBox>("comboAfterUnits").ItemIndex(), 0));
      params += ";" + (chosen >= 0 && static_cast<std::size_t>(chosen) < after_ids_.size()
                           ? IntToHex(after_ids_[static_cast<std::size_t>(chosen)], 8)
                           : std::string("0"));
      break;
    }
    case kEvent:
      params = Get<TComboBox>("edtEventName").Text();
      break;
    default:
      // The six cron boxes are joined with ";" and no leading separator, for example "*;*;1;8;0;0"
      // for weekday, month, day, hour, minute and second.
      for (const char* box : {"edCronWD", "edCronMon", "edCronDay", "edCronHour", "edCronMin", "edCronSec"}) {
        if (std::string_view(box) != "edCronWD") params += ";";
        params += Get<TEdit>(box).Text();
      }
      break;
  }
  // The line stores the action's name and the mode's keyword, not their captions, so RowOf and
  // LoadTask can look them up again.
  std::string line = actions[static_cast<std::size_t>(action)]->Name() + "||" +
                     modes[static_cast<std::size_t>(mode)] + "||" + params;
  const std::string argument = Get<TComboBox>("comboArgs").Text();
  // An empty argument adds no fifth field.
  if (!argument.empty()) line += "||" + argument;
  return line;
}

void TfrmOption::btnAddClick(TObject* sender) {
  // UpdateButtons runs on every way out, including the early returns and exceptions. Its own
  // exceptions are logged to the debugger, because one thrown from a destructor during unwinding
  // would terminate the program.
  struct UpdateAtEnd {
    TfrmOption& form;
    ~UpdateAtEnd() {
      try {
        form.UpdateButtons();
      } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
      }
    }
  } update{*this};
  auto& list = Get<TListView>("lvTasks");
  // One handler serves both Add and Modify, told apart by the sender.
  const bool modify = sender == FindComponent("btnModify");
  if (modify && list.Selected() < 0) return;
  const std::string rest = LineFromControls();
  if (rest.empty()) return;
  // A pending load warning no longer applies once a line is written.
  load_warning_.clear();
  TStringList& lines = Tasks().Strings();
  if (modify) {
    const auto index = static_cast<std::size_t>(list.Selected());
    if (index >= lines.Count()) return;
    // Modify keeps the line's id, so After tasks that point to it still find it.
    const std::string line = Item(lines[index], 1) + "||" + rest;
    lines.Put(index, line);
    list.SetRow(index, RowOf(line));
  } else {
    // A new line gets a fresh id made from the current time, and its row is selected.
    const std::string line = NewTaskID(SystemClock().Now()) + "||" + rest;
    lines.Add(line);
    list.AddRow(RowOf(line));
    list.SetSelected(list.RowCount() - 1);
  }
}

void TfrmOption::LoadTask(int index) {
  load_warning_.clear();
  const TStringList& lines = Tasks().Strings();
  // Out-of-range indexes, including -1 for a cleared selection, load nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= lines.Count()) return;
  const std::string line = lines[static_cast<std::size_t>(index)];
  const std::string params = Item(line, 4);
  // field(n) is the n-th parameter field, counting from 1, as ModeParamField splits it.
  auto field = [&params](int number) { return ModeParamField(params, number); };

  // An unknown mode keyword gives -1. The mode box is then left empty and the switch loads no page
  // controls.
  const std::ptrdiff_t mode = Get<TqelStrHolder>("lstModes").Strings().IndexOf(Item(line, 3));
  std::string caption;
  const int action = ActionCaption(Item(line, 2), caption);
  Get<TComboBox>("comboMode").SetItemIndex(static_cast<int>(mode));
  auto& action_box = Get<TComboBox>("comboAction");
  const bool action_changed = action_box.ItemIndex() != action;
  action_box.SetItemIndex(action);
  // Runs before the page controls are filled, because in After mode it rebuilds the after-action
  // list and its ids, which the code below searches.
  comboModeChange(this);
  // The argument box follows the loaded action (its kind, caption and data
  // sources), so a loaded OPEN line never shows a box captioned "Data".
  if (action_changed) comboActionChange(this);
  // The argument is restored only when the loaded action takes one.
  if (Get<TComboBox>("comboArgs").Enabled()) Get<TComboBox>("comboArgs").SetText(Item(line, 5));

  switch (mode) {
    case kHourly:
      SetDownButtons(field(5), "btnH_");
      break;
    case kWeekly:
      SetDownButtons(field(5), "btnW_");
      break;
    case kWeekday:
      SetDownButtons(field(5), "btn_WD_");
      SetDownButtons(field(6), "btnWD_");
      break;
    case kMonthly:
      SetDownButtons(field(5), "btnM_");
      break;
    case kHotKey: {
      std::int64_t code = 0;
      // A bad or out-of-range hex code loads as 0, meaning no hotkey.
      if (!TryStrToInt64("$" + field(2), code) || code < 0 || code > 0xFFFF) code = 0;
      Get<THotKey>("edtHotkey").SetHotKey(static_cast<std::uint16_t>(code));
      break;
    }
    case kAfter: {
      (field(1) == "Y" ? static_cast<TCheckBox&>(Get<TRadioButton>("rbAfter2"))
                       : static_cast<TCheckBox&>(Get<TRadioButton>("rbAfter1")))
          .SetChecked(true);
      // Both radio buttons are set explicitly, so the pair never shows both or neither checked.
      Get<TRadioButton>(field(1) == "Y" ? "rbAfter1" : "rbAfter2").SetChecked(false);
      // Missing values fall back to a delay of 1 and unit 0, and units outside 0..2 become 0.
      Get<TSpinEdit>("spAfterValue").SetValue(StrToIntDef(field(2), 1));
      int unit = StrToIntDef(field(3), 0);
      if (unit < 0 || unit > 2) unit = 0;
      Get<TComboBox>("comboAfterUnits").SetItemIndex(unit);
      // -1 never equals a 32-bit unsigned id, so an unreadable id leaves no task chosen.
      std::int64_t id = -1;
      if (!TryStrToInt64("$" + field(4), id)) id = -1;
      auto& after = Get<TComboBox>("comboAfterAction");
      after.SetItemIndex(-1);
      for (std::size_t i = 0; i < after_ids_.size(); ++i) {
        if (static_cast<std::int64_t>(after_ids_[i]) == id) {
          after.SetItemIndex(static_cast<int>(i));
          break;
        }
      }
      // Updates the enabling of the delay controls. Inside a load, the preview refresh it would do
      // is skipped.
      rbAfter1Click(this);
      break;
    }
    case kEvent:
      Get<TComboBox>("edtEventName").SetText(field(1));
      break;
    case kCron: {
      int n = 1;
      for (const char* box : {"edCronWD", "edCronMon", "edCronDay", "edCronHour", "edCronMin", "edCronSec"}) {
        Get<TEdit>(box).SetText(field(n++));
      }
      break;
    }
    default:
      break;
  }
  // The time is "HH:MM": the hour comes from the first two characters and the minute from
  // characters 4-5. "08:05" gives 8 and 5, while "8:5" gives 0 and 0, since "8:" is not a number
  // and the text is too short to hold a minute.
  if (mode >= kHourly && mode <= kMonthly) {
    const std::string time = field(1);
    const int hour = StrToIntDef(time.substr(0, std::min<std::size_t>(2, time.size())), 0);
    const int minute = StrToIntDef(time.size() > 3 ? time.substr(3, 2) : std::string(), 0);
    auto& time_box = Get<TDateTimePicker>("edtTime");
    try {
      // If the time box rejects the time, the warning below takes the place of the run preview
      // until a line is written or deleted.
      time_box.SetTime(hour, minute);
    } catch (const Exception&) {
      // A hand-written line with no time of day: the rest of the task still
      // loads, and the user is told what the time box shows instead.
      load_warning_ = "Task line " + std::to_string(index + 1) + ": \"" + time +
                      "\" is not a time of day; the time box keeps " + TwoDigits(time_box.Hour()) + ":" +
                      TwoDigits(time_box.Minute()) + ".";
    }
    const std::string flags = field(2);
    // Repeat flags are the first two characters of field 2. Missing repeat counts default to 1.
    Get<TCheckBox>("chkRepeatHour").SetChecked(!flags.empty() && flags[0] == 'Y');
    Get<TCheckBox>("chkRepeatMin").SetChecked(flags.size() > 1 && flags[1] == 'Y');
    Get<TSpinEdit>("spRepeatValueHour").SetValue(StrToIntDef(field(3), 1));
    Get<TSpinEdit>("spRepeatValueMin").SetValue(StrToIntDef(field(4), 1));
    chkRepeatHourClick(this);
  }
}

void TfrmOption::LvSelectItem_Tasks(TObject*, int index, bool selected) {
  // The destructor clears loading_task_ and refreshes the buttons and preview once, even if
  // LoadTask throws, so the form never stays stuck in its loading state.
  struct UpdateAtEnd {
    TfrmOption& form;
    ~UpdateAtEnd() {
      try {
        form.UpdateButtons();
        form.loading_task_ = false;
        form.ControlsChange(&form);
      } catch (const std::exception& e) {
        OutputDebugStringA(e.what());
      }
    }
  } update{*this};
  if (!selected) return;
  // Set before loading, so the control handlers that LoadTask triggers skip their own preview
  // refreshes.
  loading_task_ = true;
  LoadTask(index);
}

void TfrmOption::actUpExecute(TObject* sender) {
  auto& list = Get<TListView>("lvTasks");
  const int selected = list.Selected();
  const auto* control = dynamic_cast<Component*>(sender);
  // One handler moves either way: a sender with tag 1 moves down, anything else moves up. With row
  // 2 selected, tag 1 targets row 3, which must exist.
  const int target = selected + (control != nullptr && control->Tag() == 1 ? 1 : -1);
  TStringList& lines = Tasks().Strings();
  if (selected >= 0 && target >= 0 && target < list.RowCount() && static_cast<std::size_t>(target) < lines.Count()) {
    const auto a = static_cast<std::size_t>(selected);
    const auto b = static_cast<std::size_t>(target);
    // The rows and the lines are swapped together, so the index pairing holds, and the selection
    // follows the moved task.
    const TListView::Row row_a = list.Rows()[a];
    list.SetRow(a, list.Rows()[b]);
    list.SetRow(b, row_a);
    const std::string line_a = lines[a];
    lines.Put(a, lines[b]);
    lines.Put(b, line_a);
    list.SetSelected(target);
  }
  UpdateButtons();
}

void TfrmOption::btnDelClick(TObject*) {
  auto& list = Get<TListView>("lvTasks");
  const int selected = list.Selected();
  TStringList& lines = Tasks().Strings();
  // The same index is deleted from both lines and rows, keeping them paired.
  if (selected >= 0 && static_cast<std::size_t>(selected) < lines.Count()) {
    load_warning_.clear();
    lines.Delete(static_cast<std::size_t>(selected));
    list.DeleteRow(static_cast<std::size_t>(selected));
  }
  UpdateButtons();
}

void TfrmOption::btnClearClick(TObject*) {
  load_warning_.clear();
  Get<TListView>("lvTasks").Clear();
  Tasks().Strings().Clear();
}

void TfrmOption::btnCronHelpClick(TObject*) { ShowHelpTopic(*this, "cron-format"); }

void TfrmOption::btnSBClick(TObject*) {}

void TfrmOption::ControlsChange(TObject*) {
  // Returns during a task load. The selection handler refreshes the preview once the load ends.
  if (loading_task_) return;
  auto* preview = FindComponentAs<TLabel>("lblNextRuns");
  if (preview == nullptr) return;
  // A load warning, if any, takes the place of the run preview.
  std::string text = load_warning_.empty() ? PreviewText() : load_warning_;
  // The preview's fixed lines ("Next runs:", "No run is due") in the
  // instance's language; the due times stay as they are.
  if (TqelPlugin* plugin = FindPluginOwner(*this); plugin != nullptr && !plugin->Language().empty()) {
    std::string translated;
    for (const std::string& line : SplitLines(text)) {
      if (!translated.empty()) translated += "\r\n";
      translated += plugin->Translator().TranslateText(line, plugin->Language());
    }
    text = std::move(translated);
  }
  preview->SetCaption(text);
}

// Previews the line the controls currently describe, from now. An empty line is passed when no
// mode or action is chosen.
std::string TfrmOption::PreviewText() const { return TaskPreviewText(LineFromControls(), SystemClock().Now()); }

bool ShowTaskEditor(TqelPlugin& plugin) {
  // The form's layout comes from the module's TFRMOPTION resource, and the editor throws when that
  // text is empty.
  const std::string_view text = win::ModuleResourceText(L"TFRMOPTION");
  if (text.empty()) throw Exception("The editor's form description is missing");
  TfrmOption form(&plugin);
  // The description is read first, so named controls exist before their windows are created under
  // the plugin's owner window. DoCreate comes after that.
  ReadForm(form, text);
  form.CreateHandles(plugin.OwnerWindow());
  form.DoCreate();
  // Returns true only when the dialog closes with the OK result.
  return form.ShowModal() == kModalOk;
}

void RegisterUiClasses() {
  // The classes are registered on every call. The options editor and the translators are installed
  // only on the first.
  RegisterControlClasses();
  RegisterClasses({&TfrmOption::StaticClass()});
  if (!g_editor_registered.exchange(true)) {
    TaPlugin::SetOptionsEditor([](TaPlugin& plugin) { return ShowTaskEditor(plugin); });
    // The windows follow what the translator wrote into the lists: a combo
    // box's items (its choice kept), a list view's column titles (the first
    // field of each "Title,Width,MinWidth" line).
    RegisterCustomTranslator("TComboBox", "items", [](TWtransl&, Persistent& object) {
      // Keeps the box's choice across its item refresh after translation.
      auto& box = static_cast<TComboBox&>(object);
      const int index = box.ItemIndex();
      box.ItemsChanged();
      box.SetItemIndex(index);
    });
    RegisterCustomTranslator("TListView", "columns", [](TWtransl& translator, Persistent& object) {
      auto& list = static_cast<TListView&>(object);
      TStringList& columns = list.Columns();
      for (std::size_t i = 0; i < columns.Count(); ++i) {
        // Only the title before the first comma is looked up. The width fields are kept, so
        // "Action,120,60" becomes the translated title plus ",120,60", and a line without a comma
        // is all title.
        const std::size_t comma = columns[i].find(',');
        const std::string title = columns[i].substr(0, comma);
        if (const auto found = TranslatorLookup(translator, title); found && *found != title) {
          columns.Put(i, *found + (comma == std::string::npos ? std::string() : columns[i].substr(comma)));
        }
      }
      list.ColumnsChanged();
    });
  }
}

}  // namespace zv
