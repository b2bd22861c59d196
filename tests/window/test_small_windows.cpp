// The splash, closing, legend and About windows.

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "tests/support/scratch.h"
#include "tests/window/main_window_fixture.h"
#include "workbench/ui/shell/about_dialog.h"
#include "workbench/ui/shell/closing_window.h"
#include "workbench/ui/shell/legend_window.h"
#include "workbench/ui/shell/splash_window.h"

namespace {

using wb::ui::Q;

TEST(SmallWindows, SplashShowsTheVersionAndAdvancesToItsEnd) {
  wb::ui::SplashWindow splash;
  EXPECT_EQ(splash.windowTitle(), "Morvel Splash");
  EXPECT_EQ(splash.findChild<QLabel*>("lblVersion")->text(), "1.1.1.1.1");
  EXPECT_EQ(splash.Progress()->maximum(), 11);
  for (int i = 0; i < 15; ++i) splash.Step();
  EXPECT_EQ(splash.Progress()->value(), 11);
  wb::ui::ClosingWindow closing;
  EXPECT_EQ(closing.windowTitle(), "Morvel is cleaning up");
  EXPECT_EQ(closing.findChild<QProgressBar*>("statusprogress")->maximum(), 7);
}

TEST(SmallWindows, LegendGivesEachPanelItsColourAndHidesTheConstantOne) {
  wb::ui::LegendWindow legend;
  // The zero-delay timer fires only once an event loop runs, which is inside the modal loop
  // SetColours starts; the click on btnClose ends that loop, and the return value must be
  // Accepted.
  QTimer::singleShot(0, &legend, [&legend] { wintest::Click(&legend, "btnClose"); });
  EXPECT_EQ(legend.SetColours(), QDialog::Accepted);
  // The colours of the input fields, given as $00BBGGRR.
  const std::pair<const char*, QColor> panels[] = {{"pnlUndefined", QColor(255, 255, 0)},
                                                   {"pnlUndefinedChoice", QColor(0xCF, 0xB6, 0x4E)},
                                                   {"pnlUndefinedOption", QColor(0xFF, 0xF8, 0xB3)},
                                                   {"pnlDefault", QColor(0xB1, 0xCA, 0x93)},
                                                   {"pnlConstant", QColor(0x8F, 0xB7, 0xCF)}};
  // The trailing name labels which panel's Window colour failed, since one loop checks all five.
  for (const auto& [name, colour] : panels)
    EXPECT_EQ(legend.findChild<QFrame*>(name)->palette().color(QPalette::Window), colour) << name;
  // The constant panel still carries its colour but must stay hidden.
  EXPECT_TRUE(legend.findChild<QFrame*>("pnlConstant")->isHidden());
}

TEST(SmallWindows, AboutShowsTheVersionTheFilesBesideTheProgramAndOpensItsLinks) {
  // The program file sits alone in a scratch folder, so any license.txt or version.txt the dialog
  // finds beside it is one this test wrote.
  testsupport::ScratchDir dir("about_");
  const auto program = dir.Path() / "MORVEL_Reg_Sar";
  std::ofstream(program) << "program\n";
  // The scripted services record each URL the dialog asks to open in opener.opened, which the
  // checks below count.
  wintest::ScriptedServices services;
  {
    // Without license.txt and version.txt the memos keep their own texts.
    wb::ui::AboutDialog about(services.Services(), nullptr, Q(program.string()));
    EXPECT_EQ(about.windowTitle(), "About MORVEL_Registration_Saravia_1.1.1.1.1");
    auto* pages = about.findChild<QTabWidget*>("PageControl1");
    EXPECT_EQ(pages->currentIndex(), 0);
    // The first tab repeats the window title word for word.
    EXPECT_EQ(pages->tabText(0), about.windowTitle());
    EXPECT_TRUE(about.findChild<QPlainTextEdit*>("memLicense")->toPlainText().startsWith("Licence info not found on disk\n"));
    EXPECT_TRUE(about.findChild<QPlainTextEdit*>("memVersions")->toPlainText().startsWith("Version info not found on disk\n"));
    // No version resource on this platform: an empty version, the build
    // field only the file's date in parentheses after a blank.
    EXPECT_EQ(about.findChild<QLineEdit*>("edVersion")->text(), "");
    EXPECT_TRUE(about.findChild<QLineEdit*>("edBuild")->text().startsWith(" ("));
    // Showing the dialog lets its labels take the mouse clicks below.
    about.show();
    for (QLabel* l : about.findChildren<QLabel*>())
      if (l->text().startsWith("https://")) QTest::mouseClick(l, Qt::LeftButton);
    ASSERT_EQ(services.opener.opened.size(), 4u);
    for (const QUrl& u : services.opener.opened) EXPECT_EQ(u.scheme(), "https");
  }
  // The files are written only after the first dialog is gone; the second dialog reads them and
  // its memos must equal their contents exactly.
  std::ofstream(dir.Path() / "license.txt") << "Our licence\nline two\n";
  std::ofstream(dir.Path() / "version.txt") << "dreska_focus_311 3.1.1\n";
  wb::ui::AboutDialog about(services.Services(), nullptr, Q(program.string()));
  EXPECT_EQ(about.findChild<QPlainTextEdit*>("memLicense")->toPlainText(), "Our licence\nline two\n");
  EXPECT_EQ(about.findChild<QPlainTextEdit*>("memVersions")->toPlainText(), "dreska_focus_311 3.1.1\n");
}

// A click on the About box's picture shows the splash window modally; a
// click on the splash's image closes it and the About box is back.
TEST(SmallWindows, TheAboutPictureShowsTheSplashUntilItsImageIsClicked) {
  wintest::ScriptedServices services;
  // Built without a program path, so only the picture and splash behaviour are checked here.
  wb::ui::AboutDialog about(services.Services());
  about.show();
  bool splashShown = false;
  // The handler runs once the modal splash appears; if the click on img1 leaves it open, it
  // records a failure and closes the splash itself so the test does not hang.
  wintest::WhenModal("frmSplash", [&splashShown](QWidget* splash) {
    splashShown = true;
    EXPECT_EQ(splash->windowTitle(), "Morvel Splash");
    QTest::mouseClick(splash->findChild<QLabel*>("img1"), Qt::LeftButton);
    if (splash->isVisible()) {
      ADD_FAILURE() << "a click on the image left the splash open";
      splash->close();
    }
  });
  // The click returns only after the splash's modal loop has ended, so the checks below see the
  // state after it closed.
  QTest::mouseClick(about.findChild<QLabel*>("Image2"), Qt::LeftButton);
  EXPECT_TRUE(splashShown);
  EXPECT_TRUE(about.isVisible());
  // No modal widget may remain once the splash is gone.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
