// The comparison columns and page: texts handed to other programs (CSV
// quoting, formula-looking texts neutralised, numbers kept), a column on a
// stored project against the same project loaded on its own, "Clear", a
// scenario choice, the lamps, copy, CSV and workbook of a result grid, and
// the hidden page: three columns compared and exported to one sheet, the
// replace question, lists read again after a save, a lamp opening its page.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/window/main_window_fixture.h"
#include "tests/window/project_fixture.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/number_text.h"
#include "workbench/domain/project.h"
#include "workbench/domain/project_selection.h"
#include "workbench/ui/comparison/comparison_column.h"
#include "workbench/ui/comparison/comparison_page.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/scenario_selection.h"
#include "workbench/ui/shell/main_window.h"
#include "workbench/workbook/workbook_reader.h"

namespace fs = std::filesystem;
using wb::TopicType;
using wb::kMissing;
using wb::ui::ComparisonColumn;
using wb::ui::ComparisonPage;
using wb::ui::ComparisonResults;
using wb::ui::Led;
using wb::ui::LookupCombo;
using wb::ui::ScenarioSelection;
using wb::ui::TextGrid;

namespace {

// A number as a workbook cell holds it, read the same in every locale.
double Number(const std::string& text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << "not a number: " << text;
  return v;
}

// A choice of the user in a look-up list.
void ChooseId(LookupCombo* c, std::int64_t id) {
  // ASSERT_NE and ASSERT_GE in a void helper return only from this helper, so a missing row stops
  // the choice but not the calling test.
  ASSERT_NE(c, nullptr);
  const int i = c->findData(QVariant::fromValue<qlonglong>(id));
  ASSERT_GE(i, 0) << "no row with id " << id;
  c->setCurrentIndex(i);
  // setCurrentIndex alone does not emit activated, which a QComboBox sends only on a user's pick,
  // so the signal is emitted by hand to run the handlers a real choice would run.
  emit c->activated(i);
}

QString Cell(const QTableWidget* g, int row, int col) {
  // A cell without an item reads as an empty QString, so an unset cell and a blank one compare
  // alike.
  const QTableWidgetItem* item = g->item(row, col);
  return item ? item->text() : QString();
}

bool Bold(const QTableWidget* g, int row) {
  // Only the label in column 0 is checked, as the marker of the whole row's weight.
  const QTableWidgetItem* item = g->item(row, 0);
  return item && item->font().bold();
}

TextGrid Grid(std::vector<std::vector<std::string>> rows) {
  TextGrid g;
  g.rows = std::move(rows);
  return g;
}

// Fills a result frame's grid by hand.
void FillGrid(ComparisonResults& r, const TextGrid& g) {
  // The table is sized before the items go in, because QTableWidget::setItem ignores a cell
  // outside rowCount × columnCount; the table takes ownership of each new item.
  QTableWidget* t = r.Grid();
  t->setRowCount(g.RowCount());
  t->setColumnCount(g.ColumnCount());
  for (int row = 0; row < g.RowCount(); ++row)
    for (int c = 0; c < g.ColumnCount(); ++c) t->setItem(row, c, new QTableWidgetItem(wb::ui::Q(g.At(row, c))));
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts for other programs

TEST(ComparisonTexts, CsvFieldsFollowRfc4180) {
  // Each case pairs a cell with the CSV field CsvField must make: enclosed in quotes when it holds
  // a comma, quote, LF or CR LF, with inner quotes doubled, and otherwise unchanged.
  const struct {
    const char* name;
    std::string cell;
    std::string field;
  } cases[] = {
      {"plain text stays", "Fish acute", "Fish acute"},
      {"empty stays empty", "", ""},
      {"a comma is enclosed", "PEC, max", "\"PEC, max\""},
      {"inner quotes are doubled", "the \"worst\" case", "\"the \"\"worst\"\" case\""},
      {"a line feed is enclosed", "first\nsecond", "\"first\nsecond\""},
      {"a CR LF is enclosed", "first\r\nsecond", "\"first\r\nsecond\""},
      {"a number stays", "1.5E-05", "1.5E-05"},
      {"quote, comma and break together", "a,\"b\"\nc", "\"a,\"\"b\"\"\nc\""},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE puts the case's name on any failure inside this pass, since every case runs
    // through the same expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wb::ui::CsvField(c.cell), c.field);
  }
  // Rows end with CR LF; an empty cell keeps its place.
  EXPECT_EQ(wb::ui::CsvText(Grid({{"Label", "1,5", "mg/L"}, {"", "*undefined*", "say \"x\""}})),
            "Label,\"1,5\",mg/L\r\n,*undefined*,\"say \"\"x\"\"\"\r\n");
}

TEST(ComparisonTexts, FormulaLookingTextIsNeutralisedAndNumbersStayNumbers) {
  // The cases show the rule: a text whose first character is =, +, -, @, tab or CR gets a leading
  // apostrophe, unless the whole text is one finite number ("-1.5", "+2") or a lone "-"; "+-5" and
  // "-INF" fail as numbers and are quoted.
  const struct {
    const char* name;
    std::string cell;
    std::string neutral;
  } cases[] = {
      {"equals sign", "=1+2", "'=1+2"},
      {"plus sign", "+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"minus sign", "-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
      {"at sign", "@SUM(A1:A2)", "'@SUM(A1:A2)"},
      {"tab first", "\t=1", "'\t=1"},
      {"carriage return first", "\r=1+2", "'\r=1+2"},
      {"two signs are no number", "+-5", "'+-5"},
      {"negative number", "-1.5", "-1.5"},
      {"negative exponent number", "-3.2E-05", "-3.2E-05"},
      {"signed positive number", "+2", "+2"},
      {"plain number", "250", "250"},
      {"minus infinity is no number", "-INF", "'-INF"},
      {"lone minus (a unit)", "-", "-"},
      {"undefined mark", "*undefined*", "*undefined*"},
      {"sign inside the text", "a=b", "a=b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wb::ui::NeutraliseFormula(c.cell), c.neutral);
  }
  // Neutralising comes before quoting: the apostrophe lands inside the enclosing quotes, and the
  // inner quotes of the formula are doubled.
  EXPECT_EQ(wb::ui::CsvField("=HYPERLINK(\"http://x\",\"y\")"), "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
  // For the clipboard the cells are neutralised and joined by tabs, a tab inside a cell becomes a
  // space so it cannot split the cell, and the row ends with CR LF; "-4" is a number and keeps its
  // sign unquoted.
  EXPECT_EQ(wb::ui::ClipboardText(Grid({{"=cmd", "-4", "a\tb"}})), "'=cmd\t-4\ta b\r\n");
}

// ---------------------------------------------------------------------------
// A column on the shipped databases

class ComparisonColumnTest : public wintest::ProjectFixture {
 protected:
  void SetUp() override {
    // The base fixture must run first: it makes the manager whose variables and services the
    // column is built on.
    ProjectFixture::SetUp();
    column = std::make_unique<ComparisonColumn>(*manager, Services());
    column->Init(manager->GetService()->Variables());
  }
  void TearDown() override {
    // No test here expects a dialog, so any dialog recorded by the fake services fails the test
    // with its text.
    for (const auto& e : ui.dialogs.shown) ADD_FAILURE() << "dialog: " << e.text;
  }
  wb::Project& Col() { return *column->ColumnProject(); }
  // The text of the grid row of a goal that shows the variable, among the
  // result rows or among the input rows below them.
  QString RowText(TopicType goal, const char* name, bool result) {
    const ComparisonResults* r = column->Results(goal);
    const std::string label = Var(name).Label;
    // Result rows fill [0, ResultRowCount) and input rows fill [ResultRowCount, rowCount), so the
    // flag picks which range is searched for the variable's label.
    const int first = result ? 0 : r->ResultRowCount();
    const int end = result ? r->ResultRowCount() : r->Grid()->rowCount();
    // The first row whose label matches wins; its value column (1) is returned.
    for (int row = first; row < end; ++row)
      if (Cell(r->Grid(), row, 0).toStdString() == label) return Cell(r->Grid(), row, 1);
    ADD_FAILURE() << "no row " << name;
    return {};
  }
  double ResultValue(TopicType goal, const char* name) {
    const QString text = RowText(goal, name, true);
    bool ok = false;
    const double v = text.toDouble(&ok);
    EXPECT_TRUE(ok) << name << ": " << text.toStdString();
    return v;
  }
  std::string InputText(TopicType goal, const char* name) { return RowText(goal, name, false).toStdString(); }

  std::unique_ptr<ComparisonColumn> column;
};

TEST_F(ComparisonColumnTest, StoredProjectGivesTheResultsOfThatProject) {
  // Project id 1 of the shipped main database, the example on potatoes.
  ChooseId(column->ProjectLookup(), 1);
  // The project row's items: Alphazin, three sprays, potatoes, default scenarios.
  EXPECT_EQ(Col().ItemId(TopicType::None), 1);
  EXPECT_EQ(Col().ItemId(TopicType::PE), 2);
  EXPECT_EQ(Col().ItemId(TopicType::AP), 2);
  EXPECT_EQ(Col().ItemId(TopicType::CR), 1);
  EXPECT_EQ(Col().ItemId(TopicType::TE), 1);
  EXPECT_EQ(column->PesticideLookup()->currentText(), "Alphazin");
  EXPECT_EQ(column->ApplicationLookup()->currentText(), "Three sprays of 0.5 kg/ha");
  EXPECT_EQ(Col().ItemNames[static_cast<std::size_t>(wb::Project::ItemNameIndex(TopicType::None))],
            "Example: potatoes");
  EXPECT_EQ(Col().ItemNames[static_cast<std::size_t>(wb::Project::ItemNameIndex(TopicType::CR))], "Potatoes");
  EXPECT_EQ(Col().Scope, "*");

  // Worked from the inputs: 0.5 kg/ha three times 14 days apart, airborne
  // on potatoes (drift 2.77 %). Soil: 0.5 / (0.05 m x 10000) / 1500 kg/m3
  // = 0.6667 mg/kg after one application, x (1 - e^(-3 k 14)) / (1 - e^(-k 14))
  // with k = ln 2 / 60 d = 1.7162; PNECs 78 / 10 and 10 / 5. Bees: 500 g/ha
  // over PNEC 100 / 50. Arthropods: leaf factor with ln 2 / 10 d = 1.52252,
  // x 500 g/ha over AEC 500 / 1.
  const struct {
    TopicType goal;
    const char* name;
    double value;
  } expected[] = {{TopicType::TE, "PECNSOIL", 1.716201},     {TopicType::TE, "ETR_SOIL_A", 0.2200258},
                  {TopicType::TE, "ETR_SOIL_C", 0.8581006},  {TopicType::BE, "PEC_BEE_OC", 13.85},
                  {TopicType::BE, "ETR_BEE_IC", 250.0},      {TopicType::BE, "ETR_BEE_OC", 6.925},
                  {TopicType::NT, "PEC_NTA_IC", 761.2582},   {TopicType::NT, "ETR_NTA_IC1", 1.522516},
                  {TopicType::NT, "ETR_NTA_OC1", 0.04217371}};
  // Each shown value must lie within 0.1 % of the worked one, e.g. 13.85 ± 0.01385. Traced:
  // PEC_BEE_OC = 500 × 2.77 % = 13.85, ETR_BEE_OC = 13.85 / 2 = 6.925, ETR_SOIL_A = 1.716201 / 7.8
  // = 0.22003, and ETR_NTA_OC1 = 761.2582 × 2.77 % / 500 = 0.04217.
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const double shown = ResultValue(e.goal, e.name);
    EXPECT_NEAR(shown, e.value, 1e-3 * e.value);
  }
  // Every goal's result rows come first.
  for (TopicType goal : {TopicType::TE, TopicType::BE, TopicType::NT, TopicType::GW})
    EXPECT_GT(column->Results(goal)->ResultRowCount(), 0) << wb::ToInt(goal);
}

// A project whose scenarios of the goals are rows of distinct ids: the
// column reads each goal's own id from the project row.
TEST_F(ComparisonColumnTest, EachGoalReadsItsOwnScenarioOfTheProjectRow) {
  wb::Database& db = dm->GetConnection(wb::kMainDb);
  // The new scenario rows take ids 2 to 5, and the project row 2 points be_id, nt_id, gw_id and
  // bird_id at them while its other ids stay 1, so a goal reading another goal's id would show up
  // as a wrong item.
  db.Exec("INSERT INTO sc_bees (id, name, readonly, ECF_BEE) VALUES (2, 'Bees ECF 10', 0, 10)");
  db.Exec("INSERT INTO sc_nta (id, name, readonly, SF_NTA) VALUES (3, 'NTA SF 2', 0, 2)");
  db.Exec("INSERT INTO sc_groundwater (id, name, readonly, DGW, THETA, A0, A1, A2, CF_GW, CONSWATER, BW_CONS, P, "
          "SF_MAMMALS) VALUES (4, 'Deep groundwater', 0, 2.5, 0.3, 2.3, 0.5, 0.1, 1, 2, 60, 0.1, 100)");
  db.Exec("INSERT INTO sc_birds (id, name, readonly, AV_BIRD, PT, PD) VALUES (5, 'Quarter diet', 0, 1, 0.25, 1)");
  db.Exec("INSERT INTO pra (id, name, readonly, ai_id, crop_id, ap_id, aq_id, te_id, be_id, nt_id, gw_id, sw_id, "
          "di_id, bird_id, nttp_id, oi_id, wio_id) VALUES (2, 'Distinct scenarios', 0, 2, 1, 2, 1, 1, 2, 3, 4, 1, 1, "
          "5, 1, 1, 1)");
  // The look-up lists are read again so the project row inserted just above can be found and
  // chosen.
  column->RefreshCompareLookups();
  ChooseId(column->ProjectLookup(), 2);
  EXPECT_EQ(Col().ItemId(TopicType::BE), 2);
  EXPECT_EQ(Col().ItemId(TopicType::NT), 3);
  EXPECT_EQ(Col().ItemId(TopicType::GW), 4);
  EXPECT_EQ(Col().ItemId(TopicType::BIRD), 5);
  EXPECT_EQ(column->Selection(TopicType::BE)->Lookup()->currentText(), "Bees ECF 10");
  EXPECT_EQ(column->Selection(TopicType::NT)->Lookup()->currentText(), "NTA SF 2");
  EXPECT_EQ(column->Selection(TopicType::GW)->Lookup()->currentText(), "Deep groundwater");
  // Bees: 500 g/ha over PNEC 100 / 10; arthropods: 761.26 g/ha over AEC 500 / 2.
  EXPECT_NEAR(ResultValue(TopicType::BE, "ETR_BEE_IC"), 50.0, 1e-9);
  EXPECT_NEAR(ResultValue(TopicType::NT, "ETR_NTA_IC1"), 3.045033, 3e-3);
  // Groundwater: the scenario's depth among its inputs.
  EXPECT_EQ(InputText(TopicType::GW, "DGW"), "2.5");
}

TEST_F(ComparisonColumnTest, ResultRowsBoldAndShownFirstEveryRowAfterAClick) {
  ChooseId(column->ProjectLookup(), 1);
  ComparisonResults* r = column->Results(TopicType::TE);
  const QTableWidget* g = r->Grid();
  const int results = r->ResultRowCount();
  ASSERT_GT(results, 0);
  ASSERT_GT(g->rowCount(), results) << "inputs follow the results";
  // Only the result rows are bold, so row < results must match the font of every row.
  for (int row = 0; row < g->rowCount(); ++row) EXPECT_EQ(Bold(g, row), row < results) << row;
  EXPECT_EQ(g->columnCount(), 3);
  // Expanded: the result rows only; a click on the grid: every row.
  EXPECT_EQ(r->height(), 21 * results + 20);
  r->show();
  // The click at (5, 5) lands on the grid's first cell and must expand the frame to all rows,
  // inputs included.
  QTest::mouseClick(r->Grid()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(r->height(), 21 * g->rowCount() + 20);
  r->SetExpanded(false);
  // Not expanded, only the 20 pixels remain, with no rows shown.
  EXPECT_EQ(r->height(), 20);
}

TEST_F(ComparisonColumnTest, ClearSelectsTheFirstReadOnlyItemsAndRecalculates) {
  ChooseId(column->ProjectLookup(), 1);
  // The result must be defined first, so the "*undefined*" check after Clear proves that Clear
  // recalculated.
  ASSERT_NE(Cell(column->Results(TopicType::TE)->Grid(), 0, 1), "*undefined*");
  QTest::mouseClick(column->findChild<QPushButton*>("btnClear"), Qt::LeftButton);
  EXPECT_EQ(Col().ItemId(TopicType::None), 0);
  // With no project chosen the project list shows no row at all, index -1.
  EXPECT_EQ(column->ProjectLookup()->currentIndex(), -1) << "no project";
  EXPECT_EQ(Col().ItemId(TopicType::PE), 1);
  EXPECT_EQ(column->PesticideLookup()->currentText(), "<select pesticide>");
  EXPECT_EQ(Col().ItemId(TopicType::AP), 1);
  EXPECT_EQ(column->ApplicationLookup()->currentText(), "Default");
  for (TopicType goal : ComparisonColumn::Goals()) {
    EXPECT_EQ(Col().ItemId(goal), 1) << wb::ToInt(goal);
    EXPECT_EQ(column->Selection(goal)->Lookup()->currentText(), "Default");
  }
  // Without a pesticide no terrestrial result is defined.
  const ComparisonResults* te = column->Results(TopicType::TE);
  for (int row = 0; row < te->ResultRowCount(); ++row) EXPECT_EQ(Cell(te->Grid(), row, 1), "*undefined*") << row;
}

TEST_F(ComparisonColumnTest, PesticideAndApplicationChoicesLoadTheirItemsAndRecalculate) {
  QTest::mouseClick(column->findChild<QPushButton*>("btnClear"), Qt::LeftButton);
  ChooseId(column->PesticideLookup(), 2);
  ChooseId(column->ApplicationLookup(), 3);
  EXPECT_EQ(Col().Pesticide().Name, "Alphazin");
  // AR is the rate 0.25 kg/ha of application scheme 3.
  EXPECT_EQ(Col().Application().GetValue("AM_ID"), 1.0);  // knapsack
  EXPECT_EQ(Col().Application().GetValue("AR"), 0.25);
  // A recalculation keeps the user's choices.
  column->Recalculate();
  EXPECT_EQ(Col().ItemId(TopicType::PE), 2);
  EXPECT_EQ(Col().ItemId(TopicType::AP), 3);
}

TEST_F(ComparisonColumnTest, StoredIdThatIsGoneFallsBackToTheReadOnlyItem) {
  ChooseId(column->ProjectLookup(), 1);
  // 4711 is an id no row of either table holds, so the recalculation must replace it with the
  // read-only item 1.
  Col().SetItemId(TopicType::AQ, 4711);
  Col().SetItemId(TopicType::PE, 4711);
  column->Recalculate();
  EXPECT_EQ(Col().ItemId(TopicType::AQ), 1);
  EXPECT_EQ(Col().ItemId(TopicType::PE), 1);
  EXPECT_EQ(column->Selection(TopicType::AQ)->Lookup()->currentText(), "Default");
}

TEST_F(ComparisonColumnTest, ScenarioChoiceClearsTheTopicBeforeLoadingTheRow) {
  wb::Project p(manager->GetService()->Variables(), manager->Services());
  ScenarioSelection sel;
  sel.PRA = &p;
  sel.AssessmentType = TopicType::AQ;
  wb::ItemQuery* q = dm->SecondSetQuery(TopicType::AQ);
  // The query may already be open from an earlier use; it is opened only when not active.
  if (!q->Active()) q->Open();
  sel.Lookup()->SetQuery(q);
  wb::Topic& sc = *p.GetTopic(TopicType::AQ);
  // A value no scenario row holds (an output) and one the row holds.
  int output = -1;
  // The last output variable of the aquatic topic is kept; no scenario row holds an output, so
  // loading a row alone would leave the 5.0 below in place.
  for (int i = 0; i < sc.Count(); ++i)
    if (sc.Value(i).Var().VarType == wb::VariableType::OUTPUT) output = i;
  ASSERT_GE(output, 0);
  sc.Value(output).StoreValue(5.0);
  sc.SetValue("T", 1.0);
  ChooseId(sel.Lookup(), 2);
  // The output is back to kMissing only if the topic was cleared before the row was loaded; T
  // shows that the row's own value (293.15) replaced the 1.0.
  EXPECT_EQ(sc.Value(output).Value(), kMissing);
  EXPECT_DOUBLE_EQ(sc.GetValue("T"), 293.15);
  EXPECT_EQ(sc.Name, "Warm water");
  EXPECT_EQ(p.ItemId(TopicType::AQ), 2);
}

TEST_F(ComparisonColumnTest, LampsShowTheCompletenessOfTheGoalsInputs) {
  struct {
    int state;
    bool on;
    QColor color;
  } states[] = {{0, false, QColor(0, 0, 255)},
                {1, true, QColor(0, 255, 0)},
                {2, true, QColor(255, 255, 0)},
                {3, true, QColor(0, 0, 255)}};
  for (const auto& s : states) {
    Led led;
    wb::ui::SetLedState(led, s.state);
    EXPECT_EQ(led.IsOn(), s.on) << s.state;
    EXPECT_EQ(led.OnColor(), s.color) << s.state;
  }

  ChooseId(column->ProjectLookup(), 1);
  ScenarioSelection* aq = column->Selection(TopicType::AQ);
  const wb::InputDataRec in = Col().GetInputData(TopicType::AQ);
  ASSERT_EQ(in.Pesticide.State, 1);
  EXPECT_TRUE(aq->LedAI()->IsOn());
  EXPECT_EQ(aq->LedAI()->OnColor(), QColor(0, 255, 0));
  // A complete pesticide lists Relevant both times and leaves the parentheses of missing names
  // empty.
  EXPECT_EQ(aq->LedAI()->toolTip(),
            QString("Pesticide: %1 out of %1 complete ()\n\rClick for details").arg(in.Pesticide.Relevant));
  EXPECT_TRUE(aq->LedAP()->IsOn());
  EXPECT_TRUE(aq->LedSC()->IsOn());

  // Complete but for an optional endpoint (the macrophytes' of a pesticide
  // that is no herbicide): yellow.
  Col().Pesticide().SetValue("HERBICIDE", 0.0);
  // CheckExceptions is called after the herbicide flag changes so the macrophyte endpoint is
  // treated as optional before it is emptied.
  Col().CheckExceptions("HERBICIDE");
  Col().Pesticide().SetValue("EC50_M", kMissing);
  // A required application and scenario value missing: both off.
  Col().Application().SetValue("AR", kMissing);
  Col().GetTopic(TopicType::AQ)->SetValue("T", kMissing);
  // The lamps are not read again on their own after the value changes; UpdateLeds recomputes all
  // three.
  aq->UpdateLeds();
  EXPECT_TRUE(aq->LedAI()->IsOn());
  EXPECT_EQ(aq->LedAI()->OnColor(), QColor(255, 255, 0));
  EXPECT_FALSE(aq->LedAP()->IsOn());
  EXPECT_TRUE(aq->LedAP()->toolTip().startsWith("Application: "));
  // The tooltip names each missing value by its label in parentheses.
  EXPECT_TRUE(aq->LedAP()->toolTip().contains("(Application rate)"));
  EXPECT_FALSE(aq->LedSC()->IsOn());
  EXPECT_TRUE(aq->LedSC()->toolTip().contains("(Temperature)"));

  // A pesticide that misses required endpoints: off.
  ChooseId(column->PesticideLookup(), 5);
  EXPECT_FALSE(column->Selection(TopicType::TE)->LedAI()->IsOn());
}

// ---------------------------------------------------------------------------
// Copy, CSV and workbook of a result grid

class ComparisonGridTest : public ComparisonColumnTest {
 protected:
  // Each test gets its own scratch folder with the prefix "cmp_".
  testsupport::ScratchDir scratch{"cmp_"};
};

TEST_F(ComparisonGridTest, CopyPutsTabSeparatedLinesOnTheClipboard) {
  ComparisonResults r(Services());
  FillGrid(r, Grid({{"PEC soil", "*undefined*", "mg/kg"}, {"TER acute", "12.5", "-"}}));
  // Cleared first so that text left from an earlier test cannot pass.
  QApplication::clipboard()->clear();
  r.Menu()->findChild<QAction*>("mniCopyToClipboard")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "PEC soil\t*undefined*\tmg/kg\r\nTER acute\t12.5\t-\r\n");

  // A calculated grid: one line per row, three cells each, as shown.
  ChooseId(column->ProjectLookup(), 1);
  const QTableWidget* g = column->Results(TopicType::GW)->Grid();
  column->Results(TopicType::GW)->CopyToClipboard();
  const QStringList lines = QApplication::clipboard()->text().split("\r\n");
  // Every row ends with CR LF, so splitting on it gives one part more than the rows, the last
  // empty.
  ASSERT_EQ(lines.size(), g->rowCount() + 1);
  EXPECT_TRUE(lines.back().isEmpty());
  for (int row = 0; row < g->rowCount(); ++row) {
    const QStringList cells = lines[row].split('\t');
    ASSERT_EQ(cells.size(), 3) << row;
    EXPECT_EQ(cells[0], Cell(g, row, 0));
  }
}

TEST_F(ComparisonGridTest, CsvFileHoldsTheGridQuotedAndNeutralised) {
  ComparisonResults r(Services());
  const TextGrid grid = Grid({{"Dose, acute", "=1+2", "mg \"a.s.\""}, {"Two\nlines", "-0.5", "-"}});
  FillGrid(r, grid);
  // No extension is given; the save adds ".csv", read below as grid.csv.
  const fs::path file = scratch.Path() / "grid";  // the extension is added
  ui.files.answers = {wb::ui::Q(file.string())};
  r.Menu()->findChild<QAction*>("mniSaveToCSV")->trigger();
  EXPECT_EQ(ui.files.captions.back(), "Save CSV file as");
  EXPECT_EQ(testsupport::ReadText(scratch.Path() / "grid.csv"),
            "\"Dose, acute\",'=1+2,\"mg \"\"a.s.\"\"\"\r\n\"Two\nlines\",-0.5,-\r\n");
  // Cancelled: nothing written.
  ui.files.answers = {QString()};
  r.SaveToCsv();
  // Only grid.csv from the first save may be in the folder, so the count is exactly 1.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1);
}

TEST_F(ComparisonGridTest, WorkbookKeepsFormulaTextAsTextAndNumbersAsNumbers) {
  ComparisonResults r(Services());
  FillGrid(r, Grid({{"=cmd|' /C calc'!A0", "-1.5", "@SUM(A1)"}, {"+x", "2E-05", "*undefined*"}}));
  const fs::path file = scratch.Path() / "grid.xlsx";
  ui.files.answers = {wb::ui::Q(file.string())};
  // Yes to "Open file?" must hand the file to the opener once, as a local file URL.
  ui.dialogs.answers = {wb::DialogAnswer::Yes};
  r.Menu()->findChild<QAction*>("mniSaveToExcel")->trigger();
  ASSERT_TRUE(ui.dialogs.Saw("Ready exporting!\n\rOpen file?"));
  ui.dialogs.shown.clear();
  ASSERT_EQ(ui.opener.opened.size(), 1u);
  EXPECT_EQ(ui.opener.opened[0], QUrl::fromLocalFile(wb::ui::Q(file.string())));

  const wb::ui::WorkbookData book = wb::ui::ReadWorkbook(file);
  ASSERT_EQ(book.SheetNames(), std::vector<std::string>{"All values"});
  const wb::ui::WorkbookSheetData& s = book.sheets[0];
  const struct {
    int row, col;
    const char* text;
    bool number;
  } cells[] = {{0, 0, "=cmd|' /C calc'!A0", false}, {0, 1, "-1.5", true},  {0, 2, "@SUM(A1)", false},
               {1, 0, "+x", false},                 {1, 1, "2E-05", true}, {1, 2, "*undefined*", false}};
  for (const auto& c : cells) {
    const wb::ui::WorkbookCellData* cell = s.Cell(c.row, c.col);
    ASSERT_NE(cell, nullptr) << c.text;
    EXPECT_EQ(cell->is_number, c.number) << c.text;
    if (c.number)
      EXPECT_DOUBLE_EQ(Number(cell->text), Number(c.text));
    else
      EXPECT_EQ(cell->text, c.text) << "a text cell, never a formula";
  }
}

// ---------------------------------------------------------------------------
// The page in the main window

class ComparisonPageTest : public wintest::MainWindowFixture {
 protected:
  void SetUp() override {
    // The window starts on copies of the databases; the comparison page exists from the start,
    // hidden.
    StartOnCopies();
    page = window->Comparison();
    ASSERT_NE(page, nullptr);
  }
  void TearDown() override {
    for (const auto& e : services.dialogs.shown) ADD_FAILURE() << "dialog: " << e.text;
    // CloseWithYes answers the closing question so the window shuts before the next test.
    CloseWithYes();
  }
  ComparisonPage* page = nullptr;
  testsupport::ScratchDir scratch{"cmppage_"};
};

TEST_F(ComparisonPageTest, PageIsHiddenButItsActionShowsIt) {
  EXPECT_FALSE(window->Action("actCompare")->isVisible());
  EXPECT_FALSE(Find<QWidget>("lobCompare")->isVisibleTo(window.get()));
  EXPECT_FALSE(Find<QWidget>("btnAddComparison")->isVisibleTo(window.get()));
  EXPECT_EQ(Find<QPushButton>("btnExportSelected")->text(), "Export PRAs to MS Excel");
  // With no columns the action only shows the page.
  window->Action("actCompare")->trigger();
  EXPECT_EQ(window->CurrentPage(), "tsCompare");
  // And the export of no projects writes nothing.
  const fs::path file = scratch.Path() / "none.xlsx";
  services.files.answers = {wb::ui::Q(file.string())};
  QTest::mouseClick(Find<QPushButton>("btnExportSelected"), Qt::LeftButton);
  // With no column nothing is exported: a message and no file.
  EXPECT_TRUE(services.dialogs.Saw("No PRA data selected for export."));
  services.dialogs.shown.clear();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ComparisonPageTest, ThreeColumnsComparedAndExportedToOneSheet) {
  ComparisonColumn* a = page->AddComparison();
  ComparisonColumn* b = page->AddComparison();
  ComparisonColumn* c = page->AddComparison();
  // The frames are named CompareFrame plus a 0-based index in order of adding.
  EXPECT_EQ(a->objectName(), "CompareFrame0");
  EXPECT_EQ(c->objectName(), "CompareFrame2");
  ASSERT_EQ(context->manager->ComparePRAs.size(), 3u);
  // Each added column appends its project to the manager's ComparePRAs, in the same order.
  EXPECT_EQ(context->manager->ComparePRAs[1], b->ColumnProject());
  window->Action("actCompare")->trigger();
  ChooseId(a->ProjectLookup(), 1);
  ChooseId(b->PesticideLookup(), 3);
  ChooseId(b->ApplicationLookup(), 3);
  window->Action("actCompare")->trigger();
  EXPECT_EQ(window->CurrentPage(), "tsCompare");

  // Given without extension, the workbook is written as compare.xlsx.
  const fs::path file = scratch.Path() / "compare";
  services.files.answers = {wb::ui::Q(file.string())};
  // No to "Open file?", so the opener must stay unused.
  services.dialogs.answers = {wb::DialogAnswer::No};
  QTest::mouseClick(Find<QPushButton>("btnExportSelected"), Qt::LeftButton);
  ASSERT_TRUE(services.dialogs.Saw("Ready exporting!\n\rOpen file?"));
  services.dialogs.shown.clear();
  EXPECT_TRUE(services.opener.opened.empty());

  const wb::ui::WorkbookData book = wb::ui::ReadWorkbook(scratch.Path() / "compare.xlsx");
  // One sheet for all columns, its name counting the cases: three columns give "case 1 - 3".
  ASSERT_EQ(book.SheetNames(), std::vector<std::string>{"compare 1, case 1 - 3"});
  const wb::ui::WorkbookSheetData& s = book.sheets[0];
  EXPECT_EQ(s.Text(0, 1), "case 1");
  EXPECT_EQ(s.Text(0, 3), "case 3");
  EXPECT_EQ(s.Text(1, 1), "Example: potatoes");
  // Column b was given no project, so its project cell is blank.
  EXPECT_EQ(s.Text(1, 2), "");
  EXPECT_EQ(s.Text(2, 2), "Knapsack, two of 0.25 kg/ha");
  EXPECT_EQ(s.Text(3, 1), "(2) Alphazin");
  EXPECT_EQ(s.Text(3, 2), "(3) Betamethrin");
  EXPECT_EQ(s.Text(3, 3), "(1) <select pesticide>");
  EXPECT_EQ(s.Text(5, 3), "Default");  // sc. Terrestrial
  EXPECT_EQ(s.Text(13, 1), "Potatoes");
  EXPECT_EQ(s.Text(15, 0), "Aquatic ecosystem");

  // Every result of a column's grids stands in its case column under the
  // goal's header.
  const struct {
    TopicType goal;
    const char* header;
  } blocks[] = {{TopicType::TE, "Terrestrial ecosystem"},
                {TopicType::GW, "Groundwater for drinking water"},
                {TopicType::BE, "Bees"}};
  int compared = 0;
  int numbers = 0;
  for (const auto& blk : blocks) {
    int header = -1;
    // The header is searched below the fixed top rows, from 15 on, and the last match wins.
    for (int row = 15; row < s.RowCount(); ++row)
      if (s.Text(row, 0) == blk.header) header = row;
    ASSERT_GT(header, 0) << blk.header;
    for (int col = 0; col < 3; ++col) {
      ComparisonColumn* column = page->CompareFrames()[static_cast<std::size_t>(col)];
      const QTableWidget* g = column->Results(blk.goal)->Grid();
      // The exported block lists the outputs, not the hidden inputs the grid shows too.
      int row = header + 1;
      for (int r = 0; r < column->Results(blk.goal)->ResultRowCount(); ++r) {
        if (Cell(g, r, 0).toStdString() != s.Text(row, 0)) continue;  // a hidden input
        const wb::ui::WorkbookCellData* cell = s.Cell(row, col + 1);
        ASSERT_NE(cell, nullptr) << blk.header << " " << s.Text(row, 0);
        // "*undefined*" is written as text and every other result as a number.
        EXPECT_EQ(cell->is_number, Cell(g, r, 1) != "*undefined*");
        if (cell->is_number)
          EXPECT_DOUBLE_EQ(Number(cell->text), Cell(g, r, 1).toDouble()) << s.Text(row, 0);
        else
          EXPECT_EQ(cell->text, Cell(g, r, 1).toStdString());
        ++row;
        ++compared;
        numbers += cell->is_number;
      }
    }
  }
  EXPECT_GT(compared, 9);
  EXPECT_GT(numbers, 3) << "the calculated columns export numbers";
}

// A stored project on a crop whose scope admits only the occupational goals
// (tomatoes under glass, ",OI,WIO"): the column gives what Home gives, cell
// for cell, and neither calculates an environmental goal.
TEST_F(ComparisonPageTest, ColumnGivesWhatHomeGivesForACropOfANarrowScope) {
  wb::Manager& m = *context->manager;
  ASSERT_TRUE(m.Dm().ExecSQL(wb::kMainDb,
                             "INSERT INTO pra (id, name, readonly, ai_id, crop_id, ap_id, aq_id, te_id, be_id, nt_id, "
                             "gw_id, sw_id, di_id, bird_id, nttp_id, oi_id, wio_id) VALUES (2, 'Tomatoes under glass', "
                             "0, 2, 5, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)"));
  auto* projects = Find<wb::ui::ManageItemFrame>("frameManagePRA");
  // The project list is read again so the row inserted above can be found by name.
  projects->BtnRefreshClick();
  const int i = projects->Lookup()->findText("Tomatoes under glass");
  ASSERT_GE(i, 0);
  projects->Lookup()->setCurrentIndex(i);
  // Activation loads the project into Home, where it is calculated.
  emit projects->Lookup()->activated(i);
  wb::Project& home = *m.PRA();
  ASSERT_EQ(home.ItemId(TopicType::CR), 5);
  ASSERT_EQ(home.Scope, ",OI,WIO");
  // Home calculated the operator: 0.25 kg/ha, dermal 6 / 10 (protected) and
  // inhalation 0.03, absorbed 10 % and 100 %, over 60 kg: 3.75e-4 mg/kg bw/d,
  // over the AOEL 0.02.
  EXPECT_NEAR(home.GetAssessment(TopicType::OI)->Scenario().GetValue("ETR_OI"), 0.01875, 1e-12);

  ComparisonColumn* a = page->AddComparison();
  window->Action("actCompare")->trigger();
  ChooseId(a->ProjectLookup(), 2);
  EXPECT_EQ(a->ColumnProject()->Scope, ",OI,WIO");
  int cells = 0;
  for (TopicType goal : ComparisonColumn::Goals()) {
    SCOPED_TRACE(wb::AssessmentType2Abbrev(goal));
    // Home's results of the goal by label, as the column writes a value.
    std::map<std::string, std::string> homeTexts;
    const wb::Topic& sc = home.GetAssessment(goal)->Scenario();
    for (int k = 0; k < sc.Count(); ++k) {
      const wb::VariableValue& v = sc.Value(k);
      // Only outputs and hidden inputs are compared, the kinds the column's result rows hold, each
      // formatted with the variable's own precision and decimals.
      if (v.Var().VarType != wb::VariableType::OUTPUT && v.Var().VarType != wb::VariableType::INPHID) continue;
      homeTexts[v.Var().Label] =
          v.Value() == kMissing ? "*undefined*" : wb::FormatFloatGeneral(v.Value(), v.Var().Precision, v.Var().Decimals);
    }
    const ComparisonResults* r = a->Results(goal);
    // Equal counts plus each label found with its text means the column has exactly Home's rows;
    // the map is keyed by label, so two variables sharing a label would count as one.
    EXPECT_EQ(static_cast<std::size_t>(r->ResultRowCount()), homeTexts.size());
    for (int row = 0; row < r->ResultRowCount(); ++row) {
      const std::string label = Cell(r->Grid(), row, 0).toStdString();
      ASSERT_TRUE(homeTexts.count(label)) << label;
      EXPECT_EQ(Cell(r->Grid(), row, 1).toStdString(), homeTexts[label]) << label;
      ++cells;
    }
  }
  EXPECT_GT(cells, 20);
  // No environmental result: the bees' and arthropods' ratios, the aquatic PNECs.
  const wb::Topic& colBees = a->ColumnProject()->GetAssessment(TopicType::BE)->Scenario();
  const wb::Topic& colNta = a->ColumnProject()->GetAssessment(TopicType::NT)->Scenario();
  const wb::Topic& colAq = a->ColumnProject()->GetAssessment(TopicType::AQ)->Scenario();
  // Outside the crop's scope the column leaves these ratios unset, as Home does.
  EXPECT_EQ(colBees.Find("ETR_BEE_IC")->Value(), kMissing);
  EXPECT_EQ(colNta.Find("ETR_NTA_IC1")->Value(), kMissing);
  EXPECT_EQ(colAq.Find("PNEC_F_A")->Value(), kMissing);
}

TEST_F(ComparisonPageTest, ReplaceQuestionForAnExistingFile) {
  page->AddComparison();
  window->Action("actCompare")->trigger();
  const fs::path file = scratch.Path() / "old.xlsx";
  // A file with known content shows below whether anything overwrote it.
  std::ofstream(file) << "old";
  // No, the file dialog cancelled: the same question again; Cancel writes nothing.
  services.files.answers = {wb::ui::Q(file.string()), QString()};
  services.dialogs.answers = {wb::DialogAnswer::No, wb::DialogAnswer::Cancel};
  QTest::mouseClick(Find<QPushButton>("btnExportSelected"), Qt::LeftButton);
  const std::string question = "A file named '" + file.string() +
                               "' already exists in this location. Do you want to replace it?";
  // Both answers end in the same replace question, and "old" being still there shows neither
  // wrote.
  ASSERT_EQ(services.dialogs.shown.size(), 2u);
  EXPECT_EQ(services.dialogs.shown[0].text, question);
  EXPECT_EQ(services.dialogs.shown[1].text, question);
  EXPECT_EQ(testsupport::ReadText(file), "old");
  services.dialogs.shown.clear();
  // Yes: the workbook takes its place.
  services.files.answers = {wb::ui::Q(file.string())};
  // Yes replaces the file, then No declines opening it.
  services.dialogs.answers = {wb::DialogAnswer::Yes, wb::DialogAnswer::No};
  QTest::mouseClick(Find<QPushButton>("btnExportSelected"), Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.Saw("Ready exporting!"));
  services.dialogs.shown.clear();
  // One column gives the one-case sheet name "case 1 - 1".
  EXPECT_EQ(wb::ui::ReadWorkbook(file).SheetNames(), std::vector<std::string>{"compare 1, case 1 - 1"});
}

TEST_F(ComparisonPageTest, ColumnsShareTheWidthOfTheScrollBox) {
  // (440 − 110) / 3 = 110; (441 − 110) / 2 = 165.5, cut to 165 by integer division.
  EXPECT_EQ(ComparisonPage::ColumnWidth(440, 110, 3), 110);
  EXPECT_EQ(ComparisonPage::ColumnWidth(441, 110, 2), 165);
  for (int i = 0; i < 3; ++i) page->AddComparison();
  window->Action("actCompare")->trigger();
  // Events are processed so the scroll box has its laid-out width before the columns are measured.
  QApplication::processEvents();
  // The scroll box's client width less the left panel's 110, in three.
  const int expected = std::max(100, (page->ScrollBox()->viewport()->width() - 110) / 3);
  for (ComparisonColumn* c : page->CompareFrames()) EXPECT_EQ(c->width(), expected);
  // The full width is the left panel's 110, a margin of 5 and each column plus 4 pixels of
  // spacing.
  EXPECT_EQ(page->CompareWidth(), 110 + 5 + 3 * (expected + 4));
}

TEST_F(ComparisonPageTest, EverySavedProjectAndItemIsInEveryColumnsListWhenThePageShows) {
  ComparisonColumn* a = page->AddComparison();
  ComparisonColumn* b = page->AddComparison();
  window->Action("actCompare")->trigger();
  // Saved: a scheme and a project; then Home, which consumes the flag of
  // the save, then the comparison page.
  ASSERT_TRUE(context->manager->Dm().ExecSQL(
      wb::kMainDb, "INSERT INTO applications (id, name, readonly, AM_ID, AR, N, I) VALUES (9, 'Late spray', 0, 2, 1, 1, 0)"));
  ASSERT_TRUE(context->manager->Dm().ExecSQL(
      wb::kMainDb, "INSERT INTO pra (id, name, readonly, ai_id, crop_id, ap_id) VALUES (8, 'New project', 0, 2, 1, 9)"));
  // The flag is set as a save sets it; leaving Home and showing the comparison page must re-read
  // the lists and then clear it.
  context->manager->CompareDirty = true;
  window->Action("actPageHome")->trigger();
  window->Action("actCompare")->trigger();
  for (ComparisonColumn* c : {a, b}) EXPECT_GE(c->ProjectLookup()->findText("New project"), 0);
  EXPECT_FALSE(context->manager->CompareDirty);
  EXPECT_GE(a->ApplicationLookup()->findText("Late spray"), 0);
  // The newly saved scheme must load into the column's project when chosen, not only appear in the
  // list.
  ChooseId(b->ApplicationLookup(), 9);
  EXPECT_EQ(b->ColumnProject()->Application().Name, "Late spray");
}

TEST_F(ComparisonPageTest, LampOpensThePageWithTheColumnsItem) {
  ComparisonColumn* a = page->AddComparison();
  window->Action("actCompare")->trigger();
  ChooseId(a->PesticideLookup(), 4);
  const std::int32_t mainPesticide = context->manager->PRA()->ItemId(TopicType::PE);
  // The column's pesticide must differ from Home's, so the lamp can be seen opening the column's
  // item.
  ASSERT_NE(mainPesticide, 4);
  QTest::mouseClick(a->Selection(TopicType::TE)->LedAI(), Qt::LeftButton);
  EXPECT_EQ(window->CurrentPage(), "tsPesticide");
  wb::ui::ManageItemFrame* frame = window->ItemFrame(TopicType::PE);
  EXPECT_EQ(frame->Lookup()->currentText(), "Gammaconazole");
  // The item goes into the second project behind the page's frames, while Home's project keeps its
  // own pesticide.
  EXPECT_EQ(context->manager->SecondPRA()->Pesticide().ItemID, 4) << "the page's frames show it";
  EXPECT_EQ(context->manager->PRA()->ItemId(TopicType::PE), mainPesticide);

  window->Action("actCompare")->trigger();
  // The scenario lamp of the groundwater goal opens that goal's page on the column's scenario.
  QTest::mouseClick(a->Selection(TopicType::GW)->LedSC(), Qt::LeftButton);
  EXPECT_EQ(window->CurrentPage(), "tsGroundwater");
  EXPECT_EQ(window->ItemFrame(TopicType::GW)->Lookup()->currentText(), "Default");
}

TEST_F(ComparisonPageTest, ColumnsTakeNewProjectsWhenTheDatabasesOpenAgainAndFollowTheSwitches) {
  ComparisonColumn* a = page->AddComparison();
  window->Action("actCompare")->trigger();
  ChooseId(a->PesticideLookup(), 2);
  wb::Manager& m = *context->manager;
  // Opening the main database again builds new definitions and projects.
  ASSERT_TRUE(m.OpenDatabase(dbs.Path("main"), wb::kMainDb));
  window->CheckConnections();
  ASSERT_EQ(m.ComparePRAs.size(), 1u);
  // The column keeps its place in ComparePRAs but now uses the new definitions, and its chosen
  // pesticide survives.
  EXPECT_EQ(m.ComparePRAs[0], a->ColumnProject());
  EXPECT_EQ(&a->ColumnProject()->Variables(), &m.GetService()->Variables());
  EXPECT_EQ(a->ColumnProject()->ItemId(TopicType::PE), 2) << "the selection is kept";
  // Showing the page again loads the kept id's item, so its name is back in the project and the
  // list.
  window->Action("actCompare")->trigger();
  EXPECT_EQ(a->ColumnProject()->Pesticide().Name, "Alphazin");
  EXPECT_EQ(a->PesticideLookup()->currentText(), "Alphazin");
  // The options' goal switches reach the column's project.
  wb::GoalSwitches off;
  off.Set(TopicType::TE, false);
  m.SetGoalSwitches(off);
  // The switches set in the options reach the column's project through its services.
  EXPECT_FALSE(a->ColumnProject()->Services().switches.IsOn(TopicType::TE));
}
