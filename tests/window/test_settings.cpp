// The settings file: where it lives, defaults, the forms of its values,
// keys it holds besides ours, the date of the last backup, the window
// state; and the small routines of the window.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QMainWindow>

#include <fstream>

#include "tests/support/scratch.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/base/ui_services.h"
#include "workbench/ui/base/utilities.h"

namespace {

namespace fs = std::filesystem;
using wb::ui::Q;
using wb::ui::Settings;

// Fixture giving each test its own scratch folder with a program folder and a config folder, so
// reading and writing settings never touches a real user's files.
class SettingsTest : public ::testing::Test {
 protected:
  // Both folders exist before any test body runs, so each test starts with neither of them holding
  // a settings file.
  SettingsTest() : dir_("settings_") {
    fs::create_directories(Exe());
    fs::create_directories(User());
  }
  fs::path Exe() const { return dir_.Path() / "program"; }
  fs::path User() const { return dir_.Path() / "config"; }
  // Where the tests expect the settings file to go when no usable file sits beside the program: a
  // subfolder of the config folder, holding an .ini of the same name.
  fs::path UserIni() const { return User() / "MORVEL_Registration_Saravia" / "MORVEL_Registration_Saravia.ini"; }
  // Each call builds a fresh Settings from whatever is on disk at that moment, so tests call it
  // again after SaveToIni to see what the save left behind.
  Settings Make() const {
    Settings s(Q(Exe().string()), Q(User().string()));
    s.SetExeFolder(Q(Exe().string()));
    return s;
  }
  // Missing parent folders are created first, so a file can be placed in the config subfolder
  // before Settings has made it.
  void Write(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

 private:
  testsupport::ScratchDir dir_;
};

TEST_F(SettingsTest, MissingFileGivesTheDefaultsAndTheFirstSaveGoesToTheUsersFolder) {
  Settings s = Make();
  EXPECT_EQ(s.vert, 200);
  EXPECT_EQ(s.hor, 209);
  EXPECT_EQ(s.fontname, "Segou UI");
  EXPECT_EQ(s.Pos_LeftPanelWidth, 100);
  EXPECT_TRUE(s.LoadPreviousDatabases);
  EXPECT_FALSE(s.UseApplicationScenarioBatchFile);
  EXPECT_EQ(s.ApplicationScenarioBatchFileType, -1);
  EXPECT_TRUE(s.RunAQ && s.RunSW && s.RunWIO);
  EXPECT_FALSE(s.AdvancedMode);
  EXPECT_FALSE(s.DateOfLastBackup.isValid());
  EXPECT_EQ(s.GetSettingsFolder(), Q((User() / "MORVEL_Registration_Saravia").string()));
  const wb::ui::WindowPosition p = s.ReadWindowPosition();
  // Expected default bounds: left 195, top 140, 680 by 480, in the normal state.
  EXPECT_EQ(std::tuple(p.left, p.top, p.width, p.height, p.state), std::tuple(195, 140, 680, 480, QString("wsNormal")));

  s.MinimizeOnCloseButton = true;
  s.RunGW = false;
  s.SaveToIni();
  const std::string text = testsupport::ReadText(UserIni());
  // Lines are found by substring, so their order and any other keys in the file do not affect the
  // check.
  for (const char* line : {"[Properties]", "MinimizeOnCloseButton=1", "showtime=1", "AdvancedMode=0", "[Calculations]",
                           "RunGW=0", "RunAQ=1", "[Backup]", "DateOfLastBackup="})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The first save must not create a file beside the program.
  EXPECT_FALSE(fs::exists(Exe() / "MORVEL_Registration_Saravia.ini"));
  // A second Settings reads back both changed values, which proves the save and load round trip.
  Settings again = Make();
  EXPECT_TRUE(again.MinimizeOnCloseButton);
  EXPECT_FALSE(again.RunGW);
}

TEST_F(SettingsTest, AFileBesideTheProgramIsUsedAndWrittenInPlace) {
  const fs::path beside = Exe() / "MORVEL_Registration_Saravia.ini";
  Write(beside, "[Properties]\nAdvancedMode=1\n");
  Settings s = Make();
  EXPECT_TRUE(s.AdvancedMode);
  // When the file beside the program is used, the settings folder is the program folder with a
  // trailing slash.
  EXPECT_EQ(s.GetSettingsFolder(), Q(Exe().string()) + "/");
  s.AdvancedMode = false;
  s.SaveToIni();
  EXPECT_NE(testsupport::ReadText(beside).find("AdvancedMode=0"), std::string::npos);
  // With a writable file beside the program, the config subfolder is never created.
  EXPECT_FALSE(fs::exists(User() / "MORVEL_Registration_Saravia"));
}

// A file beside the program that cannot be written (an installation's
// settings) is read; what changes goes to the user's folder, which is read
// from then on. (Run as the superuser, the file counts as writable and is
// written in place.)
TEST_F(SettingsTest, AReadOnlyFileBesideTheProgramIsReadAndTheUsersFolderWritten) {
  const fs::path beside = Exe() / "MORVEL_Registration_Saravia.ini";
  Write(beside, "[Properties]\nAdvancedMode=1\nExportFolder=/exports\n");
  // Every write bit is removed, so a process that is not the superuser cannot write the file.
  fs::permissions(beside, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Settings s = Make();
  EXPECT_TRUE(s.AdvancedMode);
  EXPECT_EQ(s.ExportFolder, "/exports");
  s.ExportFolder = "/mine";
  s.SaveToIni();
  EXPECT_EQ(Make().ExportFolder, "/mine");
  // AdvancedMode was never changed, yet it still reads as on after the user's file has taken over.
  EXPECT_TRUE(Make().AdvancedMode);
  // The owner gets write access back before the scratch folder is removed.
  fs::permissions(beside, fs::perms::owner_all);
}

// Bounds that would overflow and a side bar of no width are kept inside
// what a screen can show.
TEST_F(SettingsTest, StoredBoundsAreClampedWithoutOverflow) {
  // Left and width are both INT_MAX, so their sum would overflow a 32-bit int, and top is INT_MIN.
  Write(UserIni(),
        "[Properties]\nPos_WindowLeft=2147483647\nPos_WindowTop=-2147483648\nPos_WindowWidth=2147483647\n"
        "Pos_WindowHeight=900\nPos_LeftPanelWidth=-500\n");
  Settings s = Make();
  // A negative side-bar width is raised to the minimum constant; a later write shows a too-large
  // width lowered to the maximum.
  EXPECT_EQ(s.Pos_LeftPanelWidth, wb::ui::kMinLeftPanelWidth);
  QMainWindow w;
  w.setMinimumSize(300, 200);
  s.RestoreWindowPosition(w);
  // The check uses the primary screen's available area, so the bounds depend on the display the
  // test runs on.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(w.geometry())) << w.geometry().x() << "," << w.geometry().y() << " "
                                             << w.geometry().width() << "x" << w.geometry().height();
  Write(UserIni(), "[Properties]\nPos_LeftPanelWidth=100000\n");
  EXPECT_EQ(Make().Pos_LeftPanelWidth, wb::ui::kMaxLeftPanelWidth);
}

TEST_F(SettingsTest, UnknownKeysAndSectionsStayAndValuesReadInEveryForm) {
  Write(UserIni(),
        "; kept comment\n[Properties]\nSomethingElse=keep me\nfontsize=not a number\nMinimizeOnCloseButton=7\n"
        "KeepInForeground=0\nBackupFolder=/b/with = sign\n[Calculations]\nRunTE=0\n[Other]\nx=1\n"
        "[Backup]\nDateOfLastBackup=2014-03-07\n");
  Settings s = Make();
  EXPECT_EQ(s.fontsize, 9);               // not a number: the default
  EXPECT_TRUE(s.MinimizeOnCloseButton);   // any integer but 0 is set
  EXPECT_FALSE(s.KeepInForeground);
  // The whole value "/b/with = sign" is kept, so only the first '=' on a line splits the key from
  // its value.
  EXPECT_EQ(s.BackupFolder, "/b/with = sign");
  EXPECT_FALSE(s.RunTE);
  // RunTE=0 also turns the TE switch off, while AQ, which is absent from the file, keeps its
  // default of on.
  EXPECT_FALSE(s.Switches().IsOn(wb::TopicType::TE));
  EXPECT_TRUE(s.Switches().IsOn(wb::TopicType::AQ));
  EXPECT_EQ(s.DateOfLastBackup, QDate(2014, 3, 7));
  s.SaveToIni();
  const std::string text = testsupport::ReadText(UserIni());
  // The saved file keeps foreign lines and writes normalised values: 7 is written back as 1, the
  // bad font size as the default 9, and the date in ISO form.
  for (const char* line : {"; kept comment", "SomethingElse=keep me", "[Other]", "x=1", "MinimizeOnCloseButton=1",
                           "fontsize=9", "DateOfLastBackup=2014-03-07"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(SettingsTest, DateOfLastBackupReadsTheRegionalFormAndNothingElse) {
  const QDate day(2014, 3, 7);
  // The default locale is process-wide, so it is kept here and restored afterwards; otherwise
  // later tests would parse dates under de_DE.
  const QLocale before;
  for (const char* name : {"C", "en_US", "de_DE"}) {
    QLocale::setDefault(QLocale(name));
    // Each locale writes the date in its own short form, for example day-first for de_DE, and
    // reading must give back the same day.
    Write(UserIni(), "[Backup]\nDateOfLastBackup=" + QLocale().toString(day, QLocale::ShortFormat).toStdString() + "\n");
    EXPECT_EQ(Make().DateOfLastBackup, day) << name << " " << QLocale().toString(day, QLocale::ShortFormat).toStdString();
  }
  QLocale::setDefault(before);
  Write(UserIni(), "[Backup]\nDateOfLastBackup=yesterday\n");
  Settings s = Make();
  EXPECT_FALSE(s.DateOfLastBackup.isValid());
  s.SaveToIni();
  // The newline in the search proves the value is empty, not merely that the key is present.
  EXPECT_NE(testsupport::ReadText(UserIni()).find("DateOfLastBackup=\n"), std::string::npos);
}

TEST_F(SettingsTest, AStateNameThatIsNoStateChangesNeitherBoundsNorState) {
  Write(UserIni(), "[Properties]\nPos_WindowLeft=10\nPos_WindowTop=10\nPos_WindowState=wsHuge\n");
  Settings s = Make();
  QMainWindow w;
  w.setGeometry(40, 50, 300, 200);
  s.RestoreWindowPosition(w);
  // Neither the file's left and top of 10 nor any state is applied once the state name is unknown.
  EXPECT_EQ(w.geometry(), QRect(40, 50, 300, 200));
  EXPECT_EQ(w.windowState(), Qt::WindowNoState);
}

// A window minimised when its position is stored comes back in its
// normal bounds, never as an icon; nor does an older file's minimised state.
TEST_F(SettingsTest, AMinimisedWindowIsStoredInItsNormalState) {
  Settings s = Make();
  QMainWindow w;
  w.setGeometry(60, 70, 400, 300);
  w.show();
  w.setWindowState(Qt::WindowMinimized);
  // The stored width and height are the window's normal 400 by 300, and the state is stored as
  // normal rather than minimised.
  s.SaveWindowPosition(w);
  const wb::ui::WindowPosition p = s.ReadWindowPosition();
  EXPECT_EQ(std::tuple(p.width, p.height, p.state), std::tuple(400, 300, QString("wsNormal")));

  Write(UserIni(), "[Properties]\nPos_WindowLeft=20\nPos_WindowTop=30\nPos_WindowWidth=500\n"
                   "Pos_WindowHeight=400\nPos_WindowState=wsMinimized\n");
  QMainWindow restored;
  Make().RestoreWindowPosition(restored);
  // An older file's wsMinimized state comes back as no state, while its 500 by 400 size is still
  // applied.
  EXPECT_EQ(restored.windowState(), Qt::WindowNoState);
  EXPECT_EQ(restored.size(), QSize(500, 400));
}

TEST_F(SettingsTest, TheChainTakesItsRunoffModelAndKeyFileFromTheSettings) {
  Write(UserIni(), "[Properties]\nDatabaseNameMORVEL=/deploy/main.db\n");
  Settings s = Make();
  wb::chain::ChainSettings c = s.ChainSettingsFor("/programs");
  // With no ChainFolder set, the root is the folder of the database path: /deploy/main.db gives
  // /deploy, and the key file defaults to PRZM/Meteo/weather.key under it.
  EXPECT_EQ(c.root, fs::path("/deploy"));
  EXPECT_EQ(c.przmProgram, fs::path("/programs/przm_standin"));
  EXPECT_EQ(c.KeyFile(), fs::path("/deploy/PRZM/Meteo/weather.key"));
  // Each explicit setting then replaces its derived path.
  s.ChainFolder = "/chain";
  s.RunoffModel = "/opt/przm/WINPRZM";
  s.WeatherKeyFile = "/secure/weather.key";
  c = s.ChainSettingsFor("/programs");
  EXPECT_EQ(c.root, fs::path("/chain"));
  EXPECT_EQ(c.przmProgram, fs::path("/opt/przm/WINPRZM"));
  EXPECT_EQ(c.KeyFile(), fs::path("/secure/weather.key"));
  // The dreska path still comes from the programs folder passed in, unaffected by the settings.
  EXPECT_EQ(c.dreska, fs::path("/programs/dreska_focus_311"));
}

// The small routines, case by case.
TEST(Utilities, TextAndNumberRoutines) {
  using namespace wb::ui;
  EXPECT_EQ(GetSignificantDigits(3, 12.3456), "12.3");
  EXPECT_EQ(GetSignificantDigits(3, 123.456), "123");
  // At three digits, 0.123456 gives "0.12", not "0.123".
  EXPECT_EQ(GetSignificantDigits(3, 0.123456), "0.12");
  // Digit counts of 0 and 17 are rejected with invalid_argument.
  for (int bad : {0, 17}) EXPECT_THROW(GetSignificantDigits(bad, 1.0), std::invalid_argument) << bad;
  EXPECT_EQ(FileSizeText(999), "999 bytes");
  // 1000 bytes already counts as KB: 1000/1024 is about 0.9766, and cutting to four characters
  // gives 0.97 where rounding would give 0.98.
  EXPECT_EQ(FileSizeText(1000), "0.97KB");
  EXPECT_EQ(FileSizeText(1536 * 1024), "1.50MB");  // "1.500" cut to four characters
  EXPECT_EQ(ZeroPad(7, 2), "07");
  EXPECT_EQ(ZeroPad(123, 2), "123");
  // Padding works on the text of the number, so the minus sign counts as a character: "-5" padded
  // to three gives "0-5".
  EXPECT_EQ(ZeroPad(-5, 3), "0-5");
  EXPECT_EQ(MidString("abcdef", 0, 2), "ab");
  // The length is clamped at the end of the string, and a start past the end gives an empty
  // string.
  EXPECT_EQ(MidString("abcdef", 5, 10), "ef");
  EXPECT_EQ(MidString("abcdef", 7, 1), "");
  EXPECT_EQ(LeftString("abc", 10), "abc");
  EXPECT_EQ(RightString("abc", 2), "bc");
  EXPECT_EQ(RightString("abc", 0), "");
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_FALSE(IsBlank(" x "));
  // Every listed character, including & and ", becomes the replacement.
  EXPECT_EQ(ReplaceInvalidFileNameChars("a:b/c*d\\e?f>g<h|i&j\"k", "_"), "a_b_c_d_e_f_g_h_i_j_k");
  EXPECT_EQ(DateTimeStamp(QDateTime(QDate(2014, 3, 7), QTime(8, 5, 9))), "20140307_080509");
}

TEST(Utilities, LineOfATextFile) {
  testsupport::ScratchDir dir("lines_");
  const fs::path f = dir.Path() / "summary.txt";
  std::ofstream(f) << "first\n   \n  third line \r\n";
  // Line numbers start at 1, and surrounding spaces and the \r are trimmed; the blank second line
  // comes back empty.
  EXPECT_EQ(wb::ui::GetLineFromTexFile(Q(f.string()), 3), "third line");
  EXPECT_EQ(wb::ui::GetLineFromTexFile(Q(f.string()), 2), "");
  for (int bad : {0, 4}) {
    try {
      wb::ui::GetLineFromTexFile(Q(f.string()), bad);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "Function GetLineFromTexFile: Line " + std::to_string(bad) + " not present in file " + f.string() + "!");
    }
  }
  EXPECT_THROW(wb::ui::GetLineFromTexFile(Q((dir.Path() / "none").string()), 1), std::runtime_error);
  // A folder instead of a file gives the fallback text rather than a size.
  EXPECT_EQ(wb::ui::GetFileSizeText(Q(dir.Path().string())), "[unable to determine]");
}

}  // namespace
