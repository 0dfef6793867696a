#include "ui/std_controls_win.h"

#include <commctrl.h>

#include <algorithm>

#include "base/text.h"
#include "component/class_builder.h"
#include "ui/form_win.h"

namespace zv {
namespace {

const EnumInfo& ComboStyleInfo() {
  static const EnumInfo info{"TComboBoxStyle", {"csDropDown", "csDropDownList", "csPlainText"}};
  return info;
}

void InitCommonControlsOnce() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX),
                              ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS | ICC_HOTKEY_CLASS |
                                  ICC_DATE_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)done;
}

}  // namespace

// --- label -------------------------------------------------------------

const ClassDesc& TLabel::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TLabel>("TLabel", TControl::StaticClass()).Build();
  return desc;
}

void TLabel::CreateParams(TCreateParams& params) {
  params.class_name = L"STATIC";
  params.style = SS_LEFT | SS_NOTIFY;
}

// --- buttons -----------------------------------------------------------

const ClassDesc& TButton::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TButton>("TButton", TControl::StaticClass())
                                    .Boolean("Default", &TButton::Default).Default(false)
                                    .Boolean("Cancel", &TButton::Cancel).Default(false)
                                    .Integer("ModalResult", &TButton::ModalResult).Default(0)
                                    .Text("Glyph", &TButton::Glyph)
                                    .Build();
  return desc;
}

void TButton::CreateParams(TCreateParams& params) {
  params.class_name = L"BUTTON";
  params.style = WS_TABSTOP | (Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (Glyph.empty() ? 0 : BS_ICON);
}

void TButton::HandleCreated() {
  if (SameText(Glyph, "close")) {
    // The system's close glyph (IDI-sized icons look stretched on a small
    // button): the error icon of the shell, scaled by the button.
    const HICON icon = static_cast<HICON>(
        LoadImageW(nullptr, reinterpret_cast<LPCWSTR>(IDI_HAND), IMAGE_ICON, 16, 16, LR_SHARED));
    SendMessageW(Handle(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
  }
}

void TButton::Command(WORD code) {
  if (code != BN_CLICKED) return;
  if (ModalResult != 0) {
    if (TForm* form = ParentForm()) form->SetModalResult(ModalResult);
  }
  Click();
}

bool IsDefaultButton(const TControl& control) {
  const auto* button = dynamic_cast<const TButton*>(&control);
  return button != nullptr && button->Default;
}

bool IsCancelButton(const TControl& control) {
  const auto* button = dynamic_cast<const TButton*>(&control);
  return button != nullptr && button->Cancel;
}

const ClassDesc& TCheckBox::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TCheckBox>("TCheckBox", TControl::StaticClass())
                                    .Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false)
                                    .Build();
  return desc;
}

const ClassDesc& TRadioButton::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TRadioButton>("TRadioButton", TCheckBox::StaticClass()).Build();
  return desc;
}

const ClassDesc& TToggleButton::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TToggleButton>("TToggleButton", TCheckBox::StaticClass()).Build();
  return desc;
}

