#pragma once
// Custom property handlers: values that the settings store keeps for
// objects that publish no property for them. A property path whose last
// part is "*" and a handler name ("comboMode.*ItemIndex") hands the object
// that the rest of the path names to every handler registered under that
// name (names compared in lower case).
//
// The process-wide list starts with the "ItemIndex" handler (kind 1), which
// keeps a combo box's selected item; RegisterCustomProp adds others. The
// list is freed at shutdown.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "component/persistent.h"
#include "component/variant.h"

namespace zv {

class TWregCustomProp : public TObject {
 public:
  TWregCustomProp(std::string_view name, int kind);

  const std::string& Name() const { return name_; }  // lower case
  int Kind() const { return kind_; }

  // The value to save for `object`; false when there is none (the base).
  // `saving` is true when the store asks in order to save.
  virtual bool GetValue(Persistent* object, const std::string& name, bool saving, Variant& value);
  // Applies a loaded text; the base ignores it.
  virtual void SetValue(Persistent* object, const std::string& name, const Variant& value);

 private:
  std::string name_;
  int kind_;
};

// What the "ItemIndex" handler needs of a combo box; combo box controls
// implement it.
class ComboBoxItemIndex {
 public:
  virtual ~ComboBoxItemIndex() = default;
  // The selected item, -1 for none.
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
};

// Saves a combo box's item index as an integer and sets it back from a
// loaded text (a text that is no number is ignored).
class TWregComboBoxProp : public TWregCustomProp {
 public:
  using TWregCustomProp::TWregCustomProp;

  bool GetValue(Persistent* object, const std::string& name, bool saving, Variant& value) override;
  void SetValue(Persistent* object, const std::string& name, const Variant& value) override;
};

// The class of a handler: makes a handler with a name and a kind.
using WregCustomPropClass = std::function<std::unique_ptr<TWregCustomProp>(std::string_view name, int kind)>;

template <typename T>
WregCustomPropClass CustomPropClass() {
  return [](std::string_view name, int kind) -> std::unique_ptr<TWregCustomProp> {
    return std::make_unique<T>(name, kind);
  };
}

// Adds one handler object to the process-wide list (also when the name is
// registered already: every handler of a name is asked).
void RegisterCustomProp(std::string_view name, int kind, const WregCustomPropClass& handler_class);

// The handlers registered under `name` (any case), in registration order.
// They stay valid until shutdown.
std::vector<TWregCustomProp*> FindCustomProps(std::string_view name);

}  // namespace zv
