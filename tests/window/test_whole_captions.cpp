// Captions shown whole: the side bar's tabs and buttons, the goal buttons of
// the Home page (also after the About box, which disables the actions while
// it runs) and the rows of the Options dialog are as wide as their texts.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QHeaderView>
#include <QStyle>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "tests/window/main_window_fixture.h"
#include "tests/window/modal.h"

namespace {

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
