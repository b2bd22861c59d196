// What the boxes of Home name is what every result is of, also when a change
// of the selection meets another program's lock on the main database: while
// the items of the new choice cannot be read no goal shows a result (not
// those of the item before under the new name); once the lock has ended they
// are read, and the summaries, the result page, its workbook and what Save
// stores are the new item's. A project loaded as stored while its reload
// fails waits for nothing to be saved.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"
#include "tests/window/window_support.h"
#include "tests/workbench/chain_deployment.h"
#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/data/item_query.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/results/assessment_details.h"
#include "workbench/ui/results/assessment_summary.h"
#include "workbench/ui/results/model_run.h"
#include "workbench/ui/results/result_page.h"
#include "workbench/ui/shell/main_window.h"
#include "workbench/ui/shell/window_pages.h"
#include "workbench/workbook/workbook_reader.h"

namespace {

using wb::DialogAnswer;
using wb::TopicType;

constexpr const char* kSaveQuestion = "Do you want to save the selection changes to the current project?";
constexpr const char* kCloseQuestion = "Do you want to close Morvel?";
constexpr const char* kWithheld =
    "No goal shows results until the items of the selection have been read; they are read as soon as the "
    "database is free again.";

// The active panels of Home.
const char* const kPanels[] = {"frameAssessmentAQ",   "frameAssessmentBIRD", "frameAssessmentBEE",
                               "frameAssessmentNTA",  "frameAssessmentTERR", "frameAssessmentNTTP",
                               "frameAssessmentOI",   "frameAssessmentWIO",  "frameAssessmentGW",
                               "frameAssessmentSW"};

// What a panel shows: its two risk classes and whether its Results button
// opens a page.
struct PanelState {
  int class1;
  int class2;
  bool results;
  bool operator==(const PanelState&) const = default;
};
void PrintTo(const PanelState& s, std::ostream* os) {
  *os << "{" << s.class1 << ", " << s.class2 << (s.results ? ", Results}" : ", no Results}");
}

class LockedSelectionFixture : public wintest::ProjectJourneyFixture {
 protected:
  QPushButton* Save() { return Find<QPushButton>("btnSavePRA"); }
  wb::ui::ManageItemFrame* Frame() { return Find<wb::ui::ManageItemFrame>("frameManagePRA"); }
  wb::ui::AssessmentSummary* Panel(const char* name) { return Find<wb::ui::AssessmentSummary>(name); }
  PanelState State(const char* panel) {
    wb::ui::AssessmentSummary* p = Panel(panel);
    return {wb::ui::AssessmentSummary::ImageIndex(p->findChild<QWidget*>("btnAssess1")),
            wb::ui::AssessmentSummary::ImageIndex(p->findChild<QWidget*>("btnAssess2")),
            p->findChild<QToolButton*>("btnResults")->isEnabled()};
  }
  std::map<std::string, PanelState> States() {
    std::map<std::string, PanelState> states;
    for (const char* p : kPanels) states[p] = State(p);
    return states;
  }
  // No panel shows a risk class, none opens a result page.
  void ExpectNoResults() {
    for (const char* p : kPanels) EXPECT_EQ(State(p), (PanelState{0, 0, false})) << p;
  }
  // Another connection holds the main database locked, as `sqlite3 main.db`
  // does with "BEGIN EXCLUSIVE; SELECT count(*) FROM pra;" left open; the
  // pesticide database ("ai") with "... FROM AI".
  void Lock(const std::string& db = "main") {
    std::unique_ptr<wb::Database>& other = others_[db];
    other = std::make_unique<wb::Database>();
    other->Open(dbs.Path(db), false);
    other->Exec("BEGIN EXCLUSIVE");
    ASSERT_GT(other->Query(db == "ai" ? "SELECT count(*) FROM AI" : "SELECT count(*) FROM pra").rows[0][0].AsInteger(),
              0);
  }
  // The locking connection, to change the database before the lock ends.
  wb::Database& Locker(const std::string& db = "main") { return *others_.at(db); }
  // The lock ends: its changes are thrown away, or kept with `commit`.
  void Unlock(const std::string& db = "main", bool commit = false) {
    auto it = others_.find(db);
    if (it == others_.end() || !it->second) return;
    it->second->Exec(commit ? "COMMIT" : "ROLLBACK");
    others_.erase(it);
  }
  void TearDown() override {
    Unlock("main");
    Unlock("ai");
  }
  // The longest the window's event loop was held up while the test waited
  // `ms` ms. A reading of the items that waits out another program's lock
  // holds it for the database's lock wait (2 s).
  qint64 LongestStall(int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, clock.elapsed() - last);
      last = clock.elapsed();
    });
    tick.start();
    QTest::qWait(ms);
    return std::max(longest, clock.elapsed() - last);
  }
  // The pesticide of the example changed to Betamethrin with one key under
  // the lock of the main database: said once, pending.
  void ChangePesticideWhileLocked() {
    ASSERT_NO_FATAL_FAILURE(Lock());
    auto* box = Find<QComboBox>("lkpAI");
    services.dialogs.shown.clear();
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText().toStdString(), "Betamethrin");
    ASSERT_EQ(services.dialogs.Texts(), (std::vector<std::string>{Withheld()}));
    services.dialogs.shown.clear();
  }
  std::string Withheld() const { return wb::LockedText(dbs.Path("main")) + "\r\n" + kWithheld; }
  // Betamethrin's Bees classes (in-crop ETR 1.25E06, off-crop 34625) once
  // its items are read.
  bool BetamethrinShown() { return State("frameAssessmentBEE") == PanelState{3, 3, true}; }
  // Closes the window, the change left unsaved.
  void CloseDroppingTheChange() {
    services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};
    window->close();
    EXPECT_FALSE(window->isVisible());
  }

 private:
  std::map<std::string, std::unique_ptr<wb::Database>> others_;
};

