#pragma once
// The standard controls of the module's form descriptions, each a real
// user32/comctl32 window: label, push button, toggle button (a push-like
// check box that stays down), check box, radio button, edit box, combo box,
// spin box (edit + up-down), bevel, and the menu items that forms use as
// caption tables. Containers, the list view, the hot-key and time boxes
// have their own units.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "component/string_list.h"
#include "ui/controls_win.h"

namespace zv {

class TLabel : public TControl {
 public:
  explicit TLabel(Component* owner = nullptr) : TControl(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

 protected:
  void CreateParams(TCreateParams& params) override;
};

class TButton : public TControl {
 public:
  explicit TButton(Component* owner = nullptr) : TControl(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  bool Default = false;
  bool Cancel = false;
  int ModalResult = 0;
  // A picture instead of the caption: "close" (the system's close glyph).
  std::string Glyph;

  void Command(WORD code) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
};

// Check box, radio button and toggle button share the checked state.
class TCheckBox : public TControl {
 public:
  explicit TCheckBox(Component* owner = nullptr) : TControl(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  bool Checked() const;
  void SetChecked(bool checked);
  void Command(WORD code) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void HandleDestroying() override;
  virtual DWORD ButtonStyle() const { return BS_AUTOCHECKBOX; }

 private:
  bool checked_ = false;
};

class TRadioButton : public TCheckBox {
 public:
  explicit TRadioButton(Component* owner = nullptr) : TCheckBox(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

 protected:
  DWORD ButtonStyle() const override { return BS_AUTORADIOBUTTON; }
};

// A button that a click puts down or up, independently of all others; its
// value is its Tag.
class TToggleButton : public TCheckBox {
 public:
  explicit TToggleButton(Component* owner = nullptr) : TCheckBox(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  bool Down() const { return Checked(); }
  void SetDown(bool down) { SetChecked(down); }

 protected:
  DWORD ButtonStyle() const override { return BS_AUTOCHECKBOX | BS_PUSHLIKE; }
};

class TEdit : public TControl {
 public:
  explicit TEdit(Component* owner = nullptr) : TControl(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  std::string Text() const;
  void SetText(std::string text);
  bool ReadOnly = false;
  NotifyEvent OnChange;
  void Command(WORD code) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  std::wstring WindowText() const override { return WideOf(text_); }
  void HandleDestroying() override;

 private:
  std::string text_;
};

// csPlainText turns the box into a plain edit box (the window is made again
// when the style changes).
enum class TComboBoxStyle : std::uint8_t { csDropDown, csDropDownList, csPlainText };

class TComboBox : public TControl {
 public:
  explicit TComboBox(Component* owner = nullptr);
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  TStringList& Items() { return items_; }
  const TStringList& Items() const { return items_; }
  // Puts the window's list in step with Items (after changing Items).
  void ItemsChanged();
  int ItemIndex() const;
  void SetItemIndex(int index);
  std::string Text() const;
  void SetText(std::string text);
  NotifyEvent OnChange;
  void Command(WORD code) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void HandleDestroying() override;
  std::wstring WindowText() const override { return WideOf(text_); }

 private:
  TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
  TStringList items_;
  int item_index_ = -1;
  std::string text_;
};

// An edit box with an up-down control; the value stays in [MinValue,
// MaxValue].
class TSpinEdit : public TControl {
 public:
  explicit TSpinEdit(Component* owner = nullptr) : TControl(owner) {}
  ~TSpinEdit() override;
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  int MinValue = 1;
  int MaxValue = 60;
  int Value() const;
  void SetValue(int value);
  void SetBounds(int left, int top, int width, int height) override;
  NotifyEvent OnChange;
  void Command(WORD code) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void HandleDestroying() override;
  std::wstring WindowText() const override { return std::to_wstring(value_); }
  RECT WindowRect() const override;

 private:
  int value_ = 1;
  HWND up_down_ = nullptr;
};

// A line at the bottom edge of its bounds.
class TBevel : public TControl {
 public:
  explicit TBevel(Component* owner = nullptr) : TControl(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

 protected:
  void CreateParams(TCreateParams& params) override;
  std::wstring WindowText() const override { return {}; }
  RECT WindowRect() const override;
};

// Menu items: here only a table of names, captions and tags (no window).
class TMenuItem : public Component {
 public:
  explicit TMenuItem(Component* owner = nullptr) : Component(owner) {}
  ~TMenuItem() override;
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  std::string Caption;
  const std::vector<TMenuItem*>& Items() const { return items_; }
  Component* GetParentComponent() const override { return parent_; }
  void SetParentComponent(Component* parent) override;

 private:
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
};

// A popup menu and the main menu item that forms nest their items in.
class TPopupMenu : public TMenuItem {
 public:
  explicit TPopupMenu(Component* owner = nullptr) : TMenuItem(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }
};

// Every class of this file and of the form, for the class registry.
void RegisterControlClasses();

}  // namespace zv
