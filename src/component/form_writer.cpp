#include "component/form_writer.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "component/collection.h"
#include "component/form_text.h"
#include "component/properties.h"
#include "component/string_list.h"

namespace zv {

namespace {

// This is the Filer handed to DefineProperties. A property is recorded only when it reports data
// and has a write proc; the read proc is ignored. The prefix is added in front, so a sub-object's
// defined property X comes out as "Sub.X".
class WritingFiler : public Filer {
 public:
  WritingFiler(const Persistent* ancestor, std::string prefix, std::vector<FormProperty>& out)
      : ancestor_(ancestor), prefix_(std::move(prefix)), out_(out) {}

  const Persistent* Ancestor() const override { return ancestor_; }
  void DefineProperty(std::string_view name, const ReadProc&, const WriteProc& write, bool has_data) override {
    if (has_data && write) out_.push_back(FormProperty{prefix_ + std::string(name), write(), 0});
  }

 private:
  const Persistent* ancestor_;
  std::string prefix_;
  std::vector<FormProperty>& out_;
};

class FormWriter {
 public:
  // A null ancestor means every value is compared only with defaults, and every header says
  // object.
  FormWriter(const Component& root, const Component* ancestor) : root_(root), ancestor_root_(ancestor) {}

  FormObject Write() {
    FormObject form = Header(root_, ancestor_root_);
    WriteProperties(root_, ancestor_root_, "", form.properties, 0);
    // Each component goes inside the component it is nested in; one whose
    // parent is not written with the root goes at the top.
    const auto& owned = root_.OwnedComponents();
    std::unordered_set<const Component*> owned_set(owned.begin(), owned.end());
    for (const Component* component : owned) {
      const Component* parent = component->GetParentComponent();
      // A component that names itself as parent also goes to the top, so it is never treated as
      // its own child.
      if (parent == nullptr || parent == &root_ || parent == component || owned_set.count(parent) == 0) {
        top_.push_back(component);
      }
    }
    for (const Component* component : top_) form.children.push_back(WriteComponent(*component, 0));
    // Components whose parents form a ring are reached by none of the
    // above; they are written at the top rather than lost.
    for (const Component* component : owned) {
      if (written_.count(component) == 0) form.children.push_back(WriteComponent(*component, 0));
    }
    return form;
  }

 private:
  FormObject Header(const Component& component, const Component* ancestor) const {
    FormObject form;
    form.kind = ancestor != nullptr ? FormObject::Kind::kInherited : FormObject::Kind::kObject;
    form.name = component.Name();
    form.class_name = component.ClassName();
    return form;
  }

  // Ancestors are matched by name within the ancestor root. An unnamed component has no ancestor,
  // so it is written whole under an object header.
  const Component* AncestorOf(const Component& component) const {
    if (ancestor_root_ == nullptr || component.Name().empty()) return nullptr;
    return ancestor_root_->FindComponent(component.Name());
  }

  FormObject WriteComponent(const Component& component, int depth) {
    // The component is marked before its children are visited, so a parent chain that loops back
    // cannot recurse forever.
    written_.insert(&component);
    const Component* ancestor = AncestorOf(component);
    FormObject form = Header(component, ancestor);
    WriteProperties(component, ancestor, "", form.properties, 0);
    // Beyond kMaxFormDepth, children are not nested here. They stay unwritten, so the second loop
    // in Write emits them at the top.
    if (depth < kMaxFormDepth) {
      for (const Component* child : root_.OwnedComponents()) {
        if (child != &component && written_.count(child) == 0 && child->GetParentComponent() == &component) {
          form.children.push_back(WriteComponent(*child, depth + 1));
        }
      }
    }
    return form;
  }

  // The name by which a form refers to a component.
  std::string ReferenceName(const TObject* object) const {
    const auto* component = dynamic_cast<const Component*>(object);
    if (component == nullptr || component->Name().empty()) return {};
    // The root and the root's own components are named plainly. A component with a named owner is
    // written as Owner.Name, and otherwise plainly. An empty result means null or unnamed; the
    // caller writes nil for it.
    if (component == &root_ || component->Owner() == &root_) return component->Name();
    if (component->Owner() != nullptr && !component->Owner()->Name().empty()) {
      return component->Owner()->Name() + "." + component->Name();
    }
    return component->Name();
  }