// ------------------------------------------------- a change under the lock

// A change of the example project (Alphazin, three sprays of 0.5 kg/ha,
// Potatoes), made with one key in its box, and what the Bees goal gives for
// it by hand: PEC in-crop = AR x 1000 g/ha, PEC off-crop = that x the
// crop's drift fraction of the method (Potatoes airborne 2.77 %, knapsack
// 1.2 %; Apples airborne 15.73 %), PNEC = LD50 / 50 (the correction factor
// of the bee scenario), ETR = PEC / PNEC; classes below 50, up to 400,
// above 400.
struct LockedChange {
  const char* name;
  const char* combo;
  Qt::Key key;
  const char* text;
  const char* column;
  std::int64_t id;
  const char* pesticide;
  const char* crop;
  const char* rate;
  int applications;
  double ld50, pnec, pecIn, pecOff, etrIn, etrOff;
  int classIn, classOff;
  // Non-Target Terrestrial Plants: the crop's scope may leave the goal out.
  bool nttpAssessed;
};
void PrintTo(const LockedChange& c, std::ostream* os) { *os << c.name; }

const LockedChange kChanges[] = {
    {"Crop", "lkpCrop", Qt::Key_Home, "Apples", "crop_id", 4, "Alphazin", "Apples", "0.5000 kg/ha", 3, 100, 2,
     500, 78.65, 250, 39.325, 2, 1, false},
    {"Pesticide", "lkpAI", Qt::Key_Down, "Betamethrin", "ai_id", 3, "Betamethrin", "Potatoes", "0.5000 kg/ha", 3,
     0.02, 0.0004, 500, 13.85, 1.25e6, 34625, 3, 3, true},
    {"Scheme", "lkpAP", Qt::Key_Up, "Knapsack, two of 0.25 kg/ha", "ap_id", 3, "Alphazin", "Potatoes",
     "0.2500 kg/ha", 2, 100, 2, 250, 3, 125, 1.5, 2, 1, true},
};

class ChangeWhileLockedResults : public LockedSelectionFixture,
                                 public ::testing::WithParamInterface<LockedChange> {};

// A number as the window or the workbook writes it (in the C convention,
// whatever the locale).
double Number(const std::string& text) {
  double value = std::nan("");
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) ADD_FAILURE() << "not a number: \"" << text << "\"";
  return value;
}
void ExpectNear(const std::string& text, double expected, const std::string& what) {
  // Shown with four significant digits.
  EXPECT_NEAR(Number(text), expected, std::abs(expected) * 1e-3) << what << " reads " << text;
}

