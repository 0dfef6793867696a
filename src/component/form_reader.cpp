/*
 * Applies a parsed form description to a root component. FormLoader walks the object tree, checks
 * classes, creates the child components with the root as owner (or reuses existing ones for
 * inherited and inline entries) and sets each property by its kind, following dotted names into
 * held objects. References to components are queued as fixups and set only after the whole tree is
 * read, so a name may refer to a component that appears later. A failed read frees what it created
 * and resets the states; a successful one calls Loaded on each component read, in reading order.
 */
#include "component/form_reader.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "base/text.h"
#include "component/collection.h"
#include "component/form_text.h"
#include "component/properties.h"
#include "component/string_list.h"

namespace zv {

namespace {

// Finds the read procedure of a property that a class stores itself.
class ReadingFiler : public Filer {
 public:
  // Only a view is kept; the name passed in must outlive the filer, which here lives within one
  // ApplyProperty call.
  explicit ReadingFiler(std::string_view name) : name_(name) {}

  const Persistent* Ancestor() const override { return nullptr; }
  void DefineProperty(std::string_view name, const ReadProc& read, const WriteProc&, bool) override {
    // Every match replaces the one before, so when a name is defined more than once, the last
    // definition wins.
    if (read && SameText(name, name_)) read_ = read;
  }
  const ReadProc& Found() const { return read_; }

 private:
  std::string_view name_;
  ReadProc read_;
};

// Runs `action`; any failure other than an EFormError becomes one for the
// line.
template <typename F>
void AtLine(int line, F&& action) {
  // Only std::exception is translated; a thrown value of any other type passes through unchanged.
  try {
    action();
  } catch (const EFormError&) {
    throw;
  } catch (const std::exception& e) {
    ThrowFormError(line, e.what());
  }
}

}  // namespace

// A friend of Component: sets its reading and loading states.
class FormLoader {
 public:
  explicit FormLoader(Component& root) : root_(root) {}

  // FinishLoading is outside the try block, so a failure in a Loaded override does not free the
  // components that were read.
  void Load(const FormObject& form) {
    try {
      Read(form);
    } catch (...) {
      Abandon();
      throw;
    }
    FinishLoading();
  }

 private:
  struct Fixup {
    Persistent* object;
    const PropInfo* prop;
    std::string name;
    int line;
  };

  void Read(const FormObject& form) {
    // The root may be of a class derived from the one named: a root of class TMyForm whose parent
    // is TForm reads a form for "TForm".
    if (!root_.GetClass().InheritsFrom(form.class_name)) {
      ThrowFormError(form.line, "Class " + form.class_name + " does not match " + root_.ClassName());
    }
    // An unnamed form leaves the root's name as it is.
    if (!form.name.empty()) AtLine(form.line, [&] { root_.SetName(form.name); });
    ReadInto(root_, root_, form, 0);
    ResolveFixups();
  }

  void ReadInto(Component& component, Component& parent, const FormObject& form, int depth) {
    if (depth > kMaxFormDepth) ThrowFormError(form.line, "Nesting too deep");
    // The component is marked and recorded before anything else can fail, so Abandon clears its
    // loading state whatever happens next.
    component.SetLoading(true);
    loaded_.push_back(&component);
    if (&component != &root_) AtLine(form.line, [&] { component.SetParentComponent(&parent); });
    // The reading state covers this component's own properties only; its children are read after
    // it is cleared.
    component.SetReading(true);
    for (const FormProperty& property : form.properties) {
      AtLine(property.line, [&] { ApplyProperty(component, property.name, property.value, property.line, 0); });
    }
    component.SetReading(false);
    for (const FormObject& child : form.children) ReadInto(ChildComponent(child), component, child, depth + 1);
  }

