/*
 * Implements TForm as a modeless dialog window, built from an empty in-memory template, with a
 * modal loop of its own. CreateHandles makes the dialog, sizes it from the form's bounds and
 * builds the child windows. DialogProc attaches the component on WM_INITDIALOG, then hands
 * messages to HandleMessage. HandleMessage routes commands and notifications to child controls,
 * answers Enter and Esc through the default and cancel buttons, follows the window's bounds and
 * shows help. ShowModal pumps messages until modal_result_ leaves kModalNone, disabling the owner
 * meanwhile. Each form counts as a user of the container window class for its whole life.
 */
#include "ui/form_win.h"

#include <cstring>
#include <functional>

#include "component/class_builder.h"
#include "platform/module_win.h"
#include "ui/html_help_win.h"
#include "ui/std_controls_win.h"

namespace zv {
namespace {

UINT FindControlMessage() {
  // Obtained once; it is 0 if registration fails, and HandleMessage checks for that.
  static const UINT message = RegisterWindowMessageW(kFindControlMessage);
  return message;
}

// An empty dialog template: the controls are windows of their own.
struct alignas(4) EmptyTemplate {
  DLGTEMPLATE head;
  WORD menu = 0;
  WORD window_class = 0;
  WORD title = 0;
};

// Depth-first, parent before children. The shared stop flag unwinds the whole recursion once visit
// returns true.
void ForEachControl(const TControl& control, const std::function<bool(TControl&)>& visit, bool& stop) {
  for (TControl* child : control.Controls()) {
    if (stop) return;
    if (visit(*child)) {
      stop = true;
      return;
    }
    ForEachControl(*child, visit, stop);
  }
}

// Returns the first descendant to match, or null; the root itself is never tested.
TControl* FindControl(const TControl& root, const std::function<bool(TControl&)>& match) {
  TControl* found = nullptr;
  bool stop = false;
  ForEachControl(root, [&](TControl& c) {
    if (!match(c)) return false;
    found = &c;
    return true;
  }, stop);
  return found;
}

}  // namespace

const ClassDesc& TForm::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TForm>("TForm", TControl::StaticClass())
                                    .Integer("MinWidth", &TForm::MinWidth).Default(0)
                                    .Integer("MinHeight", &TForm::MinHeight).Default(0)
                                    .Integer("BorderWidth", &TForm::BorderWidth).Default(0)
                                    .Boolean("HelpButton", &TForm::BorderIcons_Help).Default(false)
                                    .Boolean("KeyPreview", &TForm::KeyPreview).Default(false)
                                    .Event("OnCreate", &TForm::OnCreate)
                                    .Event("OnClose", &TForm::OnClose)
                                    .Build();
  return desc;
}

TForm::TForm(Component* owner) : TControl(owner) {
  SetContainer();
  // Counted before any child window is made, so the container class already exists then;
  // class_user_ tells the destructor to release it.
  AddWindowClassUser();
  class_user_ = true;
}

TForm::~TForm() {
  // The controls go first (their windows with them), then the dialog.
  DestroyComponents();
  if (Handle() != nullptr && IsWindow(Handle())) {
    // An owner left disabled is enabled again before the dialog goes, so it is not left unusable.
    if (owner_ != nullptr && !IsWindowEnabled(owner_)) EnableWindow(owner_, TRUE);
    DestroyWindow(Handle());
  }
  // The handle is cleared so the base destructor does not remove the property or destroy the
  // window again.
  AttachHandle(nullptr);
  if (class_user_) ReleaseWindowClassUser();
}

DWORD TForm::WindowStyle() const {
  return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN | DS_MODALFRAME |
         (BorderIcons_Help ? DS_CONTEXTHELP : 0);
}

// Without a window, the frame of the style is subtracted from the outer size. Example: a frame
// that adds 16 by 39 turns a 400x300 form into 384x261.
SIZE TForm::ClientSize() const {
  if (Handle() != nullptr) return TControl::ClientSize();
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WindowStyle(), FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  return SIZE{Width() - (frame.right - frame.left), Height() - (frame.bottom - frame.top)};
}

void TForm::SetCaption(std::string caption) { TControl::SetCaption(std::move(caption)); }

