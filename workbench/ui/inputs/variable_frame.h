// The one-line editor of one input variable of one item (a pesticide, an
// application scheme or a goal's scenario): its label, a help button whose
// hint describes the variable, the value editor (a number, a choice from a
// look-up table or a date) and its unit. The editor shows the variable's
// column in the current row of the item's query; a value the user leaves
// is checked against the variable's range and stored through the bound
// value (VariableValue::StoreValue, which writes the row), and the
// project's derived-input rules run. The group frame holds the variable
// frames of one goal under its title.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <cstdint>
#include <string>

#include "workbench/base/constants.h"
#include "workbench/domain/variable.h"
#include "workbench/ui/base/ui_services.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace wb {
class DataModule;
class ItemQuery;
class Project;
}  // namespace wb

namespace wb::ui {

class DateBox;

// A titled group of variable frames of one goal ("frameINPUT_PE_AQ").
class SubTopicFrame : public QFrame {
  Q_OBJECT
 public:
  SubTopicFrame(TopicType type, const QString& title, QWidget* parent = nullptr);
  TopicType Type() const { return type_; }
  int FrameCount() const { return count_; }
  // Appends a variable frame at the bottom of the group.
  void AddFrame(QWidget* frame);

 private:
  TopicType type_;
  int count_ = 0;
  QVBoxLayout* layout_;
};

class VariableFrame : public QFrame, public BoundEdit {
  Q_OBJECT
 public:
  // The kinds of value of the numeric edit (its tag).
  enum Kind { kVariable = 0, kConstant = 1, kDefault = 2 };
  static constexpr std::uint32_t kConstantColor = 0xCFB78Fu;
  static constexpr std::uint32_t kDefaultColor = 0x93CAB1u;
  static constexpr std::uint32_t kMissingColumnColor = 0x0000FFu;
  static constexpr std::uint32_t kEmptyColor = 0x00FFFFu;
  // Text of a disabled editor (a read-only row): dark grey, 4.5:1 or more on
  // every colour of the editors.
  static constexpr QRgb kReadOnlyText = 0xFF303030u;
  // The label's width when it fits.
  static constexpr int kTitleWidth = 127;

  VariableFrame(DataModule& dm, UiServices services, QWidget* parent = nullptr);
  ~VariableFrame() override;

  // Binds the frame to a definition: the item query of its topic (for a
  // scenario variable that of the parent group's goal), its editor, value
  // kind and hint. A definition without a column in the item table leaves
  // the frame red and unbound.
  void LoadVariable(Variable* variable);
  // The project whose derived-input rules run after an edit (may be null).
  void SetProject(Project* project) { project_ = project; }
  // The value edited: the frame registers its edit with it. Null unbinds.
  void BindValue(VariableValue* value);
  // Forgets the definition, the value and the project (they are about to be
  // freed); the frame stays empty until loaded again.
  void Detach();

  Variable* MyVariable() const { return variable_; }
  VariableValue* MyVariableValue() const { return value_; }
  Project* MyPRA() const { return project_; }
  int Kind() const { return kind_; }
  bool Loaded() const { return dataset_ != nullptr; }

  // The width the label needs to show its whole text (kTitleWidth at least);
  // the frames of a group take the widest, so that their editors line up.
  int TitleWidthNeeded() const;
  void SetTitleWidth(int width);

  QString MakeHint() const;
  // A value as the frame's editor shows it: a number with the variable's
  // significant digits (full stop, no thousands separators), a date in the
  // date box's format. The hint shows the bound value so, and a value that
  // is not given as "no value given".
  QString ValueText(double number) const;
  // The range as shown: "min - max" with "-oo"/"+oo", or "unrestricted".
  QString RangeText() const;
  // Shows the value (after a store or a move of the row): the bound value's,
  // which is what the calculations use, else what the row holds.
  void Refresh();

  // BoundEdit
  ItemQuery& Dataset() override;
  std::string FieldName() const override;
  int Tag() const override { return kind_; }
  void SetColor(std::uint32_t bgr) override;
  void ValueChanged(const VariableValue& sender) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ValueExit();
  void LookupChosen();
  void DateExit();
  void DateRefused(const QString& typed);
  // True when the value may be stored; shows the warning and returns the
  // focus to the edit otherwise.
  bool CheckRange(double value, bool empty);
  // Runs the project's derived-input rules for the variable, while its row
  // may be written.
  void RunRules();
  // Whether the row may be written now; the database follows its file's
  // protection as it is asked.
  bool RowMayBeWritten();
  void ShowWarning(const std::string& text);
  std::uint32_t StateColor(bool defined) const;
  QString NumberText(double number) const;
  TopicType GroupType() const;

  DataModule* dm_;
  UiServices services_;
  Variable* variable_ = nullptr;
  VariableValue* value_ = nullptr;
  Project* project_ = nullptr;
  ItemQuery* dataset_ = nullptr;
  ItemQuery* list_ = nullptr;
  int kind_ = kVariable;
  bool in_exit_ = false;
  QString shown_;  // the text of the stored number as the edit shows it

  QLabel* lblTitle_;
  QToolButton* btnHelp_;
  QLineEdit* edtValue_;
  QLabel* lblChoice_;
  QLabel* lblUnit_;
  QComboBox* edtLookup_;
  DateBox* edtDate_;
};

// Text of a number as the hints show it (shortest form, up to 15 digits).
QString FloatText(double v);

}  // namespace wb::ui