  Component& ChildComponent(const FormObject& form) {
    // Inherited and inline entries must name a component that the root already owns, and the class
    // in the text must be that component's class or one of its parents.
    if (form.kind != FormObject::Kind::kObject) {
      Component* existing = root_.FindComponent(form.name);
      if (existing == nullptr) ThrowFormError(form.line, "Component " + form.name + " not found");
      if (!existing->GetClass().InheritsFrom(form.class_name)) {
        ThrowFormError(form.line, "Class " + form.class_name + " does not match " + existing->ClassName());
      }
      return *existing;
    }
    const ClassDesc* desc = FindClass(form.class_name);
    if (desc == nullptr) ThrowFormError(form.line, "Class " + form.class_name + " not found");
    if (!desc->CanCreateComponent()) ThrowFormError(form.line, "Cannot create an instance of class " + desc->Name());
    Component* component = nullptr;
    // Every created component is owned by the root, whatever its depth in the text; the nesting
    // reaches it only through SetParentComponent.
    AtLine(form.line, [&] { component = desc->CreateComponent(&root_); });
    // Recorded before SetName, so that a component whose name clashes with a sibling's is still
    // freed by Abandon.
    created_.push_back(component);
    AtLine(form.line, [&] { component->SetName(form.name); });
    return *component;
  }

  void ApplyProperty(Persistent& object, std::string_view name, const FormValue& value, int line, int depth) {
    if (depth > kMaxFormDepth) ThrowFormError(line, "Nesting too deep");
    // For "Font.Size" the head is "Font" and the rest "Size"; with no dot, head is the whole name.
    const std::size_t dot = name.find('.');
    const std::string_view head = name.substr(0, dot);
    const PropInfo* prop = FindPropInfo(object, head);
    if (dot == std::string_view::npos) {
      if (prop != nullptr) {
        SetValue(object, *prop, value);
        return;
      }
      // A name that is not a published property may still be one the class stores itself through
      // DefineProperties.
      ReadingFiler filer(name);
      object.DefineProperties(filer);
      if (!filer.Found()) ThrowFormError(line, "Property " + std::string(name) + " does not exist");
      filer.Found()(value);
      return;
    }
    const std::string_view rest = name.substr(dot + 1);
    if (prop == nullptr) ThrowFormError(line, "Property " + std::string(head) + " does not exist");
    // A reference cannot be followed into, because the object it names may not be set until the
    // fixups run.
    if (prop->kind != PropKind::kObject || prop->object_kind == ObjectKind::kReference) {
      ThrowFormError(line, "Property " + prop->name + " has no property " + std::string(rest));
    }
    if (prop->object_kind == ObjectKind::kStringList) {
      // A string list stores its lines as its "Strings".
      if (!SameText(rest, "Strings")) ThrowFormError(line, "Property " + std::string(name) + " does not exist");
      ReadStrings(GetStringsProp(object, *prop), value);
      return;
    }
    auto* held = dynamic_cast<Persistent*>(GetObjectProp(object, *prop));
    if (held == nullptr) ThrowFormError(line, "Property " + prop->name + " holds no object");
    // Each step along a dotted name adds one to depth, so chains longer than kMaxFormDepth raise.
    ApplyProperty(*held, rest, value, line, depth + 1);
  }

  [[noreturn]] static void InvalidValue(const PropInfo& prop, const FormValue& value) {
    ThrowFormError(value.line, "Invalid value for property " + prop.name);
  }

  void SetValue(Persistent& object, const PropInfo& prop, const FormValue& value) {
    using Kind = FormValue::Kind;
    switch (prop.kind) {
      case PropKind::kInteger:
      case PropKind::kInt64:
        if (value.kind != Kind::kInteger) InvalidValue(prop, value);
        SetOrdProp(object, prop, value.integer);
        return;
      case PropKind::kChar:
        // A Char takes either a one-character string or a character code: 'A' and 65 set the same
        // value.
        if (value.kind == Kind::kString && value.text.size() == 1) {
          SetOrdProp(object, prop, static_cast<unsigned char>(value.text[0]));
        } else if (value.kind == Kind::kInteger) {
          SetOrdProp(object, prop, value.integer);
        } else {
          InvalidValue(prop, value);
        }
        return;
      case PropKind::kEnumeration:
        if (value.kind != Kind::kIdentifier) InvalidValue(prop, value);
        SetEnumProp(object, prop, value.text);
        return;
      case PropKind::kSet: {
        if (value.kind != Kind::kSet) InvalidValue(prop, value);
        std::int64_t mask = 0;
        for (const std::string& element : value.names) {
          const int ordinal = prop.enum_info->IndexOf(element);
          // Only ordinals 0 to 62 are accepted, so the shift never reaches bit 63, the sign bit of
          // int64; elements of ordinals 0 and 2 give the mask 5.
          if (ordinal < 0 || ordinal >= 63) {
            ThrowFormError(value.line, "Invalid set element " + element + " for property " + prop.name);
          }
          mask |= std::int64_t{1} << ordinal;
        }
        SetOrdProp(object, prop, mask);
        return;
      }
      case PropKind::kFloat:
        if (value.kind == Kind::kFloat) {
          SetFloatProp(object, prop, value.number);
        } else if (value.kind == Kind::kInteger) {
          // An integer in the text sets a float property, so "Scale = 2" sets 2.0.
          SetFloatProp(object, prop, static_cast<double>(value.integer));
        } else {
          InvalidValue(prop, value);
        }
        return;
      case PropKind::kText:
        if (value.kind != Kind::kString) InvalidValue(prop, value);
        SetStrProp(object, prop, value.text);
        return;
      case PropKind::kVariant:
        SetVariantProp(object, prop, ToVariant(prop, value));
        return;
      case PropKind::kObject:
        SetObjectValue(object, prop, value);
        return;
      case PropKind::kEvent:
        if (value.kind != Kind::kIdentifier) InvalidValue(prop, value);
        // The name "nil", in any letter case, is passed as an empty name to clear the event; any
        // other name goes to SetEventHandler together with the root.
        SetEventHandler(object, prop, root_, SameText(value.text, "nil") ? std::string_view() : value.text);
        return;
    }
  }

