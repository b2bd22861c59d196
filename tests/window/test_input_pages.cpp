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
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/window/main_window_fixture.h"
#include "workbench/data/database.h"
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
// days before 1 June), 5 April 2001 36986, 1 April 2001 36982, 15 June 2001
// 37057, 29 February 2000 36585, 15 April 1999 36265 (731 days before 15
// April 2001), 15 April 1980 29326 and 15 April 2060 58546 (7670 and 21550
// days from 15 April 2001: 21 and 59 years with 5 and 15 leap days).
// Today is the services' 16 December 2026: a two-digit year is the one
// nearest to 2026, so 60 is 2060 and 80 is 1980. Day 0, 30 December 1899,
// is the box's blank: typed, it is no date; 31 December 1899 is day 1.
struct TypedDateCase {
  const char* title;
  const char* locale;
  bool firstSection;  // clicked into the first section (day, month or year by the locale) and typed there;
                      // else the whole text selected first
  const char* keys;   // "" deletes the text
  int day;            // the stored day number; 0: refused, -1: no date
  const char* shown;  // the box's text afterwards
  const char* stood = nullptr;  // the refused text as it stood, when not the keys
};

void PrintTo(const TypedDateCase& c, std::ostream* os) { *os << c.title; }

// By locale: the stored 1 June 2001 as the box shows it, and how a refusal
// says what to type (the parts in the order of the short date, its format
// with a four-digit year and 15 April 2001 in it).
struct DateLocale {
  const char* locale;
  const char* stored;
  const char* how;
};
const DateLocale kDateLocales[] = {
    {"de_DE", "01.06.2001", "Type the day, the month and the year (dd.MM.yyyy), for example 15.04.2001."},
    {"C", "1 Jun 2001", "Type the day, the month and the year (d MMM yyyy), for example 15 Apr 2001."},
    {"en_US", "6/1/2001", "Type the month, the day and the year (M/d/yyyy), for example 4/15/2001."},
    {"sv_SE", "2001-06-01", "Type the year, the month and the day (yyyy-MM-dd), for example 2001-04-15."},
};
const DateLocale& ForLocale(const char* locale) {
  for (const DateLocale& l : kDateLocales)
    if (std::string(l.locale) == locale) return l;
  throw std::invalid_argument(locale);
}

class TypedDates : public InputPagesTest, public ::testing::WithParamInterface<TypedDateCase> {};

TEST_P(TypedDates, TypedDateIsStoredAsTypedOrRefused) {
  const TypedDateCase& c = GetParam();
  const DateLocale& l = ForLocale(c.locale);
  QLocale::setDefault(QLocale(c.locale));
  services.today = QDate(2026, 12, 16);
  StartOnCopies();
  ShowWithItem("tsApplication", TopicType::AP, "Three sprays of 0.5 kg/ha");
  VariableFrame* f = FrameIn("tsApplication", "frameINPUT_AP_AQ", "AP_STARTDATE");
  VariableFrame* rate = FrameIn("tsApplication", "frameINPUT_AP_AQ", "AR");
  ASSERT_TRUE(f && rate);
  auto* box = f->findChild<QDateEdit*>("edtDate");
  ASSERT_TRUE(box && box->isVisible());
  auto* text = box->findChild<QLineEdit*>();
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->text().toStdString(), l.stored);
  ASSERT_TRUE(wintest::MakeActive(window.get()));

  // Into the first section, then type.
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
  ASSERT_TRUE(box->hasFocus());
  if (!c.firstSection) QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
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
    EXPECT_EQ(services.dialogs.Texts(),
              std::vector<std::string>{"Variable \"First application date\": '" +
                                       std::string(c.stood ? c.stood : c.keys) + "' is not a date.\r\n" + l.how});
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

std::string CaseName(const ::testing::TestParamInfo<TypedDateCase>& i) { return i.param.title; }

