// What the boxes of Home name is what every result is of, also when a change
// of the selection meets another program's lock on the main database: while
// the items of the new choice cannot be read no goal shows a result (not
// those of the item before under the new name); once the lock has ended they
// are read, and the summaries, the result page, its workbook and what Save
// stores are the new item's. A project loaded as stored while its reload
// fails waits for nothing to be saved.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "tests/window/main_window_fixture.h"
#include "tests/window/window_support.h"
#include "workbench/data/database.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/results/assessment_summary.h"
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
  // does with "BEGIN EXCLUSIVE; SELECT count(*) FROM pra;" left open.
  void Lock() {
    other_ = std::make_unique<wb::Database>();
    other_->Open(dbs.Path("main"), false);
    other_->Exec("BEGIN EXCLUSIVE");
    ASSERT_GT(other_->Query("SELECT count(*) FROM pra").rows[0][0].AsInteger(), 0);
  }
  void Unlock() {
    if (!other_) return;
    other_->Exec("ROLLBACK");
    other_.reset();
  }
  void TearDown() override { Unlock(); }

 private:
  std::unique_ptr<wb::Database> other_;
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
