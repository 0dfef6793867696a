/*
 * Implements the base control and the panel: the shared container window class and its procedure,
 * the property descriptions the form reader uses, window creation and layout. Each window made
 * here stores a property that points back to its TControl, so FromHandle turns a window into its
 * component. ContainerProc uses that to send WM_COMMAND and WM_NOTIFY to the child's component,
 * WM_PAINT to Paint and WM_SIZE to AlignControls. Controls keep their bounds in fields and push
 * them to the window when it exists. CreateHandle builds windows recursively, parent first. The
 * container class is registered and unregistered by a user count guarded by a mutex.
 */
#include "ui/controls_win.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/codepage.h"
#include "component/class_builder.h"
#include "platform/module_win.h"
#include "ui/form_win.h"

namespace zv {
namespace {

// The name of the window property that holds each window's TControl pointer; FromHandle reads it
// back.
constexpr wchar_t kControlProp[] = L"ZorvaneControl";
constexpr wchar_t kContainerClass[] = L"ZorvaneContainer";

// The mutex guards the user count; the atomic counter hands out child window IDs.
std::mutex g_class_guard;
int g_class_users = 0;
std::atomic<int> g_next_id{1000};

// Before CreateHandle has set the property (e.g. WM_NCCREATE, WM_CREATE), FromHandle returns null
// and the message goes straight to DefWindowProc, as does any message ContainerMessage leaves
// unhandled.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Nothing may leave a window procedure: the runtime would end the host.
  try {
    if (TControl* control = TControl::FromHandle(window)) {
      bool handled = false;
      const LRESULT result = ContainerMessage(*control, window, message, wparam, lparam, handled);
      if (handled) return result;
    }
  } catch (const std::exception& e) {
    OutputDebugStringA(e.what());
  } catch (...) {
    OutputDebugStringA("Zorvane: unknown error in a container window");
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

const EnumInfo& AlignInfo() {
  static const EnumInfo info{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}};
  return info;
}

const EnumInfo& AnchorKindInfo() {
  static const EnumInfo info{"TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"}};
  return info;
}

// Each char16_t is copied into a wchar_t; on Windows both are 16-bit UTF-16 units, so the text is
// unchanged.
std::wstring WideOf(const std::string& ansi) {
  const std::u16string text = AnsiToUtf16(ansi);
  return std::wstring(text.begin(), text.end());
}

std::string AnsiOf(const std::wstring& wide) {
  // The cast relies on wchar_t being a 16-bit UTF-16 unit, as it is on Windows.
  return Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// The buffer holds length + 1 characters for the terminator, and it is cut to the copied count,
// e.g. "abc": buffer 4, copied 3, result "abc". An empty text or a failed call gives an empty
// string.
std::wstring WindowTextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

void InitCommonControlsOnce() {
  // Initialising a function-local static runs once, even across threads; its result is not
  // checked.
  static const bool done = [] {
    INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX),
                              ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_UPDOWN_CLASS | ICC_HOTKEY_CLASS |
                                  ICC_DATE_CLASSES};
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)done;
}

HFONT DialogFont() {
  // One font for the process: the system's message font, which every
  // native dialog uses; it lives as long as the module.
  static const HFONT font = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
      if (HFONT made = CreateFontIndirectW(&metrics.lfMessageFont)) return made;
    }
    // This is the fallback when the metrics cannot be read or the font cannot be made; a stock
    // object needs no deleting.
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

void AddWindowClassUser() {
  std::lock_guard lock(g_class_guard);
  // Post-increment: only the first user (count 0 to 1) registers the class; later users are only
  // counted.
  if (g_class_users++ > 0) return;
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.lpfnWndProc = ContainerProc;
  cls.hInstance = win::ModuleInstance();
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The system colour index plus one is how a class background names a system colour, so
  // containers are erased in the dialog face colour.
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = kContainerClass;
  RegisterClassExW(&cls);
}

void ReleaseWindowClassUser() {
  std::lock_guard lock(g_class_guard);
  // Only the last user (count back to 0) unregisters the class.
  if (--g_class_users > 0) return;
  UnregisterClassW(kContainerClass, win::ModuleInstance());
}

const wchar_t* ContainerWindowClass() { return kContainerClass; }