INSTANTIATE_TEST_SUITE_P(
    Dates, TypedDates,
    ::testing::Values(
        TypedDateCase{"WholeFourDigitYear_de", "de_DE", false, "15.04.2001", 36996, "15.04.2001"},
        TypedDateCase{"WholeTwoDigitYear_de", "de_DE", false, "15.04.01", 36996, "15.04.2001"},
        TypedDateCase{"WholeTwoDigitYearLastCentury_de", "de_DE", false, "15.04.99", 36265, "15.04.1999"},
        TypedDateCase{"TwoDigitYearNearestToTodayAhead_de", "de_DE", false, "15.04.60", 58546, "15.04.2060"},
        TypedDateCase{"TwoDigitYearNearestToTodayBehind_de", "de_DE", false, "15.04.80", 29326, "15.04.1980"},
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
        TypedDateCase{"SectionAfterTheYear_de", "de_DE", false, "15.04.20.01", 0, "01.06.2001"},
        TypedDateCase{"MonthThirteen_de", "de_DE", false, "15.13.2001", 0, "01.06.2001"},
        TypedDateCase{"DayOfThreeDigits_de", "de_DE", false, "015.04.2001", 0, "01.06.2001"},
        TypedDateCase{"TheBoxesFirstDayIsNoDate_de", "de_DE", false, "30.12.1899", 0, "01.06.2001"},
        TypedDateCase{"TheDayAfterTheBoxesFirstDay_de", "de_DE", false, "31.12.1899", 1, "31.12.1899"},
        TypedDateCase{"Emptied_de", "de_DE", false, "", -1, ""},
        TypedDateCase{"WholeFourDigitYear_C", "C", false, "15.04.2001", 36996, "15 Apr 2001"},
        TypedDateCase{"WholeTwoDigitYear_C", "C", false, "15.04.01", 36996, "15 Apr 2001"},
        TypedDateCase{"WholeMonthName_C", "C", false, "15 Apr 2001", 36996, "15 Apr 2001"},
        TypedDateCase{"DayAlone_C", "C", true, "15", 37057, "15 Jun 2001"},
        TypedDateCase{"SectionBySection_C", "C", true, "15 04 01", 36996, "15 Apr 2001"},
        TypedDateCase{"ImpossibleDay_C", "C", false, "31 Feb 2001", 0, "1 Jun 2001"},
        TypedDateCase{"NoMonth_C", "C", false, "15 Foo 2001", 0, "1 Jun 2001"}),
    CaseName);

// The same under a short date with the month first (en_US, "M/d/yy") and
// one with the year first (sv_SE, "yyyy-MM-dd"): a text is read in the
// locale's order, and typed section by section the year takes four digits
// wherever it stands.
INSTANTIATE_TEST_SUITE_P(
    DatesUnderEnUsAndSvSe, TypedDates,
    ::testing::Values(
        TypedDateCase{"MonthFirst_en", "en_US", false, "4/5/2001", 36986, "4/5/2001"},
        TypedDateCase{"MonthFirstTwoDigitYear_en", "en_US", false, "4/15/01", 36996, "4/15/2001"},
        TypedDateCase{"TwoDigitYearNearestToTodayBehind_en", "en_US", false, "4/15/80", 29326, "4/15/1980"},
        TypedDateCase{"WholeDigitsOnly_en", "en_US", false, "04152001", 36996, "4/15/2001"},
        TypedDateCase{"MonthAlone_en", "en_US", true, "4", 36982, "4/1/2001"},
        TypedDateCase{"SectionBySectionWithSeparators_en", "en_US", true, "4/15/2001", 36996, "4/15/2001"},
        TypedDateCase{"SectionBySectionDigitsOnly_en", "en_US", true, "04152001", 36996, "4/15/2001"},
        TypedDateCase{"DayInTheMonthsPlace_en", "en_US", false, "15/4/2001", 0, "6/1/2001"},
        TypedDateCase{"NoLeapDay_en", "en_US", false, "2/29/2001", 0, "6/1/2001"},
        TypedDateCase{"SectionAfterTheYear_en", "en_US", false, "4/15/20/01", 0, "6/1/2001"},
        TypedDateCase{"YearFirst_sv", "sv_SE", false, "2001-04-15", 36996, "2001-04-15"},
        TypedDateCase{"YearFirstTwoDigitYear_sv", "sv_SE", false, "01-04-15", 36996, "2001-04-15"},
        TypedDateCase{"TwoDigitYearNearestToTodayAhead_sv", "sv_SE", false, "60-04-15", 58546, "2060-04-15"},
        TypedDateCase{"WholeDigitsOnly_sv", "sv_SE", false, "20010415", 36996, "2001-04-15"},
        TypedDateCase{"SectionBySectionWithSeparators_sv", "sv_SE", true, "2001-04-15", 36996, "2001-04-15"},
        TypedDateCase{"SectionBySectionDigitsOnly_sv", "sv_SE", true, "20010415", 36996, "2001-04-15"},
        TypedDateCase{"ImpossibleDay_sv", "sv_SE", false, "2001-04-31", 0, "2001-06-01"},
        TypedDateCase{"DayFirst_sv", "sv_SE", false, "15-04-2001", 0, "2001-06-01"}),
    CaseName);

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

