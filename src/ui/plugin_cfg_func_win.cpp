/*
 * Prepares a module's option form and saves its settings when it closes. PrepareConfigForm finds
 * the plug-in object up the form's owner chain and, one step at a time, sets the caption, creates
 * or finds the help component, adds OK/Cancel buttons to marked panels, translates the form, loads
 * settings into it and places it. Each marked panel's tag points to a TOkCancelOptions that lists
 * the controls to lay out; its resize handler reads that tag to lay the row out again. QueryModule
 * and Utf8AnswerText let a form ask the plug-in for data through its OnEvent handler.
 */
#include "ui/plugin_cfg_func_win.h"

#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "base/codepage.h"
#include "base/text.h"
#include "plugin/params_list.h"
#include "plugin/plugin_object.h"
#include "settings/str_holder.h"
#include "ui/html_help_win.h"
#include "ui/std_controls_win.h"

namespace zv {
namespace {

constexpr int kPanelHeight = 50;
constexpr int kBevelHeight = 9;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 4;


// True only when the anchors are exactly akLeft; LayOutPanel leaves such controls where they are
// horizontally.
bool AnchoredLeftOnly(const TControl& control) { return control.Anchors() == (1u << akLeft); }

TControl* ControlAt(const TOkCancelOptions& options, std::size_t index) {
  return reinterpret_cast<TControl*>(options.Strings().Objects(index));
}

// Expects the last entry to be the bevel; every earlier entry is a control in the row. Example:
// client 300x50, bevel height 9, two 75x25 buttons, right alignment: total_width = 2*(75+4) = 158,
// top = (50-25-9)/2+9 = 17, and the buttons go to x = 138 and 217.
void LayOutPanel(TPanel& panel, const TOkCancelOptions& options) {
  const std::size_t count = options.Strings().Count();
  // An empty list has no bevel to read.
  if (count == 0) return;
  const TControl* bevel = ControlAt(options, count - 1);
  const SIZE client = panel.ClientSize();
  int total_width = 0;
  int height = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const TControl* c = ControlAt(options, i);
    // Left-anchored controls take no room in the row, but their height still counts.
    if (!AnchoredLeftOnly(*c)) total_width += c->Width() + kButtonGap;
    height = std::max(height, c->Height());
  }
  // Centres the row vertically in the space below the bevel.
  const int top = (client.cy - height - bevel->Height()) / 2 + bevel->Height();
  int x = options.Alignment == 0 ? kButtonGap
          : options.Alignment == 1 ? client.cx - total_width - kButtonGap
                                   : (client.cx - total_width) / 2;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    TControl* c = ControlAt(options, i);
    if (AnchoredLeftOnly(*c)) {
      c->SetTop(top);
      continue;
    }
    c->SetBounds(x, top, c->Width(), c->Height());
    x += c->Width() + kButtonGap;
  }
}

void AddConfirmationButtons(TForm& form) {
  std::vector<TPanel*> panels;
  // Collects the panels first, because the loop below creates components owned by the form while
  // it runs.
  for (Component* component : form.OwnedComponents()) {
    auto* panel = dynamic_cast<TPanel*>(component);
    // Only panels whose names start with "__" and whose hint is one of the three markers qualify.
    if (panel == nullptr || panel->Name().rfind("__", 0) != 0) continue;
    if (SameText(panel->Hint, "OkCancel") || SameText(panel->Hint, "OkCancelRight") ||
        SameText(panel->Hint, "OkCancelLeft")) {
      panels.push_back(panel);
    }
  }
  for (TPanel* panel : panels) {
    auto* options = new TOkCancelOptions(&form);
    options->Alignment = SameText(panel->Hint, "OkCancelLeft") ? 0 : SameText(panel->Hint, "OkCancelRight") ? 1 : 2;
    // The panel's own controls come first, so they stay before OK, Cancel and the bevel that
    // LayOutPanel expects last.
    for (TControl* child : panel->Controls()) options->Strings().Add(child->Name(), reinterpret_cast<std::intptr_t>(child));
    panel->SetTag(reinterpret_cast<std::intptr_t>(options));
    panel->SetHeight(kPanelHeight);

    auto* bevel = new TBevel(&form);
    bevel->SetHeight(kBevelHeight);
    bevel->SetAlign(TAlign::alTop);
    bevel->SetParentComponent(panel);
    auto make_button = [&](const char* name, const char* caption, int result) {
      auto* button = new TButton(&form);
      button->SetName(name);
      button->SetCaption(caption);
      button->ModalResult = result;
      // The starting top is 9 + (50-9-25)/2 = 17, the same as the top LayOutPanel works out for a
      // 25-high row.
      button->SetBounds(0, kBevelHeight + (kPanelHeight - kBevelHeight - kButtonHeight) / 2, kButtonWidth,
                        kButtonHeight);
      button->SetParentComponent(panel);
      return button;
    };
    TButton* ok = make_button("btnOK", "OK", kModalOk);
    ok->TabOrder = 0;
    TButton* cancel = make_button("btnCancel", "Cancel", kModalCancel);
    cancel->TabOrder = 1;
    cancel->Cancel = true;
    cancel->Default = true;
    for (TControl* control : {static_cast<TControl*>(ok), static_cast<TControl*>(cancel), static_cast<TControl*>(bevel)}) {
      options->Strings().Add(control->Name(), reinterpret_cast<std::intptr_t>(control));
    }
    LayOutPanel(*panel, *options);
    // The panel's tag names its options: the layout runs on every resize.
    panel->OnResize = [](TObject* sender) {
      auto* resized = static_cast<TPanel*>(sender);
      if (auto* found = reinterpret_cast<TOkCancelOptions*>(resized->Tag())) LayOutPanel(*resized, *found);
    };
    // Clears the marker so that it is not shown as a tooltip.
    panel->Hint.clear();
  }
}