  static Variant ToVariant(const PropInfo& prop, const FormValue& value) {
    switch (value.kind) {
      case FormValue::Kind::kInteger:
        return Variant(value.integer);
      case FormValue::Kind::kFloat:
        return Variant(value.number);
      case FormValue::Kind::kString:
        return Variant(value.text);
      case FormValue::Kind::kIdentifier:
        // Only these four identifiers have a Variant meaning, compared without regard to letter
        // case; any other identifier, a set, a list or a collection falls through to the error.
        if (SameText(value.text, "True")) return Variant(true);
        if (SameText(value.text, "False")) return Variant(false);
        if (SameText(value.text, "Null")) return Variant::Null();
        if (SameText(value.text, "Unassigned")) return Variant();
        break;
      default:
        break;
    }
    InvalidValue(prop, value);
  }

  void SetObjectValue(Persistent& object, const PropInfo& prop, const FormValue& value) {
    switch (prop.object_kind) {
      case ObjectKind::kStringList:
        ReadStrings(GetStringsProp(object, prop), value);
        return;
      case ObjectKind::kReference:
        if (value.kind != FormValue::Kind::kIdentifier) InvalidValue(prop, value);
        // "nil" is set at once; any other name is queued, because the component it names may not
        // exist yet.
        if (SameText(value.text, "nil")) {
          SetObjectProp(object, prop, nullptr);
        } else {
          fixups_.push_back(Fixup{&object, &prop, value.text, value.line});
        }
        return;
      case ObjectKind::kCollection: {
        if (value.kind != FormValue::Kind::kCollection) InvalidValue(prop, value);
        auto* collection = dynamic_cast<Collection*>(GetObjectProp(object, prop));
        if (collection == nullptr) ThrowFormError(value.line, "Property " + prop.name + " holds no object");
        // Items are about to be freed: without this, ResolveFixups would later write through
        // pointers to them.
        ForgetFixupsIn(*collection, 0);
        collection->Clear();
        for (const FormItem& item_form : value.items) {
          CollectionItem* item = nullptr;
          AtLine(item_form.line, [&] { item = &collection->Add(); });
          for (const FormProperty& property : item_form.properties) {
            AtLine(property.line, [&] { ApplyProperty(*item, property.name, property.value, property.line, 0); });
          }
        }
        return;
      }
      case ObjectKind::kPersistent:
      case ObjectKind::kNone:
        break;
    }
    InvalidValue(prop, value);
  }

  static void ReadStrings(TStringList& list, const FormValue& value) {
    const std::vector<std::string> lines = value.AsStrings();
    const TStringList::UpdateScope update(list);
    list.Clear();
    for (const std::string& line : lines) list.Add(line);
  }

