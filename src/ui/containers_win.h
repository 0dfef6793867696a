#pragma once
// Containers that group controls: the group box, and the page control
// that shows one page at a time.

#include <windows.h>


#include "ui/controls_win.h"

namespace zv {

// A container that draws the etched frame and caption of a group box
// itself: a system group-box window among the children would cover them
// (and does not erase what it encloses).
class TGroupBox : public TPanel {
 public:
  explicit TGroupBox(Component* owner = nullptr) : TPanel(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }
  void SetCaption(std::string caption) override;
  void Paint(HDC dc) override;
};

// Pages: only the active one is shown; the page control has no tab strip
// (the form chooses the page by other means).
class TTabSheet : public TPanel {
 public:
  explicit TTabSheet(Component* owner = nullptr) : TPanel(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }
};

class TPageControl : public TPanel {
 public:
  explicit TPageControl(Component* owner = nullptr) : TPanel(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  int ActivePageIndex() const { return active_; }
  void SetActivePageIndex(int index);
  TTabSheet* Page(int index) const;
  void Loaded() override;

 private:
  int active_ = 0;
};

}  // namespace zv
