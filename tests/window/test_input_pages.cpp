// The input pages of the main window as a user meets them: numbers that
// read back the same in every locale, values the calculations cannot use
// refused with the variable's name, and the tab key moving through the
// fields as they stand on the page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "tests/window/main_window_fixture.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/inputs/input_frames.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/variable_frame.h"

namespace {

using wb::TopicType;
using wb::ui::VariableFrame;

class InputPagesTest : public wintest::MainWindowFixture {
 protected:
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Shows the page and picks the item of that name in its manage-item frame.
  void ShowWithItem(const char* page, TopicType type, const QString& item) {
    window->ShowPage(page);
    QComboBox* box = window->ItemFrame(type)->Lookup();
    const int i = box->findText(item);
    ASSERT_GE(i, 0) << item.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
    QApplication::processEvents();
  }
  VariableFrame* FrameIn(const char* page, const char* group, const char* variable) {
    QWidget* g = window->Page(page)->findChild<QWidget*>(group);
    return g ? wb::ui::FindVariableFrame(g, variable) : nullptr;
  }
  static QLineEdit* Edit(VariableFrame* f) { return f->findChild<QLineEdit*>("edtValue"); }
  double Stored(const char* table, const char* column, int id) {
    return context->manager->Dm()
        .GetConnection(std::string(table) == "AI" ? wb::kAIDb : wb::kMainDb)
        .Query(std::string("SELECT \"") + column + "\" FROM " + table + " WHERE id = " + std::to_string(id))
        .rows[0][0]
        .AsDouble();
  }
  void Focus(QWidget* w) {
    ASSERT_TRUE(wintest::MakeActive(window.get()));
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w);
  }
};

class LocalePages : public InputPagesTest, public ::testing::WithParamInterface<const char*> {};

// Alphazin's EC50 macrophytes, 0.012 mg/L, shown and left with Tab.
TEST_P(LocalePages, NumberLeftWithTabStaysTheStoredOne) {
  QLocale::setDefault(QLocale(GetParam()));
  StartOnCopies();
  ShowWithItem("tsPesticide", TopicType::PE, "Alphazin");
  VariableFrame* f = FrameIn("tsPesticide", "frameINPUT_PE_AQ", "EC50_M");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(Edit(f)->text(), "0.012");
  Focus(Edit(f));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_NE(QApplication::focusWidget(), Edit(f));
  EXPECT_EQ(Stored("AI", "EC50_M", 2), 0.012);
  EXPECT_EQ(context->manager->SecondPRA()->Pesticide().GetValue("EC50_M"), 0.012);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(Locales, LocalePages, ::testing::Values("C", "de_DE", "en_US"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST_F(InputPagesTest, CountThatIsNoWholeNumberIsRefusedWithItsName) {
  StartOnCopies();
  ShowWithItem("tsApplication", TopicType::AP, "Knapsack, two of 0.25 kg/ha");
  VariableFrame* f = FrameIn("tsApplication", "frameINPUT_AP_AQ", "N");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(Edit(f)->text(), "2");
  Edit(f)->selectAll();
  QTest::keyClicks(Edit(f), "2.5");
  QTest::keyClick(Edit(f), Qt::Key_Return);
  EXPECT_TRUE(services.dialogs.Saw(
      "Variable \"Number of applications\" takes whole numbers only.\r\nAllowed range: 1 - 20"));
  EXPECT_EQ(Stored("applications", "N", 3), 2.0);
  CloseWithYes();
}

// The aquatic group of the Pesticide page: Tab from "DT50 sediment" reaches
// the field right below it, and so on down the group.
TEST_F(InputPagesTest, TabMovesDownTheFieldsAsTheyStand) {
  StartOnCopies();
  ShowWithItem("tsPesticide", TopicType::PE, "Alphazin");
  QWidget* group = window->Page("tsPesticide")->findChild<QWidget*>("frameINPUT_PE_AQ");
  ASSERT_NE(group, nullptr);
  std::vector<VariableFrame*> frames;
  for (QObject* o : group->children())
    if (auto* f = qobject_cast<VariableFrame*>(o); f && f->MyVariable()) frames.push_back(f);
  std::sort(frames.begin(), frames.end(), [](VariableFrame* a, VariableFrame* b) { return a->y() < b->y(); });
  const auto sed = std::find_if(frames.begin(), frames.end(),
                                [](VariableFrame* f) { return f->MyVariable()->Name == "DT50_SED"; });
  ASSERT_NE(sed, frames.end());
  ASSERT_NE(sed + 1, frames.end());
  Focus(Edit(*sed));
  for (auto below = sed + 1; below != frames.end() && below != sed + 4; ++below) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now && (*below)->isAncestorOf(now))
        << "after " << (*(below - 1))->MyVariable()->Name << " the focus is in "
        << (now ? now->parentWidget()->objectName().toStdString() : "nothing") << ", not in "
        << (*below)->MyVariable()->Name;
  }
  CloseWithYes();
}

}  // namespace