// Sets handled only for what it consumes. A WM_COMMAND whose lParam is not a component's window (a
// menu or accelerator sends 0) stays unhandled. WM_SIZE also stays unhandled, so DefWindowProc
// still sees it.
LRESULT ContainerMessage(TControl& control, HWND, UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
  switch (message) {
    case WM_COMMAND:
      if (TControl* child = TControl::FromHandle(reinterpret_cast<HWND>(lparam))) {
        handled = true;
        child->Command(HIWORD(wparam));
        return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header == nullptr) break;
      if (TControl* child = TControl::FromHandle(header->hwndFrom)) {
        handled = true;
        return child->Notify(*header);
      }
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // BeginPaint validates the update region. WM_PAINT is reported handled even when no DC is
      // returned, so it is not repainted in a loop.
      if (const HDC dc = BeginPaint(control.Handle(), &paint)) {
        control.Paint(dc);
        EndPaint(control.Handle(), &paint);
      }
      handled = true;
      return 0;
    }
    case WM_SIZE:
      control.AlignControls();
      // OnResize runs after the layout, so the handler sees the children's new bounds.
      if (auto* panel = dynamic_cast<TPanel*>(&control); panel != nullptr && panel->OnResize) panel->OnResize(panel);
      break;
    default:
      break;
  }
  return 0;
}

const ClassDesc& TControl::StaticClass() {
  // Each Default matches the field's initial value: alNone, kDefaultAnchors, HelpContext 0,
  // Enabled and Visible true, TabOrder -1.
  static const ClassDesc desc =
      ClassBuilder<TControl>("TControl", Component::StaticClass())
          .Integer("Left", &TControl::Left, &TControl::SetLeft)
          .Integer("Top", &TControl::Top, &TControl::SetTop)
          .Integer("Width", &TControl::Width, &TControl::SetWidth)
          .Integer("Height", &TControl::Height, &TControl::SetHeight)
          .Enumeration("Align", AlignInfo(), &TControl::Align, &TControl::SetAlign).Default(TAlign::alNone)
          .Set("Anchors", AnchorKindInfo(), &TControl::Anchors, &TControl::SetAnchors).Default(kDefaultAnchors)
          .Text("Caption", &TControl::Caption, &TControl::SetCaption)
          .Text("Hint", &TControl::Hint)
          .Integer("HelpContext", &TControl::HelpContext).Default(0)
          .Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true)
          .Boolean("Visible", &TControl::Visible, &TControl::SetVisible).Default(true)
          .Integer("TabOrder", &TControl::TabOrder).Default(-1)
          .Event("OnClick", &TControl::OnClick)
          .Build();
  return desc;
}

TControl::TControl(Component* owner) : Component(owner) {}

TControl::~TControl() {
  // Children get a null parent so their own destructors do not erase themselves from this vector
  // after it is gone. The property is removed before DestroyWindow, so the messages sent during
  // destruction find no component.
  for (TControl* child : controls_) child->parent_ = nullptr;
  if (handle_ != nullptr) {
    RemovePropW(handle_, kControlProp);
    if (IsWindow(handle_)) DestroyWindow(handle_);
    handle_ = nullptr;
  }
  if (parent_ != nullptr) std::erase(parent_->controls_, this);
}

// Returns null for a window that has no property, that is, one not made or attached here.
TControl* TControl::FromHandle(HWND window) {
  if (window == nullptr) return nullptr;
  return static_cast<TControl*>(GetPropW(window, kControlProp));
}

TForm* TControl::ParentForm() const {
  const TControl* control = this;
  while (control->parent_ != nullptr) control = control->parent_;
  // Walks to the topmost parent; the result is null when that parent is not a TForm.
  return dynamic_cast<TForm*>(const_cast<TControl*>(control));
}

void TControl::SetParentComponent(Component* parent) {
  // A parent that is not a TControl becomes null. Setting the same parent again returns early, so
  // the child is never listed twice.
  auto* control = dynamic_cast<TControl*>(parent);
  if (parent_ == control) return;
  if (parent_ != nullptr) std::erase(parent_->controls_, this);
  parent_ = control;
  if (parent_ == nullptr) return;
  parent_->controls_.push_back(this);
  // A control added to a live form (made in code) gets its window at once.
  if (parent_->handle_ != nullptr && !IsReading() && !IsLoading()) {
    CreateHandle();
    if (align_ != TAlign::alNone) parent_->AlignControls();
  }
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  // Re-lays out the parent only once it has a window; CreateHandle lays out the rest.
  if (parent_ != nullptr && parent_->handle_ != nullptr) parent_->AlignControls();
}

void TControl::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (handle_ != nullptr) SetWindowTextW(handle_, WindowText().c_str());
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (handle_ != nullptr) EnableWindow(handle_, enabled ? TRUE : FALSE);
}