// Message boxes that, as a real one does, take the focus from the window
// while they are up and give it back when they close; what they say goes to
// the test's script.
class FocusTakingDialogs : public wb::UserDialogs {
 public:
  explicit FocusTakingDialogs(wintest::ScriptedDialogs& script) : script_(script) {}
  QWidget* window = nullptr;
  // Whether the window had lost the focus while each message was up.
  std::vector<bool> windowLostFocus;

  // The box is not put on the screen: the window tests share one X server,
  // whose focus events would come at any later moment. The application is
  // told directly that its window is no longer the active one.
  wb::DialogAnswer Show(wb::DialogKind kind, const std::string& text, wb::DialogButtons buttons) override {
    if (!window) return script_.Show(kind, text, buttons);
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    windowLostFocus.push_back(!window->isActiveWindow());
    const wb::DialogAnswer answer = script_.Show(kind, text, buttons);
    wintest::MakeActive(window);
    return answer;
  }

 private:
  wintest::ScriptedDialogs& script_;
};

// The first application date of "Three sprays of 0.5 kg/ha" (stored 1 June
// 2001, day 37043) under de_DE, as in TypedDates.
class DateBoxTest : public InputPagesTest {
 protected:
  void SetUp() override { QLocale::setDefault(QLocale("de_DE")); }
  // Shows the scheme; with `dialogs`, the window's messages go through them.
  void ShowScheme(wb::UserDialogs* dialogs = nullptr) {
    if (dialogs) {
      WriteSettingsForCopies();
      wb::ui::UiServices ui = services.Services();
      ui.dialogs = dialogs;
      window.reset();
      context = std::make_unique<wb::ui::WorkbenchContext>(ui, ExeFolder(), UserFolder());
      window = std::make_unique<wb::ui::MainWindow>(*context->manager, context->settings, ui);
      window->SetCalculations(context->calculations.get());
      ASSERT_EQ(window->Start(), wb::ui::MainWindow::StartResult::Running);
    } else {
      StartOnCopies();
    }
    ShowWithItem("tsApplication", TopicType::AP, "Three sprays of 0.5 kg/ha");
    VariableFrame* f = FrameIn("tsApplication", "frameINPUT_AP_AQ", "AP_STARTDATE");
    VariableFrame* r = FrameIn("tsApplication", "frameINPUT_AP_AQ", "AR");
    ASSERT_TRUE(f && r);
    box = f->findChild<QDateEdit*>("edtDate");
    ASSERT_NE(box, nullptr);
    text = box->findChild<QLineEdit*>();
    rate = Edit(r);
    ASSERT_EQ(text->text(), "01.06.2001");
    ASSERT_TRUE(wintest::MakeActive(window.get()));
  }
  // Clicks into the box and selects its whole text.
  void ClickIntoTheBox() {
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
    ASSERT_TRUE(box->hasFocus());
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  }
  double Stored() {
    return context->manager->Dm()
        .GetConnection(wb::kMainDb)
        .Query("SELECT AP_STARTDATE FROM applications WHERE id = 2")
        .rows[0][0]
        .AsDouble();
  }
  static std::string Refusal(const std::string& typed) {
    return "Variable \"First application date\": '" + typed +
           "' is not a date.\r\nType the day, the month and the year (dd.MM.yyyy), for example 15.04.2001.";
  }

  QDateEdit* box = nullptr;
  QLineEdit* text = nullptr;
  QLineEdit* rate = nullptr;
};