void TForm::CreateHandles(HWND owner) {
  if (Handle() != nullptr) return;
  // Only a window on the desktop can own a dialog (a message-only window
  // cannot); a child window stands for its top-level window.
  if (owner != nullptr && IsWindow(owner)) owner = GetAncestor(owner, GA_ROOT);
  // An owner that is not a top-level window is dropped, and the dialog is made without one.
  if (owner != nullptr && (!IsWindow(owner) || GetAncestor(owner, GA_PARENT) != GetDesktopWindow())) owner = nullptr;
  owner_ = owner;
  EmptyTemplate tpl{};
  tpl.head.style = WindowStyle();
  tpl.head.dwExtendedStyle = WS_EX_CONTROLPARENT | (BorderIcons_Help ? WS_EX_CONTEXTHELP : 0);
  // The form pointer travels in lParam to WM_INITDIALOG. The template has no title or font, so
  // both are set afterwards.
  const HWND window = CreateDialogIndirectParamW(win::ModuleInstance(), &tpl.head, owner, &TForm::DialogProc,
                                                 reinterpret_cast<LPARAM>(this));
  if (window == nullptr) throw Exception("Cannot create the window of " + Name());
  SetWindowTextW(window, WindowText().c_str());
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  // As a popup window, Left and Top are screen coordinates.
  SetWindowPos(window, nullptr, Left(), Top(), Width(), Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  for (TControl* child : Controls()) child->CreateHandle();
  AlignControls();
}

INT_PTR CALLBACK TForm::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    // Until WM_INITDIALOG attaches the form, FromHandle finds nothing, and earlier messages get
    // FALSE (default dialog handling). FALSE here also leaves focus unset; ShowModal sets it.
    if (message == WM_INITDIALOG) {
      auto* form = reinterpret_cast<TForm*>(lparam);
      form->AttachHandle(window);
      return FALSE;
    }
    auto* form = dynamic_cast<TForm*>(TControl::FromHandle(window));
    if (form == nullptr) return FALSE;
    return form->HandleMessage(message, wparam, lparam);
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
  } catch (...) {
    OutputDebugStringA("Zorvane: unknown error in a form window");
  }
  return FALSE;
}

TControl* TForm::ControlById(int id) const {
  // Searches every descendant with a window for the dialog ID that CreateHandle gave it.
  return FindControl(*this, [id](TControl& c) { return c.Handle() != nullptr && GetDlgCtrlID(c.Handle()) == id; });
}

TControl* TForm::DefaultButton() const {
  // The first enabled and visible default button, parents before children.
  return FindControl(*this, [](TControl& c) { return IsDefaultButton(c) && c.Enabled() && c.Visible(); });
}

TControl* TForm::CancelButton() const {
  return FindControl(*this, [](TControl& c) { return IsCancelButton(c) && c.Enabled() && c.Visible(); });
}

