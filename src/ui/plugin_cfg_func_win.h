#pragma once
// The common preparation of the module's option forms and their closing:
// caption, help file, the OK/Cancel buttons of marked panels, translation,
// the saved settings loaded into the form, placement over the host's
// window; on closing the settings saved by the result. Also the named
// queries by which a form asks its plug-in object for data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/variant_win.h"
#include "settings/str_holder.h"
#include "ui/form_win.h"

namespace zv {

class TqelPlugin;

// What the preparation keeps for a marked panel (the panel's tag refers to
// it): one line per control it lays out, each with the control as its
// object (the panel's own controls, OK, Cancel and, last, the bevel), and
// the alignment (0 left, 1 right, 2 centre).
class TOkCancelOptions : public TqelStrHolder {
 public:
  explicit TOkCancelOptions(Component* owner = nullptr) : TqelStrHolder(owner) {}
  int Alignment = 2;
};

// Preparation flags.
inline constexpr int pcfCloseHandler = 1;
inline constexpr int pcfOkCancel = 2;
inline constexpr int pcfNoPlacement = 8;
inline constexpr int pcfNoLoad = 16;
inline constexpr int pcfNoCaption = 32;

// The first owner up the chain that is a plug-in object, or null.
TqelPlugin* FindPluginOwner(const Component& form);

void PrepareConfigForm(TForm& form, int flags);
// The close handler: OK saves the settings, anything else only the
// position and size.
void CloseConfigForm(TForm& form);

// Asks the plug-in's OnEvent handler; the value of "RESULT" when it
// answered with result 0, nothing otherwise.
std::optional<win::Variant> QueryModule(TqelPlugin& plugin, const std::string& name,
                                        const std::vector<win::Variant>& arguments);
// An answer carried as UTF-8 bytes, one per character, as 8-bit text.
std::string Utf8AnswerText(const win::Variant& value);

// Shows a topic of the form's help file through its help component.
void ShowHelpTopic(TForm& form, const std::string& topic);

}  // namespace zv
