/*
 * Registers the group box, tab sheet and page control with the component system and gives them
 * their behaviour. The group box draws its own etched frame and caption when its container window
 * gets WM_PAINT. The page control counts only its TTabSheet children as pages, in child order, and
 * shows the active one while hiding the rest. The active index is stored even before any page
 * exists, and Loaded applies it again once the reader has added the pages.
 */
#include "ui/containers_win.h"

#include <commctrl.h>

#include "component/class_builder.h"

namespace zv {

// --- containers --------------------------------------------------------

const ClassDesc& TGroupBox::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TGroupBox>("TGroupBox", TPanel::StaticClass()).Build();
  return desc;
}

void TGroupBox::SetCaption(std::string caption) {
  TControl::SetCaption(std::move(caption));
  // The caption is drawn by Paint, not shown as window text, so the whole client area is erased
  // and repainted to show the new caption.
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
  // The frame's top edge is half a text line down, e.g. tmHeight 16 puts it at y = 8.
  frame.top = metrics.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  const std::wstring caption = WideOf(Caption());
  if (!caption.empty()) {
    RECT text{8, 0, client.right - 8, metrics.tmHeight};
    // DT_CALCRECT only measures: it shrinks the rectangle to the caption's size and draws nothing.
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CALCRECT | DT_SINGLELINE);
    // Two pixels on each side are filled with the face colour, which blots out the frame line
    // behind the caption and leaves a gap around the text.
    text.left -= 2;
    text.right += 2;
    FillRect(dc, &text, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    // The text starts at its measured left edge again; the two extra pixels stay on the right.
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

// Only TTabSheet children are counted, e.g. children panel, sheet A, sheet B give Page(1) = B. A
// negative or too large index gives null.
TTabSheet* TPageControl::Page(int index) const {
  int i = 0;
  for (TControl* control : Controls()) {
    auto* page = dynamic_cast<TTabSheet*>(control);
    if (page == nullptr) continue;
    if (i++ == index) return page;
  }
  return nullptr;
}

// An index that matches no page, such as -1, hides every page. Other children are left as they
// are.
void TPageControl::SetActivePageIndex(int index) {
  active_ = index;
  int i = 0;
  for (TControl* control : Controls()) {
    if (auto* page = dynamic_cast<TTabSheet*>(control)) page->SetVisible(i++ == index);
  }
}

void TPageControl::Loaded() {
  TPanel::Loaded();
  // The reader may set ActivePageIndex before the pages are added, so it is applied again here.
  SetActivePageIndex(active_);
}

}  // namespace zv
