/*
 * Implements the standard controls as native windows and describes their published properties for
 * the class registry. Each control names its window class and style in CreateParams. HandleCreated
 * copies the values kept in fields into the new window, and HandleDestroying copies the window's
 * values back, so properties can be set before a window exists and survive a recreated handle.
 * While a window exists, getters read it and setters write both the field and the window. Command
 * receives the window's notification codes and turns them into Click or OnChange.
 */
#include "ui/std_controls_win.h"

#include <commctrl.h>

#include <algorithm>

#include "base/text.h"
#include "component/class_builder.h"
#include "ui/containers_win.h"
#include "ui/form_win.h"
#include "ui/html_help_win.h"
#include "ui/key_time_win.h"
#include "ui/list_view_win.h"

namespace zv {
namespace {

const EnumInfo& ComboStyleInfo() {
  // The names follow the order of TComboBoxStyle, which the enumeration property relies on.
  static const EnumInfo info{"TComboBoxStyle", {"csDropDown", "csDropDownList", "csPlainText"}};
  return info;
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
  // BS_ICON is set whenever Glyph is not empty, but HandleCreated loads a picture only for
  // "close".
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
    // Sets the form's modal result before Click runs, so click handlers already see it. With no
    // parent form, only Click runs.
    if (TForm* form = ParentForm()) form->SetModalResult(ModalResult);
  }
  Click();
}

bool IsDefaultButton(const TControl& control) {
  // Controls that are not buttons are never default or cancel buttons.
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
  // Only BST_CHECKED counts as checked, so an indeterminate box reads as false.
  if (Handle() != nullptr) return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
  return checked_;
}

void TCheckBox::SetChecked(bool checked) {
  // Stores the value even while the window exists, so HandleCreated can restore it on a recreated
  // handle.
  checked_ = checked;
  if (Handle() != nullptr) SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::CreateParams(TCreateParams& params) {
  params.class_name = L"BUTTON";
  params.style = WS_TABSTOP | ButtonStyle();
}

void TCheckBox::HandleCreated() { SetChecked(checked_); }

// Saves the window's state before the window goes away.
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

// Reads the live window text when a window exists; otherwise returns the stored text.
std::string TEdit::Text() const { return Handle() != nullptr ? AnsiOf(WindowTextOf(Handle())) : text_; }

void TEdit::SetText(std::string text) {
  text_ = std::move(text);
  if (Handle() != nullptr) SetWindowTextW(Handle(), WideOf(text_).c_str());
}

void TEdit::CreateParams(TCreateParams& params) {
  params.class_name = L"EDIT";
  params.style = WS_TABSTOP | ES_AUTOHSCROLL | (ReadOnly ? ES_READONLY : 0);
  // A read-only box is drawn without the sunken client edge.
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
  // Setting the current style does nothing. Any other style recreates the window, because the
  // window class itself may change between COMBOBOX and EDIT.
  if (style_ == style) return;
  // Saves the text and index while the old window still exists, so the new window gets them back.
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
  // Fills the list first, so the stored index can be selected.
  ItemsChanged();
  // A drop-down list has no edit part, so its text comes only from the selected item.
  if (style_ != TComboBoxStyle::csDropDownList) SetWindowTextW(Handle(), WideOf(text_).c_str());
  if (style_ != TComboBoxStyle::csPlainText) {
    // The window's height is that of the list when it drops down.
    SetWindowPos(Handle(), nullptr, 0, 0, Width(), 220, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TComboBox::HandleDestroying() {
  // SetStyle also calls this without a window; the fields then already hold the values.
  if (Handle() == nullptr) return;
  text_ = Text();
  item_index_ = ItemIndex();
}

void TComboBox::ItemsChanged() {
  if (Handle() == nullptr || style_ == TComboBoxStyle::csPlainText) return;
  // Saved first, because CB_RESETCONTENT also clears the edit part.
  const std::string text = Text();
  SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
  for (std::size_t i = 0; i < items_.Count(); ++i) {
    SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideOf(items_[i]).c_str()));
  }
  // Restores a stored index only when it is in range. Otherwise a csDropDown box gets its text
  // back, and a drop-down list is left with no selection.
  if (item_index_ >= 0 && item_index_ < static_cast<int>(items_.Count())) {
    SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(item_index_), 0);
  } else if (style_ == TComboBoxStyle::csDropDown) {
    SetWindowTextW(Handle(), WideOf(text).c_str());
  }
}

int TComboBox::ItemIndex() const {
  if (Handle() == nullptr || style_ == TComboBoxStyle::csPlainText) return item_index_;
  // CB_GETCURSEL gives -1 when nothing is selected.
  return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int index) {
  item_index_ = index;
  // An out-of-range index leaves the stored text as it is, but the index is still sent to the
  // window; -1 clears the selection.
  if (index >= 0 && index < static_cast<int>(items_.Count())) text_ = items_[static_cast<std::size_t>(index)];
  if (Handle() == nullptr || style_ == TComboBoxStyle::csPlainText) return;
  SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string TComboBox::Text() const {
  if (Handle() == nullptr) return text_;
  if (style_ == TComboBoxStyle::csDropDownList) {
    const int index = ItemIndex();
    // In a drop-down list the text is the selected item, or empty when nothing is selected.
    return index >= 0 && index < static_cast<int>(items_.Count()) ? items_[static_cast<std::size_t>(index)]
                                                                   : std::string();
  }
  return AnsiOf(WindowTextOf(Handle()));
}

void TComboBox::SetText(std::string text) {
  text_ = std::move(text);
  if (Handle() == nullptr) return;
  if (style_ == TComboBoxStyle::csDropDownList) {
    // A drop-down list can show only its items, so the text is turned into an item index and
    // selected through SetItemIndex.
    const std::ptrdiff_t index = items_.IndexOf(text_);
    SetItemIndex(static_cast<int>(index));
  } else {
    SetWindowTextW(Handle(), WideOf(text_).c_str());
  }
}

void TComboBox::Command(WORD code) {
  // A box in plain-text style is an edit window and reports EN_CHANGE; the combo styles report a
  // change of selection or of the edit part.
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
  // Text that is not a number falls back to the stored value; the result is clamped, so "75" with
  // the default range 1..60 gives 60.
  const int value = StrToIntDef(Trim(text), value_);
  return std::clamp(value, MinValue, MaxValue);
}

void TSpinEdit::SetValue(int value) {
  // std::max keeps the upper bound from falling below the lower one, so a range with MaxValue
  // below MinValue gives MinValue.
  value_ = std::clamp(value, MinValue, std::max(MinValue, MaxValue));
  if (Handle() != nullptr) SendMessageW(up_down_, UDM_SETPOS32, 0, value_);
}

RECT TSpinEdit::WindowRect() const {
  // The edit part; the up-down control sits inside its right edge.
  return RECT{Left(), Top(), Left() + Width(), Top() + Height()};
}

void TSpinEdit::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  // Setting the buddy again moves the up-down control to the edit's new right edge.
  if (up_down_ != nullptr) SendMessageW(up_down_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
}

void TSpinEdit::CreateParams(TCreateParams& params) {
  params.class_name = L"EDIT";
  params.style = WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL;
  params.ex_style = WS_EX_CLIENTEDGE;
}

void TSpinEdit::HandleCreated() {
  InitCommonControlsOnce();
  // The up-down control is a sibling of the edit, created under the same parent with zero size;
  // the buddy message then sizes and places it.
  up_down_ = CreateWindowExW(0, UPDOWN_CLASSW, L"",
                             WS_CHILD | (Visible() ? WS_VISIBLE : 0) | UDS_SETBUDDYINT | UDS_ALIGNRIGHT |
                                 UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                             0, 0, 0, 0, GetParent(Handle()), nullptr, nullptr, nullptr);
  // If the up-down control cannot be created, the spin box works as a plain edit box.
  if (up_down_ == nullptr) return;
  SendMessageW(up_down_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
  SendMessageW(up_down_, UDM_SETRANGE32, static_cast<WPARAM>(MinValue), MaxValue);
  SendMessageW(up_down_, UDM_SETPOS32, 0, value_);
}

void TSpinEdit::HandleDestroying() {
  // Saves the value before both windows are destroyed.
  value_ = Value();
  if (up_down_ != nullptr) DestroyWindow(up_down_);
  up_down_ = nullptr;
}

void TSpinEdit::Command(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange(this);
  // Keeps the arrows enabled or disabled together with the edit on every notification.
  if (up_down_ != nullptr) EnableWindow(up_down_, IsWindowEnabled(Handle()));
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
  // Only the bottom 2 pixels hold the etched line: with height 9 the window spans top+7 to top+9,
  // and heights below 2 start at top.
  return RECT{Left(), Top() + std::max(Height() - 2, 0), Left() + Width(), Top() + Height()};
}

// --- menus -------------------------------------------------------------

const ClassDesc& TMenuItem::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TMenuItem>("TMenuItem", Component::StaticClass()).Text("Caption", &TMenuItem::Caption).Build();
  return desc;
}

TMenuItem::~TMenuItem() {
  // Detaches the children and leaves the parent's list, so no item keeps a pointer to a destroyed
  // one.
  for (TMenuItem* item : items_) item->parent_ = nullptr;
  if (parent_ != nullptr) std::erase(parent_->items_, this);
}

void TMenuItem::SetParentComponent(Component* parent) {
  if (parent_ != nullptr) std::erase(parent_->items_, this);
  // A parent that is not a menu item leaves the item with no parent.
  parent_ = dynamic_cast<TMenuItem*>(parent);
  if (parent_ != nullptr) parent_->items_.push_back(this);
}

const ClassDesc& TPopupMenu::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TPopupMenu>("TPopupMenu", TMenuItem::StaticClass()).Build();
  return desc;
}

void RegisterControlClasses() {
  // Includes the containers, the list view, the hot-key and time boxes, the form and both help
  // classes, along with the classes of this file.
  RegisterClasses({&TControl::StaticClass(), &TPanel::StaticClass(), &TLabel::StaticClass(),
                   &TButton::StaticClass(), &TCheckBox::StaticClass(), &TRadioButton::StaticClass(),
                   &TToggleButton::StaticClass(), &TEdit::StaticClass(), &TComboBox::StaticClass(),
                   &TSpinEdit::StaticClass(), &TListView::StaticClass(), &TGroupBox::StaticClass(),
                   &TTabSheet::StaticClass(), &TPageControl::StaticClass(), &THotKey::StaticClass(),
                   &TDateTimePicker::StaticClass(), &TBevel::StaticClass(), &TMenuItem::StaticClass(),
                   &TPopupMenu::StaticClass(), &TForm::StaticClass(), &THtmlHelp::StaticClass(),
                   &TPluginCfgHelp::StaticClass()});
}

}  // namespace zv
