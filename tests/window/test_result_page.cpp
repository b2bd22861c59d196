// The result tables and the result page: values and their "-", legends and
// the colours of the risk classes, the rows handed to the export, the page's
// header, tables, values grids and log for a calculated project, the page
// emptied (no log left, no export of the results gone), and the export to a
// workbook with its file name, its question and its failure.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <system_error>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/small_disk.h"
#include "tests/window/main_window_fixture.h"
#include "tests/window/window_support.h"
#include "tests/workbench/chain_deployment.h"
#include "tests/workbench/wb_fixture.h"
#include "workbench/calc/calc_aquatic.h"
#include "workbench/calc/goal_calculations.h"
#include "workbench/domain/project.h"
#include "workbench/domain/project_selection.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/results/assessment_details.h"
#include "workbench/ui/results/result_page.h"
#include "workbench/workbook/workbook_reader.h"

namespace fs = std::filesystem;
using wb::TopicType;
using wb::kMissing;
using wb::ui::AssessmentDetails;
using wb::ui::AssessmentDetailsChild;

namespace {

// The colours of risk classes 1, 2 and 3 (green-yellow, gold, firebrick).
const QColor kClass1(173, 255, 47);
const QColor kClass2(255, 215, 0);
const QColor kClass3(178, 34, 34);

QString Text(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* item = g->item(row, col);
  return item ? item->text() : QString();
}

bool Coloured(const QTableWidget* g, int row, int col, const QColor& colour) {
  const QTableWidgetItem* item = g->item(row, col);
  return item && item->background().style() != Qt::NoBrush && item->background().color() == colour;
}

bool Plain(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* item = g->item(row, col);
  return item && item->background().style() == Qt::NoBrush;
}

wb::AssessmentResult AcuteTable() {
  wb::AssessmentResult t;
  t.Title = "Acute Risk";
  t.EndpointHeader = "LC50\r\n(mg/L)";
  t.FactorHeader = " ";
  t.PNECHeader = "PNEC";
  t.PECHeader = "PEC";
  t.ETRHeader = "ETR";
  t.RowCount = 3;
  wb::SubAssessmentResult fish;
  fish.Name = "Fish";
  fish.LowerThreshold = 1;
  fish.UpperThreshold = 10;
  fish.Endpoint = kMissing;
  fish.Factor = 0;
  fish.PNEC = 0.00123456;
  fish.PEC = {{0.5}, {0}, {kMissing}};
  fish.ETR = {{0.5}, {10}, {150}};
  fish.RowLabels = {"1*", "", "2b*"};
  wb::SubAssessmentResult inv;
  inv.Name = "Invertebrates";
  inv.LowerThreshold = 1;
  inv.UpperThreshold = 1;
  inv.Endpoint = 12345.6;
  inv.Factor = 100;
  inv.PNEC = 0.1;
  inv.PEC = {{2}, {3}, {4}};
  inv.ETR = {{1}, {0}, {kMissing}};
  inv.RowLabels = {"a", "b", "c"};
  t.SubResults = {fish, inv};
  return t;
}

TEST(AssessmentDetailsFrame, ValuesLegendsAndRiskColours) {
  QTableWidget exportGrid;
  AssessmentDetails frame;
  frame.ResultIndex = 2;
  frame.resize(1200, 300);
  frame.LoadAssessmentResult(AcuteTable(), exportGrid);

  EXPECT_EQ(frame.Title()->text(), "Acute Risk");
  QTableWidget* header = frame.HeaderGrid();
  ASSERT_EQ(header->columnCount(), 9);  // 3 + 3 rows x 2
  EXPECT_EQ(Text(header, 0, 0), "LC50\n(mg/L)");
  EXPECT_EQ(Text(header, 0, 3), "PEC");
  EXPECT_EQ(Text(header, 0, 6), "ETR");
  EXPECT_TRUE(header->isColumnHidden(1));  // a factor header of blanks
  EXPECT_FALSE(header->isColumnHidden(2));

  ASSERT_EQ(frame.Children().size(), 2u);
  AssessmentDetailsChild* fish = frame.Children()[0];
  EXPECT_EQ(fish->objectName(), "FrameAssessmentDetailsChild_2_1");
  EXPECT_EQ(frame.Children()[1]->objectName(), "FrameAssessmentDetailsChild_2_2");
  const QTableWidget* g = fish->Grid();
  EXPECT_TRUE(g->isColumnHidden(1));
  // Row labels (an empty one is its row number), then the values.
  EXPECT_EQ(Text(g, 0, 3), "1*");
  EXPECT_EQ(Text(g, 0, 4), "2");
  EXPECT_EQ(Text(g, 0, 8), "2b*");
  EXPECT_EQ(Text(g, 1, 0), "-");  // endpoint -9999
  EXPECT_EQ(Text(g, 1, 1), "0");  // factor 0 is a value
  EXPECT_EQ(Text(g, 1, 2), "0.001235");
  EXPECT_EQ(Text(g, 1, 3), "0.5");
  EXPECT_EQ(Text(g, 1, 4), "-");  // PEC 0
  EXPECT_EQ(Text(g, 1, 5), "-");  // PEC -9999
  EXPECT_EQ(Text(g, 1, 7), "10");
  EXPECT_TRUE(Coloured(g, 1, 6, kClass1));
  EXPECT_TRUE(Coloured(g, 1, 7, kClass2));  // the upper threshold itself
  EXPECT_TRUE(Coloured(g, 1, 8, kClass3));
  EXPECT_FALSE(fish->Range(2)->isHidden());
  EXPECT_EQ(fish->Range(1)->text(), "ETR < 1");
  EXPECT_EQ(fish->Range(2)->text(), "1 <= ETR <= 10");
  EXPECT_EQ(fish->Range(3)->text(), "ETR > 10");
  EXPECT_EQ(fish->Range(1)->palette().color(QPalette::Window), kClass1);
  EXPECT_EQ(fish->Range(3)->palette().color(QPalette::Window), kClass3);
  EXPECT_EQ(fish->Range(3)->palette().color(QPalette::WindowText), QColor(Qt::white));

  // Equal thresholds: two ranges side by side; an ETR of exactly 1 takes
  // the colour of the hidden middle range; 0 and -9999 show "-", no colour.
  AssessmentDetailsChild* inv = frame.Children()[1];
  EXPECT_TRUE(inv->Range(2)->isHidden());
  EXPECT_EQ(inv->Range(1)->text(), "ETR =< 1");
  EXPECT_EQ(inv->Range(3)->text(), "ETR > 1");
  EXPECT_EQ(inv->Range(3)->x(), inv->Range(1)->x() + inv->Range(1)->width());
  const QTableWidget* h = inv->Grid();
  EXPECT_EQ(Text(h, 1, 0), "1.235E04");
  EXPECT_EQ(Text(h, 1, 6), "1");
  EXPECT_TRUE(Coloured(h, 1, 6, kClass2));
  EXPECT_EQ(Text(h, 1, 7), "-");
  EXPECT_TRUE(Plain(h, 1, 7));
  EXPECT_EQ(Text(h, 1, 8), "-");
  EXPECT_TRUE(Plain(h, 1, 8));

  // The export grid: title and header rows, then per block its name and
  // legend in the first columns beside its two rows.
  ASSERT_EQ(exportGrid.rowCount(), 2 + 2 + 2);
  EXPECT_EQ(exportGrid.columnCount(), 12);
  EXPECT_EQ(Text(&exportGrid, 0, 0), "Acute Risk");
  EXPECT_EQ(Text(&exportGrid, 0, 6), "PEC");
  EXPECT_EQ(Text(&exportGrid, 2, 0), "Fish");
  EXPECT_EQ(Text(&exportGrid, 2, 6), "1*");
  EXPECT_EQ(Text(&exportGrid, 3, 0), "ETR < 1");
  EXPECT_EQ(Text(&exportGrid, 3, 1), "1 <= ETR <= 10");
  EXPECT_EQ(Text(&exportGrid, 3, 2), "ETR > 10");
  EXPECT_EQ(Text(&exportGrid, 3, 3), "-");
  EXPECT_TRUE(Coloured(&exportGrid, 3, 11, kClass3));
  EXPECT_EQ(Text(&exportGrid, 5, 0), "ETR =< 1");
  EXPECT_EQ(Text(&exportGrid, 5, 1), "ETR > 1");
  EXPECT_EQ(Text(&exportGrid, 5, 2), "");
  // The factor column has no header: nothing of it goes to the workbook.
  for (int r = 0; r < exportGrid.rowCount(); ++r) EXPECT_EQ(Text(&exportGrid, r, 4), "") << r;
  // A value goes with all its digits.
  EXPECT_EQ(Text(&exportGrid, 3, 5), "0.001235");
  EXPECT_EQ(exportGrid.item(3, 5)->data(wb::ui::kFullValueRole).toString(), "0.00123456");
}

// A scenario that does not apply to the project shows "n/a", not "-" or 0,
// in the window and in the export, without colour or digits behind it.
TEST(AssessmentDetailsFrame, AScenarioThatDoesNotApplyShowsNotApplicable) {
  wb::AssessmentResult t = AcuteTable();
  for (auto& sub : t.SubResults) {
    sub.PEC[2] = {wb::kNotApplicable};
    sub.ETR[2] = {wb::kNotApplicable};
  }
  QTableWidget exportGrid;
  AssessmentDetails frame;
  frame.LoadAssessmentResult(t, exportGrid);
  for (const AssessmentDetailsChild* child : frame.Children()) {
    for (int col : {5, 8}) {
      EXPECT_EQ(Text(child->Grid(), 1, col), "n/a") << col;
      EXPECT_TRUE(Plain(child->Grid(), 1, col)) << col;
      EXPECT_FALSE(child->Grid()->item(1, col)->data(wb::ui::kFullValueRole).isValid()) << col;
    }
  }
  EXPECT_EQ(Text(&exportGrid, 3, 8), "n/a");
  EXPECT_EQ(Text(&exportGrid, 3, 11), "n/a");
}

TEST(AssessmentDetailsFrame, ANarrowTableAfterAWideOneKeepsTheWideOnesCells) {
  QTableWidget exportGrid;
  AssessmentDetails wide;
  wide.LoadAssessmentResult(AcuteTable(), exportGrid);
  wb::AssessmentResult narrow;
  narrow.Title = "Aquatic Plants";
  narrow.RowCount = 1;
  AssessmentDetails second;
  second.LoadAssessmentResult(narrow, exportGrid);
  // A table without blocks adds its title and header rows only.
  ASSERT_EQ(exportGrid.rowCount(), 6 + 2);
  EXPECT_EQ(Text(&exportGrid, 6, 0), "Aquatic Plants");
  EXPECT_EQ(exportGrid.columnCount(), 12);
  EXPECT_EQ(Text(&exportGrid, 3, 11), "150");
}

// A file dialog that also records the folder and name it proposed.
class ProposingFileDialogs : public wintest::ScriptedFileDialogs {
 public:
  QString SaveFile(QWidget* w, const QString& caption, const QString& dir,
                   const QString& filter) override {
    proposed.push_back(dir);
    if (whileOpen) whileOpen();
    return ScriptedFileDialogs::SaveFile(w, caption, dir, filter);
  }
  std::vector<QString> proposed;
  // Run while the dialog is open (the window changing meanwhile).
  std::function<void()> whileOpen;
};

class ResultPageTest : public wbtest::WorkbenchFixture {
 protected:
  void SetUp() override {
    WorkbenchFixture::SetUp();
    wb::RegisterGoalCalculations(calcs);
    Pra().Services().calculations = &calcs;
    ASSERT_TRUE(wb::LoadProjectSelection(Pra(), *dm, 1));
    manager->SetScopeFromCrop();
    Pra().Application().SetValue("AR", 0.75);
    Pra().Application().SetValue("N", 3);
    ASSERT_NE(Pra().GetAssessment(TopicType::TE)->GetInputState().State, 0);
    calculatedFrom = QDateTime::currentDateTime();
    Pra().GetAssessment(TopicType::TE)->Calculate();
    calculatedTo = QDateTime::currentDateTime();
    dialogs.shown.clear();
    page = std::make_unique<wb::ui::ResultPage>(*manager, settings, Services());
    page->SetClock([] { return QDateTime(QDate(2026, 12, 14), QTime(20, 5, 9)); });
    page->resize(1200, 800);
  }
  wb::ui::UiServices Services() { return {&scripted, &files, &opener, {}}; }
  template <class T = QWidget>
  T* Find(const char* name) const {
    return page->findChild<T*>(name);
  }

