// The mouse wheel at the smallest window: over a combo, look-up, date or
// result header the user has not put the focus into, it changes neither
// the selection, nor the stored row, nor the header, and marks nothing for
// saving; it scrolls the page around the box. A box the user has clicked
// into turns with the wheel as usual, also after its own pop-up. An edit
// the focus leaves shows its text from the start. The wheel and the keys
// step through Home's sub-tabs and never show a hidden one's page.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QPointingDevice>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "tests/window/main_window_fixture.h"
#include "workbench/data/database.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"
#include "workbench/ui/inputs/input_frames.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/project_management.h"
#include "workbench/ui/inputs/variable_frame.h"
#include "workbench/ui/results/assessment_details.h"
#include "workbench/ui/base/input_guard.h"
#include "workbench/ui/results/result_page.h"

namespace {

using wb::TopicType;

class WheelTest : public wintest::MainWindowFixture {
 public:
  using MainWindowFixture::window;

  void StartSmallest() {
    StartOnCopies("AdvancedMode=1\n");
    window->resize(1280, 740);
    QTest::qWait(20);
  }
  wb::Manager& Manager() { return *context->manager; }
  wb::Project& Pra() { return *Manager().PRA(); }
  QString SaveText() { return window->Projects()->SaveButton()->text(); }
  // The stored column of the current application scheme's row.
  std::string StoredApplication(const char* column) {
    const auto id = Pra().ItemId(TopicType::AP);
    const auto rows = Manager().Dm().GetConnection(wb::kMainDb)
                          .Query(std::string("SELECT \"") + column + "\" FROM applications WHERE id = ?", {id})
                          .rows;
    return rows.empty() || rows[0][0].IsNull() ? "null" : rows[0][0].AsString();
  }
  QWidget* Editor(const char* page, const char* group, const char* variable, const char* editor) {
    QWidget* g = window->Page(page)->findChild<QWidget*>(group);
    wb::ui::VariableFrame* f = g ? wb::ui::FindVariableFrame(g, variable) : nullptr;
    return f ? f->findChild<QWidget*>(editor) : nullptr;
  }
  // One notch down (or up), sent to `w` as the widget under the mouse.
  static void WheelDown(QWidget* w, int notches = 1) {
    const QPointF local = QRectF(w->rect()).center();
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
  }
};

QString ComboState(QWidget* w) {
  auto* c = qobject_cast<QComboBox*>(w);
  return c ? QString("%1 \"%2\"").arg(c->currentIndex()).arg(c->currentText()) : "no combo";
}

struct WheelCase {
  const char* what;
  // Opens the page and gives the widget that takes the wheel.
  std::function<QWidget*(WheelTest&)> open;
  // The name of the scroll area of the page that scrolls instead.
  const char* page_scroll;
  // What must stay: the selection, the stored row, the header's offset.
  std::function<std::string(WheelTest&, QWidget*)> state;
};

class WheelCases : public WheelTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelCases, AWheelPassingOverChangesNothingAndScrollsThePage) {
  const WheelCase& c = GetParam();
  StartSmallest();
  QWidget* target = c.open(*this);
  ASSERT_NE(target, nullptr) << c.what;
  QApplication::processEvents();
  ASSERT_TRUE(target->isVisibleTo(window.get())) << c.what;

  QAbstractScrollArea* page = c.page_scroll ? Find<QAbstractScrollArea>(c.page_scroll) : nullptr;
  if (c.page_scroll) {
    ASSERT_NE(page, nullptr) << c.page_scroll;
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0) << c.what << ": the page does not scroll at 1280 x 740";
    page->verticalScrollBar()->setValue(0);
  }
  const std::string before = c.state(*this, target);
  const QString save = SaveText();
  const bool modified = Manager().Modified;

  // Down, then up: a box at its last item would turn only upwards.
  WheelDown(target);
  EXPECT_EQ(c.state(*this, target), before) << c.what << ", down";
  if (page) {
    EXPECT_GT(page->verticalScrollBar()->value(), 0) << c.what << ": the page did not scroll";
  }
  WheelDown(target, -1);
  EXPECT_EQ(c.state(*this, target), before) << c.what << ", up";
  EXPECT_EQ(SaveText(), save) << c.what;
  EXPECT_NE(SaveText(), "Save!") << c.what;
  EXPECT_EQ(Manager().Modified, modified) << c.what;
  EXPECT_NE(target->focusPolicy(), Qt::WheelFocus) << c.what;
  CloseWithYes();
}

std::string Combo(QWidget* w) { return ComboState(w).toStdString(); }

