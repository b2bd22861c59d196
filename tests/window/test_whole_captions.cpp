// Captions shown whole: the side bar's tabs and buttons, the goal buttons of
// the Home page (also after the About box, which disables the actions while
// it runs) and the rows of the Options dialog are as wide as their texts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"
#include "workbench/base/constants.h"
#include "workbench/ui/inputs/input_frames.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/variable_frame.h"
#include "workbench/ui/results/assessment_details.h"
#include "workbench/ui/results/result_page.h"

namespace {

using wb::TopicType;
using wintest::WhenModal;

class WholeCaptionsTest : public wintest::MainWindowFixture {
 protected:
  // The text's advance and the room a button's frame takes on both sides.
  static void ExpectHolds(const QAbstractButton* b, int room) {
    const int need = b->fontMetrics().horizontalAdvance(b->text()) + room;
    EXPECT_LE(need, b->width()) << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
  }
};

TEST_F(WholeCaptionsTest, SideBarGoalButtonsAndOptionsHoldTheirTexts) {
  // The narrowest side bar the settings give.
  StartOnCopies("Pos_LeftPanelWidth=60\n");
  WhenModal("frmAboutDialog", [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  window->Action("actAbout")->trigger();
  QApplication::processEvents();

  auto* box = Find<QToolBox>("JvLookOut1");
  ASSERT_NE(box, nullptr);
  // A tab leaves room for its slanted edge (30 px) and its margins.
  for (QAbstractButton* tab : box->findChildren<QAbstractButton*>("qt_toolbox_toolboxbutton"))
    ExpectHolds(tab, 42);
  for (int i = 0; i < box->count(); ++i) {
    box->setCurrentIndex(i);
    QApplication::processEvents();
    for (QToolButton* b : box->widget(i)->findChildren<QToolButton*>()) ExpectHolds(b, 8);
  }

  int goals = 0;
  for (QToolButton* b : window->findChildren<QToolButton*>("btnProtectionGoal")) {
    ExpectHolds(b, 8);
    ++goals;
  }
  EXPECT_GE(goals, 6);

  WhenModal("frmOptionsDialog", [](QWidget* w) {
    auto* tree = w->findChild<QTreeWidget*>("OptionTree");
    ASSERT_NE(tree, nullptr);
    const int check = tree->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    const int icon = tree->style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
      const QRect cell = tree->visualItemRect(*it);
      const int need = tree->fontMetrics().horizontalAdvance((*it)->text(0)) + std::max(check, icon);
      EXPECT_LE(need, cell.width()) << (*it)->text(0).toStdString();
      EXPECT_LE(cell.right(), tree->viewport()->width()) << (*it)->text(0).toStdString();
    }
    qobject_cast<QDialog*>(w)->reject();
  });
  window->Action("actShowProperties")->trigger();
}

}  // namespace

namespace {

// A label shows its whole text, or its beginning with "…" at its end, and
// no parent cuts the text off; rich text and wrapped labels lay themselves
// out.
void ExpectWholeLabel(const QLabel* l, const std::string& where) {
  const QString text = l->text();
  if (text.isEmpty() || l->wordWrap() || Qt::mightBeRichText(text) || text.endsWith(QChar(0x2026))) return;
  int need = 0;
  for (const QString& line : text.split('\n')) need = std::max(need, l->fontMetrics().horizontalAdvance(line));
  const std::string what = where + " " + l->objectName().toStdString() + " \"" + text.toStdString() + "\"";
  EXPECT_GE(l->contentsRect().width(), need) << what;
  const QRect r = l->geometry();
  const int right = (l->alignment() & Qt::AlignLeft) ? r.left() + l->contentsRect().left() + need : r.right() + 1;
  EXPECT_LE(right, l->parentWidget()->width()) << what << " cut by " << l->parentWidget()->objectName().toStdString();
}

// A combo box's field holds its whole choice.
void ExpectWholeChoice(const QComboBox* c, const std::string& where) {
  if (c->isEditable() || c->currentText().isEmpty()) return;
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.editable = false;
  opt.frame = c->hasFrame();
  opt.currentText = c->currentText();
  const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
  EXPECT_GE(field.width(), c->fontMetrics().horizontalAdvance(c->currentText()) + 2)
      << where << " " << c->objectName().toStdString() << " \"" << c->currentText().toStdString() << "\"";
}

void ExpectWholeTexts(QWidget* page, const std::string& where) {
  QApplication::processEvents();
  for (const QLabel* l : page->findChildren<QLabel*>())
    if (l->isVisibleTo(page)) ExpectWholeLabel(l, where);
  for (const QComboBox* c : page->findChildren<QComboBox*>())
    if (c->isVisibleTo(page)) ExpectWholeChoice(c, where);
}

}  // namespace

// At the smallest window, in the advanced mode: every label of the pages,
// the summary panels and the result tables (the non-target arthropods'
// block names are the longest), and every look-up box's choice ("Airborne
// (boom or air-assisted sprayer)").
TEST_F(WholeCaptionsTest, EveryLabelAndChoiceIsWholeAtTheSmallestWindow) {
  StartOnCopies("AdvancedMode=1\n");
  window->resize(1280, 740);
  QWidget* home = window->Page("tsHome");
  auto* tabs = home->findChild<QTabWidget*>("pcAssessments");
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    ExpectWholeTexts(home, "tsHome/" + tabs->widget(i)->objectName().toStdString());
  }
  const struct {
    const char* action;
    const char* page;
  } pages[] = {{"actPagePesticide", "tsPesticide"}, {"actPageApplication", "tsApplication"},
               {"actPageAquatic", "tsAquatic"},     {"actPageTerrestrial", "tsTerrestrial"},
               {"actPageBees", "tsBees"},           {"actPageNTA", "tsNTA"},
               {"actPageBirds", "tsBirds"},         {"actPageNTTP", "tsNTTP"},
               {"actPageGroundwater", "tsGroundwater"}, {"actPageSurfacewater", "tsSurfaceWater"},
               {"actPageOI", "tsOperatorIndoor"},   {"actPageWIO", "tsWorkerIO"}};
  for (const auto& p : pages) {
    window->Action(p.action)->trigger();
    ExpectWholeTexts(window->Page(p.page), p.page);
  }
  for (const TopicType goal : {TopicType::NT, TopicType::TE, TopicType::BE, TopicType::SW}) {
    window->ShowResultDetails(goal);
    ASSERT_FALSE(window->Results()->Frames().empty());
    ExpectWholeTexts(window->Page("tsResults"), "tsResults/" + wb::AssessmentType2Abbrev(goal));
  }
  CloseWithYes();
}