TEST_P(ChangeWhileLockedResults, AreThoseOfTheItemTheBoxNamesOnceTheLockHasEnded) {
  const LockedChange& c = GetParam();
  StartOnCopies();
  wintest::MakeActive(window.get());
  auto* box = Find<QComboBox>(c.combo);
  ASSERT_EQ(Save()->text().toStdString(), "Save");
  ASSERT_TRUE(State("frameAssessmentBEE").results);
  ASSERT_EQ(State("frameAssessmentNTTP"), (PanelState{3, 0, true}));  // Potatoes: ETR 21.09
  services.dialogs.shown.clear();

  ASSERT_NO_FATAL_FAILURE(Lock());
  QTest::keyClick(box, c.key);
  ASSERT_EQ(box->currentText().toStdString(), c.text);
  // Said once: the lock, and that the results wait for the items.
  ASSERT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
  EXPECT_EQ(services.dialogs.Last(), wb::LockedText(dbs.Path("main")) + "\r\n" + kWithheld);
  EXPECT_EQ(Save()->text().toStdString(), "Save!");
  // No result of the item before stands under the new name, also not while
  // the window waits for the lock to end.
  ExpectNoResults();
  QTest::qWait(1200);
  ExpectNoResults();
  QTest::mouseClick(Panel("frameAssessmentBEE")->findChild<QWidget*>("btnResults"), Qt::LeftButton);
  EXPECT_NE(window->CurrentPage().toStdString(), "tsResults");
  Unlock();

  // The items are read once the lock has ended, without a word.
  ASSERT_TRUE(QTest::qWaitFor([this] { return State("frameAssessmentBEE").results; }, 20000))
      << "the results did not come back";
  EXPECT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
  EXPECT_EQ(State("frameAssessmentBEE"), (PanelState{c.classIn, c.classOff, true}));
  EXPECT_EQ(State("frameAssessmentNTTP").results, c.nttpAssessed);
  if (!c.nttpAssessed) {
    EXPECT_EQ(State("frameAssessmentNTTP"), (PanelState{0, 0, false}));
  }
  EXPECT_EQ(box->currentText().toStdString(), c.text);
  EXPECT_EQ(Save()->text().toStdString(), "Save!");

  // The Bees page: the header and the values are the new item's.
  QTest::mouseClick(Panel("frameAssessmentBEE")->findChild<QWidget*>("btnResults"), Qt::LeftButton);
  ASSERT_EQ(window->CurrentPage().toStdString(), "tsResults");
  EXPECT_EQ(Find<QLabel>("lblResultAI")->text().toStdString(), std::string("Active Ingredient: ") + c.pesticide);
  EXPECT_EQ(Find<QLabel>("lblResultCrop")->text().toStdString(), std::string("Crop: ") + c.crop);
  EXPECT_EQ(Find<QLabel>("lblResultApplRate")->text().toStdString(),
            std::string("Applied mass single treatment: ") + c.rate);
  EXPECT_EQ(Find<QLabel>("lblResultApplNo")->text().toStdString(),
            "No. of applications: " + std::to_string(c.applications));
  const std::map<std::string, double> expected = {{"LD50_T_BEE", c.ld50}, {"PNEC_BEE", c.pnec},
                                                  {"PEC_BEE_IC", c.pecIn}, {"PEC_BEE_OC", c.pecOff},
                                                  {"ETR_BEE_IC", c.etrIn}, {"ETR_BEE_OC", c.etrOff}};
  auto* all = Find<QTableWidget>("sgAllVarVals");
  std::map<std::string, std::string> shown;
  for (int r = 0; r < all->rowCount(); ++r)
    if (all->item(r, 2) && all->item(r, 4)) {
      shown[all->item(r, 2)->text().toStdString()] = all->item(r, 4)->text().toStdString();
    }
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(shown.count(name)) << name;
    ExpectNear(shown[name], value, "the page's " + name);
  }

  // Its workbook says the same, inputs and outputs alike.
  const std::filesystem::path file = Scratch() / (std::string(c.name) + ".xlsx");
  services.files.answers = {wb::ui::Q(file.string())};
  services.dialogs.answers = {DialogAnswer::No};
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
  const wb::ui::WorkbookData book = wb::ui::ReadWorkbook(file);
  const wb::ui::WorkbookSheetData* values = book.Find("All values");
  const wb::ui::WorkbookSheetData* summary = book.Find("Summary");
  ASSERT_NE(values, nullptr);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->Text(3, 1), c.pesticide);
  EXPECT_EQ(summary->Text(4, 1), c.rate);
  EXPECT_EQ(summary->Text(5, 1), std::to_string(c.applications));
  EXPECT_EQ(summary->Text(6, 1), c.crop);
  std::map<std::string, std::string> written;
  for (int r = 0; r < values->RowCount(); ++r) written[values->Text(r, 2)] = values->Text(r, 4);
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(written.count(name)) << name;
    ExpectNear(written[name], value, "the workbook's " + name);
  }

  // Save stores what the box shows; loading the stored project again shows
  // every goal as it is shown now.
  window->Action("actPageHome")->trigger();
  services.dialogs.shown.clear();
  QTest::mouseClick(Save(), Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  EXPECT_EQ(Save()->text().toStdString(), "Save");
  EXPECT_EQ(Column(1, c.column), c.id);
  const std::map<std::string, PanelState> before = States();
  QTest::mouseClick(Frame()->findChild<QWidget*>("btnRefresh"), Qt::LeftButton);
  EXPECT_EQ(box->currentText().toStdString(), c.text);
  EXPECT_EQ(States(), before);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  CloseWithYes();
}

// Pressed while the lock is held, Calculate and Save read the items first,
// meet the lock and say so: nothing is calculated, nothing stored, no goal
// shows a result; the change stays pending.
TEST_P(ChangeWhileLockedResults, CalculateAndSaveWaitForTheItemsWhileLocked) {
  const LockedChange& c = GetParam();
  StartOnCopies();
  wintest::MakeActive(window.get());
  auto* box = Find<QComboBox>(c.combo);
  const std::int64_t stored = Column(1, c.column);
  ASSERT_NO_FATAL_FAILURE(Lock());
  QTest::keyClick(box, c.key);
  ASSERT_EQ(box->currentText().toStdString(), c.text);
  services.dialogs.shown.clear();

  QTest::mouseClick(Panel("frameAssessmentAQ")->findChild<QWidget*>("btnCalcAQSW"), Qt::LeftButton);
  QTest::mouseClick(Save(), Qt::LeftButton);
  const std::string said = wb::LockedText(dbs.Path("main")) + "\r\n" + kWithheld;
  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{said, said}));
  EXPECT_FALSE(window->Pages().Busy());
  EXPECT_EQ(Save()->text().toStdString(), "Save!");
  ExpectNoResults();
  Unlock();
  EXPECT_EQ(Column(1, c.column), stored);
  ASSERT_TRUE(QTest::qWaitFor([this] { return State("frameAssessmentBEE").results; }, 20000));
  EXPECT_EQ(State("frameAssessmentBEE"), (PanelState{c.classIn, c.classOff, true}));
  // The change is still pending: the close offers it.
  services.dialogs.shown.clear();
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::No};
  window->close();
  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{kCloseQuestion, kSaveQuestion}));
}