  QDateTime calculatedFrom, calculatedTo;
  wb::GoalCalculations calcs;
  wb::ui::Settings settings;
  wintest::ScriptedDialogs scripted;
  ProposingFileDialogs files;
  wintest::RecordingOpener opener;
  std::unique_ptr<wb::ui::ResultPage> page;
  testsupport::ScratchDir dir{"wrp_"};
};

TEST_F(ResultPageTest, ShowsTheHeaderTheTablesColouredByClassAndTheFootnote) {
  wb::CalcResult& last = Pra().GetAssessment(TopicType::TE)->LastResult;
  ASSERT_FALSE(last.AssessmentResults.empty());
  // The calculation (in SetUp) stamped its results while it ran, to the
  // millisecond.
  const auto ms = [](std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  };
  EXPECT_GE(ms(last.CalculatedAt), calculatedFrom.toMSecsSinceEpoch());
  EXPECT_LE(ms(last.CalculatedAt), calculatedTo.toMSecsSinceEpoch());
  // The page shows that stamp: neither its own clock nor the time it is
  // shown at, both of which differ from a stamp of the day before.
  const QDateTime stamp(QDate(2026, 12, 13), QTime(7, 45, 31));
  last.CalculatedAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(stamp.toMSecsSinceEpoch()));
  page->ShowResultDetails(TopicType::TE);