const WheelCase kWheelCases[] = {
    {"Home's Pesticide box",
     [](WheelTest& t) -> QWidget* {
       t.window->Action("actPageHome")->trigger();
       return t.window->findChild<QComboBox*>("lkpAI");
     },
     "sbProject",
     [](WheelTest& t, QWidget* w) {
       return Combo(w) + " project " + std::to_string(t.Pra().ItemId(TopicType::PE)) + " " +
              t.Pra().Pesticide().Name;
     }},
    {"Home's aquatic scenario box",
     [](WheelTest& t) -> QWidget* {
       t.window->Action("actPageHome")->trigger();
       return t.window->findChild<QComboBox*>("lkpAQ");
     },
     "sbProject",
     [](WheelTest& t, QWidget* w) {
       return Combo(w) + " project " + std::to_string(t.Pra().ItemId(TopicType::AQ));
     }},
    {"Bees' application method",
     [](WheelTest& t) -> QWidget* {
       t.window->Action("actPageApplication")->trigger();
       return t.Editor("tsApplication", "frameINPUT_AP_BE", "AM_ID", "edtLookup");
     },
     "AP_box_left",
     [](WheelTest& t, QWidget* w) {
       return Combo(w) + " applications.AM_ID " + t.StoredApplication("AM_ID");
     }},
    {"the aquatic first application date",
     [](WheelTest& t) -> QWidget* {
       t.window->Action("actPageApplication")->trigger();
       return t.Editor("tsApplication", "frameINPUT_AP_AQ", "AP_STARTDATE", "edtDate");
     },
     "AP_box_left",
     [](WheelTest& t, QWidget* w) {
       return qobject_cast<QDateEdit*>(w)->date().toString(Qt::ISODate).toStdString() +
              " applications.AP_STARTDATE " + t.StoredApplication("AP_STARTDATE");
     }},
    {"the Pesticide page's list",
     [](WheelTest& t) -> QWidget* {
       t.window->Action("actPagePesticide")->trigger();
       return t.window->ItemFrame(TopicType::PE)->Lookup();
     },
     nullptr, [](WheelTest&, QWidget* w) { return Combo(w); }},
    {"the aquatic page's scenario list",
     [](WheelTest& t) -> QWidget* {
       t.window->Action("actPageAquatic")->trigger();
       return t.window->ItemFrame(TopicType::AQ)->Lookup();
     },
     nullptr, [](WheelTest&, QWidget* w) { return Combo(w); }},
    {"a result table's header row",
     [](WheelTest& t) -> QWidget* {
       t.window->ShowResultDetails(TopicType::NT);
       const auto& frames = t.window->Results()->Frames();
       return frames.size() < 2 ? nullptr : frames[1]->HeaderGrid()->viewport();
     },
     "sbResultsMain",
     [](WheelTest&, QWidget* viewport) {
       auto* grid = qobject_cast<QTableWidget*>(viewport->parentWidget());
       return "rows from " + std::to_string(grid->verticalScrollBar()->value()) + ", columns from " +
              std::to_string(grid->horizontalScrollBar()->value()) + ", first row shown " +
              std::to_string(grid->rowAt(0)) + " \"" + grid->item(0, 0)->text().toStdString() + "\"";
     }},
};