INSTANTIATE_TEST_SUITE_P(Locked, ChangeWhileLockedResults, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<LockedChange>& i) { return std::string(i.param.name); });

// ------------------------------------- Result Details after a change of pesticide

// The Result Details page, from its tool-bar button (advanced mode), after
// the example's pesticide (Alphazin) is changed to Betamethrin on Home, with
// or without another program's lock on the main database: the page is
// filled for the selection the boxes name or says that it has no results,
// never a result of the pesticide before; its workbook's name and contents
// are of the one selection it shows. By hand for Betamethrin's Bees, three
// sprays of 0.5 kg/ha on Potatoes: LD50 0.02 ug/bee, correction factor 50:
// PNEC 0.0004; PEC in-crop 500 g/ha: ETR 1.25E06; off-crop 500 x 2.77 % =
// 13.85 g/ha: ETR 34625. Alphazin's: LD50 100, PNEC 2, ETR 250 and 6.925.
class ResultDetailsAfterAChangeOfPesticide : public LockedSelectionFixture,
                                             public ::testing::WithParamInterface<bool> {
 protected:
  void StartWithResultDetailsOnTheToolBar() {
    StartOnCopies("AdvancedMode=1\n");
    window->SetToolbarItems(wb::ui::MainWindow::DefaultToolbarItems() << "actResultDetails");
    Find<QToolBar>("ActionToolBar1")->show();
    wintest::MakeActive(window.get());
  }
  void PressResultDetails() {
    auto* bar = Find<QToolBar>("ActionToolBar1");
    QWidget* button = bar->widgetForAction(window->Action("actResultDetails"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(window->CurrentPage().toStdString(), "tsResults");
  }
  std::string Label(const char* name) { return Find<QLabel>(name)->text().toStdString(); }
  // Name and value of every row of the all-values grid.
  std::map<std::string, std::string> Values() {
    auto* all = Find<QTableWidget>("sgAllVarVals");
    std::map<std::string, std::string> shown;
    for (int r = 0; r < all->rowCount(); ++r)
      if (all->item(r, 2) && all->item(r, 4)) shown[all->item(r, 2)->text().toStdString()] = all->item(r, 4)->text().toStdString();
    return shown;
  }
  // The page shows the Bees results of the pesticide: header, tables and
  // values.
  void ExpectBeesResultsOf(const char* pesticide, double ld50, double pnec, double etrIn, double etrOff) {
    EXPECT_EQ(Label("lblResults"), "Bees");
    EXPECT_EQ(Label("lblResultAI"), std::string("Active Ingredient: ") + pesticide);
    EXPECT_EQ(Label("lblResultCrop"), "Crop: Potatoes");
    EXPECT_EQ(Label("lblResultApplRate"), "Applied mass single treatment: 0.5000 kg/ha");
    // Each table's Bees block: LD50, correction factor, PNEC, PEC, ETR.
    const auto& frames = window->Results()->Frames();
    ASSERT_EQ(frames.size(), 2u);
    const double etrs[2] = {etrIn, etrOff};
    for (std::size_t t = 0; t < 2; ++t) {
      ASSERT_EQ(frames[t]->Children().size(), 1u);
      const QTableWidget* g = frames[t]->Children()[0]->Grid();
      ExpectNear(g->item(1, 0)->text().toStdString(), ld50, "the table's LD50");
      ExpectNear(g->item(1, 2)->text().toStdString(), pnec, "the table's PNEC");
      ExpectNear(g->item(1, 4)->text().toStdString(), etrs[t], "the table's ETR");
    }
    std::map<std::string, std::string> values = Values();
    ExpectNear(values["LD50_T_BEE"], ld50, "the values' LD50_T_BEE");
    ExpectNear(values["PNEC_BEE"], pnec, "the values' PNEC_BEE");
    ExpectNear(values["ETR_BEE_IC"], etrIn, "the values' ETR_BEE_IC");
    ExpectNear(values["ETR_BEE_OC"], etrOff, "the values' ETR_BEE_OC");
    EXPECT_TRUE(Find("btnExportResults")->isEnabled());
    if (QWidget* none = Find("lblNoResults")) {
      EXPECT_FALSE(none->isVisible());
    }
  }
  void ExpectNoResultsShown() {
    ASSERT_NE(Find("lblNoResults"), nullptr);
    EXPECT_TRUE(Find("lblNoResults")->isVisible());
    EXPECT_EQ(Label("lblNoResults"), "No results for the current selection.");
    for (const char* l : {"lblResultAssessment", "lblResultAI", "lblResultCrop", "lblResultApplRate", "lblResultApplNo"})
      EXPECT_EQ(Label(l), "") << l;
    EXPECT_TRUE(window->Results()->Frames().empty());
    EXPECT_TRUE(Values().empty());
    EXPECT_TRUE(window->Results()->ExportTexts().rows.empty());
    EXPECT_FALSE(Find("btnExportResults")->isEnabled());
  }
};

TEST_P(ResultDetailsAfterAChangeOfPesticide, ShowTheCurrentSelectionOrNoResults) {
  const bool locked = GetParam();
  StartWithResultDetailsOnTheToolBar();
  QTest::mouseClick(Panel("frameAssessmentBEE")->findChild<QWidget*>("btnResults"), Qt::LeftButton);
  ASSERT_EQ(window->CurrentPage().toStdString(), "tsResults");
  ExpectBeesResultsOf("Alphazin", 100, 2, 250, 6.925);
  window->Action("actPageHome")->trigger();
  services.dialogs.shown.clear();

  if (locked) {
    ASSERT_NO_FATAL_FAILURE(Lock());
  }
  auto* pesticide = Find<QComboBox>("lkpAI");
  QTest::keyClick(pesticide, Qt::Key_Down);
  ASSERT_EQ(pesticide->currentText().toStdString(), "Betamethrin");
  if (locked) {
    // The page reads the items first, meets the lock and says so; it has no
    // results, also while the window waits for the lock to end.
    const std::string said = wb::LockedText(dbs.Path("main")) + "\r\n" + kWithheld;
    PressResultDetails();
    EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{said, said}));
    ExpectNoResultsShown();
    QTest::qWait(1200);
    ExpectNoResultsShown();
    services.dialogs.shown.clear();
    Unlock();
    // Once the items are read, the page shown follows them.
    ASSERT_TRUE(QTest::qWaitFor([this] { return State("frameAssessmentBEE").results; }, 20000))
        << "the results did not come back";
    EXPECT_EQ(window->CurrentPage().toStdString(), "tsResults");
    ExpectBeesResultsOf("Betamethrin", 0.02, 0.0004, 1.25e6, 34625);
  }
  EXPECT_EQ(State("frameAssessmentBEE"), (PanelState{3, 3, true}));

  PressResultDetails();
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  ExpectBeesResultsOf("Betamethrin", 0.02, 0.0004, 1.25e6, 34625);

  // The workbook: named after the selection it holds.
  const std::filesystem::path file = Scratch() / "bees.xlsx";
  services.files.answers = {wb::ui::Q(file.string())};
  services.dialogs.answers = {DialogAnswer::No};
  QTest::mouseClick(Find("btnExportResults"), Qt::LeftButton);
  ASSERT_EQ(services.files.proposed.size(), 1u);
  const std::string proposed = std::filesystem::path(services.files.proposed[0].toStdString()).filename().string();
  EXPECT_EQ(proposed.rfind("Betamethrin-Potatoes-Bees_", 0), 0u) << proposed;
  const wb::ui::WorkbookData book = wb::ui::ReadWorkbook(file);
  const wb::ui::WorkbookSheetData* summary = book.Find("Summary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->Text(2, 1), "Bees");
  EXPECT_EQ(summary->Text(3, 1), "Betamethrin");
  EXPECT_EQ(summary->Text(6, 1), "Potatoes");
  // Each table's Bees block: its name beside the row labels, then its
  // legend beside LD50, correction factor, PNEC, PEC and ETR from column 3.
  std::vector<int> blocks;
  for (int r = 0; r < summary->RowCount(); ++r)
    if (summary->Text(r, 0) == "Bees") blocks.push_back(r);
  ASSERT_EQ(blocks.size(), 2u);
  const double etrs[2] = {1.25e6, 34625};
  for (std::size_t t = 0; t < 2; ++t) {
    const int values = blocks[t] + 1;
    ExpectNear(summary->Text(values, 3), 0.02, "the workbook's LD50");
    ExpectNear(summary->Text(values, 5), 0.0004, "the workbook's PNEC");
    ExpectNear(summary->Text(values, 7), etrs[t], "the workbook's ETR");
  }
  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{"Ready exporting!\n\rOpen file?"}));
  // Closed with the change saved.
  services.dialogs.answers = {DialogAnswer::Yes, DialogAnswer::Yes};
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Column(1, "ai_id"), 3);
}