// A value longer than its field shows its beginning, both after the user
// typed it and left the field and when the page shows it again.
TEST_F(WholeCaptionsTest, ALongValueShowsItsBeginning) {
  StartOnCopies("AdvancedMode=1\n");
  window->resize(1280, 740);
  window->Action("actPagePesticide")->trigger();
  QWidget* group = window->Page("tsPesticide")->findChild<QWidget*>("frameINPUT_PE_AQ");
  ASSERT_NE(group, nullptr);
  wb::ui::VariableFrame* frame = wb::ui::FindVariableFrame(group, "EC50_M");
  ASSERT_NE(frame, nullptr);
  auto* edit = frame->findChild<QLineEdit*>("edtValue");
  auto expectBeginning = [edit](const char* when) {
    edit->grab();  // the edit places its text as it paints
    EXPECT_EQ(edit->text(), "0.0201234567891") << when;
    EXPECT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width()) << "the value fits its field";
    EXPECT_EQ(edit->cursorPosition(), 0) << when;
    EXPECT_GE(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), 0)
        << when << ": the text starts left of the field";
  };

  ASSERT_TRUE(wintest::MakeActive(window.get()));
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  QTest::keyClicks(edit, "0.0201234567891");
  QTest::keyClick(edit, Qt::Key_Tab);
  ASSERT_FALSE(edit->hasFocus());
  expectBeginning("left with Tab");

  // Another pesticide, then this one again.
  QComboBox* list = window->ItemFrame(TopicType::PE)->Lookup();
  const int self = list->currentIndex();
  for (const int i : {self == 0 ? 1 : 0, self}) {
    list->setCurrentIndex(i);
    emit list->activated(i);
    QApplication::processEvents();
  }
  expectBeginning("shown again");
  CloseWithYes();
}

namespace {

// Every shown column of a values grid holds its texts, and the columns
// reach across the grid.
void ExpectSpread(const QTableWidget* g, const std::string& where) {
  int last = -1;
  for (int c = 0; c < g->columnCount(); ++c) {
    if (g->isColumnHidden(c)) continue;
    last = c;
    for (int r = 0; r < g->rowCount(); ++r) {
      if (g->isRowHidden(r) || !g->item(r, c)) continue;
      const QString text = g->item(r, c)->text();
      EXPECT_GE(g->columnWidth(c), g->fontMetrics().horizontalAdvance(text) + 6)
          << where << " " << g->objectName().toStdString() << " column " << c << " \"" << text.toStdString() << "\"";
    }
  }
  ASSERT_GE(last, 0);
  EXPECT_EQ(g->columnViewportPosition(last) + g->columnWidth(last), g->viewport()->width())
      << where << " " << g->objectName().toStdString() << ": the columns do not reach across";
}

}  // namespace

// The result details of the surface water: each name with its scenario
// ("ETR_SW_A#191") whole, and the columns spread over the grids when the
// page opens and again when the window grows; the tables of the summary
// spread too.
TEST_F(WholeCaptionsTest, ResultDetailsSpreadTheirColumnsAndShowWholeNames) {
  StartOnCopies("AdvancedMode=1\n");
  window->resize(1280, 740);
  window->ShowResultDetails(TopicType::SW);
  auto* tabs = window->Page("tsResults")->findChild<QTabWidget*>("pcResults");
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentIndex(1);
  QApplication::processEvents();
  auto* outputs = window->findChild<QTableWidget*>("sgOutputVarVals");
  auto* values = window->findChild<QTableWidget*>("sgAllVarVals");
  ASSERT_TRUE(outputs && values);
  bool named = false;
  for (int r = 0; r < outputs->rowCount(); ++r)
    named = named || (outputs->item(r, 2) && outputs->item(r, 2)->text() == "ETR_SW_A#191");
  EXPECT_TRUE(named);
  ExpectSpread(outputs, "opened");
  ExpectSpread(values, "opened");

  window->resize(1600, 900);
  QApplication::processEvents();
  ExpectSpread(outputs, "grown");
  ExpectSpread(values, "grown");

  tabs->setCurrentIndex(0);
  QApplication::processEvents();
  ASSERT_FALSE(window->Results()->Frames().empty());
  for (const wb::ui::AssessmentDetails* f : window->Results()->Frames()) {
    const QTableWidget* header = f->HeaderGrid();
    int last = -1, shown = 0;
    for (int c = 0; c < header->columnCount(); ++c)
      if (!header->isColumnHidden(c)) {
        last = c;
        ++shown;
      }
    ASSERT_GE(last, 0);
    // The room is shared out in whole pixels.
    EXPECT_GE(header->columnViewportPosition(last) + header->columnWidth(last), header->viewport()->width() - shown)
        << f->Title()->text().toStdString();
  }
  CloseWithYes();
}