bool TCheckBox::Checked() const {
  if (Handle() != nullptr) return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void TCheckBox::SetChecked(bool checked) {
  checked_ = checked;
  if (Handle() != nullptr) SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::CreateParams(TCreateParams& params) {
  params.class_name = L"BUTTON";
  params.style = WS_TABSTOP | ButtonStyle();
}

void TCheckBox::HandleCreated() { SetChecked(checked_); }

void TCheckBox::HandleDestroying() { checked_ = Checked(); }

void TCheckBox::Command(WORD code) {
  if (code == BN_CLICKED) Click();
}

// --- edit --------------------------------------------------------------

const ClassDesc& TEdit::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TEdit>("TEdit", TControl::StaticClass())
                                    .Text("Text", &TEdit::Text, &TEdit::SetText)
                                    .Boolean("ReadOnly", &TEdit::ReadOnly).Default(false)
                                    .Event("OnChange", &TEdit::OnChange)
                                    .Build();
  return desc;
}

std::string TEdit::Text() const { return Handle() != nullptr ? AnsiOf(WindowTextOf(Handle())) : text_; }

void TEdit::SetText(std::string text) {
  text_ = std::move(text);
  if (Handle() != nullptr) SetWindowTextW(Handle(), WideOf(text_).c_str());
}

void TEdit::CreateParams(TCreateParams& params) {
  params.class_name = L"EDIT";
  params.style = WS_TABSTOP | ES_AUTOHSCROLL | (ReadOnly ? ES_READONLY : 0);
  params.ex_style = ReadOnly ? 0 : WS_EX_CLIENTEDGE;
}

void TEdit::HandleDestroying() { text_ = Text(); }

void TEdit::Command(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange(this);
}

// --- combo box ---------------------------------------------------------

const ClassDesc& TComboBox::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TComboBox>("TComboBox", TControl::StaticClass())
          .Enumeration("Style", ComboStyleInfo(), &TComboBox::Style, &TComboBox::SetStyle)
          .Default(TComboBoxStyle::csDropDown)
          .StringList("Items", [](TComboBox& c) -> TStringList& { return c.items_; })
          .Integer("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex).Default(-1)
          .Text("Text", &TComboBox::Text, &TComboBox::SetText)
          .Event("OnChange", &TComboBox::OnChange)
          .Build();
  return desc;
}

TComboBox::TComboBox(Component* owner) : TControl(owner) {}

void TComboBox::SetStyle(TComboBoxStyle style) {
  if (style_ == style) return;
  HandleDestroying();
  style_ = style;
  RecreateHandle();
}

void TComboBox::CreateParams(TCreateParams& params) {
  if (style_ == TComboBoxStyle::csPlainText) {
    params.class_name = L"EDIT";
    params.style = WS_TABSTOP | ES_AUTOHSCROLL;
    params.ex_style = WS_EX_CLIENTEDGE;
    return;
  }
  params.class_name = L"COMBOBOX";
  params.style = WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL |
                 (style_ == TComboBoxStyle::csDropDownList ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
}


void TComboBox::HandleCreated() {
  ItemsChanged();
  if (style_ != TComboBoxStyle::csDropDownList) SetWindowTextW(Handle(), WideOf(text_).c_str());
  if (style_ != TComboBoxStyle::csPlainText) {
    // The window's height is that of the list when it drops down.
    SetWindowPos(Handle(), nullptr, 0, 0, Width(), 220, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TComboBox::HandleDestroying() {
  if (Handle() == nullptr) return;
  text_ = Text();
  item_index_ = ItemIndex();
}

void TComboBox::ItemsChanged() {
  if (Handle() == nullptr || style_ == TComboBoxStyle::csPlainText) return;
  const std::string text = Text();
  SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
  for (std::size_t i = 0; i < items_.Count(); ++i) {
    SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideOf(items_[i]).c_str()));
  }
  if (item_index_ >= 0 && item_index_ < static_cast<int>(items_.Count())) {
    SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(item_index_), 0);
  } else if (style_ == TComboBoxStyle::csDropDown) {
    SetWindowTextW(Handle(), WideOf(text).c_str());
  }
}

int TComboBox::ItemIndex() const {
  if (Handle() == nullptr || style_ == TComboBoxStyle::csPlainText) return item_index_;
  return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int index) {
  item_index_ = index;
  if (index >= 0 && index < static_cast<int>(items_.Count())) text_ = items_[static_cast<std::size_t>(index)];
  if (Handle() == nullptr || style_ == TComboBoxStyle::csPlainText) return;
  SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string TComboBox::Text() const {
  if (Handle() == nullptr) return text_;
  if (style_ == TComboBoxStyle::csDropDownList) {
    const int index = ItemIndex();
    return index >= 0 && index < static_cast<int>(items_.Count()) ? items_[static_cast<std::size_t>(index)]
                                                                   : std::string();
  }
  return AnsiOf(WindowTextOf(Handle()));
}

void TComboBox::SetText(std::string text) {
  text_ = std::move(text);
  if (Handle() == nullptr) return;
  if (style_ == TComboBoxStyle::csDropDownList) {
    const std::ptrdiff_t index = items_.IndexOf(text_);
    SetItemIndex(static_cast<int>(index));
  } else {
    SetWindowTextW(Handle(), WideOf(text_).c_str());
  }
}

void TComboBox::Command(WORD code) {
  const bool changed = style_ == TComboBoxStyle::csPlainText ? code == EN_CHANGE
                                                              : code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
  if (changed && OnChange) OnChange(this);
}

// --- spin box ----------------------------------------------------------

const ClassDesc& TSpinEdit::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TSpinEdit>("TSpinEdit", TControl::StaticClass())
                                    .Integer("MinValue", &TSpinEdit::MinValue).Default(1)
                                    .Integer("MaxValue", &TSpinEdit::MaxValue).Default(60)
                                    .Integer("Value", &TSpinEdit::Value, &TSpinEdit::SetValue).Default(1)
                                    .Event("OnChange", &TSpinEdit::OnChange)
                                    .Build();
  return desc;
}

TSpinEdit::~TSpinEdit() {
  if (up_down_ != nullptr && IsWindow(up_down_)) DestroyWindow(up_down_);
}

int TSpinEdit::Value() const {
  if (Handle() == nullptr) return value_;
  const std::string text = AnsiOf(WindowTextOf(Handle()));
  const int value = StrToIntDef(Trim(text), value_);
  return std::clamp(value, MinValue, MaxValue);
}

void TSpinEdit::SetValue(int value) {
  value_ = std::clamp(value, MinValue, std::max(MinValue, MaxValue));
  if (Handle() != nullptr) SendMessageW(up_down_, UDM_SETPOS32, 0, value_);
}

RECT TSpinEdit::WindowRect() const {
  // The edit part; the up-down control sits inside its right edge.
  return RECT{Left(), Top(), Left() + Width(), Top() + Height()};
}

void TSpinEdit::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  if (up_down_ != nullptr) SendMessageW(up_down_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
}

void TSpinEdit::CreateParams(TCreateParams& params) {
  params.class_name = L"EDIT";
  params.style = WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL;
  params.ex_style = WS_EX_CLIENTEDGE;
}

void TSpinEdit::HandleCreated() {
  InitCommonControlsOnce();
  up_down_ = CreateWindowExW(0, UPDOWN_CLASSW, L"",
                             WS_CHILD | (Visible() ? WS_VISIBLE : 0) | UDS_SETBUDDYINT | UDS_ALIGNRIGHT |
                                 UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                             0, 0, 0, 0, GetParent(Handle()), nullptr, nullptr, nullptr);
  if (up_down_ == nullptr) return;
  SendMessageW(up_down_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
  SendMessageW(up_down_, UDM_SETRANGE32, static_cast<WPARAM>(MinValue), MaxValue);
  SendMessageW(up_down_, UDM_SETPOS32, 0, value_);
}

void TSpinEdit::HandleDestroying() {
  value_ = Value();
  if (up_down_ != nullptr) DestroyWindow(up_down_);
  up_down_ = nullptr;
}

void TSpinEdit::Command(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange(this);
  if (up_down_ != nullptr) EnableWindow(up_down_, IsWindowEnabled(Handle()));
}

// --- list view ---------------------------------------------------------

const ClassDesc& TListView::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TListView>("TListView", TControl::StaticClass())
                                    .StringList("Columns", [](TListView& c) -> TStringList& { return c.columns_; })
                                    .Event("OnSelectItem", &TListView::OnSelectItem)
                                    .Build();
  return desc;
}

void TListView::CreateParams(TCreateParams& params) {
  params.class_name = WC_LISTVIEWW;
  params.style = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | LVS_OWNERDATA;
  params.ex_style = WS_EX_CLIENTEDGE;
}

void TListView::HandleCreated() {
  InitCommonControlsOnce();
  ListView_SetExtendedListViewStyle(Handle(), LVS_EX_FULLROWSELECT);
  for (std::size_t i = 0; i < columns_.Count(); ++i) {
    const std::vector<std::string> parts = SplitText(columns_[i], ",");
    std::wstring caption = WideOf(parts.empty() ? std::string() : parts[0]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = caption.data();
    column.cx = parts.size() > 1 ? StrToIntDef(parts[1], 100) : 100;
    SendMessageW(Handle(), LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  Refresh();
  FitLastColumn();
}

void TListView::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  FitLastColumn();
}

void TListView::FitLastColumn() {
  if (Handle() == nullptr || columns_.Count() == 0) return;
  RECT client{};
  GetClientRect(Handle(), &client);
  int used = 0;
  const int last = static_cast<int>(columns_.Count()) - 1;
  for (int i = 0; i < last; ++i) used += ListView_GetColumnWidth(Handle(), i);
  const std::vector<std::string> parts = SplitText(columns_[static_cast<std::size_t>(last)], ",");
  const int min_width = parts.size() > 2 ? StrToIntDef(parts[2], 0) : 0;
  ListView_SetColumnWidth(Handle(), last, std::max<int>(client.right - used, min_width));
}

void TListView::Refresh() {
  if (Handle() == nullptr) return;
  ListView_SetItemCountEx(Handle(), static_cast<int>(rows_.size()), LVSICF_NOSCROLL);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TListView::SetRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  selected_ = -1;
  Refresh();
}

void TListView::AddRow(Row row) {
  rows_.push_back(std::move(row));
  Refresh();
}

void TListView::SetRow(std::size_t index, Row row) {
  if (index >= rows_.size()) return;
  rows_[index] = std::move(row);
  if (Handle() != nullptr) ListView_RedrawItems(Handle(), static_cast<int>(index), static_cast<int>(index));
}

void TListView::DeleteRow(std::size_t index) {
  if (index >= rows_.size()) return;
  const bool was_selected = selected_ == static_cast<int>(index);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  if (was_selected) {
    SetSelected(-1);
  } else if (selected_ > static_cast<int>(index)) {
    --selected_;
  }
  Refresh();
  if (selected_ >= 0 && Handle() != nullptr) {
    ListView_SetItemState(Handle(), selected_, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

void TListView::Clear() {
  rows_.clear();
  selected_ = -1;
  Refresh();
}

int TListView::Selected() const { return selected_; }

void TListView::SetSelected(int index) {
  if (index >= static_cast<int>(rows_.size())) index = -1;
  if (Handle() == nullptr) {
    const int old = selected_;
    selected_ = index;
    if (OnSelectItem && old >= 0) OnSelectItem(this, old, false);
    if (OnSelectItem && index >= 0) OnSelectItem(this, index, true);
    return;
  }
  if (index < 0) {
    ListView_SetItemState(Handle(), -1, 0, LVIS_SELECTED);
    return;
  }
  ListView_SetItemState(Handle(), index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(Handle(), index, FALSE);
}

LRESULT TListView::Notify(NMHDR& header) {
  if (header.code == LVN_GETDISPINFOW) {
    auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
    if ((info.item.mask & LVIF_TEXT) != 0 && info.item.iItem >= 0 &&
        info.item.iItem < static_cast<int>(rows_.size())) {
      const Row& row = rows_[static_cast<std::size_t>(info.item.iItem)];
      const auto column = static_cast<std::size_t>(info.item.iSubItem);
      display_ = column < row.size() ? WideOf(row[column]) : std::wstring();
      info.item.pszText = display_.data();
    }
    return 0;
  }
  if (header.code == LVN_ITEMCHANGED) {
    const auto& change = reinterpret_cast<NMLISTVIEW&>(header);
    if ((change.uChanged & LVIF_STATE) == 0) return 0;
    const bool was = (change.uOldState & LVIS_SELECTED) != 0;
    const bool is = (change.uNewState & LVIS_SELECTED) != 0;
    if (was == is) return 0;
    if (change.iItem < 0) {
      // Every row lost its selection.
      const int old = selected_;
      selected_ = -1;
      if (OnSelectItem && old >= 0) OnSelectItem(this, old, false);
      return 0;
    }
    if (is) {
      selected_ = change.iItem;
    } else if (selected_ == change.iItem) {
      selected_ = -1;
    }
    if (OnSelectItem) OnSelectItem(this, change.iItem, is);
  }
  return 0;
}

// --- containers --------------------------------------------------------

const ClassDesc& TGroupBox::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TGroupBox>("TGroupBox", TPanel::StaticClass()).Build();
  return desc;
}

void TGroupBox::SetCaption(std::string caption) {
  TControl::SetCaption(std::move(caption));
  if (Handle() != nullptr) InvalidateRect(Handle(), nullptr, TRUE);
}

void TGroupBox::Paint(HDC dc) {
  RECT client{};
  GetClientRect(Handle(), &client);
  const HGDIOBJ old_font = SelectObject(dc, DialogFont());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The frame runs through the middle of the caption's line.
  RECT frame = client;
  frame.top = metrics.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  const std::wstring caption = WideOf(Caption());
  if (!caption.empty()) {
    RECT text{8, 0, client.right - 8, metrics.tmHeight};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CALCRECT | DT_SINGLELINE);
    text.left -= 2;
    text.right += 2;
    FillRect(dc, &text, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    text.left += 2;
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE);
  }
  SelectObject(dc, old_font);
}

const ClassDesc& TTabSheet::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TTabSheet>("TTabSheet", TPanel::StaticClass()).Build();
  return desc;
}

const ClassDesc& TPageControl::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TPageControl>("TPageControl", TPanel::StaticClass())
          .Integer("ActivePageIndex", &TPageControl::ActivePageIndex, &TPageControl::SetActivePageIndex)
          .Default(0)
          .Build();
  return desc;
}

TTabSheet* TPageControl::Page(int index) const {
  int i = 0;
  for (TControl* control : Controls()) {
    auto* page = dynamic_cast<TTabSheet*>(control);
    if (page == nullptr) continue;
    if (i++ == index) return page;
  }
  return nullptr;
}

void TPageControl::SetActivePageIndex(int index) {
  active_ = index;
  int i = 0;
  for (TControl* control : Controls()) {
    if (auto* page = dynamic_cast<TTabSheet*>(control)) page->SetVisible(i++ == index);
  }
}

void TPageControl::Loaded() {
  TPanel::Loaded();
  SetActivePageIndex(active_);
}

// --- hot key -----------------------------------------------------------

const ClassDesc& THotKey::StaticClass() {
  static const ClassDesc desc = ClassBuilder<THotKey>("THotKey", TControl::StaticClass())
                                    .Integer("HotKey", &THotKey::HotKey, &THotKey::SetHotKey)
                                    .Event("OnChange", &THotKey::OnChange)
                                    .Build();
  return desc;
}

namespace {

constexpr std::uint16_t kShiftBit = 0x2000;
constexpr std::uint16_t kCtrlBit = 0x4000;
constexpr std::uint16_t kAltBit = 0x8000;

}  // namespace

std::uint16_t THotKey::HotKey() const {
  if (Handle() == nullptr) return code_;
  const auto value = static_cast<WORD>(SendMessageW(Handle(), HKM_GETHOTKEY, 0, 0));
  const BYTE key = LOBYTE(value);
  const BYTE mods = HIBYTE(value);
  if (key == 0) return 0;
  std::uint16_t code = key;
  if ((mods & HOTKEYF_SHIFT) != 0) code |= kShiftBit;
  if ((mods & HOTKEYF_CONTROL) != 0) code |= kCtrlBit;
  if ((mods & HOTKEYF_ALT) != 0) code |= kAltBit;
  return code;
}

void THotKey::SetHotKey(std::uint16_t code) {
  code_ = code;
  if (Handle() == nullptr) return;
  BYTE mods = 0;
  if ((code & kShiftBit) != 0) mods |= HOTKEYF_SHIFT;
  if ((code & kCtrlBit) != 0) mods |= HOTKEYF_CONTROL;
  if ((code & kAltBit) != 0) mods |= HOTKEYF_ALT;
  SendMessageW(Handle(), HKM_SETHOTKEY, MAKEWORD(code & 0xFF, mods), 0);
}

void THotKey::CreateParams(TCreateParams& params) {
  params.class_name = HOTKEY_CLASSW;
  params.style = WS_TABSTOP;
  params.ex_style = WS_EX_CLIENTEDGE;
}

void THotKey::HandleCreated() {
  InitCommonControlsOnce();
  // A key typed alone gets Shift+Ctrl+Alt, so a shortcut never takes a
  // plain key away from the other programs.
  SendMessageW(Handle(), HKM_SETRULES, HKCOMB_NONE, MAKELPARAM(HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
  SetHotKey(code_);
}

void THotKey::HandleDestroying() { code_ = HotKey(); }

void THotKey::Command(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange(this);
}

std::string ShortCutToText(std::uint16_t code) {
  std::string text;
  if ((code & kShiftBit) != 0) text += "Shift+";
  if ((code & kCtrlBit) != 0) text += "Ctrl+";
  if ((code & kAltBit) != 0) text += "Alt+";
  const UINT key = code & 0x1FFF;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return text + static_cast<char>(key);
  if (key >= VK_F1 && key <= VK_F24) return text + "F" + std::to_string(key - VK_F1 + 1);
  LONG scan = static_cast<LONG>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  switch (key) {
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      scan |= 1 << 24;  // the extended keys, not the keypad's
      break;
    default:
      break;
  }
  wchar_t name[64] = {};
  if (GetKeyNameTextW(scan, name, 64) > 0) return text + AnsiOf(name);
  return text + "#" + std::to_string(key);
}

// --- time --------------------------------------------------------------

const ClassDesc& TDateTimePicker::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TDateTimePicker>("TDateTimePicker", TControl::StaticClass())
                                    .Event("OnChange", &TDateTimePicker::OnChange)
                                    .Build();
  return desc;
}

int TDateTimePicker::Hour() const {
  if (Handle() == nullptr) return hour_;
  SYSTEMTIME time{};
  if (SendMessageW(Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID) return hour_;
  return time.wHour;
}

int TDateTimePicker::Minute() const {
  if (Handle() == nullptr) return minute_;
  SYSTEMTIME time{};
  if (SendMessageW(Handle(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time)) != GDT_VALID) return minute_;
  return time.wMinute;
}

void TDateTimePicker::SetTime(int hour, int minute) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    throw Exception("Invalid argument to time encode");
  }
  hour_ = hour;
  minute_ = minute;
  if (Handle() == nullptr) return;
  SYSTEMTIME time{};
  GetLocalTime(&time);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = 0;
  time.wMilliseconds = 0;
  SendMessageW(Handle(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
}

void TDateTimePicker::CreateParams(TCreateParams& params) {
  params.class_name = DATETIMEPICK_CLASSW;
  params.style = WS_TABSTOP | DTS_TIMEFORMAT | DTS_UPDOWN;
}

void TDateTimePicker::HandleCreated() {
  InitCommonControlsOnce();
  SendMessageW(Handle(), DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"HH':'mm"));
  SetTime(hour_, minute_);
}

void TDateTimePicker::HandleDestroying() {
  hour_ = Hour();
  minute_ = Minute();
}

LRESULT TDateTimePicker::Notify(NMHDR& header) {
  if (header.code == DTN_DATETIMECHANGE && OnChange) OnChange(this);
  return 0;
}

// --- bevel -------------------------------------------------------------

const ClassDesc& TBevel::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TBevel>("TBevel", TControl::StaticClass()).Build();
  return desc;
}

void TBevel::CreateParams(TCreateParams& params) {
  params.class_name = L"STATIC";
  params.style = SS_ETCHEDHORZ;
}

RECT TBevel::WindowRect() const {
  return RECT{Left(), Top() + std::max(Height() - 2, 0), Left() + Width(), Top() + Height()};
}

// --- menus -------------------------------------------------------------

const ClassDesc& TMenuItem::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TMenuItem>("TMenuItem", Component::StaticClass()).Text("Caption", &TMenuItem::Caption).Build();
  return desc;
}

TMenuItem::~TMenuItem() {
  for (TMenuItem* item : items_) item->parent_ = nullptr;
  if (parent_ != nullptr) std::erase(parent_->items_, this);
}

void TMenuItem::SetParentComponent(Component* parent) {
  if (parent_ != nullptr) std::erase(parent_->items_, this);
  parent_ = dynamic_cast<TMenuItem*>(parent);
  if (parent_ != nullptr) parent_->items_.push_back(this);
}

const ClassDesc& TPopupMenu::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TPopupMenu>("TPopupMenu", TMenuItem::StaticClass()).Build();
  return desc;
}

void RegisterControlClasses() {
  RegisterClasses({&TControl::StaticClass(), &TPanel::StaticClass(), &TLabel::StaticClass(),
                   &TButton::StaticClass(), &TCheckBox::StaticClass(), &TRadioButton::StaticClass(),
                   &TToggleButton::StaticClass(), &TEdit::StaticClass(), &TComboBox::StaticClass(),
                   &TSpinEdit::StaticClass(), &TListView::StaticClass(), &TGroupBox::StaticClass(),
                   &TTabSheet::StaticClass(), &TPageControl::StaticClass(), &THotKey::StaticClass(),
                   &TDateTimePicker::StaticClass(), &TBevel::StaticClass(), &TMenuItem::StaticClass(),
                   &TPopupMenu::StaticClass(), &TForm::StaticClass()});
}

}  // namespace zv
