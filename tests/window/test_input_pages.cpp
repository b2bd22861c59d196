// The input pages of the main window as a user meets them: numbers that
// read back the same in every locale, dates typed into the first
// application date stored as typed or refused in words, values the
// calculations cannot use refused with the variable's name, the values of a
// reference row shown in their boxes, and the tab key moving through the
// fields as they stand on the page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "tests/window/main_window_fixture.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/inputs/input_frames.h"
#include "workbench/ui/inputs/manage_item_frame.h"
#include "workbench/ui/inputs/variable_frame.h"
#include "workbench/ui/base/bgr_color.h"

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

// A date typed into the aquatic first application date of the scheme
// "Three sprays of 0.5 kg/ha" (stored: 1 June 2001, day 37043), then left
// with a click into the application rate below it. Day numbers count from
// 30 December 1899: 15 April 2001 is 36996 (the Default scheme's date, 47
// days before 1 June), 15 June 2001 37057, 29 February 2000 36585, 15 April
// 1999 36265 (731 days before 15 April 2001).
struct TypedDateCase {
  const char* title;
  const char* locale;
  bool daySection;   // clicked into the day and typed there; else the whole text selected first
  const char* keys;  // "" deletes the text
  int day;           // the stored day number; 0: refused, -1: no date
  const char* shown;  // the box's text afterwards
  const char* stood = nullptr;  // the refused text as it stood, when not the keys
};

void PrintTo(const TypedDateCase& c, std::ostream* os) { *os << c.title; }

class TypedDates : public InputPagesTest, public ::testing::WithParamInterface<TypedDateCase> {};

TEST_P(TypedDates, TypedDateIsStoredAsTypedOrRefused) {
  const TypedDateCase& c = GetParam();
  QLocale::setDefault(QLocale(c.locale));
  services.today = QDate(2026, 12, 15);
  StartOnCopies();
  ShowWithItem("tsApplication", TopicType::AP, "Three sprays of 0.5 kg/ha");
  VariableFrame* f = FrameIn("tsApplication", "frameINPUT_AP_AQ", "AP_STARTDATE");
  VariableFrame* rate = FrameIn("tsApplication", "frameINPUT_AP_AQ", "AR");
  ASSERT_TRUE(f && rate);
  auto* box = f->findChild<QDateEdit*>("edtDate");
  ASSERT_TRUE(box && box->isVisible());
  auto* text = box->findChild<QLineEdit*>();
  ASSERT_NE(text, nullptr);
  const QString before = text->text();
  ASSERT_TRUE(before == "01.06.2001" || before == "1 Jun 2001") << before.toStdString();
  ASSERT_TRUE(wintest::MakeActive(window.get()));

  // Into the day (the first section in both locales), then type.
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
  ASSERT_TRUE(box->hasFocus());
  if (!c.daySection) QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  if (*c.keys)
    QTest::keyClicks(box, c.keys);
  else
    QTest::keyClick(box, Qt::Key_Delete);
  QTest::mouseClick(Edit(rate), Qt::LeftButton);
  ASSERT_TRUE(Edit(rate)->hasFocus());

  const wb::FieldValue stored = context->manager->Dm()
                                    .GetConnection(wb::kMainDb)
                                    .Query("SELECT AP_STARTDATE FROM applications WHERE id = 2")
                                    .rows[0][0];
  const double value = context->manager->SecondPRA()->Application().GetValue("AP_STARTDATE");
  if (c.day == 0) {
    EXPECT_TRUE(services.dialogs.Saw("Variable \"First application date\": '" + std::string(c.stood ? c.stood : c.keys) +
                                     "' is not a date.")) << services.dialogs.Last();
    EXPECT_EQ(stored.AsDouble(), 37043.0);
    EXPECT_EQ(value, 37043.0);
  } else {
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
    if (c.day < 0) {
      EXPECT_TRUE(stored.IsNull());
      EXPECT_EQ(value, wb::kMissing);
    } else {
      EXPECT_EQ(stored.AsDouble(), c.day);
      EXPECT_EQ(value, c.day);
    }
  }
  EXPECT_EQ(text->text().trimmed().toStdString(), c.shown);
  CloseWithYes();
}

