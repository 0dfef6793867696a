/*
 * A component holding a string list whose stored form is one "StrData" list: the key first, then
 * each line combined bytewise with that key by XOR and written as lowercase hexadecimal. An
 * "InternalVer" value chooses the decoding: version 2 works on UTF-8 forms of line and key,
 * version 1 on the raw bytes, version 0 on unhexed text cut to 255 characters. ReadStrData decodes
 * with whatever version_ holds when StrData arrives, so InternalVer takes effect only if read
 * first. List changes reach OnChange and OnChanging only outside loading.
 */
#include "settings/str_holder.h"

#include <algorithm>

#include "base/codepage.h"
#include "base/text.h"
#include "component/class_builder.h"

namespace zv {

namespace {

// DecodeStrItem reads any version from 2 up the way this one is written.
constexpr int kWrittenVersion = 2;
// Version 0 items and keys were short strings.
constexpr std::size_t kShortStringLength = 255;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Pairs of hexadecimal digits as bytes; a pair that is not a hexadecimal
// number gives a space, an odd last digit is dropped.
std::string HexToBytes(std::string_view item) {
  std::string bytes;
  bytes.reserve(item.size() / 2);
  // Steps two digits at a time: "41zz4" gives byte 0x41, a space for "zz", and drops the last "4".
  for (std::size_t i = 0; i + 1 < item.size(); i += 2) {
    const int high = HexValue(item[i]);
    const int low = HexValue(item[i + 1]);
    bytes.push_back(high < 0 || low < 0 ? ' ' : static_cast<char>(high << 4 | low));
  }
  return bytes;
}

void XorWithKey(std::string& bytes, std::string_view key) {
  if (key.empty()) return;
  // Repeats the key cyclically: byte i is combined with key byte i modulo the key length. Applying
  // it twice with the same key restores the bytes, which decoding relies on.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
}

}  // namespace

const EnumInfo& DuplicatesInfo() {
  static const EnumInfo info{"TDuplicates", {"dupIgnore", "dupAccept", "dupError"}};
  return info;
}

// KeyString and Strings are not stored on their own; both go out in the StrData list that
// DefineProperties adds.
const ClassDesc& TqelStrHolder::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TqelStrHolder>("TqelStrHolder", Component::StaticClass())
          .Integer("Capacity", &TqelStrHolder::Capacity, &TqelStrHolder::SetCapacity)
          .Default(0)
          .Enumeration("Duplicates", DuplicatesInfo(), &TqelStrHolder::Duplicates, &TqelStrHolder::SetDuplicates)
          .Default(TDuplicates::dupIgnore)
          .Text("KeyString", &TqelStrHolder::KeyString, &TqelStrHolder::SetKeyString)
          .NotStored()  // travels as the first item of "StrData"
          .Boolean("Sorted", &TqelStrHolder::Sorted, &TqelStrHolder::SetSorted)
          .Default(false)
          .StringList("Strings", &TqelStrHolder::strings_)
          .NotStored()  // travels as "StrData"
          .Event("OnChange", &TqelStrHolder::OnChange)
          .Event("OnChanging", &TqelStrHolder::OnChanging)
          .Build();
  return desc;
}

TqelStrHolder::TqelStrHolder(Component* owner) : Component(owner) {
  strings_.OnChange = [this](TStringList&) {
    // Changes made while the component is loading are not forwarded.
    if (!IsLoading() && OnChange) OnChange(this);
  };
  strings_.OnChanging = [this](TStringList&) {
    if (!IsLoading() && OnChanging) OnChanging(this);
  };
}

void TqelStrHolder::SetStrings(const TStringList& lines) {
  // Assigning the list to itself is skipped.
  if (&lines != &strings_) strings_.Assign(lines);
}

void TqelStrHolder::SetCapacity(int capacity) {
  // Negative capacities throw; the value is only kept in capacity_, and the list itself is not
  // touched here.
  if (capacity < 0) throw Exception("List capacity out of bounds (" + std::to_string(capacity) + ")");
  capacity_ = capacity;
}