  EXPECT_EQ(Find<QLabel>("lblResults")->text(), "Terrestrial ecosystem");
  EXPECT_EQ(Find<QLabel>("lblRunDate")->text(), "RunTime/Date: 13-12-2026, 07:45:31");
  EXPECT_EQ(Find<QLabel>("lblVersion")->text(), "MORVEL Version: 1.1.1.1.1");
  EXPECT_EQ(Find<QLabel>("lblResultAssessment")->text(), "Protection Goal: Terrestrial ecosystem");
  EXPECT_EQ(Find<QLabel>("lblResultAI")->text(), "Active Ingredient: " + wb::ui::Q(Pra().Pesticide().Name));
  EXPECT_EQ(Find<QLabel>("lblResultApplRate")->text(), "Applied mass single treatment: 0.7500 kg/ha");
  EXPECT_EQ(Find<QLabel>("lblResultApplNo")->text(), "No. of applications: 3");
  EXPECT_EQ(Find<QLabel>("lblResultCrop")->text(), "Crop: " + wb::ui::Q(Pra().Crop().Name));

  // One frame per table, each block's ratios coloured by its class.
  ASSERT_EQ(page->Frames().size(), last.AssessmentResults.size());
  int exportRows = 7 + 2;
  for (std::size_t i = 0; i < last.AssessmentResults.size(); ++i) {
    const wb::AssessmentResult& table = last.AssessmentResults[i];
    AssessmentDetails* frame = page->Frames()[i];
    EXPECT_EQ(frame->objectName(), QString("FrameAssessmentDetails_%1").arg(i + 1));
    EXPECT_EQ(frame->Title()->text(), wb::ui::Q(table.Title));
    exportRows += 2 + 2 * static_cast<int>(table.SubResults.size());
    for (std::size_t k = 0; k < table.SubResults.size(); ++k) {
      const wb::SubAssessmentResult& b = table.SubResults[k];
      const QTableWidget* g = frame->Children()[k]->Grid();
      const int n = static_cast<int>(b.ETR.size());
      for (int r = 0; r < n; ++r) {
        const double etr = b.ETR[static_cast<std::size_t>(r)][0];
        const int col = 3 + n + r;
        if (etr == kMissing || etr <= 0) {
          EXPECT_EQ(Text(g, 1, col), "-");
          EXPECT_TRUE(Plain(g, 1, col));
        } else {
          const QColor want = etr < b.LowerThreshold ? kClass1 : etr <= b.UpperThreshold ? kClass2 : kClass3;
          EXPECT_TRUE(Coloured(g, 1, col, want)) << b.Name << " " << etr;
        }
      }
    }
  }
  const wb::ui::TextGrid ex = page->ExportTexts();
  EXPECT_EQ(ex.RowCount(), exportRows);
  EXPECT_EQ(ex.At(0, 0), "RunTime/Date: ");
  EXPECT_EQ(ex.At(2, 1), "Terrestrial ecosystem");
  EXPECT_EQ(ex.At(3, 0), "Active Ingredient:");
  EXPECT_EQ(ex.At(4, 0), "Applied mass single treatment: ");
  EXPECT_EQ(ex.At(4, 1), "0.7500 kg/ha");
  EXPECT_EQ(ex.At(7, 0), last.AssessmentResults[0].Title);
  EXPECT_EQ(Find<QLabel>("lblFootNotes")->text(), wb::ui::Q(last.Footnote));
  EXPECT_EQ(ex.At(exportRows - 1, 0), last.Footnote);
  EXPECT_EQ(ex.At(exportRows - 2, 0), "");

  // Showing again replaces the frames.
  page->ShowResultDetails(TopicType::TE);
  EXPECT_EQ(page->Frames().size(), last.AssessmentResults.size());
  EXPECT_EQ(page->findChildren<AssessmentDetails*>().size(), last.AssessmentResults.size());
}

// The width of a cell's text as the grid draws it (its own font, else the
// grid's), the widest line of a header.
int TextWidth(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* item = g->item(row, col);
  if (!item) return 0;
  const QVariant f = item->data(Qt::FontRole);
  const QFontMetrics fm(f.isValid() ? f.value<QFont>() : g->font());
  int w = 0;
  for (const QString& line : item->text().split('\n')) w = std::max(w, fm.horizontalAdvance(line));
  return w;
}

// Every shown cell of a grid has the room of its text and the style's
// margins (3 pixels a side), and lies inside the grid.
void ExpectWholeTexts(const QTableWidget* g, const std::string& where) {
  for (int c = 0; c < g->columnCount(); ++c) {
    if (g->isColumnHidden(c)) continue;
    for (int r = 0; r < g->rowCount(); ++r)
      EXPECT_GE(g->columnWidth(c), TextWidth(g, r, c) + 6)
          << where << " row " << r << " column " << c << ": \"" << Text(g, r, c).toStdString() << "\"";
    EXPECT_LE(g->columnViewportPosition(c) + g->columnWidth(c), g->viewport()->width()) << where << " column " << c;
  }
}