INSTANTIATE_TEST_SUITE_P(Pesticide, ResultDetailsAfterAChangeOfPesticide, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "WhileLocked" : "Unlocked");
                         });

// ------------------------------------- the items read again, and when not

// The pending items are read again only once every database can be read:
// while one stays locked (the main database, or the pesticide database
// alone after the main one is free) the window goes on without a stall and
// without a word, no goal shows a result, and the items are read once the
// lock ends.
struct StaysLocked {
  const char* name;
  // The pesticide database takes over the lock of the main one.
  bool pesticideDatabase;
};
void PrintTo(const StaysLocked& c, std::ostream* os) { *os << c.name; }

class PendingWhileADatabaseStaysLocked : public LockedSelectionFixture,
                                         public ::testing::WithParamInterface<StaysLocked> {};

TEST_P(PendingWhileADatabaseStaysLocked, TheWindowGoesOnAndTheItemsAreReadOnceItIsFree) {
  StartOnCopies();
  wintest::MakeActive(window.get());
  ASSERT_NO_FATAL_FAILURE(ChangePesticideWhileLocked());
  if (GetParam().pesticideDatabase) {
    ASSERT_NO_FATAL_FAILURE(Lock("ai"));
    Unlock("main");
  }
  // Several turns of the reading again, none of them waiting out the lock.
  EXPECT_LT(LongestStall(2500), 1000);
  ExpectNoResults();
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();

  Unlock("main");
  Unlock("ai");
  EXPECT_TRUE(QTest::qWaitFor([this] { return BetamethrinShown(); }, 20000)) << "the results did not come back";
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  CloseDroppingTheChange();
}