  // Items are written with no ancestor, so each item's properties are compared only with their
  // defaults.
  FormValue ItemsValue(const Collection& collection, int depth) {
    FormValue value;
    value.kind = FormValue::Kind::kCollection;
    for (std::size_t i = 0; i < collection.Count(); ++i) {
      FormItem item;
      WriteProperties(collection.Items(i), nullptr, "", item.properties, depth + 1);
      value.items.push_back(std::move(item));
    }
    return value;
  }

  // Two collection values are compared by their printed text, since FormValue offers no equality.
  static std::string ItemsText(FormValue value) {
    FormObject holder;
    holder.properties.push_back(FormProperty{"Items", std::move(value), 0});
    return PrintForm(holder);
  }

  // A char becomes a one-character text. An enumeration outside the name table is written as a
  // bare integer. In a set, bit i selects name i for bits 0..62: for example, 5 gives names 0 and
  // 2.
  static FormValue OrdinalValue(const PropInfo& prop, std::int64_t value) {
    switch (prop.kind) {
      case PropKind::kChar:
        return FormValue::String(std::string(1, static_cast<char>(value)));
      case PropKind::kEnumeration:
        if (value >= 0 && value < static_cast<std::int64_t>(prop.enum_info->values.size())) {
          return FormValue::Identifier(prop.enum_info->values[static_cast<std::size_t>(value)]);
        }
        return FormValue::Integer(value);
      case PropKind::kSet: {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < prop.enum_info->values.size() && i < 63; ++i) {
          if ((value >> i) & 1) names.push_back(prop.enum_info->values[i]);
        }
        return FormValue::Set(std::move(names));
      }
      default:
        return FormValue::Integer(value);
    }
  }

  static FormValue VariantValue(const Variant& value) {
    switch (value.GetType()) {
      case Variant::Type::kNull:
        return FormValue::Identifier("Null");
      case Variant::Type::kBoolean:
        return FormValue::Identifier(value.AsBoolean() ? "True" : "False");
      case Variant::Type::kInteger:
        return FormValue::Integer(value.AsInteger());
      case Variant::Type::kFloat:
        return FormValue::Float(value.AsFloat());
      case Variant::Type::kString:
        return FormValue::String(value.AsString());
      case Variant::Type::kEmpty:
        break;
    }
    // An empty Variant is written as Unassigned.
    return FormValue::Identifier("Unassigned");
  }

  // Whether a value kind is to be written: it differs from the ancestor's,
  // or without an ancestor from the default (or from zero, for kinds that
  // always have one).
  static bool Differs(const PropInfo& prop, const PropValue& value, const std::optional<PropValue>& ancestor) {
    if (ancestor) return value != *ancestor;
    if (prop.default_value) return value != *prop.default_value;
    switch (prop.kind) {
      case PropKind::kFloat:
        // -0.0 compares equal to 0, so it is not written.
        return std::get<double>(value) != 0;
      case PropKind::kText:
      case PropKind::kEvent:
        return !std::get<std::string>(value).empty();
      case PropKind::kVariant:
        return !std::get<Variant>(value).IsEmpty();
      default:
        return true;
    }
  }

  void WriteProperties(const Persistent& object, const Persistent* ancestor, const std::string& prefix,
                       std::vector<FormProperty>& out, int depth) {
    // Past the depth limit, sub-properties are dropped without an error.
    if (depth > kMaxFormDepth) return;
    for (const PropInfo* prop : object.GetClass().Properties()) {
      // The stored flag is checked first; stored_if, when present, can then still skip the
      // property for this object.
      if (!prop->stored || (prop->stored_if && !prop->stored_if(object))) continue;
      const PropInfo* ancestor_prop = ancestor != nullptr ? FindPropInfo(*ancestor, prop->name) : nullptr;
      // An ancestor property of a different kind is ignored, so the value is compared with its
      // default instead.
      if (ancestor_prop != nullptr &&
          (ancestor_prop->kind != prop->kind || ancestor_prop->object_kind != prop->object_kind)) {
        ancestor_prop = nullptr;
      }
      const std::string name = prefix + prop->name;
      // Object properties never go through Differs; WriteObject decides for each kind of object
      // whether to write.
      if (prop->kind == PropKind::kObject) {
        WriteObject(object, *prop, ancestor, ancestor_prop, name, out, depth);
        continue;
      }
      const PropValue value = prop->get(object);
      std::optional<PropValue> ancestor_value;
      if (ancestor_prop != nullptr) ancestor_value = ancestor_prop->get(*ancestor);
      if (!Differs(*prop, value, ancestor_value)) continue;
      FormValue form_value;
      switch (prop->kind) {
        case PropKind::kFloat:
          form_value = FormValue::Float(std::get<double>(value));
          break;
        case PropKind::kText:
          form_value = FormValue::String(std::get<std::string>(value));
          break;
        case PropKind::kVariant:
          form_value = VariantValue(std::get<Variant>(value));
          break;
        case PropKind::kEvent: {
          const std::string& handler = std::get<std::string>(value);
          // An empty handler reaches here only when the ancestor has one, so writing nil clears
          // the inherited handler.
          form_value = FormValue::Identifier(handler.empty() ? "nil" : handler);
          break;
        }
        default:
          form_value = OrdinalValue(*prop, std::get<std::int64_t>(value));
          break;
      }
      out.push_back(FormProperty{name, std::move(form_value), 0});
    }
    // Runs after the published properties, with the same ancestor and prefix. The const_cast is
    // needed because DefineProperties takes a non-const object.
    WritingFiler filer(ancestor, prefix, out);
    const_cast<Persistent&>(object).DefineProperties(filer);
  }