// A refused date is said once however the box is left, also when the
// message box takes the focus from the box while the typed text still
// stands (Enter). The stored date stays and the box shows it; the box
// then takes a date as before.
TEST_F(DateBoxTest, EnterOnARefusedDateGivesOneMessage) {
  FocusTakingDialogs dialogs(services.dialogs);
  ShowScheme(&dialogs);
  dialogs.window = window.get();
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"Enter", [&] { QTest::keyClick(box, Qt::Key_Return); }},
      {"Tab", [&] { QTest::keyClick(box, Qt::Key_Tab); }},
      {"a click into the rate", [&] { QTest::mouseClick(rate, Qt::LeftButton); }},
  };
  for (const auto& [way, leave] : ways) {
    SCOPED_TRACE(way);
    services.dialogs.shown.clear();
    dialogs.windowLostFocus.clear();
    ClickIntoTheBox();
    QTest::keyClicks(box, "29.02.2001");
    leave();
    EXPECT_EQ(services.dialogs.Texts(), std::vector<std::string>{Refusal("29.02.2001")});
    EXPECT_EQ(dialogs.windowLostFocus, std::vector<bool>{true});  // the message took the focus
    EXPECT_EQ(Stored(), 37043.0);
    EXPECT_EQ(context->manager->SecondPRA()->Application().GetValue("AP_STARTDATE"), 37043.0);
    EXPECT_EQ(text->text(), "01.06.2001");
  }
  // After Enter the box keeps the focus and reads the next date.
  services.dialogs.shown.clear();
  ClickIntoTheBox();
  QTest::keyClicks(box, "29.02.2001");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(services.dialogs.shown.size(), 1u);
  EXPECT_TRUE(box->hasFocus());
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, "15.04.2001");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Stored(), 36996.0);  // 15 April 2001
  EXPECT_EQ(text->text(), "15.04.2001");
  EXPECT_EQ(services.dialogs.shown.size(), 1u) << services.dialogs.Last();
  CloseWithYes();
  window.reset();  // before the dialogs it uses
}

// The wheel over a box whose text is being typed leaves the text alone;
// the text typed on is read as a whole.
TEST_F(DateBoxTest, WheelWhileTypingKeepsTheTypedText) {
  ShowScheme();
  ClickIntoTheBox();
  QTest::keyClicks(box, "15.04.20");
  for (const int delta : {120, -120}) {
    const QPointF at = QRectF(box->rect()).center();
    QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &wheel);
    QApplication::processEvents();
    EXPECT_EQ(text->text(), "15.04.20");
  }
  QTest::keyClicks(box, "01");
  QTest::mouseClick(rate, Qt::LeftButton);
  EXPECT_EQ(Stored(), 36996.0);
  EXPECT_EQ(text->text(), "15.04.2001");
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  CloseWithYes();
}

// Opening the calendar over a typed text that is no date says nothing: the
// pop-up takes what can be read, and the box shows its stored date again.
TEST_F(DateBoxTest, CalendarOpenedOverATypedTextSaysNothing) {
  ShowScheme();
  ClickIntoTheBox();
  QTest::keyClicks(box, "31.02.2001");
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
  QCalendarWidget* calendar = box->calendarWidget();
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return calendar->isVisible(); }));
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  QTest::keyClick(calendar->focusWidget() ? calendar->focusWidget() : calendar, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar->isVisible(); }));
  QTest::mouseClick(rate, Qt::LeftButton);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  EXPECT_EQ(Stored(), 37043.0);
  EXPECT_EQ(text->text(), "01.06.2001");
  CloseWithYes();
}

// A separator typed inside a section splits it where it is typed: the
// caret does not jump on to the next section.
TEST_F(DateBoxTest, SeparatorTypedInsideASectionSplitsIt) {
  ShowScheme();
  ClickIntoTheBox();
  QTest::keyClicks(box, "1504.2001");
  for (int i = 0; i < 7; ++i) QTest::keyClick(box, Qt::Key_Left);
  QTest::keyClicks(box, ".");
  EXPECT_EQ(text->text(), "15.04.2001");
  QTest::mouseClick(rate, Qt::LeftButton);
  EXPECT_EQ(Stored(), 36996.0);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  CloseWithYes();
}

// The Birds' Default scenario is a reference row: its safety factors are
// not stored in it, and the values used are the definitions' defaults (10
// acute, 5 chronic). The user's "Refined" holds none either. Either way the
// boxes show the values the calculations use.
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

// The Pesticide page opened from Home (the button beside the pesticide box)
// while another program holds the pesticide database locked, as `sqlite3
// ai.db` does with "BEGIN EXCLUSIVE; SELECT count(*) FROM AI;" left open:
// opening a page writes nothing, so the page shows at once, the lock still
// held, with the values the calculations use; no message speaks of a value
// the user did not enter, and the file is as it was. So for a pesticide
// whose fields are all there, for one whose optional macrophyte endpoint is
// empty, and for one whose empty fields the defaults of their variables
// stand for; again once the lock has ended.
struct LockedPageCase {
  const char* title;
  const char* pesticide;  // chosen on Home
  const char* variable;   // a box of the page's aquatic group
  const char* shown;      // its text
};
void PrintTo(const LockedPageCase& c, std::ostream* os) { *os << c.title; }
class PesticidePageWhileLocked : public InputPagesTest, public ::testing::WithParamInterface<LockedPageCase> {};

