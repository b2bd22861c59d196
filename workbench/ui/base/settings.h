// The workbench's user settings: one INI file, MORVEL_Registration_Saravia.ini,
// read into the fields of one object and written back with every key and
// section the file holds besides them. The file lives in the per-user
// configuration folder, or beside the program when a file of that name is
// there and writable. The settings folder also holds the tool-bar layout.
#pragma once

#include <QDate>
#include <QRect>
#include <QString>

#include <filesystem>
#include <string>

#include "workbench/chain/model_chain.h"
#include "workbench/domain/manager.h"
#include "workbench/domain/project.h"

class QWidget;

namespace wb::ui {

inline constexpr const char* kSettingsFileName = "MORVEL_Registration_Saravia.ini";
inline constexpr const char* kSettingsFolderName = "MORVEL_Registration_Saravia";
inline constexpr const char* kToolbarFileName = "toolbar.bin";
// The stored width of the main window's side bar is kept inside these.
inline constexpr int kMinLeftPanelWidth = 60;
inline constexpr int kMaxLeftPanelWidth = 800;

// A window's stored bounds and state.
struct WindowPosition {
  int left = 195;
  int top = 140;
  int width = 680;
  int height = 480;
  // "wsNormal", "wsMinimized", "wsMaximized"; empty when the stored text
  // names no state.
  QString state = "wsNormal";
};

// The bounds moved (and shrunk as far as the window's minimum size allows)
// onto a screen that exists now: the one under their centre, else the primary.
QRect KeepOnScreen(QRect bounds, const QWidget& window);

class Settings : public SettingsStore {
 public:
  // `exeFolder`: the program's folder; `userFolder`: the per-user
  // configuration folder that holds the settings folder (empty: the
  // platform's own, QStandardPaths).
  explicit Settings(QString exeFolder = {}, QString userFolder = {});

  // Stores the program's folder and loads the settings file.
  void SetExeFolder(const QString& folder);
  // The folder of the settings file and the tool-bar layout: the program's
  // folder when the settings file is there and writable, the per-user
  // folder otherwise. Computed anew on every call.
  QString GetSettingsFolder() const;
  // The settings file written.
  QString IniPath() const;
  // The settings file read: the one written, or, before it exists, a
  // read-only one beside the program.
  QString ReadPath() const;
  QString ToolbarPath() const;

  // Reads every key with its default; a missing file gives the defaults.
  void LoadFromIni();
  // Writes every field back; keys the file holds besides them stay. Creates
  // the settings folder when it is missing. Throws std::runtime_error naming
  // the file when it cannot be written.
  void SaveToIni();

  // The stored window position with its defaults, every number kept where
  // no edge of the window overflows.
  WindowPosition ReadWindowPosition() const;
  // Applies the stored bounds and state, the bounds kept on the screens that
  // exist now; a state text that names no state changes nothing.
  void RestoreWindowPosition(QWidget& window) const;
  // Stores the bounds (in the normal state only) and the state, and writes
  // them to the file at once. Throws as SaveToIni.
  void SaveWindowPosition(const QWidget& window);

  // SettingsStore: the manager's remembered database paths.
  void SetText(const std::string& key, const std::string& value) override;

  // The goal switches of the Run... keys.
  GoalSwitches Switches() const;
  // The chain's settings: its deployment folder (ChainFolder, else the main
  // database's folder), the programs beside the workbench, the runoff model
  // (RunoffModel, else the stand-in) and the weather key file
  // (WeatherKeyFile, else the one of the deployment).
  chain::ChainSettings ChainSettingsFor(const std::filesystem::path& programFolder) const;

  QString ExeFolder;  // always with a trailing "/"

  // [Properties]
  int vert = 200;
  int hor = 209;
  int fontsize = 9;
  QString fontname = "Segou UI";
  bool MinimizeOnCloseButton = false;
  bool showtime = true;
  bool showdate = true;
  QString Language = "english";
  int Actioncount = 0;
  bool KeepInForeground = true;
  int Pos_LeftPanelWidth = 100;
  QString BackupFolder;
  bool LoadPreviousDatabases = true;
  bool UseApplicationScenarioBatchFile = false;
  int ApplicationScenarioBatchFileType = -1;
  QString DatabaseNameMORVEL;
  QString DatabaseNameAI;
  QString DatabaseNameKelvo_ASB;
  QString ExcelName_ASB;
  QString ExportFolder;
  // [Calculations]
  bool RunAQ = true, RunTE = true, RunBEE = true, RunNTA = true, RunBIRD = true, RunNTTP = true,
       RunGW = true, RunSW = true, RunOI = true, RunWIO = true;
  // [Properties]
  bool AdvancedMode = false;
  bool EditScenarios = false;
  // [Backup]: null when none was taken.
  QDate DateOfLastBackup;
  // [Chain]
  QString ChainFolder;
  QString RunoffModel;
  QString WeatherKeyFile;

 private:
  QString userFolder_;
};

}  // namespace wb::ui
