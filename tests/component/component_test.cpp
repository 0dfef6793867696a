/*
 * Tests the component core. An owner keeps its components in creation order, finds them by name
 * ignoring case, and frees the ones it still owns. Names must be identifiers and unique among
 * siblings, and freeing a component clears references to it. The published-property layer reads
 * and writes every property kind by name, events bind to handlers of the root by name, and the
 * class registry finds classes by name.
 */
#include "component/component.h"

#include <gtest/gtest.h>

#include <memory>

#include "component/properties.h"
#include "test_classes.h"

namespace zv {
namespace {

using testing::TAlign;
using testing::TTestForm;
using testing::TTestWidget;

TEST(Component, OwnerKeepsCreationOrderFindsByNameAndFreesOwned) {
  // destroyed is a static counter shared by every TTestWidget, so it is reset before counting.
  TTestWidget::destroyed = 0;
  {
    TTestForm form;
    auto* a = new TTestWidget(&form);
    a->SetName("btnAdd");
    auto* b = new TTestWidget(&form);
    b->SetName("lstTasks");
    auto* unnamed = new TTestWidget(&form);
    // The unnamed widget is still owned and counted; only lookup by name skips it.
    ASSERT_EQ(form.ComponentCount(), 3u);
    EXPECT_EQ(form.Components(0), a);
    EXPECT_EQ(form.Components(2), unnamed);
    EXPECT_EQ(b->ComponentIndex(), 1);
    // Lookup ignores case: "LSTTASKS" finds lstTasks.
    EXPECT_EQ(form.FindComponent("LSTTASKS"), b);
    EXPECT_EQ(form.FindComponentAs<TTestWidget>("btnadd"), a);
    EXPECT_EQ(form.FindComponent(""), nullptr) << "an unnamed component is never found by name";
    EXPECT_EQ(form.FindComponent("missing"), nullptr);

    delete a;  // a component freed by itself leaves its owner's list
    EXPECT_EQ(form.ComponentCount(), 2u);
    EXPECT_EQ(TTestWidget::destroyed, 1);
  }
  // Destroying the form freed the two components it still owned, b and unnamed, so the count goes
  // from 1 to 1 + 2 = 3.
  EXPECT_EQ(TTestWidget::destroyed, 3);
}

TEST(Component, NamesMustBeIdentifiersAndUniqueAmongSiblings) {
  TTestForm form;
  TTestWidget a(&form), b(&form);
  a.SetName("__pBot");
  // Uniqueness ignores case, so "__PBOT" clashes with a's "__pBot"; names must also be
  // identifiers, so a leading digit or a space is refused.
  EXPECT_THROW(b.SetName("__PBOT"), EComponentError);
  EXPECT_THROW(b.SetName("2nd"), EComponentError);
  EXPECT_THROW(b.SetName("a b"), EComponentError);
  // An empty name is accepted.
  b.SetName("");
  a.SetName("__pBot");  // its own name again
  EXPECT_EQ(a.Name(), "__pBot");

  TTestWidget stray;
  stray.SetName("__pBot");
  // Insertion checks the name against the new owner's components, so a stray named like a sibling
  // is refused.
  EXPECT_THROW(form.InsertComponent(stray), EComponentError);
  stray.SetName("other");
  form.InsertComponent(stray);
  EXPECT_EQ(stray.Owner(), &form);
  form.RemoveComponent(stray);  // the stack object is ours again
  EXPECT_EQ(stray.Owner(), nullptr);
}

TEST(Component, FreeNotificationClearsReferences) {
  TTestForm form;
  auto* a = new TTestWidget(&form);
  auto* b = new TTestWidget(&form);
  a->SetBuddy(b);
  // Deleting b notifies a, whose Buddy reference is reset to null instead of dangling.
  delete b;
  EXPECT_EQ(a->Buddy(), nullptr);
}

TEST(Properties, EveryKindByNameWithoutRegardToCase) {
  TTestForm form;
  TTestWidget w(&form);
  w.SetName("w");

  const PropInfo& count = GetPropInfo(w, "COUNT");
  EXPECT_EQ(count.kind, PropKind::kInteger);
  SetOrdProp(w, count, -7);
  EXPECT_EQ(w.Count(), -7);
  EXPECT_EQ(GetOrdProp(w, count), -7);
  // Count is a 32-bit Integer, so 2^40 is refused, while the Int64 property big below accepts it.
  EXPECT_THROW(SetOrdProp(w, count, std::int64_t{1} << 40), EPropertyError) << "Integer is 32 bits";

  SetOrdProp(w, GetPropInfo(w, "big"), std::int64_t{1} << 40);
  EXPECT_EQ(w.big, std::int64_t{1} << 40);
  EXPECT_EQ(GetPropInfo(w, "Big").kind, PropKind::kInt64);

  SetFloatProp(w, GetPropInfo(w, "ratio"), 2.5);
  SetFloatProp(w, GetPropInfo(w, "Single"), 4.0);
  EXPECT_EQ(w.ratio, 2.5);
  EXPECT_EQ(w.single, 4.0f);

  SetStrProp(w, GetPropInfo(w, "caption"), "Start at");
  EXPECT_EQ(GetStrProp(w, GetPropInfo(w, "Caption")), "Start at");
  EXPECT_EQ(GetPropInfo(w, "Letter").kind, PropKind::kChar);
  SetOrdProp(w, GetPropInfo(w, "Letter"), 'z');
  EXPECT_EQ(w.letter, 'z');

  const PropInfo& align = GetPropInfo(w, "Align");
  EXPECT_EQ(align.kind, PropKind::kEnumeration);
  // Enumeration names are matched ignoring case and read back in their declared spelling,
  // "alClient".
  SetEnumProp(w, align, "ALCLIENT");
  EXPECT_EQ(w.align, TAlign::alClient);
  EXPECT_EQ(GetEnumProp(w, align), "alClient");
  EXPECT_THROW(SetEnumProp(w, align, "alLeft"), EPropertyError);
  EXPECT_THROW(SetOrdProp(w, align, 4), EPropertyError);

  const PropInfo& enabled = GetPropInfo(w, "enabled");
  // Boolean properties share the single BooleanInfo table, so "false" sets False and reads back as
  // "False".
  EXPECT_EQ(enabled.enum_info, &BooleanInfo());
  SetEnumProp(w, enabled, "false");
  EXPECT_FALSE(w.enabled);
  EXPECT_EQ(GetEnumProp(w, enabled), "False");

  const PropInfo& style = GetPropInfo(w, "Style");
  SetSetProp(w, style, "[fsItalic, fsBold]");
  // Set elements may be given in any order and become a bit mask: fsBold 1 plus fsItalic 2 gives
  // 3. Reading back lists the elements in declaration order, without spaces.
  EXPECT_EQ(w.style, 3u);
  EXPECT_EQ(GetSetProp(w, style), "[fsBold,fsItalic]");
  SetSetProp(w, style, "[]");
  EXPECT_EQ(w.style, 0u);
  EXPECT_THROW(SetSetProp(w, style, "[fsStrikeOut]"), EPropertyError);

  SetVariantProp(w, GetPropInfo(w, "Value"), Variant("text"));
  EXPECT_EQ(GetVariantProp(w, GetPropInfo(w, "value")).ToString(), "text");

  EXPECT_THROW(GetStrProp(w, count), EPropertyError) << "wrong kind";
  EXPECT_THROW(GetPropInfo(w, "Missing"), EPropertyError);
  EXPECT_EQ(FindPropInfo(w, "Missing"), nullptr);
  // Writing ReadOnly throws, but reading it still works.
  EXPECT_THROW(SetOrdProp(w, GetPropInfo(w, "ReadOnly"), 1), EPropertyError);
  EXPECT_EQ(GetOrdProp(w, GetPropInfo(w, "ReadOnly")), -7);
}

TEST(Properties, ObjectsReferencesAndTheirKinds) {
  TTestForm form;
  TTestWidget w(&form);
  TTestWidget other(&form);

  const PropInfo& lines = GetPropInfo(w, "lines");
  EXPECT_EQ(lines.object_kind, ObjectKind::kStringList);
  TStringList source;
  source.SetText("a\r\nb\r\n");
  SetObjectProp(w, lines, &source);
  EXPECT_EQ(w.lines.Text(), "a\r\nb\r\n") << "a string list takes the lines, not the object";
  EXPECT_EQ(&GetStringsProp(w, lines), &w.lines);

  const PropInfo& buddy = GetPropInfo(w, "Buddy");
  EXPECT_EQ(buddy.object_kind, ObjectKind::kReference);
  SetObjectProp(w, buddy, &other);
  EXPECT_EQ(w.Buddy(), &other);
  EXPECT_EQ(GetObjectProp(w, buddy), &other);
  // A reference property checks the class of the object it is given: a form is refused, and
  // nullptr clears the reference.
  EXPECT_THROW(SetObjectProp(w, buddy, &form), EPropertyError) << "a form is not a widget";
  SetObjectProp(w, buddy, nullptr);
  EXPECT_EQ(w.Buddy(), nullptr);

  EXPECT_EQ(GetPropInfo(w, "Columns").object_kind, ObjectKind::kCollection);
  EXPECT_EQ(GetPropInfo(w, "Font").object_kind, ObjectKind::kPersistent);
  EXPECT_EQ(GetObjectProp(w, GetPropInfo(w, "Font")), &w.font);

  // Published properties in declaration order, the parent's first.
  const auto& all = w.GetClass().Properties();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0]->name, "Name");
  EXPECT_EQ(all[1]->name, "Tag");
  EXPECT_EQ(all[2]->name, "Count");
  EXPECT_TRUE(w.InheritsFrom(Component::StaticClass()));
  EXPECT_EQ(w.ClassName(), "TTestWidget");
}