INSTANTIATE_TEST_SUITE_P(
    Dates, TypedDates,
    ::testing::Values(
        TypedDateCase{"WholeFourDigitYear_de", "de_DE", false, "15.04.2001", 36996, "15.04.2001"},
        TypedDateCase{"WholeTwoDigitYear_de", "de_DE", false, "15.04.01", 36996, "15.04.2001"},
        TypedDateCase{"WholeTwoDigitYearLastCentury_de", "de_DE", false, "15.04.99", 36265, "15.04.1999"},
        TypedDateCase{"WholeDigitsOnly_de", "de_DE", false, "150401", 36996, "15.04.2001"},
        TypedDateCase{"WholeLeapDay_de", "de_DE", false, "29.02.2000", 36585, "29.02.2000"},
        TypedDateCase{"DayAlone_de", "de_DE", true, "15", 37057, "15.06.2001"},
        TypedDateCase{"SectionBySectionWithSeparators_de", "de_DE", true, "15.04.2001", 36996, "15.04.2001"},
        TypedDateCase{"SectionBySectionDigitsOnly_de", "de_DE", true, "15042001", 36996, "15.04.2001"},
        TypedDateCase{"SectionBySectionTwoDigitYear_de", "de_DE", true, "150401", 36996, "15.04.2001"},
        TypedDateCase{"ImpossibleDay_de", "de_DE", false, "31.02.2001", 0, "01.06.2001"},
        TypedDateCase{"NoLeapDay_de", "de_DE", false, "29.02.01", 0, "01.06.2001"},
        TypedDateCase{"ImpossibleDayBySection_de", "de_DE", true, "31022001", 0, "01.06.2001", "31.02.2001"},
        TypedDateCase{"YearMissing_de", "de_DE", false, "15.04", 0, "01.06.2001"},
        TypedDateCase{"ThreeDigitYear_de", "de_DE", false, "15.04.200", 0, "01.06.2001"},
        TypedDateCase{"MonthThirteen_de", "de_DE", false, "15.13.2001", 0, "01.06.2001"},
        TypedDateCase{"Emptied_de", "de_DE", false, "", -1, ""},
        TypedDateCase{"WholeFourDigitYear_C", "C", false, "15.04.2001", 36996, "15 Apr 2001"},
        TypedDateCase{"WholeTwoDigitYear_C", "C", false, "15.04.01", 36996, "15 Apr 2001"},
        TypedDateCase{"WholeMonthName_C", "C", false, "15 Apr 2001", 36996, "15 Apr 2001"},
        TypedDateCase{"DayAlone_C", "C", true, "15", 37057, "15 Jun 2001"},
        TypedDateCase{"SectionBySection_C", "C", true, "15 04 01", 36996, "15 Apr 2001"},
        TypedDateCase{"ImpossibleDay_C", "C", false, "31 Feb 2001", 0, "1 Jun 2001"},
        TypedDateCase{"NoMonth_C", "C", false, "15 Foo 2001", 0, "1 Jun 2001"}),
    [](const ::testing::TestParamInfo<TypedDateCase>& i) { return std::string(i.param.title); });

// The calendar pop-up still picks a date, into a box left blank too.
TEST_F(InputPagesTest, DatePickedFromTheCalendarIsStored) {
  QLocale::setDefault(QLocale("de_DE"));
  StartOnCopies();
  ShowWithItem("tsApplication", TopicType::AP, "Three sprays of 0.5 kg/ha");
  VariableFrame* f = FrameIn("tsApplication", "frameINPUT_AP_AQ", "AP_STARTDATE");
  VariableFrame* rate = FrameIn("tsApplication", "frameINPUT_AP_AQ", "AR");
  ASSERT_TRUE(f && rate);
  auto* box = f->findChild<QDateEdit*>("edtDate");
  auto* text = box->findChild<QLineEdit*>();
  ASSERT_TRUE(wintest::MakeActive(window.get()));
  auto stored = [this] {
    return context->manager->Dm()
        .GetConnection(wb::kMainDb)
        .Query("SELECT AP_STARTDATE FROM applications WHERE id = 2")
        .rows[0][0];
  };
  // Emptied: no date.
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::mouseClick(Edit(rate), Qt::LeftButton);
  ASSERT_TRUE(stored().IsNull());
  ASSERT_EQ(text->text().trimmed(), "");

  // The arrow at the box's right end opens the calendar; Enter picks.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
  QCalendarWidget* calendar = box->calendarWidget();
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));
  calendar->setSelectedDate(QDate(2001, 4, 15));
  QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar->isVisible(); }));
  EXPECT_EQ(text->text(), "15.04.2001");
  QTest::mouseClick(Edit(rate), Qt::LeftButton);
  EXPECT_EQ(stored().AsDouble(), 36996.0);  // 15 April 2001
  EXPECT_EQ(text->text(), "15.04.2001");
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  CloseWithYes();
}

// The Birds' Default scenario is a reference row: its safety factors are
// not stored in it, and the values used are the definitions' defaults (10
// acute, 5 chronic). A scenario of the user's gets them written. Either way
// the boxes show the values the calculations use.
TEST_F(InputPagesTest, SafetyFactorsOfTheBirdsShowTheValuesUsed) {
  StartOnCopies();
  for (const char* item : {"Default", "Refined"}) {
    SCOPED_TRACE(item);
    ShowWithItem("tsBirds", TopicType::BIRD, item);
    wb::Topic& sc = context->manager->SecondPRA()->GetAssessment(TopicType::BIRD)->Scenario();
    for (const auto& [name, shown] : {std::pair{"SF_BIRD_A", "10"}, std::pair{"SF_BIRD_C", "5"}}) {
      VariableFrame* f = FrameIn("tsBirds", "frameINPUT_SC_BIRD", name);
      ASSERT_NE(f, nullptr) << name;
      EXPECT_EQ(Edit(f)->text().toStdString(), shown) << name;
      EXPECT_EQ(QString::number(sc.GetValue(name)).toStdString(), shown) << name;
      EXPECT_EQ(wb::ui::Background(Edit(f)), VariableFrame::kDefaultColor) << name;
      EXPECT_TRUE(f->MakeHint().endsWith(QString("value: ") + shown)) << f->MakeHint().toStdString();
    }
  }
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.shown.front().text;
  CloseWithYes();
}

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
