/*
 * Test fixtures covering a persistent font, a collection item, a widget with one property of each
 * kind ClassBuilder offers, and a form root whose named handlers events can bind to. Each class
 * builds its ClassDesc once, in a function-local static, and GetClass returns it so a virtual call
 * reaches the most derived descriptor. Descriptor defaults repeat the member initializers, so a
 * new object starts at its declared defaults. RegisterTestClasses must run before any form that
 * names TTestWidget or TTestForm is read.
 */
#pragma once
// Small component classes that use every property kind, for the tests of
// the component model and the form reader and writer.

#include <cstdint>
#include <string>

#include "component/class_builder.h"
#include "component/collection.h"
#include "component/component.h"
#include "component/event.h"
#include "component/string_list.h"
#include "component/variant.h"

namespace zv::testing {

enum class TAlign { alNone, alTop, alBottom, alClient };
// The names are listed in the same order as the TAlign enumerators, so an enumerator's index is
// the position of its name.
inline const EnumInfo& AlignInfo() {
  static const EnumInfo info{"TAlign", {"alNone", "alTop", "alBottom", "alClient"}};
  return info;
}
// The enumerators run from 0 to 2 in the order StyleInfo names them. The Style properties keep a
// set of them in an integer field, whose default of 0 is the empty set.
enum TStyle : std::uint8_t { fsBold, fsItalic, fsUnderline };
inline const EnumInfo& StyleInfo() {
  static const EnumInfo info{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline"}};
  return info;
}

using CountEvent = Event<void(TObject* sender, int& count)>;

class TTestFont : public Persistent {
 public:
  static const ClassDesc& StaticClass() {
    static const ClassDesc desc = ClassBuilder<TTestFont>("TTestFont", Persistent::StaticClass())
                                      .Text("Name", &TTestFont::name)
                                      .Default("Tahoma")
                                      .Integer("Size", &TTestFont::size)
                                      .Default(8)
                                      .Set("Style", StyleInfo(), &TTestFont::style)
                                      .Default(0)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }
  // The source must be a TTestFont: dynamic_cast on a reference throws std::bad_cast for any other
  // type. All three published fields are copied.
  void Assign(const Persistent& source) override {
    const auto& font = dynamic_cast<const TTestFont&>(source);
    name = font.name;
    size = font.size;
    style = font.style;
  }

  std::string name = "Tahoma";
  int size = 8;
  std::uint8_t style = 0;
};

class TTestColumn : public CollectionItem {
 public:
  using CollectionItem::CollectionItem;
  static const ClassDesc& StaticClass() {
    static const ClassDesc desc = ClassBuilder<TTestColumn>("TTestColumn", CollectionItem::StaticClass())
                                      .Text("Caption", &TTestColumn::caption)
                                      .Integer("Width", &TTestColumn::width)
                                      .Default(50)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }

  std::string caption;
  int width = 50;
};

// Every property kind, a parent component for nesting, a reference that is
// cleared when its target goes, and a property stored by the class itself.
class TTestWidget : public Component {
 public:
  // The collection is given TTestColumn's descriptor, so the items it holds are of that class.
  explicit TTestWidget(Component* owner = nullptr) : Component(owner), columns(TTestColumn::StaticClass()) {}
  // destroyed is shared by all widgets, which lets tests count how many an owner freed.
  ~TTestWidget() override { ++destroyed; }

  static const ClassDesc& StaticClass() {
    static const ClassDesc desc = ClassBuilder<TTestWidget>("TTestWidget", Component::StaticClass())
                                      .Integer("Count", &TTestWidget::Count, &TTestWidget::SetCount)
                                      .Default(0)
                                      .Int64("Big", &TTestWidget::big)
                                      .Default(0)
                                      .Float("Ratio", &TTestWidget::ratio)
                                      .Float("Single", &TTestWidget::single)
                                      .Text("Caption", &TTestWidget::caption)
                                      .Char("Letter", &TTestWidget::letter)
                                      .Default('A')
                                      .Enumeration("Align", AlignInfo(), &TTestWidget::align)
                                      .Default(TAlign::alNone)
                                      .Boolean("Enabled", &TTestWidget::enabled)
                                      .Default(true)
                                      .Set("Style", StyleInfo(), &TTestWidget::style)
                                      .Default(0)
                                      .Var("Value", &TTestWidget::value)
                                      .StringList("Lines", &TTestWidget::lines)
                                      .Reference("Buddy", &TTestWidget::Buddy, &TTestWidget::SetBuddy)
                                      .Items("Columns", &TTestWidget::columns)
                                      .Object("Font", &TTestWidget::font)
                                      .Integer("ReadOnly", &TTestWidget::Count)
                                      .NotStored()
                                      .Event("OnClick", &TTestWidget::OnClick)
                                      .Event("OnCount", &TTestWidget::OnCount)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }

  int Count() const { return count_; }
  void SetCount(int value) { count_ = value; }
  TTestWidget* Buddy() const { return buddy_; }
  // The free notification on the old buddy is removed before one is set on the new buddy, so only
  // the current buddy's destruction reaches Notification. A null pointer on either side skips that
  // step.
  void SetBuddy(TTestWidget* buddy) {
    if (buddy_ != nullptr) RemoveFreeNotification(*buddy_);
    buddy_ = buddy;
    if (buddy_ != nullptr) FreeNotification(*buddy_);
  }

  Component* GetParentComponent() const override { return parent_; }
  void SetParentComponent(Component* parent) override { parent_ = parent; }

  // "Secret" is stored by the class itself, as an integer.
  void DefineProperties(Filer& filer) override {
    // The last argument makes Secret stored only when it is nonzero. On reading, the integer is
    // narrowed back to int.
    filer.DefineProperty(
        "Secret", [this](const FormValue& v) { secret = static_cast<int>(v.AsInteger()); },
        [this] { return FormValue::Integer(secret); }, secret != 0);
  }
  // The base Loaded runs first. loaded_calls then lets tests check how often loading finished for
  // this widget.
  void Loaded() override {
    Component::Loaded();
    ++loaded_calls;
  }

  std::int64_t big = 0;
  double ratio = 0;
  float single = 0;
  std::string caption;
  char letter = 'A';
  TAlign align = TAlign::alNone;
  bool enabled = true;
  std::uint32_t style = 0;
  Variant value;
  TStringList lines;
  Collection columns;
  TTestFont font;
  NotifyEvent OnClick;
  CountEvent OnCount;
  int secret = 0;
  int loaded_calls = 0;
  static inline int destroyed = 0;

 protected:
  void Notification(Component* component, Operation operation) override {
    Component::Notification(component, operation);
    // Clearing buddy_ when its target is removed stops Buddy from returning a pointer to a
    // destroyed component.
    if (operation == Operation::kRemove && component == buddy_) buddy_ = nullptr;
  }

 private:
  int count_ = 0;
  TTestWidget* buddy_ = nullptr;
  Component* parent_ = nullptr;
};

// A root with handlers that forms bind events to.
class TTestForm : public Component {
 public:
  explicit TTestForm(Component* owner = nullptr) : Component(owner) {}

  static const ClassDesc& StaticClass() {
    // Handler entries publish member functions by name. FormShow and WidgetClick have the
    // NotifyEvent shape, and CountIt has the CountEvent shape.
    static const ClassDesc desc = ClassBuilder<TTestForm>("TTestForm", Component::StaticClass())
                                      .Text("Caption", &TTestForm::caption)
                                      .Event("OnShow", &TTestForm::OnShow)
                                      .Handler("FormShow", &TTestForm::FormShow)
                                      .Handler("WidgetClick", &TTestForm::WidgetClick)
                                      .Handler("CountIt", &TTestForm::CountIt)
                                      .Build();
    return desc;
  }
  const ClassDesc& GetClass() const override { return StaticClass(); }

  void FormShow(TObject*) { ++shows; }
  void WidgetClick(TObject* sender) { last_clicked = sender; }
  void CountIt(TObject*, int& count) { count += 10; }

  std::string caption;
  NotifyEvent OnShow;
  int shows = 0;
  TObject* last_clicked = nullptr;
};

inline void RegisterTestClasses() { RegisterClasses({&TTestWidget::StaticClass(), &TTestForm::StaticClass()}); }

}  // namespace zv::testing