// A fresh page, before any resize of the window: every header and value of
// every goal's tables shows whole; a window narrower than the tables
// scrolls them.
TEST_F(ResultPageTest, EveryCellShowsItsWholeTextWhenThePageFirstOpens) {
  const TopicType goals[] = {TopicType::TE, TopicType::BE, TopicType::NT, TopicType::GW, TopicType::BIRD,
                             TopicType::NTTP, TopicType::OI, TopicType::WIO};
  for (TopicType g : goals) Pra().GetAssessment(g)->Calculate();
  page->show();
  for (TopicType g : goals) {
    const std::string goal = wb::AssessmentType2Abbrev(g);
    page->ShowResultDetails(g);
    QApplication::processEvents();
    ASSERT_FALSE(page->Frames().empty()) << goal;
    for (const AssessmentDetails* f : page->Frames()) {
      ExpectWholeTexts(f->HeaderGrid(), goal + " header");
      for (const AssessmentDetailsChild* child : f->Children()) ExpectWholeTexts(child->Grid(), goal + " block");
    }
  }
  // Narrower than its tables: the summary scrolls sideways.
  page->resize(500, 600);
  QApplication::processEvents();
  auto* scroll = Find<QScrollArea>("sbResultsMain");
  EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
  for (const AssessmentDetails* f : page->Frames()) ExpectWholeTexts(f->HeaderGrid(), "narrow");
}

// The scenarios of a goal stand in the order of its tables (the
// groundwater grids 219, 346, 323) in the values grids too.
TEST_F(ResultPageTest, ScenariosInTheOrderOfTheTables) {
  Pra().GetAssessment(TopicType::GW)->Calculate();
  page->ShowVariableValues(TopicType::GW);
  for (const char* name : {"sgOutputVarVals", "sgAllVarVals"}) {
    auto* g = Find<QTableWidget>(name);
    std::map<std::string, std::vector<std::string>> grids;
    for (int r = 1; r < g->rowCount(); ++r) {
      const std::string var = Text(g, r, 2).toStdString();
      const auto hash = var.find('#');
      if (hash != std::string::npos) grids[var.substr(0, hash)].push_back(var.substr(hash + 1));
    }
    EXPECT_FALSE(grids.empty()) << name;
    for (const auto& [base, order] : grids)
      EXPECT_EQ(order, (std::vector<std::string>{"219", "346", "323"})) << name << " " << base;
  }
}

// The workbook holds each value to all its digits, at least those the
// window shows, on both sheets.
TEST_F(ResultPageTest, ExportHoldsEveryDigitTheWindowShows) {
  page->ShowResultDetails(TopicType::TE);
  page->ShowVariableValues(TopicType::TE);
  const double etr = Pra().GetAssessment(TopicType::TE)->Scenario().GetValue("ETR_SOIL_A");
  ASSERT_GT(etr, 0);
  auto holds = [etr](const wb::ui::TextGrid& grid) {
    int found = 0;
    for (const auto& row : grid.rows)
      for (const std::string& cell : row) {
        double v = 0;
        const auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
        if (ec != std::errc() || end != cell.data() + cell.size() || std::abs(v - etr) > 1e-3 * etr) continue;
        EXPECT_NEAR(v, etr, 1e-13 * etr) << cell;
        ++found;
      }
    return found;
  };
  EXPECT_GT(holds(page->ExportTexts()), 0);
  EXPECT_GT(holds(page->AllValuesTexts()), 0);
}

TEST_F(ResultPageTest, IncompleteInputsShowNoTablesAndUndefinedHeaders) {
  Pra().Application().SetValue("AR", kMissing);
  Pra().Application().SetValue("N", kMissing);
  ASSERT_EQ(Pra().GetAssessment(TopicType::TE)->GetInputState().State, 0);
  page->ShowResultDetails(TopicType::TE);
  EXPECT_TRUE(page->Frames().empty());
  EXPECT_EQ(Find<QLabel>("lblResultApplRate")->text(), "Applied mass single treatment: UNDEFINED kg/ha");
  EXPECT_EQ(Find<QLabel>("lblResultApplNo")->text(), "No. of applications: UNDEFINED");
  const wb::ui::TextGrid ex = page->ExportTexts();
  EXPECT_EQ(ex.RowCount(), 9);
  EXPECT_EQ(ex.At(4, 0), "Applied mass single treatment: UNDEFINED kg/ha");
  EXPECT_EQ(ex.At(4, 1), "");
}

TEST_F(ResultPageTest, ValuesGridsAndLog) {
  Pra().Application().SetValue("N", kMissing);
  Pra().GetAssessment(TopicType::TE)->Calculate();
  page->ShowVariableValues(TopicType::TE);

  auto* all = Find<QTableWidget>("sgAllVarVals");
  EXPECT_EQ(Text(all, 1, 3), "Pesticide:");
  EXPECT_EQ(Text(all, 1, 6), wb::ui::Q(Pra().Pesticide().Name));
  int nRow = -1, arRow = -1;
  for (int r = 2; r < all->rowCount(); ++r) {
    if (Text(all, r, 2) == "N") nRow = r;
    if (Text(all, r, 2) == "AR") arRow = r;
  }
  ASSERT_GT(nRow, 0);
  ASSERT_GT(arRow, 0);
  EXPECT_EQ(Text(all, nRow, 4), "*undefined*");
  EXPECT_EQ(Text(all, arRow, 4), "0.75");
  EXPECT_EQ(Text(all, arRow, 1), "AP");
  EXPECT_EQ(Text(all, arRow, 5), "kg/ha");
  EXPECT_EQ(Text(all, 2, 0), "INPUT");
  // The type only where it changes.
  for (int r = 3; r < all->rowCount(); ++r) {
    const QString t = Text(all, r, 0);
    if (!t.isEmpty()) {
      for (int up = r - 1; up >= 2; --up)
        if (!Text(all, up, 0).isEmpty()) {
          EXPECT_NE(Text(all, up, 0), t) << r;
          break;
        }
    }
  }
  // Topic and name columns hidden outside the advanced mode.
  EXPECT_TRUE(all->isColumnHidden(1));
  EXPECT_TRUE(all->isColumnHidden(2));
  auto* outputs = Find<QTableWidget>("sgOutputVarVals");
  EXPECT_GT(outputs->rowCount(), 1);
  EXPECT_TRUE(outputs->isColumnHidden(2));

  // The missing number of applications is in the log.
  auto* log = Find<QPlainTextEdit>("mmLog");
  const QStringList lines = log->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[0], "Errors occurred!");
  EXPECT_EQ(lines[1], QString(38, '-'));
  EXPECT_TRUE(log->toPlainText().contains("N")) << log->toPlainText().toStdString();
  EXPECT_TRUE(log->isVisibleTo(Find("JvRollOutLog")));

  // In the advanced mode, at least 50 and 100 wide and every name whole.
  settings.AdvancedMode = true;
  page->ShowVariableValues(TopicType::TE);
  EXPECT_FALSE(all->isColumnHidden(1));
  EXPECT_GE(all->columnWidth(1), 50);
  EXPECT_GE(all->columnWidth(2), 100);
  for (int r = 1; r < all->rowCount(); ++r)
    EXPECT_GE(all->columnWidth(2), all->fontMetrics().horizontalAdvance(Text(all, r, 2)) + 6) << Text(all, r, 2).toStdString();
}