TEST_P(PesticidePageWhileLocked, OpensAtOnceWritingAndSayingNothing) {
  const LockedPageCase& c = GetParam();
  StartOnCopies();
  ASSERT_EQ(window->CurrentPage(), "tsHome");
  auto* pesticide = Find<QComboBox>("lkpAI");
  ASSERT_NE(pesticide, nullptr);
  if (pesticide->currentText() != c.pesticide) Choose("lkpAI", c.pesticide);
  auto* button = window->Page("tsHome")->findChild<QWidget*>("btnAI");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  const std::string before = testsupport::ReadText(dbs.Path("ai"));
  ASSERT_FALSE(before.empty());
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "after the lock");
    wb::Database other;
    if (locked) {
      other.Open(dbs.Path("ai"), false);
      other.Exec("BEGIN EXCLUSIVE");
      ASSERT_GT(other.Query("SELECT count(*) FROM AI").rows[0][0].AsInteger(), 0);
    }
    window->Action("actPageHome")->trigger();
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(window->CurrentPage(), "tsPesticide");
    EXPECT_EQ(window->ItemFrame(TopicType::PE)->Lookup()->currentText(), c.pesticide);
    VariableFrame* f = FrameIn("tsPesticide", "frameINPUT_PE_AQ", c.variable);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(Edit(f)->text().toStdString(), c.shown);
    EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
    if (locked) other.Exec("ROLLBACK");
    EXPECT_EQ(testsupport::ReadText(dbs.Path("ai")), before) << "the pesticide database was written";
  }
  // The pesticide chosen on Home is not kept.
  services.dialogs.answers = {wb::DialogAnswer::Yes, wb::DialogAnswer::No};
  window->close();
  EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Pesticides, PesticidePageWhileLocked,
    ::testing::Values(LockedPageCase{"TheExampleProjectsAlphazin", "Alphazin", "EC50_M", "0.012"},
                      LockedPageCase{"BetamethrinWithoutAMacrophyteEndpoint", "Betamethrin", "EC50_M", ""},
                      LockedPageCase{"AnIncompletePesticideWhoseDefaultsStandForItsEmptyFields",
                                     "Deltaprop (incomplete)", "FREUNDLICH", "0.9"}),
    [](const ::testing::TestParamInfo<LockedPageCase>& i) { return std::string(i.param.title); });


// A number typed into a box that shows its variable's default (the field
// of the row holds nothing) is the number kept: shown in the box, held by
// the project and stored in the row, at once and once the box is left.
// So for an incomplete pesticide chosen on Home, for scenarios just made
// with New (every field empty) and for the shipped "Refined" birds
// scenario. A box cleared of its default is empty until it is left empty,
// then shows and stores the default; a number typed over one the row holds
// replaces it.
struct TypedCase {
  const char* title;
  const char* page;
  TopicType item;
  const char* name;      // the item: chosen on Home for a pesticide, on its page for a scenario; nullptr: New
  const char* group;     // the group of the page that holds the box
  const char* variable;  // the box
  const char* before;    // its text before typing
  const char* typed;     // "": the box cleared
  const char* kept;      // shown, held and stored once Enter is pressed ("": nothing)
  const char* left;      // the same once the box is left with Tab
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.title; }
class TypedValues : public InputPagesTest, public ::testing::WithParamInterface<TypedCase> {
 protected:
  // The item's field as the database file holds it, as the box would show it.
  std::string StoredText(const TypedCase& c, const std::string& item) {
    const bool pesticide = c.item == TopicType::PE;
    wb::Database file;
    file.Open(dbs.Path(pesticide ? "ai" : "main"), true);
    const std::string table = pesticide ? "AI" : c.item == TopicType::AQ ? "sc_aquatic" : "sc_birds";
    const auto rows = file.Query(std::string("SELECT \"") + c.variable + "\" FROM " + table + " WHERE " +
                                     (pesticide ? "AI_NAME" : "name") + " = ?",
                                 {wb::FieldValue(item)})
                          .rows;
    if (rows.size() != 1) return std::to_string(rows.size()) + " rows named " + item;
    return rows[0][0].IsNull() ? "" : QString::number(rows[0][0].AsDouble(), 'g', 15).toStdString();
  }
  std::string HeldText(const TypedCase& c) {
    const double v = context->manager->SecondPRA()->GetTopic(c.item)->Find(c.variable)->Value();
    return v == wb::kMissing ? "" : QString::number(v, 'g', 15).toStdString();
  }
};