TEST(Properties, EventsBindToTheRootsHandlersByName) {
  TTestForm form;
  TTestWidget w(&form);
  // Both the event name and the handler name are matched ignoring case; the binding keeps the
  // handler's declared spelling, "WidgetClick".
  SetEventHandler(w, GetPropInfo(w, "onclick"), form, "widgetclick");
  ASSERT_TRUE(w.OnClick);
  EXPECT_EQ(w.OnClick.HandlerName(), "WidgetClick");
  w.OnClick(&w);
  EXPECT_EQ(form.last_clicked, &w);

  SetEventHandler(w, GetPropInfo(w, "OnCount"), form, "CountIt");
  int count = 1;
  w.OnCount(&w, count);
  // CountIt adds 10 to the counter, so 1 becomes 11.
  EXPECT_EQ(count, 11);
  EXPECT_EQ(GetEventHandlerName(w, GetPropInfo(w, "OnCount")), "CountIt");

  EXPECT_THROW(SetEventHandler(w, GetPropInfo(w, "OnClick"), form, "CountIt"), EPropertyError)
      << "a handler of another signature";
  EXPECT_THROW(SetEventHandler(w, GetPropInfo(w, "OnClick"), form, "NoSuchHandler"), EPropertyError);
  // An empty handler name unbinds the event.
  SetEventHandler(w, GetPropInfo(w, "OnClick"), form, "");
  EXPECT_FALSE(w.OnClick);

  w.OnClick = [](TObject*) {};
  EXPECT_TRUE(w.OnClick);
  EXPECT_EQ(w.OnClick.HandlerName(), "") << "a handler set in code has no name";
}

TEST(ClassRegistry, FindsRegisteredClassesWithoutRegardToCase) {
  testing::RegisterTestClasses();
  testing::RegisterTestClasses();  // again: nothing happens
  EXPECT_EQ(FindClass("ttestwidget"), &TTestWidget::StaticClass());
  EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
  // A second class description under a name that is already registered is refused.
  static const ClassDesc impostor = ClassBuilder<TTestWidget>("TTestWidget", Component::StaticClass()).Build();
  EXPECT_THROW(RegisterClass(impostor), EPropertyError);

  // CreateComponent builds the registered class with the given owner, here none, so the unique_ptr
  // owns it.
  std::unique_ptr<Component> created(TTestWidget::StaticClass().CreateComponent(nullptr));
  EXPECT_NE(dynamic_cast<TTestWidget*>(created.get()), nullptr);
  EXPECT_FALSE(Component::StaticClass().InheritsFrom(TTestWidget::StaticClass()));
  // InheritsFrom by class name also ignores case.
  EXPECT_TRUE(TTestWidget::StaticClass().InheritsFrom("tcomponent"));
}

}  // namespace
}  // namespace zv
