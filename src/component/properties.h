#pragma once
// Generic access to published properties by name (without regard to letter
// case), for code that works on any component: the form reader and writer,
// the settings store, the translator. Every function raises EPropertyError
// for a property that does not exist or is of another kind.

#include <cstdint>
#include <string>
#include <string_view>

#include "component/class_desc.h"
#include "component/persistent.h"

namespace zv {

class TStringList;

// Null when the object has no such published property.
const PropInfo* FindPropInfo(const Persistent& object, std::string_view name);
// Raises EPropertyError "Property <name> does not exist".
const PropInfo& GetPropInfo(const Persistent& object, std::string_view name);

// Integer, Int64, Char, Enumeration (ordinal) and Set (bit mask). Values
// outside the property's range raise.
std::int64_t GetOrdProp(const Persistent& object, const PropInfo& prop);
void SetOrdProp(Persistent& object, const PropInfo& prop, std::int64_t value);

// Enumeration by value name ("True", "dupIgnore").
std::string GetEnumProp(const Persistent& object, const PropInfo& prop);
void SetEnumProp(Persistent& object, const PropInfo& prop, std::string_view value_name);

// Set as text: "[a,b]" (SetSetProp also takes it without brackets).
std::string GetSetProp(const Persistent& object, const PropInfo& prop);
void SetSetProp(Persistent& object, const PropInfo& prop, std::string_view text);

double GetFloatProp(const Persistent& object, const PropInfo& prop);
void SetFloatProp(Persistent& object, const PropInfo& prop, double value);

std::string GetStrProp(const Persistent& object, const PropInfo& prop);
void SetStrProp(Persistent& object, const PropInfo& prop, std::string value);

Variant GetVariantProp(const Persistent& object, const PropInfo& prop);
void SetVariantProp(Persistent& object, const PropInfo& prop, Variant value);

// Object: the held object (string list, collection, sub-object) or the
// referenced component; may be null.
TObject* GetObjectProp(const Persistent& object, const PropInfo& prop);
// Reference: assigns the component. StringList, Collection, Persistent:
// copies the given object's value into the held one (Assign).
void SetObjectProp(Persistent& object, const PropInfo& prop, TObject* value);
// The held string list of a StringList property.
TStringList& GetStringsProp(const Persistent& object, const PropInfo& prop);

// Event: the handler's name (empty when unbound or bound in code).
std::string GetEventHandlerName(const Persistent& object, const PropInfo& prop);
// Binds the event to the handler of that name in `handler_owner`'s class
// (the root of a form); the empty name clears it. Raises EPropertyError
// when there is no such handler or its signature is another.
void SetEventHandler(Persistent& object, const PropInfo& prop, Persistent& handler_owner,
                     std::string_view handler_name);

// Copies the published properties (not events) from one object to another
// of the same class: values and references are assigned, held objects
// (string lists, collections, sub-objects) take the source's value.
void CopyProperties(const Persistent& source, Persistent& target);

}  // namespace zv
