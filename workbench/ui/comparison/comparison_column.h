// A column of the comparison page: its own project, chosen as a stored
// project or as a pesticide, an application scheme and a scenario per goal,
// calculated on its own and listed per goal (aquatic ecosystem, terrestrial
// ecosystem, bees, non-target arthropods, groundwater, dietary) as results
// followed by inputs; each goal's grid copies itself to the clipboard as
// tab-separated text and saves itself as a CSV file or a workbook.
#pragma once

#include <QFrame>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "workbench/base/constants.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/results/results_workbook.h"

class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace wb {
class Manager;
class Project;
class VariableList;
class VariableValue;
}  // namespace wb

namespace wb::ui {

class LookupCombo;
class ScenarioSelection;

// Whether a text is one finite number as a whole ("12", "-3.5E-05", "+2").
bool IsNumberText(const std::string& text);
// A text of two or more characters that is no number and starts with "=",
// "+", "-", "@", a tab or a carriage return gets a single quote in front, so that a spreadsheet
// reading it shows it as text and never runs it as a formula; any other
// text, numbers included, stays as it is.
std::string NeutraliseFormula(const std::string& text);
// One CSV field: neutralised, and enclosed in double quotes (inner ones
// doubled) when it holds a comma, a double quote or a line break.
std::string CsvField(const std::string& text);
// The grid as CSV: a line per row ended by CR LF, fields joined by ",".
std::string CsvText(const TextGrid& grid);
// The grid for the clipboard: a line per row ended by CR LF, cells
// joined by a tab (neutralised; a tab or line break inside a cell becomes a
// blank, so that rows and columns stay as they are).
std::string ClipboardText(const TextGrid& grid);
// Writes CsvText of the grid to the file, replacing it only when the whole
// text was written. std::runtime_error naming the file otherwise.
void WriteCsvFile(const TextGrid& grid, const std::filesystem::path& file);

// The results and inputs of one goal of a column's project.
class ComparisonResults : public QFrame {
  Q_OBJECT

 public:
  ComparisonResults(UiServices services, QWidget* parent = nullptr);

  // The column's project (not owned).
  Project* ColumnProject = nullptr;
  void SetCaption(const QString& caption, std::uint32_t bgr);
  QString Caption() const;
  void SetProgressBar(QProgressBar* pb) { pb_ = pb; }

  // The goal's scenario results (bold), then the pesticide, application
  // and scenario inputs; expanded to show the result rows.
  void LoadResults(TopicType goal);
  int ResultRowCount() const;
  TextGrid Texts() const;
  QTableWidget* Grid() const { return sgData_; }
  QMenu* Menu() const { return pmData_; }

  // The roll-out: collapsed it is 20 pixels high; expanded it shows the
  // result rows; a click on the panel shows every row.
  void SetExpanded(bool expanded);
  bool IsExpanded() const { return expanded_; }
  void ShowAllRows();
  // Heights of the expanded frame: the result rows, every row.
  int ResultRowsHeight() const;
  int AllRowsHeight() const;

  void CopyToClipboard();
  void SaveToCsv();
  void SaveToExcel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PutCompareRow(int row, const VariableValue& v, bool bold);
  void Guarded(const std::function<void()>& body);

  UiServices services_;
  QProgressBar* pb_ = nullptr;
  QToolButton* btnRollOut_;
  QTableWidget* sgData_;
  QMenu* pmData_;
  bool expanded_ = true;
};

class ComparisonColumn : public QFrame {
  Q_OBJECT

 public:
  ComparisonColumn(Manager& manager, UiServices services, QWidget* parent = nullptr);
  ~ComparisonColumn() override;

  // Creates the column's project over the variable list (a project made
  // before is dropped; its selection ids are kept), binds the look-up lists
  // to the second set of item queries and hands the project to the frames.
  void Init(VariableList& list);
  Project* ColumnProject() const { return project_.get(); }
  int Number = 0;

  // Loads the selection, calculates the project, refreshes lamps, grids
  // and item names. Nothing while the manager is not ready.
  void Recalculate();
  // Shows the project's ids in the lists (or their first read-only item)
  // and loads the chosen items into the project.
  void ShowSelection();
  // No project, the first read-only items; then recalculated.
  void Clear();
  // Reads the rows of every list again from the database.
  void RefreshCompareLookups();
  // The lists' rows again from their queries.
  void FillLookups();

  // What the user's choices do (a list stands on the chosen row).
  void LkpPRAChange();
  void LkpAPChange();
  void LkpAIChange();
  void ScenarioChange(ScenarioSelection* frame);

  void SetProgressBar(QProgressBar* pb);
  // Opens the page of a topic type with the item of the id selected (the
  // lamps of the scenario frames).
  void SetShowItem(std::function<void(TopicType, std::int64_t)> showItem);

  LookupCombo* ProjectLookup() const { return lkpPRA_; }
  LookupCombo* ApplicationLookup() const { return lkpAP_; }
  LookupCombo* PesticideLookup() const { return lkpAI_; }
  // The scenario frame and the result frame of a goal (AQ, TE, BE, NT, GW,
  // DI); null for any other.
  ScenarioSelection* Selection(TopicType goal) const;
  ComparisonResults* Results(TopicType goal) const;

  // The goals of a column, in the order of the result frames.
  static const std::array<TopicType, 6>& Goals();

 private:
  void SelectOrDefault(LookupCombo* combo, TopicType t);
  void LoadItemTopic(LookupCombo* combo, TopicType t);
  void LoadCrop();
  void Guarded(const std::function<void()>& body);

  Manager* manager_;
  UiServices services_;
  std::unique_ptr<Project> project_;
  LookupCombo* lkpPRA_;
  LookupCombo* lkpAP_;
  LookupCombo* lkpAI_;
  QPushButton* btnClear_;
  std::array<ScenarioSelection*, 6> selections_{};
  std::array<ComparisonResults*, 6> results_{};
};

}  // namespace wb::ui
