#pragma once
// Objects with published properties. Every class that publishes properties
// derives from Persistent, has a static description and returns it:
//
//   class TFoo : public Component {
//    public:
//     static const ClassDesc& StaticClass();   // built with ClassBuilder
//     const ClassDesc& GetClass() const override { return StaticClass(); }
//   };

#include <functional>
#include <string>
#include <string_view>

#include "base/object.h"
#include "component/class_desc.h"
#include "component/form_value.h"

namespace zv {

// Lets a class store properties of its own in a form description besides
// its published ones (the string holder's "InternalVer" and "StrData").
// The form reader calls DefineProperties to find a stored name that is no
// published property; the form writer calls it after the published ones.
class Filer {
 public:
  using ReadProc = std::function<void(const FormValue&)>;
  using WriteProc = std::function<FormValue()>;

  virtual ~Filer() = default;
  // When writing: the object that this one was inherited from (the same
  // component of the ancestor form), or null. Always null when reading.
  virtual const Persistent* Ancestor() const = 0;
  // `has_data`: whether the writer is to write the property.
  virtual void DefineProperty(std::string_view name, const ReadProc& read, const WriteProc& write,
                              bool has_data) = 0;
};

class Persistent : public TObject {
 public:
  static const ClassDesc& StaticClass();
  virtual const ClassDesc& GetClass() const { return StaticClass(); }
  const std::string& ClassName() const { return GetClass().Name(); }
  bool InheritsFrom(const ClassDesc& desc) const { return GetClass().InheritsFrom(desc); }

  virtual void DefineProperties(Filer& filer);
  // Copies the value of another object; the base raises EPropertyError
  // ("Cannot assign a TFoo to a TBar").
  virtual void Assign(const Persistent& source);

 protected:
  [[noreturn]] void AssignError(const Persistent& source) const;
};

}  // namespace zv