  void WriteObject(const Persistent& object, const PropInfo& prop, const Persistent* ancestor,
                   const PropInfo* ancestor_prop, const std::string& name, std::vector<FormProperty>& out, int depth) {
    TObject* held = GetObjectProp(object, prop);
    TObject* ancestor_held = ancestor_prop != nullptr ? GetObjectProp(*ancestor, *ancestor_prop) : nullptr;
    switch (prop.object_kind) {
      case ObjectKind::kStringList: {
        const auto* list = static_cast<const TStringList*>(held);
        if (list == nullptr) return;
        const auto* ancestor_list = static_cast<const TStringList*>(ancestor_held);
        // Without an ancestor an empty list is not written, unless the class
        // says when to store it (a list whose default is not empty).
        if (ancestor_list != nullptr ? ancestor_list->Lines() == list->Lines()
                                     : list->Count() == 0 && !prop.stored_if) {
          return;
        }
        // Lines are written as a list under "Name.Strings", not under the property's own name.
        out.push_back(FormProperty{name + ".Strings", FormValue::StringList(list->Lines()), 0});
        return;
      }
      case ObjectKind::kReference: {
        const std::string reference = ReferenceName(held);
        const std::string ancestor_reference =
            ancestor_prop != nullptr ? ReferenceName(ancestor_held) : std::string();
        // With no ancestor property, ancestor_reference is empty, so a null or unnamed reference
        // is not written.
        if (reference == ancestor_reference) return;
        out.push_back(FormProperty{name, FormValue::Identifier(reference.empty() ? "nil" : reference), 0});
        return;
      }
      case ObjectKind::kCollection: {
        const auto* collection = dynamic_cast<const Collection*>(held);
        if (collection == nullptr) return;
        // The reader rebuilds a collection from nothing, so a collection is
        // written whole, or not at all when it equals the ancestor's.
        FormValue value = ItemsValue(*collection, depth);
        if (const auto* ancestor_collection = dynamic_cast<const Collection*>(ancestor_held)) {
          if (ItemsText(value) == ItemsText(ItemsValue(*ancestor_collection, depth))) return;
        } else if (collection->Count() == 0) {
          return;
        }
        out.push_back(FormProperty{name, std::move(value), 0});
        return;
      }
      case ObjectKind::kPersistent: {
        const auto* sub = dynamic_cast<const Persistent*>(held);
        if (sub == nullptr) return;
        // A sub-object's properties are written flat under "name." instead of as a nested object,
        // one depth deeper.
        WriteProperties(*sub, dynamic_cast<const Persistent*>(ancestor_held), name + ".", out, depth + 1);
        return;
      }
      case ObjectKind::kNone:
        return;
    }
  }

  const Component& root_;
  const Component* ancestor_root_;
  std::vector<const Component*> top_;
  std::unordered_set<const Component*> written_;
};

}  // namespace

FormObject WriteFormObject(const Component& root, const Component* ancestor) {
  return FormWriter(root, ancestor).Write();
}

std::string WriteForm(const Component& root, const Component* ancestor) {
  // Prints with PrintForm, so lines end in CR LF and nesting is indented by two spaces.
  return PrintForm(WriteFormObject(root, ancestor));
}

}  // namespace zv