TEST_F(ResultPageTest, ExportWritesBothSheetsAndOffersToOpenTheFile) {
  Pra().Pesticide().Name = "Alpha/zin:X";
  page->ShowResultDetails(TopicType::TE);
  page->ShowVariableValues(TopicType::TE);
  settings.ExportFolder = wb::ui::Q(dir.Path().string());
  const fs::path file = dir.Path() / "results";
  files.answers.push_back(wb::ui::Q(file.string()));
  scripted.answers.push_back(wb::DialogAnswer::Yes);
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);

  ASSERT_EQ(files.proposed.size(), 1u);
  const QString proposed = files.proposed[0];
  EXPECT_TRUE(proposed.endsWith("/Alpha#zin#X-" + wb::ui::Q(Pra().Crop().Name) +
                                "-Terrestrial ecosystem_20261214_200509.xlsx"))
      << proposed.toStdString();
  EXPECT_EQ(files.captions[0], "Name of export file");
  EXPECT_EQ(files.filters[0], "Excel files (*.xlsx)");
  ASSERT_EQ(scripted.Texts(), std::vector<std::string>{"Ready exporting!\n\rOpen file?"});
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0].toLocalFile().toStdString(), file.string() + ".xlsx");
  EXPECT_EQ(settings.ExportFolder.toStdString(), dir.Path().string() + "/");
  EXPECT_TRUE(Find("btnExportResults")->isEnabled());

  const auto book = wb::ui::ReadWorkbook(file.string() + ".xlsx");
  ASSERT_EQ(book.SheetNames(), (std::vector<std::string>{"All values", "Summary"}));
  EXPECT_EQ(book.sheets[0].Text(1, 3), "Pesticide:");
  EXPECT_EQ(book.sheets[1].Text(0, 0), "RunTime/Date: ");
  EXPECT_EQ(book.sheets[1].Text(2, 1), "Terrestrial ecosystem");
  EXPECT_EQ(book.sheets[1].Text(7, 0),
            Pra().GetAssessment(TopicType::TE)->LastResult.AssessmentResults.at(0).Title);
}