TEST_P(TypedValues, TypedNumberIsShownHeldAndStored) {
  const TypedCase& c = GetParam();
  StartOnCopies();
  std::string item = c.name ? c.name : std::string("Typed ") + c.title;
  if (c.item == TopicType::PE) {
    Choose("lkpAI", c.name);
    QTest::mouseClick(window->Page("tsHome")->findChild<QWidget*>("btnAI"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(window->CurrentPage(), c.page);
  } else if (c.name) {
    ShowWithItem(c.page, c.item, c.name);
  } else {
    window->ShowPage(c.page);
    ASSERT_TRUE(window->ItemFrame(c.item)->IsReadOnly());  // the Default scenario: no question
    wintest::WhenModal([&item](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>("edtName");
      edit->clear();
      QTest::keyClicks(edit, QString::fromStdString(item));
      QTest::mouseClick(d.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    });
    wintest::Click(window->ItemFrame(c.item), "btnNew");
    ASSERT_EQ(window->ItemFrame(c.item)->Lookup()->currentText().toStdString(), item);
  }
  VariableFrame* f = FrameIn(c.page, c.group, c.variable);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(Edit(f)->text().toStdString(), c.before);
  ASSERT_EQ(HeldText(c), c.before);

  Focus(Edit(f));
  Edit(f)->selectAll();
  if (*c.typed)
    QTest::keyClicks(Edit(f), c.typed);
  else
    QTest::keyClick(Edit(f), Qt::Key_Delete);
  QTest::keyClick(Edit(f), Qt::Key_Return);
  EXPECT_EQ(Edit(f)->text().toStdString(), c.kept);
  EXPECT_EQ(HeldText(c), c.kept);
  EXPECT_EQ(StoredText(c, item), c.kept);

  QTest::keyClick(Edit(f), Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), Edit(f));
  EXPECT_EQ(Edit(f)->text().toStdString(), c.left);
  EXPECT_EQ(HeldText(c), c.left);
  EXPECT_EQ(StoredText(c, item), c.left);
  EXPECT_TRUE(services.dialogs.shown.empty()) << services.dialogs.Last();
  // A pesticide chosen on Home is not kept in the project.
  services.dialogs.answers = {wb::DialogAnswer::Yes, wb::DialogAnswer::No};
  if (c.item != TopicType::PE) services.dialogs.answers.pop_back();
  window->close();
  EXPECT_FALSE(window->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, TypedValues,
    ::testing::Values(
        TypedCase{"FreundlichOfAnIncompletePesticide", "tsPesticide", TopicType::PE, "Deltaprop (incomplete)",
                  "frameINPUT_PE_AQ", "FREUNDLICH", "0.9", "0.7", "0.7", "0.7"},
        TypedCase{"Dt50LeavesOfAnIncompletePesticide", "tsPesticide", TopicType::PE, "Deltaprop (incomplete)",
                  "frameINPUT_PE_NTTP", "DT50_LEAVES", "10", "4", "4", "4"},
        TypedCase{"FishSafetyFactorOfANewAquaticScenario", "tsAquatic", TopicType::AQ, nullptr, "frameINPUT_SC_AQ",
                  "SF_F_A", "100", "50", "50", "50"},
        TypedCase{"AcuteSafetyFactorOfANewBirdsScenario", "tsBirds", TopicType::BIRD, nullptr, "frameINPUT_SC_BIRD",
                  "SF_BIRD_A", "10", "20", "20", "20"},
        TypedCase{"ChronicSafetyFactorOfTheRefinedBirdsScenario", "tsBirds", TopicType::BIRD, "Refined",
                  "frameINPUT_SC_BIRD", "SF_BIRD_C", "5", "8", "8", "8"},
        TypedCase{"ClearedFreundlichTakesTheDefaultOnceLeft", "tsPesticide", TopicType::PE,
                  "Deltaprop (incomplete)", "frameINPUT_PE_AQ", "FREUNDLICH", "0.9", "", "", "0.9"},
        TypedCase{"Dt50LeavesTypedOverTheStoredOne", "tsPesticide", TopicType::PE, "Betamethrin",
                  "frameINPUT_PE_NTTP", "DT50_LEAVES", "8", "4", "4", "4"}),
    [](const ::testing::TestParamInfo<TypedCase>& i) { return std::string(i.param.title); });

}  // namespace