// The owner's "Properties" holder takes precedence over one on the form itself.
TqelStrHolder* PropertiesOf(TForm& form) {
  if (Component* owner = form.Owner()) {
    if (auto* holder = owner->FindComponentAs<TqelStrHolder>("Properties")) return holder;
  }
  return form.FindComponentAs<TqelStrHolder>("Properties");
}

// The form's help component: "HtmlHelp", else "HtmlHelp1", else null.
THtmlHelp* HelpComponentOf(TForm& form) {
  for (const char* name : {"HtmlHelp", "HtmlHelp1"}) {
    if (auto* help = form.FindComponentAs<THtmlHelp>(name)) return help;
  }
  return nullptr;
}

// Spans the whole virtual screen, so any monitor counts.
RECT DesktopRect() {
  return RECT{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
              GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

bool OnScreen(const TForm& form) {
  const RECT desktop = DesktopRect();
  const int cx = form.Left() + form.Width() / 2;
  const int cy = form.Top() + form.Height() / 2;
  // The form counts as on screen when its centre is not right of, left of or below the desktop and
  // its top edge is less than 30 pixels above the desktop's top.
  return !(cx > desktop.right || cx < desktop.left || cy > desktop.bottom || form.Top() + 30 < desktop.top);
}

void CentreForm(TForm& form, HWND owner) {
  RECT reference{};
  // Centres on the owner window when it is a live window; otherwise on the monitor nearest the
  // cursor. If neither works, the form stays where it is.
  bool have = owner != nullptr && IsWindow(owner) && GetWindowRect(owner, &reference);
  if (!have) {
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
      reference = info.rcMonitor;
      have = true;
    }
  }
  if (!have) return;
  form.SetBounds(reference.left + (reference.right - reference.left - form.Width()) / 2,
                 reference.top + (reference.bottom - reference.top - form.Height()) / 2, form.Width(),
                 form.Height());
}

}  // namespace

void ShowHelpTopic(TForm& form, const std::string& topic) {
  if (THtmlHelp* help = HelpComponentOf(form)) help->ShowTopic(topic);
}

// Starts at the form's owner, so the form itself is never returned.
TqelPlugin* FindPluginOwner(const Component& form) {
  for (Component* owner = form.Owner(); owner != nullptr; owner = owner->Owner()) {
    if (auto* plugin = dynamic_cast<TqelPlugin*>(owner)) return plugin;
  }
  return nullptr;
}

