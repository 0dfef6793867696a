#pragma once
// TfrmOption: the task editor. The user builds task lines from an action, a
// mode and the mode's settings and keeps them in an ordered list; the
// dialog edits its own copy of the lines (lstTasks), which the hosting
// loads before it is shown and stores back on OK.
//
// Row i of lvTasks always shows line i of lstTasks: every line gets a row,
// a line whose action keyword is none of the five shows the keyword itself
// and is kept as it is on OK.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/form_win.h"
#include "ui/containers_win.h"
#include "ui/key_time_win.h"
#include "ui/list_view_win.h"
#include "ui/std_controls_win.h"

namespace zv {

class TqelStrHolder;

class TfrmOption : public TForm {
 public:
  explicit TfrmOption(Component* owner = nullptr);
  ~TfrmOption() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Handlers bound by the form description.
  void FormCreate(TObject* sender);
  void comboModeChange(TObject* sender);
  void comboActionChange(TObject* sender);
  void btnAddClick(TObject* sender);
  void btnDelClick(TObject* sender);
  void btnClearClick(TObject* sender);
  void actUpExecute(TObject* sender);
  void LvSelectItem_Tasks(TObject* sender, int index, bool selected);
  void chkRepeatHourClick(TObject* sender);
  void rbAfter1Click(TObject* sender);
  void btnCronHelpClick(TObject* sender);
  void btnSBClick(TObject* sender);
  // Any change of the controls that make a task: the next-runs preview.
  void ControlsChange(TObject* sender);

  void UpdateButtons();
  std::string CollectDownButtons(const std::string& prefix) const;
  void SetDownButtons(const std::string& list, const std::string& prefix);
  // The caption of the action and its position in mmActions, or -1.
  int ActionCaption(const std::string& keyword, std::string& caption) const;

  // The line the controls describe, without its identifier; empty when no
  // mode or action is chosen.
  std::string LineFromControls() const;
  // What the preview shows for the controls now.
  std::string PreviewText() const;

 private:
  template <typename T>
  T& Get(const char* name) const;
  TqelStrHolder& Tasks() const;
  std::vector<std::string> RowOf(const std::string& line) const;
  void CreateDayButtons(const std::vector<std::string>& day_names);
  void AddDayButtons(const char* page, const std::string& prefix, const std::vector<std::string>& captions,
                     int first_value, int columns, int top, const std::vector<int>& widths);
  void LoadTask(int index);
  void ForEachDayButton(const std::string& prefix, const std::function<void(TToggleButton&)>& visit) const;

  // comboAfterAction's identifiers, by item.
  std::vector<std::uint32_t> after_ids_;
  bool loading_task_ = false;
  // What the preview shows instead of the next runs while the loaded line
  // holds something the controls cannot show (until another row is loaded
  // or the line is rewritten, deleted or cleared).
  std::string load_warning_;
};

// Opens the editor for a plug-in object, modal over its owner window; true
// when OK closed it.
class TqelPlugin;
bool ShowTaskEditor(TqelPlugin& plugin);

// Registers the control classes and the editor, and makes the task engine
// open the editor.
void RegisterUiClasses();

}  // namespace zv
