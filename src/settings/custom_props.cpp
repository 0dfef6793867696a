/*
 * Keeps the process-wide list of custom property handlers and the built-in combo box item-index
 * handler. Registration and lookup share one mutex-guarded list, created on first use with the
 * ItemIndex handler already in it. Lookup lowers the requested name and returns pointers to every
 * matching handler in registration order.
 */
#include "settings/custom_props.h"

#include <mutex>

#include "base/text.h"

namespace zv {

// The name is stored in lower case, so Find can compare with plain ==.
TWregCustomProp::TWregCustomProp(std::string_view name, int kind) : name_(LowerCase(name)), kind_(kind) {}

bool TWregCustomProp::GetValue(Persistent*, const std::string&, bool, Variant&) { return false; }

void TWregCustomProp::SetValue(Persistent*, const std::string&, const Variant&) {}

bool TWregComboBoxProp::GetValue(Persistent* object, const std::string&, bool, Variant& value) {
  // An object that is no combo box yields false, so nothing is saved for it.
  const auto* combo = dynamic_cast<const ComboBoxItemIndex*>(object);
  if (combo == nullptr) return false;
  value = Variant(combo->ItemIndex());
  return true;
}

void TWregComboBoxProp::SetValue(Persistent* object, const std::string&, const Variant& value) {
  auto* combo = dynamic_cast<ComboBoxItemIndex*>(object);
  if (combo == nullptr || value.IsBlank()) return;
  // -2 is the marker because -1 is a valid index meaning no selection. For example, " 3 " sets 3,
  // "-1" clears the selection, and "abc" gives -2 and is ignored.
  constexpr int kNoIndex = -2;
  const int index = StrToIntDef(Trim(value.ToString()), kNoIndex);
  if (index != kNoIndex) combo->SetItemIndex(index);
}

namespace {

class CustomPropList {
 public:
  // Built before any Add, so the built-in handler always comes first in lookups.
  CustomPropList() { handlers_.push_back(std::make_unique<TWregComboBoxProp>("ItemIndex", 1)); }

  void Add(std::unique_ptr<TWregCustomProp> handler) {
    std::lock_guard<std::mutex> guard(lock_);
    handlers_.push_back(std::move(handler));
  }

  std::vector<TWregCustomProp*> Find(std::string_view name) {
    const std::string key = LowerCase(name);
    std::vector<TWregCustomProp*> found;
    // Pointers are copied out under the lock; handlers are never removed, so the pointers stay
    // usable after the lock is released.
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& handler : handlers_) {
      if (handler->Name() == key) found.push_back(handler.get());
    }
    return found;
  }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<TWregCustomProp>> handlers_;
};

// Made with the module's own handler at first use, freed at shutdown.
CustomPropList& Handlers() {
  // A function-local static is initialised once even when threads race, so no registration is
  // lost.
  static CustomPropList list;
  return list;
}

}  // namespace

void RegisterCustomProp(std::string_view name, int kind, const WregCustomPropClass& handler_class) {
  // A class function may return null; then nothing is registered.
  std::unique_ptr<TWregCustomProp> handler = handler_class(name, kind);
  if (handler) Handlers().Add(std::move(handler));
}

std::vector<TWregCustomProp*> FindCustomProps(std::string_view name) { return Handlers().Find(name); }

}  // namespace zv
