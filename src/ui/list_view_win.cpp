/*
 * Shows rows of text in a single-selection report list that holds no data of its own. The window
 * is only told the row count and asks for each cell's text through LVN_GETDISPINFOW, which is
 * answered from rows_. Each Columns entry is a comma-separated caption, width and minimum width,
 * and the last column is stretched over the rest of the client width on creation and on each
 * resize. selected_ tracks the selected row: it is set from LVN_ITEMCHANGED while a window exists
 * and directly otherwise, and OnSelectItem reports each row losing or gaining the selection.
 */
#include "ui/list_view_win.h"

#include <commctrl.h>

#include <algorithm>

#include "base/text.h"
#include "component/class_builder.h"

namespace zv {

// --- list view ---------------------------------------------------------

const ClassDesc& TListView::StaticClass() {
  static const ClassDesc desc = ClassBuilder<TListView>("TListView", TControl::StaticClass())
                                    .StringList("Columns", [](TListView& c) -> TStringList& { return c.columns_; })
                                    .Event("OnSelectItem", &TListView::OnSelectItem)
                                    .Build();
  return desc;
}

void TListView::CreateParams(TCreateParams& params) {
  params.class_name = WC_LISTVIEWW;
  params.style = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | LVS_OWNERDATA;
  params.ex_style = WS_EX_CLIENTEDGE;
}

void TListView::HandleCreated() {
  InitCommonControlsOnce();
  ListView_SetExtendedListViewStyle(Handle(), LVS_EX_FULLROWSELECT);
  for (std::size_t i = 0; i < columns_.Count(); ++i) {
    const std::vector<std::string> parts = SplitText(columns_[i], ",");
    std::wstring caption = WideOf(parts.empty() ? std::string() : parts[0]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = caption.data();
    // Example: "Name,150" gives a column 150 wide captioned Name; an entry with no width part gets
    // 100.
    column.cx = parts.size() > 1 ? StrToIntDef(parts[1], 100) : 100;
    SendMessageW(Handle(), LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  // The item count goes in before the last column is fitted to the client width.
  Refresh();
  FitLastColumn();
}

void TListView::ColumnsChanged() {
  if (Handle() == nullptr) return;
  for (std::size_t i = 0; i < columns_.Count(); ++i) {
    const std::vector<std::string> parts = SplitText(columns_[i], ",");
    std::wstring caption = WideOf(parts.empty() ? std::string() : parts[0]);
    LVCOLUMNW column{};
    // Only the captions are sent again; the column widths stay as they are.
    column.mask = LVCF_TEXT;
    column.pszText = caption.data();
    SendMessageW(Handle(), LVM_SETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
}

void TListView::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  FitLastColumn();
}

void TListView::FitLastColumn() {
  if (Handle() == nullptr || columns_.Count() == 0) return;
  RECT client{};
  GetClientRect(Handle(), &client);
  int used = 0;
  const int last = static_cast<int>(columns_.Count()) - 1;
  for (int i = 0; i < last; ++i) used += ListView_GetColumnWidth(Handle(), i);
  const std::vector<std::string> parts = SplitText(columns_[static_cast<std::size_t>(last)], ",");
  const int min_width = parts.size() > 2 ? StrToIntDef(parts[2], 0) : 0;
  // Example: a client 400 wide with other columns of 150 and 100 leaves 150 for the last column; a
  // minimum of 200 in its third part makes it 200 instead.
  ListView_SetColumnWidth(Handle(), last, std::max<int>(client.right - used, min_width));
}

void TListView::Refresh() {
  if (Handle() == nullptr) return;
  // LVSICF_NOSCROLL keeps the scroll position, and the repaint shows changed texts even when the
  // row count is unchanged.
  ListView_SetItemCountEx(Handle(), static_cast<int>(rows_.size()), LVSICF_NOSCROLL);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TListView::SetRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  // The selection is reset here without firing OnSelectItem.
  selected_ = -1;
  Refresh();
}

void TListView::AddRow(Row row) {
  rows_.push_back(std::move(row));
  Refresh();
}

void TListView::SetRow(std::size_t index, Row row) {
  if (index >= rows_.size()) return;
  rows_[index] = std::move(row);
  // Only that row is repainted, and the control fetches its text again through LVN_GETDISPINFOW.
  if (Handle() != nullptr) ListView_RedrawItems(Handle(), static_cast<int>(index), static_cast<int>(index));
}

void TListView::DeleteRow(std::size_t index) {
  if (index >= rows_.size()) return;
  const bool was_selected = selected_ == static_cast<int>(index);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
  if (was_selected) {
    SetSelected(-1);
  } else if (selected_ > static_cast<int>(index)) {
    // A selected row after the deleted one moves up: with row 5 selected, deleting row 2 leaves
    // row 4 selected.
    --selected_;
  }
  Refresh();
  if (selected_ >= 0 && Handle() != nullptr) {
    // The window keeps item states by position, so the selection is marked again at the row's new
    // index.
    ListView_SetItemState(Handle(), selected_, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

void TListView::Clear() {
  rows_.clear();
  selected_ = -1;
  Refresh();
}

int TListView::Selected() const { return selected_; }

void TListView::SetSelected(int index) {
  // An index past the end means no selection, just as any negative index does.
  if (index >= static_cast<int>(rows_.size())) index = -1;
  if (Handle() == nullptr) {
    const int old = selected_;
    selected_ = index;
    // Without a window no notifications arrive, so the events are fired here: first the old row's
    // loss, then the new row's gain.
    if (OnSelectItem && old >= 0) OnSelectItem(this, old, false);
    if (OnSelectItem && index >= 0) OnSelectItem(this, index, true);
    return;
  }
  if (index < 0) {
    // Item -1 clears the state of every row; selected_ and OnSelectItem follow through Notify's
    // LVN_ITEMCHANGED.
    ListView_SetItemState(Handle(), -1, 0, LVIS_SELECTED);
    return;
  }
  ListView_SetItemState(Handle(), index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(Handle(), index, FALSE);
}

LRESULT TListView::Notify(NMHDR& header) {
  if (header.code == LVN_GETDISPINFOW) {
    auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
    if ((info.item.mask & LVIF_TEXT) != 0 && info.item.iItem >= 0 &&
        info.item.iItem < static_cast<int>(rows_.size())) {
      const Row& row = rows_[static_cast<std::size_t>(info.item.iItem)];
      const auto column = static_cast<std::size_t>(info.item.iSubItem);
      // display_ is a member so that the text stays alive after Notify returns, when the control
      // reads it; a column beyond the row's cells shows as empty.
      display_ = column < row.size() ? WideOf(row[column]) : std::wstring();
      info.item.pszText = display_.data();
    }
    return 0;
  }
  if (header.code == LVN_ITEMCHANGED) {
    const auto& change = reinterpret_cast<NMLISTVIEW&>(header);
    if ((change.uChanged & LVIF_STATE) == 0) return 0;
    const bool was = (change.uOldState & LVIS_SELECTED) != 0;
    const bool is = (change.uNewState & LVIS_SELECTED) != 0;
    // Only changes that flip the selected bit count; changes to focus alone are ignored.
    if (was == is) return 0;
    if (change.iItem < 0) {
      // Every row lost its selection.
      const int old = selected_;
      selected_ = -1;
      if (OnSelectItem && old >= 0) OnSelectItem(this, old, false);
      return 0;
    }
    // Deselecting a row other than the tracked one leaves selected_ alone, but OnSelectItem is
    // still fired for that row.
    if (is) {
      selected_ = change.iItem;
    } else if (selected_ == change.iItem) {
      selected_ = -1;
    }
    if (OnSelectItem) OnSelectItem(this, change.iItem, is);
  }
  return 0;
}

}  // namespace zv
