#pragma once
// THtmlHelp: the help of the module's dialogs, a compiled HTML Help file
// shown by the system's HTML Help. While a THtmlHelp exists it answers the
// help requests of the module's forms (F1, the title bar's help button).
//
// HTML Help is loaded at the first request, from the in-process server that
// the registry names for its class, and unloaded when the component goes.
// Every component loads it again for itself, so help works in every dialog a
// user opens, not only in the first.
//
//   THtmlHelp* help = new TPluginCfgHelp(&form);
//   help->SetChmFile("C:\\...\\zorvane.chm");
//   help->ShowContext(80);          // the dialog's page
//   help->ShowTopic("cron-format"); // a named page

#include <windows.h>

#include <string>

#include "component/component.h"

namespace zv {

class THtmlHelp : public Component {
 public:
  explicit THtmlHelp(Component* owner = nullptr);
  ~THtmlHelp() override;
  THtmlHelp(const THtmlHelp&) = delete;
  THtmlHelp& operator=(const THtmlHelp&) = delete;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Published.
  const std::string& ChmFile() const { return chm_file_; }
  void SetChmFile(std::string file) { chm_file_ = std::move(file); }
  std::string WinDef;
  bool DefaultFile() const { return default_file_; }
  // True clears ChmFile (after loading, the application's help file is
  // taken instead).
  void SetDefaultFile(bool value);

  void Loaded() override;

  // ChmFile, "::" and the topic when there is one, ">" and WinDef when
  // there is one.
  std::string HelpPath(const std::string& topic) const;

  // The help window, or null when HTML Help is not available.
  HWND ShowContext(int context);
  HWND ShowTopic(const std::string& topic);
  // The table of contents.
  HWND ShowContents();

  // A help command of the module's forms (HELP_CONTEXT, HELP_CONTEXTPOPUP,
  // HELP_FINDER). `call_help` is set false: the system's own help is never
  // run. Returns whether the command was handled.
  virtual bool HelpCommand(UINT command, DWORD_PTR data, bool& call_help);

  bool HtmlHelpLoaded() const { return html_help_w_ != nullptr; }

 private:
  using HtmlHelpFunctionW = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);
  using HtmlHelpFunctionA = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

  // Loads HTML Help when it is not loaded; whether it is now.
  bool LoadHtmlHelp();
  void UnloadHtmlHelp();
  HWND Call(const std::string& path, UINT command, DWORD_PTR data);
  // The window on whose behalf help is shown: the form that owns this
  // component, else the active window of this thread.
  HWND CallerWindow() const;

  std::string chm_file_;
  bool default_file_ = true;
  HMODULE library_ = nullptr;
  HtmlHelpFunctionA html_help_a_ = nullptr;
  HtmlHelpFunctionW html_help_w_ = nullptr;
  DWORD_PTR cookie_ = 0;
};

// The help component that the dialog preparation makes for a form that has
// none.
class TPluginCfgHelp : public THtmlHelp {
 public:
  explicit TPluginCfgHelp(Component* owner = nullptr) : THtmlHelp(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }
};

// The help component that answers help requests now (the newest one alive),
// or null.
THtmlHelp* ApplicationHelp();

// The path of HTML Help's in-process server as the registry names it, with
// "%SystemRoot%\System32\" replaced by the system folder; empty when the
// class is not registered.
std::wstring HtmlHelpServerPath();

}  // namespace zv
