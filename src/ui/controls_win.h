#pragma once
// Controls: components that stand for real user32/comctl32 windows, built
// from a form description. Every control has a window; containers (form,
// panel, group box, page control and its pages) hold child controls and
// lay them out by Align (alTop ... alClient, in declaration order) and by
// Anchors (a control anchored right or bottom keeps its distance to that
// edge when its container is resized).
//
// Lifecycle: the form reader creates the components and sets their
// properties; TForm::CreateHandles then makes the windows, parents first,
// siblings in the order of the Tab key: by TabOrder, declaration order where
// it is not set. Setting a
// property afterwards updates the window at once. Freeing a control
// destroys its window.
//
// The container windows hand WM_COMMAND and WM_NOTIFY of their children to
// the child's component (Command, Notify), which raises its events.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "component/component.h"
#include "component/event.h"

namespace zv {

class TForm;

enum class TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
const EnumInfo& AlignInfo();

// Anchors: a set of these bits.
enum TAnchorKind : std::uint8_t { akLeft, akTop, akRight, akBottom };
const EnumInfo& AnchorKindInfo();
inline constexpr std::uint8_t kDefaultAnchors = (1u << akLeft) | (1u << akTop);

// What a control asks of CreateWindowEx.
struct TCreateParams {
  const wchar_t* class_name = L"STATIC";
  DWORD style = 0;
  DWORD ex_style = 0;
};

class TControl : public Component {
 public:
  explicit TControl(Component* owner = nullptr);
  ~TControl() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Published.
  int Left() const { return left_; }
  void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
  int Top() const { return top_; }
  void SetTop(int value) { SetBounds(left_, value, width_, height_); }
  int Width() const { return width_; }
  void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
  int Height() const { return height_; }
  void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  std::uint8_t Anchors() const { return anchors_; }
  void SetAnchors(std::uint8_t anchors) { anchors_ = anchors; }
  const std::string& Caption() const { return caption_; }
  virtual void SetCaption(std::string caption);
  std::string Hint;
  int HelpContext = 0;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  int TabOrder = -1;

  NotifyEvent OnClick;

  virtual void SetBounds(int left, int top, int width, int height);
  HWND Handle() const { return handle_; }
  TControl* Parent() const { return parent_; }
  const std::vector<TControl*>& Controls() const { return controls_; }
  // The form at the top of the parents; null while there is none.
  TForm* ParentForm() const;
  // Client size as the layout sees it (the window's when there is one).
  virtual SIZE ClientSize() const;

  Component* GetParentComponent() const override { return parent_; }
  void SetParentComponent(Component* parent) override;

  // Makes this control's window inside the parent's and then those of its
  // children. Called by TForm::CreateHandles.
  void CreateHandle();
  // Destroys the window and makes it again (a style that cannot change on
  // a live window); the text and place in the Tab order are kept.
  void RecreateHandle();
  // Lays out the children: aligned ones in declaration order, anchored
  // ones by their recorded distances.
  void AlignControls();
  // The component behind a window of this module, or null.
  static TControl* FromHandle(HWND window);

  // A notification from the window (WM_COMMAND code, WM_NOTIFY); the result
  // for WM_NOTIFY.
  virtual void Command(WORD code);
  virtual LRESULT Notify(NMHDR& header);
  void Click() {
    if (OnClick) OnClick(this);
  }
  bool IsContainer() const { return is_container_; }
  // Draws what a container window shows besides its children (the
  // background is already erased).
  virtual void Paint(HDC) {}

 protected:
  virtual void CreateParams(TCreateParams& params);
  // After the window exists: fonts, ranges, items.
  virtual void HandleCreated() {}
  // Before the window goes: read back what only the window knows.
  virtual void HandleDestroying() {}
  // The window text: the caption by default.
  virtual std::wstring WindowText() const;
  // The window's rectangle inside the parent for the control's bounds (a
  // bevel draws its line at its bottom edge).
  virtual RECT WindowRect() const;
  void SetContainer() { is_container_ = true; }
  // The window moved or was resized by the user: the bounds follow it.
  void StoreBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
  }
  // A margin inside the client area that alignment leaves free.
  virtual int LayoutInset() const { return 0; }
  // Sets the window handle of a control whose window is made elsewhere (a
  // form's dialog window).
  void AttachHandle(HWND window);

 private:
  void MoveWindowToBounds();
  void RecordAnchorGaps();

  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  TAlign align_ = TAlign::alNone;
  std::uint8_t anchors_ = kDefaultAnchors;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  bool is_container_ = false;
  // Distances to the parent's right and bottom edges, recorded at the
  // first layout (anchors right or bottom).
  int right_gap_ = -1;
  int bottom_gap_ = -1;

  HWND handle_ = nullptr;
  TControl* parent_ = nullptr;
  std::vector<TControl*> controls_;
};

// A container: panel, group box, page control, page.
class TPanel : public TControl {
 public:
  explicit TPanel(Component* owner = nullptr);
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  NotifyEvent OnResize;

 protected:
  void CreateParams(TCreateParams& params) override;
  std::wstring WindowText() const override { return {}; }
};

// The module's window classes (form, container), registered with the
// module's own instance at first use and unregistered when the last form
// goes.
const wchar_t* ContainerWindowClass();
LRESULT ContainerMessage(TControl& control, HWND window, UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
void AddWindowClassUser();
void ReleaseWindowClassUser();

// Registers the common controls' window classes (list view, up-down,
// hot key, date-time picker) at first use.
void InitCommonControlsOnce();

// The font of the module's dialogs: the system's message font.
HFONT DialogFont();

std::wstring WideOf(const std::string& ansi);
std::string AnsiOf(const std::wstring& wide);
std::wstring WindowTextOf(HWND window);

}  // namespace zv
