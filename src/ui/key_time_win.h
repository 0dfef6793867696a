#pragma once
// The system's hot-key box and time box.

#include <windows.h>

#include <cstdint>
#include <string>
#include "ui/controls_win.h"

namespace zv {

// The system's hot-key box. A key typed without modifier gets
// Shift+Ctrl+Alt. HotKey is the shortcut code: bits 0-12 the virtual key,
// 2000 hexadecimal Shift, 4000 Ctrl, 8000 Alt.
class THotKey : public TControl {
 public:
  explicit THotKey(Component* owner = nullptr) : TControl(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  std::uint16_t HotKey() const;
  void SetHotKey(std::uint16_t code);
  NotifyEvent OnChange;
  void Command(WORD code) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void HandleDestroying() override;
  std::wstring WindowText() const override { return {}; }

 private:
  std::uint16_t code_ = 0;
};

// The shortcut in readable form ("Shift+Ctrl+Alt+A").
std::string ShortCutToText(std::uint16_t code);

// The system's date-time picker in time mode, hours and minutes.
class TDateTimePicker : public TControl {
 public:
  explicit TDateTimePicker(Component* owner = nullptr) : TControl(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  int Hour() const;
  int Minute() const;
  // Raises EConvertError-like Exception for an hour above 23 or a minute
  // above 59.
  void SetTime(int hour, int minute);
  NotifyEvent OnChange;
  LRESULT Notify(NMHDR& header) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void HandleDestroying() override;
  std::wstring WindowText() const override { return {}; }

 private:
  int hour_ = 0;
  int minute_ = 0;
};

}  // namespace zv
