// Resolving property-list paths against a root, and dotted component paths.

#include "settings/property_path.h"

#include <gtest/gtest.h>

#include <memory>

#include "../component/test_classes.h"
#include "component/application.h"
#include "settings/cfg_options.h"

namespace zv {
namespace {

using testing::TTestForm;
using testing::TTestWidget;

// The root is a form named frmOption that owns one widget, lstTasks. Tests add more components
// under either of them.
class PropertyPath : public ::testing::Test {
 protected:
  PropertyPath() {
    form_.SetName("frmOption");
    tasks_ = new TTestWidget(&form_);
    tasks_->SetName("lstTasks");
  }

  TTestForm form_;
  TTestWidget* tasks_;
};

// ResolvePropertyPath walks owned components and object properties by case-insensitive name. It
// returns the object reached, the name where the walk stopped as written, and that name's
// published property info or null. A first part that names no component stays a property name of
// the root. The walk also stops at a plain value, so any parts after it are ignored.
TEST_F(PropertyPath, ResolvesOwnedComponentsAndNestedObjects) {
  const struct {
    const char* path;
    Persistent* object;
    const char* name;
    bool published;
  } cases[] = {
      {"Caption", &form_, "Caption", true},
      {"lstTasks.Lines", tasks_, "Lines", true},
      {"LSTTASKS.lines", tasks_, "lines", true},        // names in any case
      {"lstTasks.Font.Size", &tasks_->font, "Size", true},
      {"lstTasks.*ItemIndex", tasks_, "*ItemIndex", false},  // a custom handler's object
      {"lstTasks.Nothing", tasks_, "Nothing", false},
      {"missing.Count", &form_, "missing", false},      // no such component: a property of the root
      {"lstTasks.Count.Extra", tasks_, "Count", false},  // parts after a plain value
  };
  for (const auto& c : cases) {
    const ResolvedProperty resolved = ResolvePropertyPath(form_, c.path);
    EXPECT_EQ(resolved.object, c.object) << c.path;
    EXPECT_EQ(resolved.name, c.name) << c.path;
    EXPECT_EQ(resolved.prop != nullptr, c.published) << c.path;
  }

  // An object property that holds nothing leads to no object.
  EXPECT_EQ(ResolvePropertyPath(form_, "lstTasks.Buddy.Count").object, nullptr);
  auto* other = new TTestWidget(&form_);
  other->SetName("other");
  tasks_->SetBuddy(other);
  const ResolvedProperty through_reference = ResolvePropertyPath(form_, "lstTasks.Buddy.Count");
  EXPECT_EQ(through_reference.object, other);
  EXPECT_EQ(through_reference.prop->name, "Count");
}

TEST_F(PropertyPath, ProxyObjectsTakeTheWholePathAsOneName) {
  TDataSourceCfg cfg;
  // A proxy object takes the path, with its dots turned into underscores, as one property name.
  // "lstTasks.Count" has no such property, so it gets no info.
  const ResolvedProperty tasks = ResolvePropertyPath(cfg, "lstTasks.Strings");
  EXPECT_EQ(tasks.object, &cfg);
  EXPECT_EQ(tasks.name, "lstTasks_Strings");
  ASSERT_NE(tasks.prop, nullptr);
  EXPECT_EQ(tasks.prop->object_kind, ObjectKind::kStringList);

  const ResolvedProperty left = ResolvePropertyPath(cfg, "Left");
  ASSERT_NE(left.prop, nullptr);
  EXPECT_EQ(left.prop->name, "Left");
  EXPECT_EQ(ResolvePropertyPath(cfg, "lstTasks.Count").prop, nullptr);
}

TEST_F(PropertyPath, ThreePartPathsMayStartAtAnApplicationComponent) {
  auto main_form = std::make_unique<TTestForm>(&Application());
  main_form->SetName("frmMain");
  auto* panel = new TTestWidget(main_form.get());
  panel->SetName("Panel");

  // frmMain is not a component of form_, so this three-part path is tried from the application's
  // components, where frmMain is found.
  const ResolvedProperty resolved = ResolvePropertyPath(form_, "frmMain.Panel.Count");
  EXPECT_EQ(resolved.object, panel);
  ASSERT_NE(resolved.prop, nullptr);
  // Two parts never leave the root.
  EXPECT_EQ(ResolvePropertyPath(form_, "frmMain.Caption").object, &form_);

  // ComponentPath names the chain of owners down from Application. FindComponentByPath accepts the
  // path with or without the leading Application.
  EXPECT_EQ(ComponentPath(*panel), "Application.frmMain.Panel");
  EXPECT_EQ(ComponentPath(Application()), "Application");
  EXPECT_EQ(FindComponentByPath("Application.frmMain.Panel", form_), panel);
  EXPECT_EQ(FindComponentByPath("frmMain.Panel", form_), panel) << "an application component by its own name";
}

TEST_F(PropertyPath, ComponentPathsReadBack) {
  // form_ has no owner, so paths under it start at frmOption.
  auto* inner = new TTestWidget(tasks_);
  inner->SetName("inner");
  EXPECT_EQ(ComponentPath(*inner), "frmOption.lstTasks.inner");
  // The search follows the path from its first part, so starting from inner still leads back to
  // inner.
  EXPECT_EQ(FindComponentByPath("frmOption.lstTasks.inner", *inner), inner);
  EXPECT_EQ(FindComponentByPath("FRMOPTION.lsttasks", form_), tasks_);
  EXPECT_EQ(FindComponentByPath("frmOption.nothing", form_), nullptr);
  // An empty part, an unknown component or a first part that is not the root's name all find
  // nothing.
  EXPECT_EQ(FindComponentByPath("frmOption..lstTasks", form_), nullptr);
  EXPECT_EQ(FindComponentByPath("elsewhere.lstTasks", form_), nullptr);
}

}  // namespace
}  // namespace zv
