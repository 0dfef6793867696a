/*
 * Implements the string list: items live in one vector, kept in Compare order while sorted so Find
 * can binary-search them. Every change is framed by Changing and Changed, which raise OnChanging
 * and OnChange at once outside an update. Inside BeginUpdate/EndUpdate, OnChanging is raised only
 * once and OnChange is held back until the outermost EndUpdate. SetText and Assign rebuild the
 * list through Add inside such an update, so sorting and duplicate rules apply to every line.
 */
#include "component/string_list.h"

#include <algorithm>

#include "base/errors.h"
#include "base/text.h"

namespace zv {

int TStringList::Compare(std::string_view a, std::string_view b) const {
  return case_sensitive_ ? a.compare(b) : CompareText(a, b);
}

bool TStringList::Find(std::string_view text, std::size_t& index) const {
  std::size_t low = 0;
  std::size_t high = items_.size();
  bool found = false;
  while (low < high) {
    // Lower-bound search: on a match it keeps narrowing left, so for [a,b,b,c] and "b" the index
    // ends at 1; for a missing text the index is where it would be inserted.
    const std::size_t mid = low + (high - low) / 2;
    const int c = Compare(items_[mid].text, text);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid;
      if (c == 0) found = true;  // keep searching left for the first equal
    }
  }
  index = low;
  return found;
}

void TStringList::Changing() {
  if (update_depth_ > 0) {
    if (changing_raised_) return;
    changing_raised_ = true;
  }
  if (OnChanging) OnChanging(*this);
}

void TStringList::Changed() {
  if (update_depth_ > 0) {
    changed_while_updating_ = true;
    return;
  }
  if (OnChange) OnChange(*this);
}

void TStringList::EndUpdate() {
  // Extra EndUpdate calls at depth zero are ignored; only the outermost one resets the flags and
  // raises the held-back OnChange.
  if (update_depth_ > 0 && --update_depth_ == 0) {
    changing_raised_ = false;
    if (changed_while_updating_) {
      changed_while_updating_ = false;
      if (OnChange) OnChange(*this);
    }
  }
}

void TStringList::Put(std::size_t index, std::string text) {
  if (sorted_) throw Exception("Operation not allowed on sorted list");
  if (index >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  Changing();
  items_[index].text = std::move(text);
  Changed();
}

void TStringList::PutObject(std::size_t index, std::intptr_t object) {
  if (index >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  Changing();
  items_[index].object = object;
  Changed();
}

std::ptrdiff_t TStringList::Add(std::string text, std::intptr_t object) {
  std::size_t index = items_.size();
  // Unsorted lists always append; sorted ones insert at Find's position, which for an accepted
  // duplicate is before its first equal line.
  if (sorted_ && Find(text, index)) {
    if (duplicates_ == TDuplicates::dupIgnore) return -1;
    if (duplicates_ == TDuplicates::dupError) throw Exception("String list does not allow duplicates");
  }
  Changing();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), Item{std::move(text), object});
  Changed();
  return static_cast<std::ptrdiff_t>(index);
}

void TStringList::Insert(std::size_t index, std::string text, std::intptr_t object) {
  if (sorted_) throw Exception("Operation not allowed on sorted list");
  if (index > items_.size()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  Changing();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), Item{std::move(text), object});
  Changed();
}

void TStringList::Delete(std::size_t index) {
  if (index >= items_.size()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  Changing();
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  Changed();
}

void TStringList::Move(std::size_t from, std::size_t to) {
  // Removal then insertion leaves the item at index `to`, e.g. moving 0 to 2 in [a,b,c] gives
  // [b,c,a].
  if (from == to) return;
  if (from >= items_.size() || to >= items_.size()) throw Exception("List index out of bounds");
  Changing();
  Item item = std::move(items_[from]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from));
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

std::ptrdiff_t TStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    std::size_t index = 0;
    return Find(text, index) ? static_cast<std::ptrdiff_t>(index) : -1;
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (Compare(items_[i].text, text) == 0) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

std::ptrdiff_t TStringList::IndexOfObject(std::intptr_t object) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].object == object) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

std::vector<std::string> TStringList::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(items_.size());
  for (const auto& item : items_) lines.push_back(item.text);
  return lines;
}

std::string TStringList::Text() const { return JoinLines(Lines()); }

void TStringList::SetText(std::string_view text) {
  const UpdateScope update(*this);
  Changing();
  items_.clear();
  // Marked changed even when the new text is empty, so the closing EndUpdate raises OnChange once
  // for the whole replacement.
  changed_while_updating_ = true;
  for (auto& line : SplitLines(text)) Add(std::move(line));
}

void TStringList::Assign(const TStringList& other) {
  // Assigning the list to itself would clear the source before copying, so it returns early.
  if (&other == this) return;
  const UpdateScope update(*this);
  Changing();
  items_.clear();
  changed_while_updating_ = true;
  for (const auto& item : other.items_) Add(item.text, item.object);
}

void TStringList::Sort() {
  // Stable, so equal lines keep their order; it raises no events itself, and its callers frame it.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return Compare(a.text, b.text) < 0; });
}

void TStringList::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  // Turning sorting off changes no order and raises nothing; turning it on resorts and raises both
  // events.
  if (sorted) Changing();
  sorted_ = sorted;
  if (sorted_) {
    Sort();
    Changed();
  }
}

void TStringList::SetCaseSensitive(bool value) {
  if (case_sensitive_ == value) return;
  // A changed comparison only reorders a sorted list, so events are raised only then.
  if (sorted_) Changing();
  case_sensitive_ = value;
  if (sorted_) {
    Sort();
    Changed();
  }
}

}  // namespace zv
