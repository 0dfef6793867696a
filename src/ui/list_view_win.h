#pragma once
// The task list's control: a report list view whose rows live in the
// component.

#include <windows.h>

#include <string>
#include <vector>

#include "component/string_list.h"
#include "ui/controls_win.h"

namespace zv {

// A read-only report list with whole-row selection that keeps its selection
// visible and whose headers cannot be clicked. The rows live in the
// component (the window asks for their texts), so a thousand rows cost one
// message. Columns: "Caption,Width,MinWidth" lines; the last column fills
// the rest of the width.
class TListView : public TControl {
 public:
  using Row = std::vector<std::string>;
  using SelectItemEvent = Event<void(TObject* sender, int index, bool selected)>;

  explicit TListView(Component* owner = nullptr) : TControl(owner) {}
  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  TStringList& Columns() { return columns_; }
  // Puts the window's column titles in step with Columns (after the
  // translator changed them).
  void ColumnsChanged();
  const std::vector<Row>& Rows() const { return rows_; }
  void SetRows(std::vector<Row> rows);
  void AddRow(Row row);
  void SetRow(std::size_t index, Row row);
  void DeleteRow(std::size_t index);
  void Clear();
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // -1 when no row is selected.
  int Selected() const;
  // Selects the row (and shows it); -1 clears the selection.
  void SetSelected(int index);
  SelectItemEvent OnSelectItem;

  LRESULT Notify(NMHDR& header) override;
  void SetBounds(int left, int top, int width, int height) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;

 private:
  void FitLastColumn();
  void Refresh();

  TStringList columns_;
  std::vector<Row> rows_;
  int selected_ = -1;
  std::wstring display_;  // the text handed to the window last
};

}  // namespace zv