void TControl::SetVisible(bool visible) {
  // An unchanged value returns early and saves a new layout.
  if (visible_ == visible) return;
  visible_ = visible;
  // SW_SHOWNA shows the window without activating it.
  if (handle_ != nullptr) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
  // AlignControls skips hidden aligned controls, so showing or hiding one moves its aligned
  // siblings.
  if (parent_ != nullptr && parent_->handle_ != nullptr && align_ != TAlign::alNone) parent_->AlignControls();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Computed before the fields change. Negative sizes are clamped to 0. Without a window only the
  // fields change, and only a resize of an aligned control makes the parent lay out again.
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  if (handle_ == nullptr) return;
  MoveWindowToBounds();
  if (resized && align_ != TAlign::alNone && parent_ != nullptr) parent_->AlignControls();
}

void TControl::MoveWindowToBounds() {
  const RECT r = WindowRect();
  // SWP_NOZORDER keeps the place in the Z order, which is the Tab order.
  SetWindowPos(handle_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT TControl::WindowRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }

SIZE TControl::ClientSize() const {
  if (handle_ != nullptr) {
    RECT r{};
    GetClientRect(handle_, &r);
    return SIZE{r.right, r.bottom};
  }
  // Without a window the layout uses the stored size.
  return SIZE{width_, height_};
}

std::wstring TControl::WindowText() const { return WideOf(caption_); }

void TControl::CreateParams(TCreateParams& params) {
  params.class_name = ContainerWindowClass();
  params.ex_style = WS_EX_CONTROLPARENT;
}

// Records the gaps only once, since right_gap_ >= 0 marks them as recorded. Example: parent client
// width 400, left 300, width 80 gives right_gap_ 20. Negative gaps are clamped to 0.
void TControl::RecordAnchorGaps() {
  if (parent_ == nullptr || right_gap_ >= 0) return;
  const SIZE size = parent_->ClientSize();
  right_gap_ = std::max(0, static_cast<int>(size.cx) - (left_ + width_));
  bottom_gap_ = std::max(0, static_cast<int>(size.cy) - (top_ + height_));
}

void TControl::CreateHandle() {
  // Returns quietly while the parent has no window; the parent's own CreateHandle later makes this
  // one.
  if (handle_ != nullptr || parent_ == nullptr || parent_->handle_ == nullptr) return;
  RecordAnchorGaps();
  TCreateParams params;
  CreateParams(params);
  DWORD style = params.style | WS_CHILD | WS_CLIPSIBLINGS;
  if (visible_) style |= WS_VISIBLE;
  if (!enabled_) style |= WS_DISABLED;
  const RECT r = WindowRect();
  // One counter for all controls, masked to 0..0x7FFF, so the ID fits the 16-bit LOWORD of
  // WM_COMMAND that ControlById compares with GetDlgCtrlID.
  const int id = g_next_id.fetch_add(1) & 0x7FFF;
  handle_ = CreateWindowExW(params.ex_style, params.class_name, WindowText().c_str(), style, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent_->handle_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win::ModuleInstance(), nullptr);
  if (handle_ == nullptr) throw Exception("Cannot create the window of " + Name());
  // The property is set only once the window exists, so messages during creation reach
  // DefWindowProc.
  SetPropW(handle_, kControlProp, this);
  // FALSE: the font is set without redrawing.
  SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont()), FALSE);
  HandleCreated();
  // Windows made later come later in the Tab order: the children in the
  // order of their TabOrder, declaration order where it is not set.
  std::vector<TControl*> tab_order = controls_;
  // Key: TabOrder where set, else the declaration index. Example: A (-1, index 0), B (TabOrder 0),
  // C (-1, index 2) give keys 0, 0, 2. The sort is stable, so B stays after A.
  std::stable_sort(tab_order.begin(), tab_order.end(), [this](const TControl* a, const TControl* b) {
    auto key = [this](const TControl* c) {
      return c->TabOrder >= 0 ? c->TabOrder
                              : static_cast<int>(std::find(controls_.begin(), controls_.end(), c) - controls_.begin());
    };
    return key(a) < key(b);
  });
  for (TControl* child : tab_order) child->CreateHandle();
  // Layout runs once every child window exists.
  if (!controls_.empty()) AlignControls();
}