INSTANTIATE_TEST_SUITE_P(Locked, PendingWhileADatabaseStaysLocked,
                         ::testing::Values(StaysLocked{"MainDatabase", false}, StaysLocked{"PesticideDatabase", true}),
                         [](const ::testing::TestParamInfo<StaysLocked>& i) { return std::string(i.param.name); });

// While a dialog is open the pending items are not read, also when the lock
// has ended meanwhile: the reading would put its messages over the dialog
// and move the lists the dialog may be editing. They are read once it has
// closed.
TEST_F(LockedSelectionFixture, ThePendingItemsWaitForAnOpenDialog) {
  StartOnCopies();
  wintest::MakeActive(window.get());
  ASSERT_NO_FATAL_FAILURE(ChangePesticideWhileLocked());
  bool shownInside = true;
  wintest::WhenModal([this, &shownInside](QDialog& d) {
    Unlock();
    QTest::qWait(1500);
    shownInside = State("frameAssessmentBEE").results;
    d.reject();
  });
  window->Action("actAbout")->trigger();
  wintest::ModalExpectations::Settle();
  EXPECT_FALSE(shownInside) << "the items were read while the dialog was open";
  EXPECT_TRUE(QTest::qWaitFor([this] { return BetamethrinShown(); }, 20000)) << "the results did not come back";
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  CloseDroppingTheChange();
}

// A calculation with model runs in flight (started as the Calculate button
// starts it, while the items of a change are pending) holds back the
// reading of the items, also once the lock has ended: the reading would
// change the project the run calculates. The Bees page, opened before the
// change, has no results meanwhile; the items are read after the run.
TEST_F(LockedSelectionFixture, ThePendingItemsWaitForACalculationInFlight) {
  StartOnCopies();
  wintest::MakeActive(window.get());
  QTest::mouseClick(Panel("frameAssessmentBEE")->findChild<QWidget*>("btnResults"), Qt::LeftButton);
  ASSERT_FALSE(window->Results()->ShowsNoResults());
  window->Action("actPageHome")->trigger();
  // The runoff model waits at its start until the test lets it go.
  wb::chain::ChainSettings chain = wbtest::DeployChainData(Scratch() / "deploy");
  const std::filesystem::path release = Scratch() / "release";
  const std::filesystem::path held = Scratch() / "held_runoff_model";
  std::ofstream(held) << "#!/bin/sh\n"
                      << "while [ ! -e '" << release.string() << "' ]; do sleep 0.02; done\n"
                      << "exec '" << chain.przmProgram.string() << "' \"$@\"\n";
  std::filesystem::permissions(held, std::filesystem::perms::owner_all);
  chain.przmProgram = held;
  context->calculations->SetChainSettings(chain);
  ASSERT_NO_FATAL_FAILURE(ChangePesticideWhileLocked());
  ASSERT_TRUE(window->Results()->ShowsNoResults());

  Unlock();
  wb::ui::ModelRun& run = *window->Pages().Run();
  QSignalSpy ended(&run, &wb::ui::ModelRun::finished);
  run.Start();
  ASSERT_TRUE(window->Pages().Busy());
  QTest::qWait(1500);
  EXPECT_TRUE(window->Pages().Busy());
  EXPECT_TRUE(window->Results()->ShowsNoResults()) << "the items were read while the run was in flight";
  std::ofstream(release) << "go\n";
  ASSERT_TRUE(ended.count() > 0 || ended.wait(300000)) << "the run did not end";
  EXPECT_TRUE(QTest::qWaitFor([this] { return BetamethrinShown(); }, 20000)) << "the results did not come back";
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window->Results()->ShowsNoResults(); }, 20000));
  CloseDroppingTheChange();
}