  // A collection read again frees its items: references waiting to be set
  // on them (or on objects they hold) must go with them.
  void ForgetFixupsIn(const Collection& collection, int depth) {
    // Past the depth limit the search stops quietly rather than raising.
    if (depth > kMaxFormDepth) return;
    for (std::size_t i = 0; i < collection.Count(); ++i) {
      const CollectionItem& item = collection.Items(i);
      fixups_.erase(std::remove_if(fixups_.begin(), fixups_.end(), [&](const Fixup& f) { return f.object == &item; }),
                    fixups_.end());
      for (const PropInfo* prop : item.GetClass().Properties()) {
        if (prop->kind != PropKind::kObject || prop->object_kind != ObjectKind::kCollection) continue;
        if (const auto* inner = dynamic_cast<const Collection*>(GetObjectProp(item, *prop))) {
          ForgetFixupsIn(*inner, depth + 1);
        }
      }
    }
  }

  Component* Resolve(const std::string& name) const {
    // Resolution order is the root itself, then its components, then "Root.Component": with a root
    // Form1 that owns Button1, both "Button1" and "Form1.Button1" resolve. An unnamed root matches
    // neither root form.
    if (!root_.Name().empty() && SameText(name, root_.Name())) return &root_;
    if (Component* component = root_.FindComponent(name)) return component;
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && !root_.Name().empty() && SameText(name.substr(0, dot), root_.Name())) {
      return root_.FindComponent(std::string_view(name).substr(dot + 1));
    }
    return nullptr;
  }

  void ResolveFixups() {
    for (const Fixup& fixup : fixups_) {
      Component* target = Resolve(fixup.name);
      if (target == nullptr) ThrowFormError(fixup.line, "Unknown component " + fixup.name);
      AtLine(fixup.line, [&] { SetObjectProp(*fixup.object, *fixup.prop, target); });
      // Kept so that Abandon can clear this reference if a later step fails.
      applied_.push_back(fixup);
    }
    fixups_.clear();
  }

  // After a failed read: the components it created go, the others leave
  // the reading and loading states.
  void Abandon() {
    // References already set to components about to be freed are cleared
    // first, so that no surviving object keeps one.
    for (const Fixup& fixup : applied_) {
      try {
        // Reading the property can raise as well, and that case is skipped like a refused setter.
        TObject* target = GetObjectProp(*fixup.object, *fixup.prop);
        if (std::find(created_.begin(), created_.end(), target) != created_.end()) {
          SetObjectProp(*fixup.object, *fixup.prop, nullptr);
        }
      } catch (const std::exception&) {
        // A setter that refuses null: the owner of the reference learns of
        // the freed component through FreeNotification, if it asked for it.
        continue;
      }
    }
    applied_.clear();
    // Freed in reverse order of creation; each one is first taken out of loaded_ so that the loop
    // below never touches a freed component.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
      loaded_.erase(std::remove(loaded_.begin(), loaded_.end(), *it), loaded_.end());
      delete *it;
    }
    created_.clear();
    for (Component* component : loaded_) {
      component->SetReading(false);
      component->SetLoading(false);
    }
  }

  void FinishLoading() {
    std::exception_ptr failure;
    // Loaded runs on every component even after one raises; the first failure is raised at the
    // end, and each failing component has its loading state cleared.
    for (Component* component : loaded_) {
      try {
        component->Loaded();
      } catch (...) {
        if (!failure) failure = std::current_exception();
        component->SetLoading(false);
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

  Component& root_;
  std::vector<Component*> loaded_;
  std::vector<Component*> created_;
  std::vector<Fixup> fixups_;
  std::vector<Fixup> applied_;
};

void ReadForm(Component& root, const FormObject& form) { FormLoader(root).Load(form); }

void ReadForm(Component& root, std::string_view text) { ReadForm(root, ParseForm(text)); }

std::unique_ptr<Component> CreateFromForm(std::string_view text) {
  const FormObject form = ParseForm(text);
  const ClassDesc* desc = FindClass(form.class_name);
  if (desc == nullptr) ThrowFormError(form.line, "Class " + form.class_name + " not found");
  if (!desc->CanCreateComponent()) ThrowFormError(form.line, "Cannot create an instance of class " + desc->Name());
  // The root has no owner. If ReadForm raises, the unique_ptr frees it, because Abandon frees only
  // the components created inside the root.
  std::unique_ptr<Component> root(desc->CreateComponent(nullptr));
  ReadForm(*root, form);
  return root;
}

}  // namespace zv