void TControl::RecreateHandle() {
  if (handle_ == nullptr) return;
  // Lets a subclass read back window state before the window goes.
  HandleDestroying();
  // The previous sibling is kept so the new window can be put back in the same place in the Z
  // order, which Tab follows; with none it goes to the top.
  const HWND before = GetWindow(handle_, GW_HWNDPREV);
  // Focus counts when it is on this window or on any window inside it.
  const bool focused = GetFocus() == handle_ || IsChild(handle_, GetFocus());
  RemovePropW(handle_, kControlProp);
  DestroyWindow(handle_);
  handle_ = nullptr;
  CreateHandle();
  if (handle_ == nullptr) return;
  SetWindowPos(handle_, before != nullptr ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (focused) SetFocus(handle_);
}

// Example: client 400x300, inset 0. alTop height 30 gives (0,0,400,30), alBottom height 20 gives
// (0,280,400,20), alLeft width 100 gives (0,30,100,250), alClient gives (100,30,300,250). Top and
// bottom controls keep their height, left and right ones their width.
void TControl::AlignControls() {
  if (controls_.empty()) return;
  const SIZE size = ClientSize();
  const int inset = LayoutInset();
  RECT rest{inset, inset, size.cx - inset, size.cy - inset};
  auto place = [](TControl* control, int left, int top, int width, int height) {
    // Unchanged bounds return early, which avoids SetWindowPos and the WM_SIZE that would start
    // nested layouts.
    if (control->left_ == left && control->top_ == top && control->width_ == std::max(width, 0) &&
        control->height_ == std::max(height, 0)) {
      return;
    }
    control->left_ = left;
    control->top_ = top;
    control->width_ = std::max(width, 0);
    control->height_ = std::max(height, 0);
    if (control->handle_ != nullptr) control->MoveWindowToBounds();
  };
  // As users of such forms expect: every top-aligned control first, then
  // bottom, left, right, and the client-aligned one takes what is left.
  for (const TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    for (TControl* c : controls_) {
      if (c->align_ != pass || !c->visible_) continue;
      const int width = rest.right - rest.left;
      const int height = rest.bottom - rest.top;
      switch (pass) {
        case TAlign::alTop:
          place(c, rest.left, rest.top, width, c->height_);
          rest.top += c->height_;
          break;
        case TAlign::alBottom:
          place(c, rest.left, rest.bottom - c->height_, width, c->height_);
          rest.bottom -= c->height_;
          break;
        case TAlign::alLeft:
          place(c, rest.left, rest.top, c->width_, height);
          rest.left += c->width_;
          break;
        case TAlign::alRight:
          place(c, rest.right - c->width_, rest.top, c->width_, height);
          rest.right -= c->width_;
          break;
        default:
          place(c, rest.left, rest.top, width, height);
          break;
      }
    }
  }
  for (TControl* c : controls_) {
    // Only unaligned controls whose gaps were recorded take part. Anchored left and right, a
    // control stretches; anchored right only, it moves. Example: gap 20, width 80, client 500
    // gives left 500 - 20 - 80 = 400.
    if (c->align_ != TAlign::alNone || c->right_gap_ < 0) continue;
    int left = c->left_;
    int top = c->top_;
    int width = c->width_;
    int height = c->height_;
    const bool l = (c->anchors_ & (1u << akLeft)) != 0;
    const bool t = (c->anchors_ & (1u << akTop)) != 0;
    if ((c->anchors_ & (1u << akRight)) != 0) {
      if (l) {
        width = size.cx - c->right_gap_ - left;
      } else {
        left = size.cx - c->right_gap_ - width;
      }
    }
    if ((c->anchors_ & (1u << akBottom)) != 0) {
      if (t) {
        height = size.cy - c->bottom_gap_ - top;
      } else {
        top = size.cy - c->bottom_gap_ - height;
      }
    }
    place(c, left, top, width, height);
  }
}

void TControl::AttachHandle(HWND window) {
  handle_ = window;
  // A null window only clears the handle; no window is touched.
  if (window != nullptr) SetPropW(window, kControlProp, this);
}

// The defaults ignore notifications; WM_NOTIFY then gets 0.
void TControl::Command(WORD) {}

LRESULT TControl::Notify(NMHDR&) { return 0; }

const ClassDesc& TPanel::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TPanel>("TPanel", TControl::StaticClass()).Event("OnResize", &TPanel::OnResize).Build();
  return desc;
}

// Marks it as a container, as IsContainer reports.
TPanel::TPanel(Component* owner) : TControl(owner) { SetContainer(); }

void TPanel::CreateParams(TCreateParams& params) {
  params.class_name = ContainerWindowClass();
  params.ex_style = WS_EX_CONTROLPARENT;
  // WS_CLIPCHILDREN keeps the panel's painting off its children.
  params.style = WS_CLIPCHILDREN;
}

}  // namespace zv
