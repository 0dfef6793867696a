/*
 * Implements the base of objects with published properties: a class description built once,
 * default hooks that subclasses override, and helpers that class builders use to raise
 * EPropertyError for out-of-range values and wrong references.
 */
#include "component/persistent.h"

#include "component/class_builder.h"

namespace zv {

namespace class_builder_detail {

void ThrowOutOfRange(const std::string& property, std::int64_t value) {
  throw EPropertyError("Value " + std::to_string(value) + " is out of range for property " + property);
}

void ThrowWrongReference(const std::string& property, const TObject* value) {
  // The class name is added only when the rejected value is a Persistent; null or other objects
  // give the bare message.
  const auto* persistent = dynamic_cast<const Persistent*>(value);
  throw EPropertyError("Invalid reference for property " + property +
                       (persistent != nullptr ? ": " + persistent->ClassName() : std::string()));
}

}  // namespace class_builder_detail

const ClassDesc& Persistent::StaticClass() {
  static const ClassDesc desc = ClassBuilder<Persistent>("TPersistent").Build();
  return desc;
}

void Persistent::DefineProperties(Filer&) {}

void Persistent::Assign(const Persistent& source) { AssignError(source); }

void Persistent::AssignError(const Persistent& source) const {
  throw EPropertyError("Cannot assign a " + source.ClassName() + " to a " + ClassName());
}

}  // namespace zv