// A reading again that fails for another reason than a lock (the crop of
// the project deleted by the program that held the lock) is said once; the
// reading is not tried again at every turn, and no goal shows a result.
TEST_F(LockedSelectionFixture, AFailureOfTheReadingAgainOtherThanALockIsSaidOnce) {
  StartOnCopies();
  wintest::MakeActive(window.get());
  ASSERT_NO_FATAL_FAILURE(ChangePesticideWhileLocked());
  Locker().Exec("DELETE FROM crops WHERE id = 1");
  Unlock("main", true);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !services.dialogs.shown.empty(); }, 20000)) << "nothing was said";
  QTest::qWait(1500);
  ASSERT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
  EXPECT_NE(services.dialogs.Last().find("CropId 1"), std::string::npos) << services.dialogs.Last();
  ExpectNoResults();
  CloseDroppingTheChange();
}

// "force" ticked on a goal's panel while the items of a change are pending
// reads the items first, meets the lock and says so: the goal shows no
// class of the pesticide before. Once the lock has ended the goal shows the
// new pesticide's classes.
TEST_F(LockedSelectionFixture, ForceCalculationWhileTheItemsArePendingShowsNoClassOfTheItemsBefore) {
  StartOnCopies("AdvancedMode=1\n");
  wintest::MakeActive(window.get());
  ASSERT_NO_FATAL_FAILURE(ChangePesticideWhileLocked());
  auto* force = Panel("frameAssessmentBEE")->findChild<QCheckBox*>("chkForceCalc");
  ASSERT_TRUE(force->isVisible());
  QTest::mouseClick(force, Qt::LeftButton);
  ASSERT_TRUE(force->isChecked());
  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{Withheld()}));
  ExpectNoResults();
  Unlock();
  EXPECT_TRUE(QTest::qWaitFor([this] { return BetamethrinShown(); }, 20000)) << "the results did not come back";
  CloseDroppingTheChange();
}

// A change that meets the lock after a calculation with model runs
// (Betamethrin: the fate model warns of its solubility) leaves nothing of
// the items before in the project: no goal's output value, none of the
// chain's results and none of its warnings, until the items are read.
TEST_F(LockedSelectionFixture, AReloadThatFailsUnderALockKeepsNoResultOfTheItemsBefore) {
  StartOnCopies();
  context->calculations->SetChainSettings(wbtest::DeployChainData(Scratch() / "deploy"));
  wintest::MakeActive(window.get());
  auto* pesticide = Find<QComboBox>("lkpAI");
  QTest::keyClick(pesticide, Qt::Key_Down);
  ASSERT_EQ(pesticide->currentText().toStdString(), "Betamethrin");
  QSignalSpy ended(window->Pages().Run(), &wb::ui::ModelRun::finished);
  QTest::mouseClick(Panel("frameAssessmentAQ")->findChild<QWidget*>("btnCalcAQSW"), Qt::LeftButton);
  ASSERT_TRUE(ended.count() > 0 || ended.wait(300000)) << "the run did not end";
  ASSERT_FALSE(Pra().PRZMDRESKAcalcResults.empty());
  ASSERT_FALSE(Pra().PRZMDRESKAwarnings.empty());
  const auto outputs = [this] {
    int defined = 0;
    for (int g = 4; g <= 14; ++g)
      if (wb::Assessment* a = Pra().GetAssessment(static_cast<TopicType>(g)))
        for (int i = 0; i < a->Scenario().Count(); ++i) {
          const wb::VariableValue& v = a->Scenario().Value(i);
          if (v.Var().VarType == wb::VariableType::OUTPUT && v.Value() != wb::kMissing) ++defined;
        }
    return defined;
  };
  ASSERT_GT(outputs(), 0);
  ASSERT_EQ(State("frameAssessmentBEE"), (PanelState{3, 3, true}));

  ASSERT_NO_FATAL_FAILURE(Lock());
  services.dialogs.shown.clear();
  QTest::keyClick(pesticide, Qt::Key_Up);
  ASSERT_EQ(pesticide->currentText().toStdString(), "Alphazin");
  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{Withheld()}));
  EXPECT_EQ(outputs(), 0);
  EXPECT_TRUE(Pra().PRZMDRESKAcalcResults.empty());
  EXPECT_TRUE(Pra().PRZMDRESKAwarnings.empty());
  ExpectNoResults();

  Unlock();
  // Alphazin on Potatoes: in-crop ETR 250, off-crop 6.925.
  EXPECT_TRUE(QTest::qWaitFor([this] { return State("frameAssessmentBEE") == PanelState{2, 1, true}; }, 20000));
  CloseDroppingTheChange();
}

// A failure while the boxes are set from the project (here the list of bee
// scenarios read without its names) is taken as any reading that fails:
// said, and no goal shows a result of the pesticide before.
TEST_F(LockedSelectionFixture, AFailureWhileShowingTheSelectionLeavesNoResultOfTheItemsBefore) {
  StartOnCopies();
  wintest::MakeActive(window.get());
  wb::ItemQuery& bees = *Manager().Dm().FirstSetQuery(TopicType::BE);
  bees.SetSql("SELECT id FROM sc_bees", "sc_bees");
  bees.Open();
  services.dialogs.shown.clear();
  QTest::keyClick(Find<QComboBox>("lkpAI"), Qt::Key_Down);
  ASSERT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
  EXPECT_NE(services.dialogs.Last().find("Field 'name' not found"), std::string::npos) << services.dialogs.Last();
  ExpectNoResults();
  CloseDroppingTheChange();
}