INT_PTR TForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND window = Handle();
  // A dialog procedure returns a message's value through DWLP_MSGRESULT; TRUE says it was handled.
  auto answer = [window](LRESULT value) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, value);
    return TRUE;
  };
  // The check for 0 keeps a failed registration from capturing WM_NULL. lParam holds a component
  // name; the answer is that control's window, or 0.
  if (message == FindControlMessage() && FindControlMessage() != 0) {
    const char* name = reinterpret_cast<const char*>(lparam);
    auto* control = name == nullptr ? nullptr : dynamic_cast<TControl*>(FindComponent(name));
    return answer(control != nullptr ? reinterpret_cast<LRESULT>(control->Handle()) : 0);
  }
  switch (message) {
    case DM_GETDEFID: {
      // The focused push button answers Enter; otherwise the default one.
      const HWND focus = GetFocus();
      if (TControl* focused = FromHandle(focus); focused != nullptr && dynamic_cast<TButton*>(focused) != nullptr) {
        return answer(MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID));
      }
      if (TControl* button = DefaultButton()) return answer(MAKELRESULT(GetDlgCtrlID(button->Handle()), DC_HASDEFID));
      return answer(0);
    }
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // The form's own window carries the property too, so it is excluded here.
      if (TControl* child = FromHandle(reinterpret_cast<HWND>(lparam)); child != nullptr && child != this) {
        child->Command(HIWORD(wparam));
        return TRUE;
      }
      // Reached when lParam names no child.
      if (id == IDCANCEL) {
        // Esc or the close box.
        if (TControl* cancel = CancelButton()) {
          cancel->Command(BN_CLICKED);
        } else {
          modal_result_ = kModalCancel;
        }
        return TRUE;
      }
      // Enter sends the ID that DM_GETDEFID gave, and this finds the button by that ID.
      if (TControl* target = ControlById(id)) {
        target->Command(HIWORD(wparam));
        return TRUE;
      }
      return FALSE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header == nullptr) return FALSE;
      if (TControl* child = FromHandle(header->hwndFrom); child != nullptr && child != this) {
        return answer(child->Notify(*header));
      }
      return FALSE;
    }
    case WM_CLOSE:
      // The close message only ends the modal loop; the window is hidden, not destroyed.
      modal_result_ = kModalCancel;
      return TRUE;
    case WM_HELP: {
      // The title bar's help button, then a click on a control.
      const auto* info = reinterpret_cast<const HELPINFO*>(lparam);
      // For HELPINFO_WINDOW the item is a control's window; anything else gets the form's help.
      const HWND target = info != nullptr && info->iContextType == HELPINFO_WINDOW
                              ? static_cast<HWND>(info->hItemHandle)
                              : window;
      ShowHelpFor(target, HELP_CONTEXTPOPUP);
      return answer(TRUE);
    }
    case WM_SIZE:
    case WM_MOVE: {
      RECT r{};
      GetWindowRect(window, &r);
      // The bounds are stored in screen coordinates. FALSE lets default dialog handling go on.
      StoreBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
      if (message == WM_SIZE) AlignControls();
      return FALSE;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // Only positive minimums replace the system's tracking limits.
      if (MinWidth > 0) info->ptMinTrackSize.x = MinWidth;
      if (MinHeight > 0) info->ptMinTrackSize.y = MinHeight;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

int TForm::ShowModal() {
  if (Handle() == nullptr) CreateHandles(owner_);
  const HWND window = Handle();
  modal_result_ = kModalNone;
  // The owner is disabled only if it was enabled, and only then enabled again afterwards.
  const bool owner_enabled = owner_ != nullptr && IsWindowEnabled(owner_);
  if (owner_enabled) EnableWindow(owner_, FALSE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  // Focus goes to the first Tab stop, since WM_INITDIALOG set none.
  if (HWND first = GetNextDlgTabItem(window, nullptr, FALSE)) SetFocus(first);

  MSG msg{};
  bool quit = false;
  while (modal_result_ == kModalNone) {
    // GetMessage returns 0 on WM_QUIT and -1 on error; both end the loop, and the result becomes
    // cancel.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;  // handed on below, for the host's own loop
      break;
    }
    if (got < 0) break;
    // The form sees F1 before its controls: help at the focused control.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && (msg.hwnd == window || IsChild(window, msg.hwnd))) {
      ShowHelpFor(msg.hwnd, HELP_CONTEXT);
      continue;
    }
    if (!IsDialogMessageW(window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (modal_result_ == kModalNone) modal_result_ = kModalCancel;
  if (OnClose) OnClose(this);
  if (owner_enabled) EnableWindow(owner_, TRUE);
  ShowWindow(window, SW_HIDE);
  if (owner_ != nullptr) SetActiveWindow(owner_);
  // WM_QUIT is posted again with its exit code, so the host's own loop also ends.
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  // The window is only hidden; the next ShowModal reuses it, since CreateHandles then does
  // nothing.
  return modal_result_;
}

void TForm::ShowHelpFor(HWND window, UINT command) {
  int context = 0;
  // A window of a control's own (the edit of a combo box) stands for it.
  for (HWND w = window; w != nullptr && context == 0; w = GetParent(w)) {
    if (const TControl* control = FromHandle(w)) context = control->HelpContext;
    if (w == Handle()) break;
  }
  THtmlHelp* help = ApplicationHelp();
  // Nothing happens without an application help object or a context.
  if (help == nullptr || context == 0) return;
  bool call_help = false;
  help->HelpCommand(command, static_cast<DWORD_PTR>(context), call_help);
}

}  // namespace zv
