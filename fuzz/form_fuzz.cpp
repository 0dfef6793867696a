// Form descriptions: any text either reads into components or raises
// EFormError; whatever reads is written as a text that reads again, and
// writing and reading then change nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "component/class_builder.h"
#include "component/form_reader.h"
#include "component/form_text.h"
#include "component/form_writer.h"
#include "settings/msg_array.h"
#include "settings/str_holder.h"

namespace {

using namespace zv;

// Shared enum names for both the Kind enumeration and the Kinds set. The function-local static
// builds it once, on first call, so the class descriptors that take a reference to it always see a
// built object.
const EnumInfo& KindInfo() {
  static const EnumInfo info{"TKind", {"kNone", "kOne", "kTwo", "kThree"}};
  return info;
}

// Item class for TFuzzWidget's Items collection, which is constructed with this descriptor.
class TFuzzItem : public CollectionItem {
 public:
  using CollectionItem::CollectionItem;
  static const ClassDesc& StaticClass() {
    // Each descriptor is a function-local static, built once and returned by reference to every
    // caller. The declared default of 0 matches the field's initializer.
    static const ClassDesc desc = ClassBuilder<TFuzzItem>("TFuzzItem", CollectionItem::StaticClass())
                                      .Text("Caption", &TFuzzItem::caption)
                                      .Integer("Width", &TFuzzItem::width)
                                      .Default(0)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  std::string caption;
  int width = 0;
};

// Held by value in TFuzzWidget as the Sub object property. Kinds stores a set over KindInfo's four
// names in a single byte.
class TFuzzSub : public Persistent {
 public:
  static const ClassDesc& StaticClass() {
    static const ClassDesc desc = ClassBuilder<TFuzzSub>("TFuzzSub", Persistent::StaticClass())
                                      .Text("Name", &TFuzzSub::name)
                                      .Set("Kinds", KindInfo(), &TFuzzSub::kinds)
                                      .Default(0)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  std::string name;
  std::uint8_t kinds = 0;
};

class TFuzzWidget : public Component {
 public:
  // Passing TFuzzItem's descriptor to the collection ties Items to that item class.
  explicit TFuzzWidget(Component* owner = nullptr) : Component(owner), items(TFuzzItem::StaticClass()) {}
  // Removing the free notification here means a buddy that outlives this widget keeps no link back
  // to it.
  ~TFuzzWidget() override {
    if (buddy_ != nullptr) RemoveFreeNotification(*buddy_);
  }
  static const ClassDesc& StaticClass() {
    static const ClassDesc desc = ClassBuilder<TFuzzWidget>("TFuzzWidget", Component::StaticClass())
                                      .Integer("Count", &TFuzzWidget::count)
                                      .Default(0)
                                      .Int64("Big", &TFuzzWidget::big)
                                      .Default(0)
                                      .Float("Ratio", &TFuzzWidget::ratio)
                                      .Text("Caption", &TFuzzWidget::caption)
                                      .Char("Letter", &TFuzzWidget::letter)
                                      .Default(0)
                                      .Enumeration("Kind", KindInfo(), &TFuzzWidget::kind)
                                      .Default(0)
                                      .Boolean("Enabled", &TFuzzWidget::enabled)
                                      .Default(false)
                                      .Var("Value", &TFuzzWidget::value)
                                      .StringList("Lines", &TFuzzWidget::lines)
                                      .Reference("Buddy", &TFuzzWidget::Buddy, &TFuzzWidget::SetBuddy)
                                      .Items("Items", &TFuzzWidget::items)
                                      .Object("Sub", &TFuzzWidget::sub)
                                      .Event("OnClick", &TFuzzWidget::OnClick)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  // Only records the parent. Notification clears it when that component is removed.
  Component* GetParentComponent() const override { return parent_; }
  void SetParentComponent(Component* parent) override { parent_ = parent; }

  TFuzzWidget* Buddy() const { return buddy_; }
  // The old buddy is unregistered before the pointer is overwritten; afterwards there would be no
  // way to reach it. Registering with the new buddy makes Notification clear buddy_ when that
  // buddy is freed, so buddy_ never dangles.
  void SetBuddy(TFuzzWidget* buddy) {
    if (buddy_ != nullptr) RemoveFreeNotification(*buddy_);
    buddy_ = buddy;
    if (buddy_ != nullptr) FreeNotification(*buddy_);
  }

  int count = 0;
  std::int64_t big = 0;
  double ratio = 0;
  std::string caption;
  char letter = 0;
  int kind = 0;
  bool enabled = false;
  Variant value;
  TStringList lines;
  Collection items;
  TFuzzSub sub;
  NotifyEvent OnClick;

 protected:
  // Both pointers are cleared only on kRemove and only for the exact component being removed.
  // Other notifications change nothing.
  void Notification(Component* component, Operation operation) override {
    if (operation == Operation::kRemove && component == buddy_) buddy_ = nullptr;
    if (operation == Operation::kRemove && component == parent_) parent_ = nullptr;
  }

 private:
  TFuzzWidget* buddy_ = nullptr;
  Component* parent_ = nullptr;
};

class TFuzzRoot : public Component {
 public:
  explicit TFuzzRoot(Component* owner = nullptr) : Component(owner) {}
  static const ClassDesc& StaticClass() {
    static const ClassDesc desc = ClassBuilder<TFuzzRoot>("TFuzzRoot", Component::StaticClass())
                                      .Text("Caption", &TFuzzRoot::caption)
                                      .Event("OnShow", &TFuzzRoot::OnShow)
                                      .Handler("Clicked", &TFuzzRoot::Clicked)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  // Registered by name as the Clicked handler; it does nothing.
  void Clicked(TObject*) {}
  std::string caption;
  NotifyEvent OnShow;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Registration runs once per process, on the first input, through a static initializer.
  static const bool registered = [] {
    RegisterClasses({&TqelStrHolder::StaticClass(), &TMsgArray::StaticClass(), &TFuzzWidget::StaticClass(),
                     &TFuzzRoot::StaticClass()});
    return true;
  }();
  (void)registered;

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string written;
  // Only this first read and write may reject the input; an EFormError means the input was bad,
  // and the target returns.
  try {
    TFuzzRoot root;
    ReadForm(root, text);
    written = WriteForm(root);
  } catch (const EFormError&) {
    return 0;
  }
  // What was written reads back. Reading may settle a value once (a sorted
  // holder drops the duplicate lines it was given before it was sorted);
  // from then on writing and reading change nothing.
  TFuzzRoot second;
  // Nothing below catches exceptions, so any error from reading text that WriteForm produced
  // escapes as a finding.
  ReadForm(second, written);
  // Settled is the output after one extra round trip. For example, a sorted holder given duplicate
  // lines drops them here, so written and settled may differ.
  const std::string settled = WriteForm(second);
  TFuzzRoot third;
  ReadForm(third, settled);
  // From the settled text on, one more read and write must give back exactly the same text; any
  // difference aborts.
  if (WriteForm(third) != settled) std::abort();
  return 0;
}