// ------------------------------------------ a project loaded, its reload fails

// A change of the example is pending; the second project is chosen and the
// change dropped (No). The second project names an aquatic scenario that is
// gone, and while its warning is read another program locks the database:
// the project is loaded as stored, its reload meets the lock. Nothing of it
// waits for saving ("Save"), no goal shows a result of the project before,
// and once the lock has ended its items are read; a close, with the lock
// held again, asks only whether to close.
TEST_F(LockedSelectionFixture, AProjectLoadedWhoseReloadIsLockedHasNoResultsAndNothingToSave) {
  StartOnCopies();
  Main().Exec(
      "INSERT INTO pra (id, name, ai_id, crop_id, ap_id, aq_id, be_id, nttp_id) "
      "VALUES (2, 'Second project', 3, 1, 2, 77, 1, 1)");
  Frame()->BtnRefreshClick();
  wintest::MakeActive(window.get());
  QTest::keyClick(Find<QComboBox>("lkpCrop"), Qt::Key_Home);
  ASSERT_EQ(Save()->text().toStdString(), "Save!");
  ASSERT_EQ(State("frameAssessmentBEE"), (PanelState{2, 1, true}));  // Alphazin on Apples
  services.dialogs.shown.clear();
  services.dialogs.whileShown = [this](const std::string& text) {
    if (text.find("uses items that no longer exist") != std::string::npos) Lock();
  };
  services.dialogs.answers = {DialogAnswer::No};
  QTest::keyClick(Frame()->Lookup(), Qt::Key_Down);
  services.dialogs.whileShown = nullptr;

  const std::vector<std::string> said = services.dialogs.Texts();
  ASSERT_EQ(said.size(), 3u) << services.dialogs.Last();
  EXPECT_EQ(said[0], kSaveQuestion);
  EXPECT_NE(said[1].find("scenario (id 77)"), std::string::npos) << said[1];
  EXPECT_EQ(said[2], wb::LockedText(dbs.Path("main")) + "\r\n" + kWithheld);
  EXPECT_EQ(Frame()->Lookup()->currentText().toStdString(), "Second project");
  EXPECT_EQ(Pra().ItemId(TopicType::None), 2);
  EXPECT_EQ(Pra().ItemId(TopicType::PE), 3);
  EXPECT_FALSE(Manager().Modified);
  EXPECT_EQ(Save()->text().toStdString(), "Save");
  ExpectNoResults();

  Unlock();
  // Betamethrin on Potatoes, three sprays of 0.5 kg/ha: ETR 1.25E06 in crop.
  EXPECT_TRUE(QTest::qWaitFor([this] { return State("frameAssessmentBEE") == PanelState{3, 3, true}; }, 20000));
  EXPECT_EQ(Find<QComboBox>("lkpAI")->currentText().toStdString(), "Betamethrin");
  EXPECT_EQ(Find<QComboBox>("lkpCrop")->currentText().toStdString(), "Potatoes");
  EXPECT_EQ(Save()->text().toStdString(), "Save");
  services.dialogs.shown.clear();
  ASSERT_NO_FATAL_FAILURE(Lock());
  CloseWithYes();
  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{kCloseQuestion}));
  EXPECT_FALSE(window->isVisible());
}

// No project left (the last one deleted by another program) while a change
// of it is pending: the change went with the project, and a reload that
// fails (its crop gone as well) leaves nothing waiting for saving.
TEST_F(LockedSelectionFixture, NoProjectLeftWhoseReloadFailsHasNothingToSave) {
  StartOnCopies();
  wintest::MakeActive(window.get());
  QTest::keyClick(Find<QComboBox>("lkpAP"), Qt::Key_Up);
  ASSERT_EQ(Save()->text().toStdString(), "Save!");
  Main().Exec("DELETE FROM pra");
  Main().Exec("DELETE FROM crops WHERE id = 1");
  services.dialogs.shown.clear();

  QTest::mouseClick(Frame()->findChild<QWidget*>("btnRefresh"), Qt::LeftButton);
  ASSERT_EQ(services.dialogs.shown.size(), 1u);
  EXPECT_NE(services.dialogs.Last().find("CropId 1"), std::string::npos) << services.dialogs.Last();
  EXPECT_EQ(Pra().ItemId(TopicType::None), 0);
  EXPECT_FALSE(Manager().Modified);
  EXPECT_EQ(Save()->text().toStdString(), "Save");
  ExpectNoResults();
  services.dialogs.shown.clear();
  CloseWithYes();
  EXPECT_EQ(services.dialogs.Texts(), (std::vector<std::string>{kCloseQuestion}));
}

}  // namespace