void TqelStrHolder::Assign(const Persistent& source) {
  // Another holder passes only its lines; the key, capacity, sort and duplicate settings stay as
  // they were.
  if (const auto* holder = dynamic_cast<const TqelStrHolder*>(&source)) {
    SetStrings(holder->strings_);
    return;
  }
  Component::Assign(source);
}

// Example: a byte that is 0x3C after combining with the key is written as "3c", so the item is
// twice as long as the line's UTF-8 bytes.
std::string TqelStrHolder::EncodeStrItem(std::string_view key, std::string_view line) {
  std::string bytes = AnsiToUtf8(line);
  XorWithKey(bytes, AnsiToUtf8(key));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string item;
  item.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    item.push_back(kDigits[b >> 4]);
    item.push_back(kDigits[b & 0x0F]);
  }
  return item;
}

std::string TqelStrHolder::DecodeStrItem(int version, std::string_view key, std::string_view item) {
  if (version >= 2) {
    std::string bytes = HexToBytes(item);
    XorWithKey(bytes, AnsiToUtf8(key));
    return Utf8ToAnsi(bytes);
  }
  // Version 1 items are hexadecimal too, but are combined with the key as given, with no UTF-8
  // conversion either way.
  if (version == 1) {
    std::string bytes = HexToBytes(item);
    XorWithKey(bytes, key);
    return bytes;
  }
  // Version 0 items are not hexadecimal: the item text itself is combined with the key, each cut
  // to 255 characters.
  std::string line(item.substr(0, kShortStringLength));
  XorWithKey(line, key.substr(0, kShortStringLength));
  return line;
}

void TqelStrHolder::DefineProperties(Filer& filer) {
  Component::DefineProperties(filer);
  const Persistent* ancestor = filer.Ancestor();
  // InternalVer is stored only when there is no ancestor; reading it sets version_, which
  // ReadStrData then uses for every item.
  filer.DefineProperty(
      "InternalVer", [this](const FormValue& value) { version_ = static_cast<int>(value.AsInteger()); },
      [] { return FormValue::Integer(kWrittenVersion); }, ancestor == nullptr);
  filer.DefineProperty(
      "StrData", [this](const FormValue& value) { ReadStrData(value); }, [this] { return WriteStrData(); },
      StoresStrData(ancestor));
}

// Without a holder ancestor, StrData is stored when there are lines or a key. With one, it is
// stored when the line count, the key or any line compared with SameText differs.
bool TqelStrHolder::StoresStrData(const Persistent* ancestor) const {
  const auto* inherited = dynamic_cast<const TqelStrHolder*>(ancestor);
  if (ancestor == nullptr || inherited == nullptr) return strings_.Count() > 0 || !key_.empty();
  if (inherited->strings_.Count() != strings_.Count() || inherited->key_ != key_) return true;
  for (std::size_t i = 0; i < strings_.Count(); ++i) {
    if (!SameText(inherited->strings_[i], strings_[i])) return true;
  }
  return false;
}

void TqelStrHolder::ReadStrData(const FormValue& value) {
  const std::vector<std::string> items = value.AsStrings();
  const TStringList::UpdateScope update(strings_);
  // The first item becomes the key before the lines are decoded with it; an empty list keeps the
  // old key and clears the lines.
  if (!items.empty()) key_ = items.front();
  strings_.Clear();
  for (std::size_t i = 1; i < items.size(); ++i) strings_.Add(DecodeStrItem(version_, key_, items[i]));
}

FormValue TqelStrHolder::WriteStrData() const {
  std::vector<std::string> items;
  items.reserve(strings_.Count() + 1);
  items.push_back(key_);
  // Each line is encoded with the current key_, which itself goes out unencoded in front of them.
  for (std::size_t i = 0; i < strings_.Count(); ++i) items.push_back(EncodeStrItem(key_, strings_[i]));
  return FormValue::StringList(items);
}

}  // namespace zv