void PrepareConfigForm(TForm& form, int flags) {
  TqelPlugin* plugin = FindPluginOwner(form);
  if (plugin != nullptr && (flags & pcfNoCaption) == 0) {
    // Bit 0 of ModuleOptions or a multi-line description makes the caption use LogTitle.
    const bool multi = (plugin->ModuleOptions & 1u) != 0 || plugin->Description.find('\n') != std::string::npos;
    form.SetCaption((multi ? plugin->LogTitle : plugin->Description) + " " + plugin->DisplayVersion());
  }
  THtmlHelp* help = HelpComponentOf(form);
  if (help == nullptr) {
    help = new TPluginCfgHelp(&form);
    help->SetName("HtmlHelp");
    help->SetTag(9999);  // the translator leaves it alone
  }
  if (plugin != nullptr) {
    std::string name = plugin->ModuleName();
    const std::size_t dot = name.find_last_of('.');
    // Takes the help file name from the module name without its extension: "tool.dll" in the
    // module path becomes "tool.chm".
    if (dot != std::string::npos) name.resize(dot);
    form.HelpFile = plugin->ModulePath() + name + ".chm";
    help->SetChmFile(form.HelpFile);
  }
  // The buttons are added before translation so that their captions are translated as well.
  if ((flags & pcfOkCancel) != 0) AddConfirmationButtons(form);
  if (plugin != nullptr) {
    try {
      // An empty language is passed as "NONE". A failed translation is only written to the
      // debugger output, and preparation goes on.
      plugin->Translator().Translate(plugin->Language().empty() ? "NONE" : plugin->Language(), &form, "EN");
    } catch (const std::exception& e) {
      OutputDebugStringA(e.what());
    }
  }
  if (plugin != nullptr && (flags & pcfNoPlacement) == 0) {
    // Records the bounds before loading the settings, so the check below can tell whether loading
    // moved the form.
    plugin->DialogBounds = RECT{form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()};
  }
  if ((flags & pcfNoLoad) == 0 && plugin != nullptr) {
    if (TqelStrHolder* properties = PropertiesOf(form)) plugin->LoadSettings(properties->Strings(), form);
  }
  if (plugin != nullptr && (flags & pcfNoPlacement) == 0) {
    const RECT recorded = plugin->DialogBounds;
    const RECT now{form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()};
    const bool zero = recorded.left == 0 && recorded.top == 0 && recorded.right == 0 && recorded.bottom == 0;
    const bool moved = !EqualRect(&recorded, &now);
    const HWND owner = plugin->OwnerWindow();
    // Keeps the loaded position only when an owner window exists, the recorded bounds are not all
    // zero, the current bounds differ from them and the form is on screen; in every other case the
    // form is centred.
    if (!(owner != nullptr && !zero && moved && OnScreen(form))) CentreForm(form, owner);
  }
  if ((flags & pcfCloseHandler) != 0) form.OnClose = [&form](TObject*) { CloseConfigForm(form); };
}

void CloseConfigForm(TForm& form) {
  TqelPlugin* plugin = FindPluginOwner(form);
  TqelStrHolder* properties = PropertiesOf(form);
  if (plugin == nullptr || properties == nullptr) return;
  // Any result other than OK, closing by the title bar included, saves only the short settings.
  if (form.ModalResult() == kModalOk) {
    plugin->SaveSettings(properties->Strings(), form);
  } else {
    plugin->SaveShortSettings(properties->Strings(), form);
  }
}

std::optional<win::Variant> QueryModule(TqelPlugin& plugin, const std::string& name,
                                        const std::vector<win::Variant>& arguments) {
  if (!plugin.OnEvent) return std::nullopt;
  // The deleter frees the list on every return path.
  std::unique_ptr<TqelParamsList, void (*)(TqelParamsList*)> params(NewParamsList(), &FreeParamsList);
  // Arguments are passed as P0, P1, and so on, in order.
  for (std::size_t i = 0; i < arguments.size(); ++i) Add(params.get(), "P" + std::to_string(i), arguments[i]);
  // Creates the "RESULT" slot empty before the call, for the handler to fill.
  SetValue(params.get(), "RESULT", win::Variant(), true);
  TPluginCallRec rec{};
  rec.Size = sizeof(TPluginCallRec);
  rec.Params = params.get();
  int result = 0;
  plugin.OnEvent(&plugin, name, &rec, result);
  if (result != 0) return std::nullopt;
  return GetValue(params.get(), "RESULT");
}

std::string Utf8AnswerText(const win::Variant& value) {
  if (!value.IsText()) return value.ToText();
  const BSTR text = value.Get().bstrVal;
  std::string bytes;
  const UINT length = text != nullptr ? SysStringLen(text) : 0;
  bytes.reserve(length);
  // Each UTF-16 unit carries one byte of UTF-8 in its low 8 bits; the bytes are put back together
  // and then converted to 8-bit text. A null BSTR gives an empty string.
  for (UINT i = 0; i < length; ++i) bytes.push_back(static_cast<char>(text[i] & 0xFF));
  return Utf8ToAnsi(bytes);
}

}  // namespace zv
