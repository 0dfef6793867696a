#pragma once
// TForm: the top-level window of a form description, shown modally.
//
// The window is a real dialog (made from an empty in-memory template) so
// the system's dialog manager gives it the native keyboard interface: Tab
// and Shift+Tab through the controls in declaration order (containers are
// control parents), access keys on labels, Enter for the default button
// (or the focused push button), Esc for the cancel button.
//
//   form.CreateHandles(owner);   // the windows, hidden
//   int result = form.ShowModal();  // kModalOk when OK closed it
//
// The owner window is only disabled while the form is up; the form is not
// put inside it.

#include <windows.h>

#include <string>

#include "ui/controls_win.h"

namespace zv {

inline constexpr int kModalNone = 0;
inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;

// A registered window message that a form answers with the window of its
// component of the name that lParam points to (a zero-terminated 8-bit
// text), or 0: how automation reaches a control by its component name.
inline constexpr wchar_t kFindControlMessage[] = L"ZorvaneFindControl";

class TForm : public TControl {
 public:
  using CloseEvent = Event<void(TObject* sender)>;

  explicit TForm(Component* owner = nullptr);
  ~TForm() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Published.
  int MinWidth = 0;
  int MinHeight = 0;
  int BorderWidth = 0;
  bool BorderIcons_Help = false;
  bool KeyPreview = false;
  NotifyEvent OnCreate;
  CloseEvent OnClose;

  void DoCreate() {
    if (OnCreate) OnCreate(this);
  }

  // Makes the dialog window (hidden) owned by `owner` and the windows of
  // every control.
  void CreateHandles(HWND owner);
  // Shows the form, runs the modal loop until ModalResult is set, runs
  // OnClose and hides it again; the modal result.
  int ShowModal();
  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }
  HWND OwnerWindow() const { return owner_; }

  // The help file of the form (set by the dialog hosting).
  std::string HelpFile;
  // Help for a window of the form (F1: HELP_CONTEXT; the title bar's help
  // button: HELP_CONTEXTPOPUP) at the help context of the control or of the
  // nearest parent that has one, through the module's help component.
  void ShowHelpFor(HWND window, UINT command);

  SIZE ClientSize() const override;
  void SetCaption(std::string caption) override;

 protected:
  int LayoutInset() const override { return BorderWidth; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // The control whose dialog identifier is `id`, or null.
  TControl* ControlById(int id) const;
  TControl* DefaultButton() const;
  TControl* CancelButton() const;
  DWORD WindowStyle() const;

  HWND owner_ = nullptr;
  int modal_result_ = kModalNone;
  bool class_user_ = false;
};

// True for a button whose Default (or Cancel) property is set.
bool IsDefaultButton(const TControl& control);
bool IsCancelButton(const TControl& control);

}  // namespace zv
