// The settings file and the window position.

#include "workbench/ui/base/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

#include "workbench/calc/aquatic_chain.h"
#include "workbench/chain/ini_file.h"
#include "workbench/ui/base/ui_services.h"

namespace wb::ui {

namespace {

using chain::IniFile;

// Load and save share these names, so every key is read from the section it is written to.
constexpr const char* kProps = "Properties";
constexpr const char* kCalc = "Calculations";
constexpr const char* kBackup = "Backup";
constexpr const char* kChain = "Chain";

// An empty folder stays empty rather than becoming "/"; "C:/prog" becomes "C:/prog/", and
// "C:/prog/" is kept as it is.
QString WithSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
  return folder;
}

// A missing key, or text that is not an integer once trimmed, gives the default: " 42 " reads as
// 42, "4x" as `def`.
int ReadInt(const IniFile& ini, const char* section, const char* key, int def) {
  const auto v = ini.Read(section, key);
  if (!v) return def;
  bool ok = false;
  const int n = Q(*v).trimmed().toInt(&ok);
  return ok ? n : def;
}

// Stored as an integer: any non-zero number is true ("2" too). A word such as "true" is no number,
// so it gives the default.
bool ReadBool(const IniFile& ini, const char* section, const char* key, bool def) {
  const auto v = ini.Read(section, key);
  if (!v) return def;
  bool ok = false;
  const int n = Q(*v).trimmed().toInt(&ok);
  return ok ? n != 0 : def;
}

QString ReadText(const IniFile& ini, const char* section, const char* key, const QString& def) {
  const auto v = ini.Read(section, key);
  // A key that is present but empty gives empty text, not the default.
  return v ? Q(*v) : def;
}

void WriteInt(IniFile& ini, const char* section, const char* key, int v) {
  ini.Write(section, key, std::to_string(v));
}
void WriteBool(IniFile& ini, const char* section, const char* key, bool v) {
  // "1" and "0" are what ReadBool parses back.
  ini.Write(section, key, v ? "1" : "0");
}
void WriteText(IniFile& ini, const char* section, const char* key, const QString& v) {
  ini.Write(section, key, S(v));
}

// The date of the last backup: an ISO date; a text in the regional short
// date format as older files hold it; anything else is no date.
QDate ReadDate(const IniFile& ini, const char* section, const char* key) {
  const QString t = ReadText(ini, section, key, {}).trimmed();
  // A missing or blank key is no date.
  if (t.isEmpty()) return {};
  QDate d = QDate::fromString(t, Qt::ISODate);
  if (!d.isValid()) {
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Example: with the short format "dd.MM.yy", "03.04.21" reads as 3 April 1921 and is moved to
    // 2021 below; a four-digit-year format is left alone.
    d = QLocale().toDate(t, format);
    // A two-digit year is read into the 1900s; no backup is that old.
    if (d.isValid() && !format.contains("yyyy") && d.year() < 2000) d = d.addYears(100);
  }
  return d.isValid() ? d : QDate();
}

void SaveIni(const IniFile& ini, const QString& folder) {
  // mkpath also succeeds when the folder exists. It comes first because Save writes into that
  // folder.
  if (!QDir().mkpath(folder))
    throw std::runtime_error("The settings folder \"" + S(folder) + "\" cannot be created.");
  ini.Save();  // throws, naming the file, when it cannot be written
}

}  // namespace