// The rate of the header and of the Summary sheet (B5) tells every rate
// the window accepts apart from its neighbours: never rounded to 4
// decimals, still with 4 decimals where it has fewer.
TEST_F(ResultPageTest, TheRateInTheHeaderAndTheSummarySheetKeepsItsDigits) {
  page->ShowVariableValues(TopicType::TE);
  const struct {
    double rate;
    const char* shown;
  } cases[] = {
      {0.0001, "0.0001"}, {0.00125, "0.00125"}, {0.0001234, "0.0001234"}, {0.00012345, "0.00012345"},
      {0.5, "0.5000"},    {12.5, "12.5000"},  {12.345, "12.3450"},      {99.999, "99.9990"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Pra().Application().SetValue("AR", c.rate);
    page->ShowResultDetails(TopicType::TE);
    const std::string text = std::string(c.shown) + " kg/ha";
    EXPECT_EQ(Find<QLabel>("lblResultApplRate")->text().toStdString(), "Applied mass single treatment: " + text);
    EXPECT_EQ(page->ExportTexts().At(4, 1), text);
    const fs::path file = dir.Path() / ("rate" + std::to_string(++n) + ".xlsx");
    files.answers.push_back(wb::ui::Q(file.string()));
    scripted.answers.push_back(wb::DialogAnswer::No);
    QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
    const auto book = wb::ui::ReadWorkbook(file);
    const wb::ui::WorkbookSheetData* summary = book.Find("Summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->Text(4, 0), "Applied mass single treatment: ");
    EXPECT_EQ(summary->Text(4, 1), text);
  }
}

// The aquatic goal's values as the window's tables and the Summary sheet
// give them: a scenario the crop does not have is "n/a" in the values grid
// and on the All values sheet; the first application date is a date cell
// there (1 June 2001, day 37043), shown as a date in the window.
TEST_F(ResultPageTest, TheAllValuesSheetSaysNotApplicableAndHoldsTheDateAsADate) {
  for (const char* e : {"LEC50_F", "LEC50_I", "NOEC_F", "NOEC_I", "EC50_A"}) Pra().Pesticide().SetValue(e, 1.0);
  Pra().PRZMDRESKAcalcResults = {{5.0, 2.0}, {2.0, 1.0}, {wb::kNotApplicable, wb::kNotApplicable}};
  wb::ChainEnvironment env;
  wb::CalcResult aq;
  wb::CalcAquaticRisk(Pra(), aq, env);
  Pra().GetAssessment(TopicType::AQ)->LastResult = aq;
  settings.AdvancedMode = true;
  page->ShowResultDetails(TopicType::AQ);
  page->ShowVariableValues(TopicType::AQ);

  // The window: the tables' "n/a" and the values grid's.
  const QTableWidget* acute = page->Frames().at(0)->Children().at(0)->Grid();
  bool tableSaysNa = false;
  for (int c = 0; c < acute->columnCount(); ++c) tableSaysNa = tableSaysNa || Text(acute, 1, c) == "n/a";
  EXPECT_TRUE(tableSaysNa);
  const QTableWidget* all = Find<QTableWidget>("sgAllVarVals");
  std::map<std::string, int> rowOf;
  for (int r = 1; r < all->rowCount(); ++r) rowOf[Text(all, r, 2).toStdString()] = r;
  for (const char* name : {"PEC_AQ#217", "ETR_F_A#217"}) {
    ASSERT_TRUE(rowOf.count(name)) << name;
    EXPECT_EQ(Text(all, rowOf[name], 4).toStdString(), "n/a") << name;
  }
  ASSERT_TRUE(rowOf.count("PEC_AQ#191"));
  EXPECT_EQ(Text(all, rowOf["PEC_AQ#191"], 4).toStdString(), "5");
  ASSERT_TRUE(rowOf.count("AP_STARTDATE"));
  EXPECT_EQ(Text(all, rowOf["AP_STARTDATE"], 4).toStdString(), "2001-06-01");

  const fs::path file = dir.Path() / "aquatic.xlsx";
  files.answers.push_back(wb::ui::Q(file.string()));
  scripted.answers.push_back(wb::DialogAnswer::No);
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
  const auto book = wb::ui::ReadWorkbook(file);
  const wb::ui::WorkbookSheetData* values = book.Find("All values");
  ASSERT_NE(values, nullptr);
  std::map<std::string, int> sheetRow;
  for (int r = 0; r < values->RowCount(); ++r) sheetRow[values->Text(r, 2)] = r;
  for (const char* name : {"PEC_AQ#217", "ETR_F_A#217"}) {
    ASSERT_TRUE(sheetRow.count(name)) << name;
    EXPECT_EQ(values->Text(sheetRow[name], 4), "n/a") << name;
  }
  ASSERT_TRUE(sheetRow.count("AP_STARTDATE"));
  const wb::ui::WorkbookCellData* date = values->Cell(sheetRow["AP_STARTDATE"], 4);
  ASSERT_NE(date, nullptr);
  EXPECT_TRUE(date->is_number);
  EXPECT_TRUE(date->is_date);
  EXPECT_EQ(date->text, "37043");
  // A number stays a plain number.
  const wb::ui::WorkbookCellData* pec = values->Cell(sheetRow["PEC_AQ#191"], 4);
  ASSERT_NE(pec, nullptr);
  EXPECT_TRUE(pec->is_number);
  EXPECT_FALSE(pec->is_date);
}

// The goals of the model chain on the real programs of this build: the
// result page's header, its Log and the Summary and All values sheets say
// with how many applications the results were computed, beside the scheme's
// own N. More than 8 ran with 8 and say why: the aquatic goal names its own
// limit, the surface-water goal the model chain's; 8 or fewer claim no cap,
// and one application is one. The cap's warning comes with the run; results
// read again from the last run (inputs unchanged) say the same beside N
// without a warning.
struct ApplicationsCase {
  int n;              // the scheme's N
  int ran;            // applications a season the scenarios ran with
  const char* computedAq;
  const char* computedSw;
};
void PrintTo(const ApplicationsCase& c, std::ostream* os) { *os << "N" << c.n; }

// The result page of the goals of the model chain, run on the programs of
// this build.
class ChainResultPageTest : public ResultPageTest {
 protected:
  // The results of both goals of the chain, as the project's calculation
  // gives them.
  void CalculateChainGoals(bool runModels) {
    Pra().RunModels = runModels;
    Pra().PRZMDRESKAcalcResults.clear();
    wb::CalcResult aq, sw;
    wb::CalcAquaticRisk(Pra(), aq, env);
    Pra().GetAssessment(TopicType::AQ)->LastResult = aq;
    wb::CalcSurfacewaterRisk(Pra(), sw, env);
    Pra().GetAssessment(TopicType::SW)->LastResult = sw;
    Pra().RunModels = false;
  }
  // The page of the goal exported and read back.
  wb::ui::WorkbookData Export(TopicType goal, const std::string& name) {
    page->ShowResultDetails(goal);
    page->ShowVariableValues(goal);
    const fs::path file = dir.Path() / (name + ".xlsx");
    files.answers.push_back(wb::ui::Q(file.string()));
    scripted.answers.push_back(wb::DialogAnswer::No);
    QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
    return wb::ui::ReadWorkbook(file);
  }
  wb::ProjectChainHost host{&dialogs};
  wb::ChainEnvironment env;
};

class ResultPageApplications : public ChainResultPageTest,
                               public ::testing::WithParamInterface<ApplicationsCase> {};

TEST_P(ResultPageApplications, TheResultsSayTheApplicationsComputed) {
  const ApplicationsCase& c = GetParam();
  const bool capped = c.n > 8;
  const auto applications = [&c](TopicType goal) {
    return "No. of applications: " + std::to_string(c.n) + " (" +
           (goal == TopicType::AQ ? c.computedAq : c.computedSw) + ")";
  };
  const std::string cap =
      "Maximum value for N (number of applications) in Aquatic protection goal is 8 because of use of PRZM "
      "model.\nN will be set to 8.";
  env.settings = wbtest::DeployChainData(dbs.Dir() / "deploy");
  env.host = &host;
  Pra().Application().SetValue("N", c.n);
  Pra().Application().SetValue("I", 10);
  dialogs.shown.clear();
  CalculateChainGoals(true);
  ASSERT_TRUE(Pra().GetAssessment(TopicType::AQ)->Scenario().Messages().empty())
      << Pra().GetAssessment(TopicType::AQ)->Scenario().Messages().front();
  // The cap's warning, once a run; the applications that ran in each of 33 years.
  EXPECT_EQ(dialogs.Texts(), capped ? std::vector<std::string>{cap} : std::vector<std::string>{});
  EXPECT_NE(testsupport::ReadText(env.settings.PrzmFolder() / "191/POTATOES/1/191-POT-1.INP")
                .find(std::to_string(33 * c.ran) + " applications"),
            std::string::npos);

  for (const TopicType goal : {TopicType::AQ, TopicType::SW}) {
    const std::string what = wb::AssessmentType2Abbrev(goal);
    SCOPED_TRACE(what);
    const std::string computed = goal == TopicType::AQ ? c.computedAq : c.computedSw;
    const wb::ui::WorkbookData book = Export(goal, what + std::to_string(c.n));
    EXPECT_EQ(Find<QLabel>("lblResultApplNo")->text().toStdString(), applications(goal));
    // Summary sheet: the scheme's N in B6, the applications computed beside it.
    const wb::ui::WorkbookSheetData* summary = book.Find("Summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->Text(5, 0), "No. of applications: ");
    EXPECT_EQ(summary->Text(5, 1), std::to_string(c.n));
    EXPECT_EQ(summary->Text(5, 2), computed);
    // All values sheet: the row below the scheme's N.
    const wb::ui::WorkbookSheetData* values = book.Find("All values");
    ASSERT_NE(values, nullptr);
    int nRow = -1;
    for (int r = 0; r < values->RowCount(); ++r)
      if (values->Text(r, 2) == "N") nRow = r;
    ASSERT_GE(nRow, 0);
    EXPECT_EQ(values->Text(nRow, 4), std::to_string(c.n));
    EXPECT_EQ(values->Text(nRow + 1, 3), "Applications computed");
    EXPECT_EQ(values->Text(nRow + 1, 4), std::to_string(c.ran));
    EXPECT_EQ(values->Text(nRow + 1, 6), computed);
    // The Log says the cap, and only where there is one.
    const std::string log = Find<QPlainTextEdit>("mmLog")->toPlainText().toStdString();
    EXPECT_EQ(log.find(applications(goal)) != std::string::npos, capped) << log;
    if (!capped) {
      EXPECT_EQ(log.find("computed with"), std::string::npos) << log;
    }
  }

  // Read again from the last run: the same statement, and no warning.
  dialogs.shown.clear();
  CalculateChainGoals(false);
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;
  for (const TopicType goal : {TopicType::AQ, TopicType::SW}) {
    const std::string what = wb::AssessmentType2Abbrev(goal);
    SCOPED_TRACE(what);
    const wb::ui::WorkbookData book = Export(goal, "reused" + what + std::to_string(c.n));
    EXPECT_EQ(Find<QLabel>("lblResultApplNo")->text().toStdString(), applications(goal));
    ASSERT_NE(book.Find("Summary"), nullptr);
    EXPECT_EQ(book.Find("Summary")->Text(5, 2), goal == TopicType::AQ ? c.computedAq : c.computedSw);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, ResultPageApplications,
    ::testing::Values(
        ApplicationsCase{1, 1, "results computed with 1 application", "results computed with 1 application"},
        ApplicationsCase{8, 8, "results computed with 8 applications", "results computed with 8 applications"},
        ApplicationsCase{9, 8, "results computed with 8 applications, the most the Aquatic protection goal takes",
                         "results computed with 8 applications, the most the model chain takes"},
        ApplicationsCase{20, 8, "results computed with 8 applications, the most the Aquatic protection goal takes",
                         "results computed with 8 applications, the most the model chain takes"}),
    [](const auto& info) { return "N" + std::to_string(info.param.n); });

// A pass in which only some scenarios gave their concentrations still says,
// on the page's header, its Log, the Summary and the All values sheets, with
// how many applications the results were computed; a pass in which none did
// says it nowhere, not even the cap of a scheme of 20: the header shows the
// scheme's N alone.
struct FaultyPassCase {
  const char* name;
  const char* removed;  // under the deployment folder
  bool computed;        // a scenario gave its concentrations
};
void PrintTo(const FaultyPassCase& c, std::ostream* os) { *os << c.name; }

class ResultPageFaultyPass : public ChainResultPageTest, public ::testing::WithParamInterface<FaultyPassCase> {};

TEST_P(ResultPageFaultyPass, SaysTheApplicationsComputedOnlyWhereAResultWasComputed) {
  const FaultyPassCase& c = GetParam();
  env.settings = wbtest::DeployChainData(dbs.Dir() / "deploy");
  env.host = &host;
  fs::remove(env.settings.root / c.removed);
  Pra().Application().SetValue("N", 20);
  Pra().Application().SetValue("I", 10);
  CalculateChainGoals(true);
  ASSERT_EQ(Pra().PRZMDRESKAcalcResults.size(), 3u);
  EXPECT_EQ(Pra().PRZMDRESKAcalcResults[0][0] != wb::kMissing, c.computed);
  EXPECT_EQ(Pra().PRZMDRESKAcalcResults[2][0], wb::kMissing);

  for (const TopicType goal : {TopicType::AQ, TopicType::SW}) {
    const std::string what = wb::AssessmentType2Abbrev(goal);
    SCOPED_TRACE(what);
    const std::string computed =
        std::string("results computed with 8 applications, the most ") +
        (goal == TopicType::AQ ? "the Aquatic protection goal takes" : "the model chain takes");
    const std::string applications = "No. of applications: 20" + (c.computed ? " (" + computed + ")" : "");
    const wb::ui::WorkbookData book = Export(goal, what + c.name);
    EXPECT_EQ(Find<QLabel>("lblResultApplNo")->text().toStdString(), applications);
    const std::string log = Find<QPlainTextEdit>("mmLog")->toPlainText().toStdString();
    EXPECT_EQ(log.find(computed) != std::string::npos, c.computed) << log;
    EXPECT_EQ(log.find("computed with") != std::string::npos, c.computed) << log;
    const wb::ui::WorkbookSheetData* summary = book.Find("Summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->Text(5, 0), "No. of applications: ");
    EXPECT_EQ(summary->Text(5, 1), "20");
    EXPECT_EQ(summary->Text(5, 2), c.computed ? computed : "");
    const wb::ui::WorkbookSheetData* values = book.Find("All values");
    ASSERT_NE(values, nullptr);
    int computedRows = 0;
    for (int r = 0; r < values->RowCount(); ++r) {
      if (values->Text(r, 3) != "Applications computed") continue;
      ++computedRows;
      EXPECT_EQ(values->Text(r, 4), "8");
      EXPECT_EQ(values->Text(r, 6), computed);
    }
    EXPECT_EQ(computedRows, c.computed ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deployment, ResultPageFaultyPass,
    ::testing::Values(FaultyPassCase{"SomeScenariosGaveResults", "PRZM/217/POTATOES/1/postproc.inp", true},
                      FaultyPassCase{"NoScenarioGaveResults", "PRZM/Meteo/373_pot.crypt", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultPageTest, AFailedExportIsReportedAndNothingIsOffered) {
  page->ShowResultDetails(TopicType::TE);
  page->ShowVariableValues(TopicType::TE);
  const fs::path taken = dir.Path() / "taken.xlsx";
  fs::create_directory(taken);
  files.answers.push_back(wb::ui::Q(taken.string()));
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
  ASSERT_EQ(scripted.shown.size(), 1u);
  EXPECT_EQ(scripted.shown[0].kind, wb::DialogKind::Error);
  EXPECT_NE(scripted.shown[0].text.find("taken.xlsx"), std::string::npos);
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(Find("btnExportResults")->isEnabled());
  EXPECT_TRUE(fs::is_directory(taken));
}

// The page emptied (the goal's results gone with a changed selection)
// shows no log of the results before.
TEST_F(ResultPageTest, NoResultsShowNoLogOfTheResultsBefore) {
  Pra().Application().SetValue("N", kMissing);
  Pra().GetAssessment(TopicType::TE)->Calculate();
  page->ShowResultDetails(TopicType::TE);
  page->ShowVariableValues(TopicType::TE);
  auto* log = Find<QPlainTextEdit>("mmLog");
  ASSERT_TRUE(log->toPlainText().startsWith("Errors occurred!"));
  ASSERT_FALSE(page->ShowsNoResults());
  page->Renew();  // incomplete inputs: the goal has no results
  EXPECT_TRUE(page->ShowsNoResults());
  EXPECT_TRUE(Find("lblNoResults")->isVisibleTo(page.get()));
  EXPECT_EQ(log->toPlainText(), "");
  EXPECT_FALSE(log->isVisibleTo(Find("JvRollOutLog")));
}

// The page is emptied while the export asks for its file: the export,
// cancelled or given a file, writes nothing, and its button stays shut as
// the emptied page's is.
class ExportWhoseResultsGo : public ResultPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExportWhoseResultsGo, WritesNothingAndItsButtonStaysShut) {
  const bool fileGiven = GetParam();
  page->ShowResultDetails(TopicType::TE);
  page->ShowVariableValues(TopicType::TE);
  ASSERT_TRUE(Find("btnExportResults")->isEnabled());
  const fs::path file = dir.Path() / "results.xlsx";
  files.answers.push_back(fileGiven ? wb::ui::Q(file.string()) : QString());
  files.whileOpen = [this] {
    Pra().Application().SetValue("AR", kMissing);
    page->Renew();
  };
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
  EXPECT_TRUE(page->ShowsNoResults());
  EXPECT_FALSE(Find("btnExportResults")->isEnabled());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_EQ(scripted.Texts(), fileGiven ? std::vector<std::string>{"No results for the current selection: nothing was exported."}
                                        : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Answers, ExportWhoseResultsGo, ::testing::Bool(),
                         [](const auto& i) { return std::string(i.param ? "FileGiven" : "Cancelled"); });

// On a full disk the export says which file, that the disk is full and
// that the workbook was not saved; an older file of that name stays.
TEST_F(ResultPageTest, AnExportOntoAFullDiskIsSaidInWords) {
  const fs::path folder = dir.Path() / "disk";
  fs::create_directory(folder);
  testsupport::SmallDisk disk(folder, 1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  page->ShowResultDetails(TopicType::TE);
  page->ShowVariableValues(TopicType::TE);
  const fs::path file = folder / "results.xlsx";
  std::ofstream(file) << "an older export";
  ASSERT_TRUE(disk.Fill(0));
  files.answers.push_back(wb::ui::Q(file.string()));
  scripted.answers.push_back(wb::DialogAnswer::Yes);  // replace the older file
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
  ASSERT_EQ(scripted.shown.size(), 2u);
  EXPECT_EQ(scripted.shown[1].kind, wb::DialogKind::Error);
  EXPECT_EQ(scripted.shown[1].text, "Cannot write the workbook \"" + file.string() +
                                        "\": the disk is full (no space left on device). The workbook was not saved.");
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_TRUE(Find("btnExportResults")->isEnabled());
  EXPECT_EQ(testsupport::ReadText(file), "an older export");
}

}  // namespace

namespace {

using ResultPageInWindow = wintest::MainWindowFixture;

TEST_F(ResultPageInWindow, ResultsButtonPageAndExportThroughTheWholeWindow) {
  StartOnCopies();
  ChooseProject("Example: potatoes");
  QWidget* te = Find("frameAssessmentTERR");
  ASSERT_NE(te, nullptr);
  auto* results = te->findChild<QToolButton*>("btnResults");
  ASSERT_TRUE(results && results->isEnabled());
  QTest::mouseClick(results, Qt::LeftButton);
  EXPECT_EQ(window->CurrentPage(), "tsResults");
  const wb::CalcResult& last = context->manager->PRA()->GetAssessment(TopicType::TE)->LastResult;
  ASSERT_FALSE(last.AssessmentResults.empty());
  EXPECT_EQ(window->Results()->Frames().size(), last.AssessmentResults.size());
  EXPECT_EQ(Find<QLabel>("lblResults")->text(), "Terrestrial ecosystem");

  // The export; its folder is remembered in the settings file.
  const std::filesystem::path folder = Scratch() / "exports";
  std::filesystem::create_directories(folder);
  services.files.answers.push_back(wb::ui::Q((folder / "te.xlsx").string()));
  services.dialogs.answers.push_back(wb::DialogAnswer::No);
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.Saw("Ready exporting!"));
  EXPECT_TRUE(services.opener.opened.empty());
  const auto book = wb::ui::ReadWorkbook(folder / "te.xlsx");
  ASSERT_EQ(book.SheetNames(), (std::vector<std::string>{"All values", "Summary"}));
  EXPECT_EQ(book.sheets[1].Text(7, 0), last.AssessmentResults[0].Title);
  CloseWithYes();
  EXPECT_NE(IniText().find("ExportFolder=" + folder.string() + "/"), std::string::npos) << IniText();
}

TEST_F(ResultPageInWindow, TheResultsOfAGoalOpenTheResultPage) {
  StartOnCopies();
  window->ShowResultDetails(TopicType::TE);
  EXPECT_EQ(window->CurrentPage(), "tsResults");
  auto* page = window->Page("tsResults")->findChild<wb::ui::ResultPage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page, window->Results());
  auto* goal = window->findChild<QLabel*>("lblResultAssessment");
  ASSERT_NE(goal, nullptr);
  EXPECT_TRUE(goal->text().startsWith("Protection Goal: "));
  EXPECT_NE(window->findChild<QPushButton*>("btnExportResults"), nullptr);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  CloseWithYes();
}

}  // namespace
