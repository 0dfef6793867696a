#pragma once
// TqelStrHolder: a named string list placed on a data module or a form,
// whose lines are stored in the form description in encoded form.
//
// Stored properties besides the published ones:
//   InternalVer = 2                      the encoding version (not written
//                                        for a holder inherited from an
//                                        ancestor form)
//   StrData = ( 'key' 'item' 'item' )    KeyString, then EncodeStrItem of
//                                        every line
// Version 2 items are the line's UTF-8 bytes, XORed with the UTF-8 key when
// there is one, as lower-case hexadecimal: "4c6566742c4c656674" is
// "Left,Left". Reading decodes older versions too (DecodeStrItem).

#include <string>
#include <string_view>

#include "component/component.h"
#include "component/event.h"
#include "component/string_list.h"

namespace zv {

// "dupIgnore", "dupAccept", "dupError".
const EnumInfo& DuplicatesInfo();

class TqelStrHolder : public Component {
 public:
  explicit TqelStrHolder(Component* owner = nullptr);

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  TStringList& Strings() { return strings_; }
  const TStringList& Strings() const { return strings_; }
  // Copies the lines of the list (nothing to do for the holder's own).
  void SetStrings(const TStringList& lines);
  // The capacity asked for; the list grows beyond it as needed.
  int Capacity() const { return capacity_; }
  void SetCapacity(int capacity);
  TDuplicates Duplicates() const { return strings_.Duplicates(); }
  void SetDuplicates(TDuplicates duplicates) { strings_.SetDuplicates(duplicates); }
  const std::string& KeyString() const { return key_; }
  void SetKeyString(std::string key) { key_ = std::move(key); }
  bool Sorted() const { return strings_.Sorted(); }
  void SetSorted(bool sorted) { strings_.SetSorted(sorted); }
  void Clear() { strings_.Clear(); }

  // From another holder: copies its lines.
  void Assign(const Persistent& source) override;
  void AssignTo(TStringList& target) const { target.Assign(strings_); }

  // The encoding version read from "InternalVer" (0 when it was absent).
  int StreamVersion() const { return version_; }

  // Raised after and before each change of the lines, except while the
  // holder is being read from its form description.
  NotifyEvent OnChange;
  NotifyEvent OnChanging;

  // The version-2 item of a line (key and line in the system's 8-bit code
  // page).
  static std::string EncodeStrItem(std::string_view key, std::string_view line);
  // The line of an item stored with the given version: 2 or more hex UTF-8,
  // 1 hex 8-bit, 0 or less the item itself (at most 255 characters); each
  // XORed with the key when there is one.
  static std::string DecodeStrItem(int version, std::string_view key, std::string_view item);

  void DefineProperties(Filer& filer) override;

 private:
  void ReadStrData(const FormValue& value);
  FormValue WriteStrData() const;
  bool StoresStrData(const Persistent* ancestor) const;

  TStringList strings_;
  std::string key_;
  int capacity_ = 0;
  int version_ = 0;
};

}  // namespace zv