QRect KeepOnScreen(QRect r, const QWidget& window) {
  const auto screens = QGuiApplication::screens();
  // With no screen known, the bounds are returned untouched.
  if (screens.isEmpty()) return r;
  // The centre may lie on no screen (a monitor since removed); the primary screen takes over then.
  QScreen* screen = QGuiApplication::screenAt(r.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect avail = screen->availableGeometry();
  // The size is clipped to the available area but never below the window's minimum, so a window
  // whose minimum exceeds the screen can still overhang it.
  r.setWidth(std::max(std::min(r.width(), avail.width()), window.minimumWidth()));
  r.setHeight(std::max(std::min(r.height(), avail.height()), window.minimumHeight()));
  // Right and bottom edges are pulled in first, then left and top, so when the rectangle is still
  // too big its top-left corner stays visible. Example: available 0..1919, left 1800, width 400:
  // right 2199 becomes 1919, left 1520.
  if (r.right() > avail.right()) r.moveRight(avail.right());
  if (r.bottom() > avail.bottom()) r.moveBottom(avail.bottom());
  if (r.left() < avail.left()) r.moveLeft(avail.left());
  if (r.top() < avail.top()) r.moveTop(avail.top());
  return r;
}

// Nothing is loaded here; SetExeFolder or LoadFromIni does that.
Settings::Settings(QString exeFolder, QString userFolder)
    : ExeFolder(WithSlash(std::move(exeFolder))), userFolder_(std::move(userFolder)) {}

void Settings::SetExeFolder(const QString& folder) {
  // The folder must be stored before loading, because ReadPath and GetSettingsFolder look beside
  // it.
  ExeFolder = WithSlash(folder);
  LoadFromIni();
}

QString Settings::GetSettingsFolder() const {
  if (!ExeFolder.isEmpty()) {
    const QFileInfo beside(ExeFolder + kSettingsFileName);
    // The program's folder is chosen only when the file already exists there and can be written; a
    // missing file there never makes it the settings folder.
    if (beside.isFile() && beside.isWritable()) return ExeFolder;
  }
  QString base = userFolder_;
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // With no per-user folder known, the program's folder, or the current folder when that too is
  // empty.
  if (base.isEmpty()) return ExeFolder.isEmpty() ? WithSlash(QDir::currentPath()) : ExeFolder;
  // No trailing slash here; callers append one with WithSlash. Example: "/home/u/.config" gives
  // "/home/u/.config/MORVEL_Registration_Saravia".
  return WithSlash(base) + kSettingsFolderName;
}

QString Settings::IniPath() const { return WithSlash(GetSettingsFolder()) + kSettingsFileName; }

QString Settings::ReadPath() const {
  // A settings file beside the program that cannot be written is read
  // until the per-user file written in its place exists.
  const QString written = IniPath();
  // All three must hold: a program folder, no written file yet, and a file beside the program.
  if (!ExeFolder.isEmpty() && !QFileInfo::exists(written) && QFileInfo(ExeFolder + kSettingsFileName).isFile())
    return ExeFolder + kSettingsFileName;
  return written;
}
QString Settings::ToolbarPath() const { return WithSlash(GetSettingsFolder()) + kToolbarFileName; }

void Settings::LoadFromIni() {
  // Every field is set, from its key or its default, so loading replaces all earlier values.
  const IniFile ini(S(ReadPath()));
  vert = ReadInt(ini, kProps, "vert", 200);
  hor = ReadInt(ini, kProps, "hor", 209);
  fontsize = ReadInt(ini, kProps, "fontsize", 9);
  fontname = ReadText(ini, kProps, "fontname", "Segou UI");
  MinimizeOnCloseButton = ReadBool(ini, kProps, "MinimizeOnCloseButton", false);
  showtime = ReadBool(ini, kProps, "showtime", true);
  showdate = ReadBool(ini, kProps, "showdate", true);
  Language = ReadText(ini, kProps, "Language", "english");
  Actioncount = ReadInt(ini, kProps, "Actioncount", 0);
  KeepInForeground = ReadBool(ini, kProps, "KeepInForeground", true);
  // Example: a stored 30 becomes 60, 900 becomes 800, a missing key 100.
  Pos_LeftPanelWidth = std::clamp(ReadInt(ini, kProps, "Pos_LeftPanelWidth", 100), kMinLeftPanelWidth,
                                  kMaxLeftPanelWidth);
  BackupFolder = ReadText(ini, kProps, "BackupFolder", {});
  LoadPreviousDatabases = ReadBool(ini, kProps, "LoadPreviousDatabases", true);
  UseApplicationScenarioBatchFile = ReadBool(ini, kProps, "UseApplicationScenarioBatchFile", false);
  ApplicationScenarioBatchFileType = ReadInt(ini, kProps, "ApplicationScenarioBatchFileType", -1);
  DatabaseNameMORVEL = ReadText(ini, kProps, "DatabaseNameMORVEL", {});
  DatabaseNameAI = ReadText(ini, kProps, "DatabaseNameAI", {});
  DatabaseNameKelvo_ASB = ReadText(ini, kProps, "DatabaseNameKelvo_ASB", {});
  ExcelName_ASB = ReadText(ini, kProps, "ExcelName_ASB", {});
  ExportFolder = ReadText(ini, kProps, "ExportFolder", {});
  RunAQ = ReadBool(ini, kCalc, "RunAQ", true);
  RunTE = ReadBool(ini, kCalc, "RunTE", true);
  RunBEE = ReadBool(ini, kCalc, "RunBEE", true);
  RunNTA = ReadBool(ini, kCalc, "RunNTA", true);
  RunBIRD = ReadBool(ini, kCalc, "RunBIRD", true);
  RunNTTP = ReadBool(ini, kCalc, "RunNTTP", true);
  RunGW = ReadBool(ini, kCalc, "RunGW", true);
  RunSW = ReadBool(ini, kCalc, "RunSW", true);
  RunOI = ReadBool(ini, kCalc, "RunOI", true);
  RunWIO = ReadBool(ini, kCalc, "RunWIO", true);
  AdvancedMode = ReadBool(ini, kProps, "AdvancedMode", false);
  EditScenarios = ReadBool(ini, kProps, "EditScenarios", false);
  DateOfLastBackup = ReadDate(ini, kBackup, "DateOfLastBackup");
  ChainFolder = ReadText(ini, kChain, "ChainFolder", {});
  RunoffModel = ReadText(ini, kChain, "RunoffModel", {});
  WeatherKeyFile = ReadText(ini, kChain, "WeatherKeyFile", {});
}

void Settings::SaveToIni() {
  const QString folder = GetSettingsFolder();
  // The file opened is the one written now (IniPath), which may differ from the one last read;
  // once it exists, ReadPath returns it.
  IniFile ini(S(WithSlash(folder) + kSettingsFileName));
  WriteInt(ini, kProps, "vert", vert);
  WriteInt(ini, kProps, "hor", hor);
  WriteInt(ini, kProps, "fontsize", fontsize);
  WriteText(ini, kProps, "fontname", fontname);
  WriteBool(ini, kProps, "MinimizeOnCloseButton", MinimizeOnCloseButton);
  WriteBool(ini, kProps, "showtime", showtime);
  WriteBool(ini, kProps, "showdate", showdate);
  WriteText(ini, kProps, "Language", Language);
  WriteInt(ini, kProps, "Actioncount", Actioncount);
  WriteBool(ini, kProps, "KeepInForeground", KeepInForeground);
  WriteInt(ini, kProps, "Pos_LeftPanelWidth", Pos_LeftPanelWidth);
  WriteText(ini, kProps, "BackupFolder", BackupFolder);
  WriteBool(ini, kProps, "LoadPreviousDatabases", LoadPreviousDatabases);
  WriteBool(ini, kProps, "UseApplicationScenarioBatchFile", UseApplicationScenarioBatchFile);
  WriteInt(ini, kProps, "ApplicationScenarioBatchFileType", ApplicationScenarioBatchFileType);
  WriteText(ini, kProps, "DatabaseNameMORVEL", DatabaseNameMORVEL);
  WriteText(ini, kProps, "DatabaseNameAI", DatabaseNameAI);
  WriteText(ini, kProps, "DatabaseNameKelvo_ASB", DatabaseNameKelvo_ASB);
  WriteText(ini, kProps, "ExcelName_ASB", ExcelName_ASB);
  WriteText(ini, kProps, "ExportFolder", ExportFolder);
  WriteBool(ini, kCalc, "RunAQ", RunAQ);
  WriteBool(ini, kCalc, "RunTE", RunTE);
  WriteBool(ini, kCalc, "RunBEE", RunBEE);
  WriteBool(ini, kCalc, "RunNTA", RunNTA);
  WriteBool(ini, kCalc, "RunBIRD", RunBIRD);
  WriteBool(ini, kCalc, "RunNTTP", RunNTTP);
  WriteBool(ini, kCalc, "RunGW", RunGW);
  WriteBool(ini, kCalc, "RunSW", RunSW);
  WriteBool(ini, kCalc, "RunOI", RunOI);
  WriteBool(ini, kCalc, "RunWIO", RunWIO);
  WriteBool(ini, kProps, "AdvancedMode", AdvancedMode);
  WriteBool(ini, kProps, "EditScenarios", EditScenarios);
  WriteText(ini, kBackup, "DateOfLastBackup",
            DateOfLastBackup.isValid() ? DateOfLastBackup.toString(Qt::ISODate) : QString());
  WriteText(ini, kChain, "ChainFolder", ChainFolder);
  WriteText(ini, kChain, "RunoffModel", RunoffModel);
  WriteText(ini, kChain, "WeatherKeyFile", WeatherKeyFile);
  // Only now, after every key is set, is the file created and written.
  SaveIni(ini, folder);
}

WindowPosition Settings::ReadWindowPosition() const {
  const IniFile ini(S(ReadPath()));
  WindowPosition p;
  // Far beyond any screen, but small enough that no edge overflows.
  constexpr int kFar = 1 << 20;
  // Example: a stored -99999999 becomes -1048576; with each value within 2^20, left plus width
  // stays within 2^21, far below the int limit.
  p.left = std::clamp(ReadInt(ini, kProps, "Pos_WindowLeft", 195), -kFar, kFar);
  p.top = std::clamp(ReadInt(ini, kProps, "Pos_WindowTop", 140), -kFar, kFar);
  p.width = std::clamp(ReadInt(ini, kProps, "Pos_WindowWidth", 680), 0, kFar);
  p.height = std::clamp(ReadInt(ini, kProps, "Pos_WindowHeight", 480), 0, kFar);
  const QString state = ReadText(ini, kProps, "Pos_WindowState", "wsNormal").trimmed();
  // "wsMinimized" is accepted here, though SaveWindowPosition never writes it; any other text
  // becomes empty.
  p.state = (state == "wsNormal" || state == "wsMinimized" || state == "wsMaximized") ? state : QString();
  return p;
}

void Settings::RestoreWindowPosition(QWidget& window) const {
  const WindowPosition p = ReadWindowPosition();
  if (p.state.isEmpty()) return;
  // Visibility is put back at the end, so restoring a hidden window leaves it hidden.
  const bool visible = window.isVisible();
  // A stored maximised or minimised state first returns the window to the normal state, so that
  // setGeometry sets its normal bounds.
  if (p.state != "wsNormal") window.setWindowState(Qt::WindowNoState);
  window.setGeometry(KeepOnScreen(QRect(p.left, p.top, p.width, p.height), window));
  // A window closed minimised starts in the normal state, never as an icon.
  if (p.state == "wsMaximized") window.setWindowState(Qt::WindowMaximized);
  window.setVisible(visible);
}

void Settings::SaveWindowPosition(const QWidget& window) {
  const QString folder = GetSettingsFolder();
  IniFile ini(S(WithSlash(folder) + kSettingsFileName));
  // A minimised window is stored in the state it will come back to: its
  // normal bounds, or maximised.
  const Qt::WindowStates st = window.windowState();
  // Full screen is stored as maximised. The bounds are then not written, and the last normal
  // bounds in the file stay.
  const bool maximised = st & (Qt::WindowMaximized | Qt::WindowFullScreen);
  if (!maximised) {
    // Without a valid normal geometry, the current geometry is used even when minimised.
    const QRect r = (st & Qt::WindowMinimized) && window.normalGeometry().isValid() ? window.normalGeometry()
                                                                                     : window.geometry();
    WriteInt(ini, kProps, "Pos_WindowLeft", r.left());
    WriteInt(ini, kProps, "Pos_WindowTop", r.top());
    WriteInt(ini, kProps, "Pos_WindowWidth", r.width());
    WriteInt(ini, kProps, "Pos_WindowHeight", r.height());
  }
  // Only "wsNormal" or "wsMaximized" is ever written.
  ini.Write(kProps, "Pos_WindowState", maximised ? "wsMaximized" : "wsNormal");
  SaveIni(ini, folder);
}

void Settings::SetText(const std::string& key, const std::string& value) {
  // An unknown key is ignored. Nothing is written to the file here; SaveToIni does that.
  if (key == "DatabaseNameMORVEL") DatabaseNameMORVEL = Q(value);
  else if (key == "DatabaseNameAI") DatabaseNameAI = Q(value);
  else if (key == "DatabaseNameKelvo_ASB") DatabaseNameKelvo_ASB = Q(value);
  else if (key == "ExcelName_ASB") ExcelName_ASB = Q(value);
  else if (key == "ExportFolder") ExportFolder = Q(value);
  else if (key == "BackupFolder") BackupFolder = Q(value);
}

GoalSwitches Settings::Switches() const {
  GoalSwitches s;
  // The keys and topics differ in name: RunBEE sets BE, RunNTA sets NT.
  s.Set(TopicType::AQ, RunAQ);
  s.Set(TopicType::TE, RunTE);
  s.Set(TopicType::BE, RunBEE);
  s.Set(TopicType::NT, RunNTA);
  s.Set(TopicType::BIRD, RunBIRD);
  s.Set(TopicType::NTTP, RunNTTP);
  s.Set(TopicType::GW, RunGW);
  s.Set(TopicType::SW, RunSW);
  s.Set(TopicType::OI, RunOI);
  s.Set(TopicType::WIO, RunWIO);
  return s;
}

chain::ChainSettings Settings::ChainSettingsFor(const std::filesystem::path& programFolder) const {
  std::filesystem::path root = S(ChainFolder);
  if (root.empty() && !DatabaseNameMORVEL.isEmpty())
    root = std::filesystem::path(S(DatabaseNameMORVEL)).parent_path();
  chain::ChainSettings s = DeploymentChainSettings(root, programFolder, S(RunoffModel));
  // The key file is set from WeatherKeyFile as it is, even when that is empty.
  s.keyFile = S(WeatherKeyFile);
  return s;
}

}  // namespace wb::ui