INSTANTIATE_TEST_SUITE_P(Boxes, WheelCases, ::testing::ValuesIn(kWheelCases),
                         [](const ::testing::TestParamInfo<WheelCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// The focus a page puts into a box is not the user's: the wheel leaves it.
// The box the user has clicked into turns with the wheel, and the change is
// the user's: the project is marked for saving.
TEST_F(WheelTest, OnlyTheBoxTheUserIsInTurnsWithTheWheel) {
  StartSmallest();
  auto* box = Find<QComboBox>("lkpAI");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  const int before = box->currentIndex();
  ASSERT_LT(before + 1, box->count());
  box->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(box->hasFocus());
  WheelDown(box);
  EXPECT_EQ(box->currentIndex(), before);
  EXPECT_NE(SaveText(), "Save!");

  Find<QComboBox>("lkpAQ")->setFocus(Qt::TabFocusReason);
  box->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(box->hasFocus());
  WheelDown(box);
  EXPECT_EQ(box->currentIndex(), before + 1);
  EXPECT_EQ(Pra().Pesticide().Name, box->currentText().toStdString());
  EXPECT_EQ(SaveText(), "Save!");
  // Closing: yes, and the changed selection is not kept.
  services.dialogs.answers.push_back(wb::DialogAnswer::Yes);
  services.dialogs.answers.push_back(wb::DialogAnswer::No);
  window->close();
}

// The box the user has clicked into keeps that mark when the focus comes
// back from its own pop-up: the wheel still turns it.
TEST_F(WheelTest, TheUsersBoxTurnsWithTheWheelAfterItsOwnPopup) {
  StartSmallest();
  auto* box = Find<QComboBox>("lkpAI");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  const int before = box->currentIndex();
  ASSERT_LT(before + 1, box->count());
  Find<QComboBox>("lkpAQ")->setFocus(Qt::TabFocusReason);
  box->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(box->hasFocus());
  box->showPopup();
  QApplication::processEvents();
  box->hidePopup();
  QApplication::processEvents();
  ASSERT_TRUE(box->hasFocus());
  WheelDown(box);
  EXPECT_EQ(box->currentIndex(), before + 1);
  EXPECT_EQ(SaveText(), "Save!");
  services.dialogs.answers.push_back(wb::DialogAnswer::Yes);
  services.dialogs.answers.push_back(wb::DialogAnswer::No);
  window->close();
}

// An edit that the focus leaves shows the beginning of its text again, not
// the end where the typing stopped.
TEST_F(WheelTest, AnEditTheFocusLeavesShowsItsTextFromTheStart) {
  StartSmallest();
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  auto* edit = new QLineEdit(window->Page("tsHome"));
  window->Page("tsHome")->layout()->addWidget(edit);
  auto* next = new QLineEdit(window->Page("tsHome"));
  window->Page("tsHome")->layout()->addWidget(next);
  edit->show();
  next->show();
  edit->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(edit->hasFocus());
  QTest::keyClicks(edit, QString(200, 'x'));
  ASSERT_EQ(edit->cursorPosition(), 200);
  next->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_FALSE(edit->hasFocus());
  EXPECT_EQ(edit->cursorPosition(), 0);
  CloseWithYes();
}

// Home's sub-tabs: the wheel over the tab bar, and Ctrl+Tab,
// Ctrl+Shift+Tab and the arrow keys on the focused tab bar step through the
// shown tabs only. The hidden tab's page (Consumer Health) is
// never shown.
TEST_F(WheelTest, TheWheelAndTheKeysShowNoHiddenSubTab) {
  StartSmallest();
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  auto* tabs = Find<QTabWidget>("pcAssessments");
  ASSERT_NE(tabs, nullptr);
  QTabBar* bar = tabs->tabBar();
  const auto index = [tabs](const char* page) { return tabs->indexOf(tabs->findChild<QWidget*>(page)); };
  const int env = index("tsEnvironment"), occ = index("tsOccupationalHealth"), con = index("tsConsumerHealth"),
            drw = index("tsDrinkingWater");
  ASSERT_EQ((std::vector<int>{env, occ, con, drw}), (std::vector<int>{0, 1, 2, 3}));
  ASSERT_FALSE(tabs->isTabVisible(con));
  std::vector<QString> shown;
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                   [&shown, tabs](int i) { shown.push_back(tabs->widget(i)->objectName()); });
  const auto at = [tabs] { return tabs->currentWidget()->objectName().toStdString(); };

  struct Step {
    const char* what;
    std::function<void()> act;
    const char* then;
  };
  const auto wheel = [bar](int notches) { return [bar, notches] { WheelDown(bar, notches); }; };
  // The keys go to the focused tab bar; what it does not take goes on to
  // its tab widget.
  const auto press = [bar](Qt::Key k, Qt::KeyboardModifiers m = {}) {
    return [bar, k, m] {
      bar->setFocus(Qt::TabFocusReason);
      QTest::keyClick(bar, k, m);
    };
  };
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const Step steps[] = {
      {"wheel down", wheel(1), "tsOccupationalHealth"},
      {"wheel down past the hidden tab", wheel(1), "tsDrinkingWater"},
      {"wheel down at the last tab", wheel(1), "tsDrinkingWater"},
      {"wheel up past the hidden tab", wheel(-1), "tsOccupationalHealth"},
      {"wheel up", wheel(-1), "tsEnvironment"},
      {"wheel up at the first tab", wheel(-1), "tsEnvironment"},
      {"Ctrl+Tab", press(Qt::Key_Tab, Qt::ControlModifier), "tsOccupationalHealth"},
      {"Ctrl+Tab past the hidden tab", press(Qt::Key_Tab, Qt::ControlModifier), "tsDrinkingWater"},
      {"Ctrl+Tab round to the first", press(Qt::Key_Tab, Qt::ControlModifier), "tsEnvironment"},
      {"Ctrl+Shift+Tab round to the last", press(Qt::Key_Tab, ctrlShift), "tsDrinkingWater"},
      {"Ctrl+Shift+Tab past the hidden tab", press(Qt::Key_Backtab, ctrlShift), "tsOccupationalHealth"},
      {"Right past the hidden tab", press(Qt::Key_Right), "tsDrinkingWater"},
      {"Right at the last tab", press(Qt::Key_Right), "tsDrinkingWater"},
      {"Left past the hidden tab", press(Qt::Key_Left), "tsOccupationalHealth"},
      {"Left", press(Qt::Key_Left), "tsEnvironment"},
      {"Left at the first tab", press(Qt::Key_Left), "tsEnvironment"},
  };
  for (const Step& s : steps) {
    s.act();
    QApplication::processEvents();
    EXPECT_EQ(at(), s.then) << s.what;
    EXPECT_TRUE(tabs->isTabVisible(tabs->currentIndex())) << s.what;
    EXPECT_EQ(bar->currentIndex(), tabs->currentIndex()) << s.what;
  }
  EXPECT_EQ(std::count(shown.begin(), shown.end(), QString("tsConsumerHealth")), 0);
  EXPECT_NE(SaveText(), "Save!");
  CloseWithYes();
}

// A touch pad over a tab bar: its swipes come in pixel steps, with no or a
// small angle beside them, and scroll the bar (when its tabs do not fit);
// they never choose a tab, however long the swipe. A mouse notch does.
struct TouchPadCase {
  const char* title;
  bool touchPad;  // else a mouse wheel without pixel steps
  QPoint pixels;
  QPoint angle;
  int events;     // in one swipe
  int then;       // the current tab afterwards (from 1)
};
void PrintTo(const TouchPadCase& c, std::ostream* os) { *os << c.title; }
class TouchPadOverTabs : public ::testing::TestWithParam<TouchPadCase> {};

TEST_P(TouchPadOverTabs, TouchPadPixelWheelOverATabBarChoosesNoPage) {
  const TouchPadCase& c = GetParam();
  wb::ui::InstallInputGuard();
  QPointingDevice pad("touch pad", 4711, QInputDevice::DeviceType::TouchPad, QPointingDevice::PointerType::Finger,
                      QInputDevice::Capability::Position | QInputDevice::Capability::Scroll |
                          QInputDevice::Capability::PixelScroll,
                      2, 0);
  QTabWidget tabs;
  for (const char* page : {"first", "second", "third"}) tabs.addTab(new QWidget, page);
  tabs.setCurrentIndex(1);
  tabs.resize(400, 200);
  tabs.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
  int changes = 0;
  QObject::connect(&tabs, &QTabWidget::currentChanged, &tabs, [&changes] { ++changes; });
  QTabBar* bar = tabs.tabBar();
  const QPointF local = QRectF(bar->rect()).center();
  for (int i = 0; i < c.events; ++i) {
    const Qt::ScrollPhase phase = !c.touchPad                ? Qt::NoScrollPhase
                                  : i == 0                   ? Qt::ScrollBegin
                                  : i == c.events - 1        ? Qt::ScrollEnd
                                                             : Qt::ScrollUpdate;
    QWheelEvent e(local, bar->mapToGlobal(local), c.touchPad ? c.pixels : QPoint(), c.angle, Qt::NoButton,
                  Qt::NoModifier, phase, false, Qt::MouseEventNotSynthesized,
                  c.touchPad ? &pad : QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(bar, &e);
  }
  QApplication::processEvents();
  EXPECT_EQ(tabs.currentIndex(), c.then);
  EXPECT_EQ(changes, c.then == 1 ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Swipes, TouchPadOverTabs,
    ::testing::Values(TouchPadCase{"PixelsWithoutAngle", true, QPoint(0, -30), QPoint(0, 0), 12, 1},
                      TouchPadCase{"PixelsWithASmallAngle", true, QPoint(0, -10), QPoint(0, -12), 12, 1},
                      TouchPadCase{"PixelsWithAWholeNotch", true, QPoint(0, -60), QPoint(0, -120), 3, 1},
                      TouchPadCase{"PixelsUpwards", true, QPoint(0, 10), QPoint(0, 12), 12, 1},
                      TouchPadCase{"PixelsSideways", true, QPoint(-40, 0), QPoint(-48, 0), 12, 1},
                      TouchPadCase{"MouseNotch", false, QPoint(), QPoint(0, -120), 1, 2}),
    [](const auto& i) { return std::string(i.param.title); });

}  // namespace
