#pragma once
// An ordered list of text lines, each with an object slot (an integer-sized
// value that users keep a reference, counter or identifier in). Its text is
// the lines each followed by CR LF; setting the text splits at CR, LF or
// CR LF (see SplitLines).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"

namespace zv {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
 public:
  TStringList() = default;

  std::size_t Count() const { return items_.size(); }
  const std::string& operator[](std::size_t index) const { return items_[index].text; }
  const std::string& Strings(std::size_t index) const { return items_[index].text; }
  void Put(std::size_t index, std::string text);
  std::intptr_t Objects(std::size_t index) const { return items_[index].object; }
  void PutObject(std::size_t index, std::intptr_t object);

  // Appends (or, when sorted, inserts in order; see Duplicates) and returns
  // the index, or -1 when a sorted list ignored a duplicate.
  std::ptrdiff_t Add(std::string text, std::intptr_t object = 0);
  void Insert(std::size_t index, std::string text, std::intptr_t object = 0);
  void Delete(std::size_t index);
  void Move(std::size_t from, std::size_t to);
  void Clear();
  // Index of the first line equal to `text` (see CaseSensitive), or -1.
  std::ptrdiff_t IndexOf(std::string_view text) const;
  std::ptrdiff_t IndexOfObject(std::intptr_t object) const;

  std::string Text() const;
  void SetText(std::string_view text);
  std::vector<std::string> Lines() const;
  void Assign(const TStringList& other);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool value);

  // Raised after every change; held back between BeginUpdate and EndUpdate
  // and raised once at the end when something changed meanwhile.
  std::function<void(TStringList&)> OnChange;
  // Raised before every change; between BeginUpdate and EndUpdate only
  // before the first one.
  std::function<void(TStringList&)> OnChanging;
  void BeginUpdate() { ++update_depth_; }
  void EndUpdate();

  // BeginUpdate for a scope: EndUpdate also when the scope is left by an
  // exception (a duplicate refused by a sorted list in SetText).
  class UpdateScope {
   public:
    explicit UpdateScope(TStringList& list) : list_(list) { list_.BeginUpdate(); }
    ~UpdateScope() { list_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

   private:
    TStringList& list_;
  };

 private:
  struct Item {
    std::string text;
    std::intptr_t object;
  };

  int Compare(std::string_view a, std::string_view b) const;
  // Binary search of a sorted list: true when found, `index` where it is or
  // where it belongs.
  bool Find(std::string_view text, std::size_t& index) const;
  void Sort();
  void Changing();
  void Changed();

  std::vector<Item> items_;
  bool sorted_ = false;
  bool case_sensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
  int update_depth_ = 0;
  bool changed_while_updating_ = false;
  bool changing_raised_ = false;
};

}  // namespace zv
