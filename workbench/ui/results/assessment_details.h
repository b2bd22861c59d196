// The result tables of a protection goal on the result page: one frame per
// table (title and header row) holding one child frame per organism or block
// (its name, the legend of the three risk ranges, endpoint, factor, PNEC, one
// exposure value and one exposure-toxicity ratio per row of the table, the
// ratios coloured by risk class). While they fill, every table and block is
// also appended, in text form, to the grid from which the page exports.
#pragma once

#include <QColor>
#include <QFrame>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "workbench/domain/results.h"

class QLabel;
class QTableWidget;

namespace wb::ui {

// Colours ($00BBGGRR) of risk classes 1, 2 and 3: the legend's ranges.
inline constexpr std::array<std::uint32_t, 3> kRiskRangeColours = {0x002FFFAD, 0x0000D7FF,
                                                                   0x002222B2};
// A blue-green-red colour as Qt's colour.
QColor BgrColor(std::uint32_t bgr);

// The item data role of a value cell that holds the value to all its
// digits, which the workbook exports take in place of the text shown.
inline constexpr int kFullValueRole = Qt::UserRole + 1;

// The text of a result value: 4 significant digits, at least 2 exponent
// digits; "-" for -9999 and, where `zero_is_missing`, for 0; "n/a" for a
// scenario that does not apply (kNotApplicable).
std::string ResultValueText(double value, bool zero_is_missing);

class AssessmentDetailsChild : public QFrame {
  Q_OBJECT

 public:
  explicit AssessmentDetailsChild(QWidget* parent = nullptr);

  // Fills the frame from the block (the header grid gives the columns and
  // their widths) and appends the block's name, legend and two rows to the
  // export grid.
  void LoadSubAssessment(const SubAssessmentResult& block, const QTableWidget& header,
                         QTableWidget& export_grid);
  // Takes the column widths (and hidden columns) of the header grid.
  void FollowColumns(const QTableWidget& header);
  // The width the left panel needs to show the block's whole name.
  int NameWidth() const;
  // The left panel's width, the same in every frame of a table.
  void SetLeftWidth(int width);

  QTableWidget* Grid() const { return sg_; }
  // Legend label 1, 2 or 3.
  QLabel* Range(int i) const { return ranges_[static_cast<std::size_t>(i - 1)]; }

 private:
  QWidget* pnlLeft_ = nullptr;
  QLabel* lblSubAssessment_ = nullptr;
  std::array<QLabel*, 3> ranges_{};
  QTableWidget* sg_ = nullptr;
};

class AssessmentDetails : public QFrame {
  Q_OBJECT

 public:
  explicit AssessmentDetails(QWidget* parent = nullptr);

  // 1-based number of the table on the page; names the child frames.
  int ResultIndex = 0;

  // Fills the frame and its child frames from the table and appends them to
  // the export grid.
  void LoadAssessmentResult(const AssessmentResult& result, QTableWidget& export_grid);

  QLabel* Title() const { return lblTitle_; }
  QTableWidget* HeaderGrid() const { return sg_; }
  const std::vector<AssessmentDetailsChild*>& Children() const { return children_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SpreadColumns();

  QLabel* lblTitle_ = nullptr;
  QTableWidget* sg_ = nullptr;
  std::vector<AssessmentDetailsChild*> children_;
};

}  // namespace wb::ui
