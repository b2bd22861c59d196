// The database window: choosing the main and the active-ingredient
// databases, and dated backups of both into ZIP archives. A hidden page
// compacts the main database.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

#include <string>
#include <vector>

#include "workbench/ui/base/ui_services.h"

class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QLabel;
class QThread;

namespace wb {
class Manager;
}

namespace wb::ui {

class Settings;

// The archive's path: <folder>/Backup_<stamp>-<n>_MORVEL_<name part> with
// the name part's extension replaced by ".zip".
QString BackupArchiveName(const QString& folder, const QString& stamp, int n, const QString& database);

// Writes a consistent copy of the database (read through its own
// connection, as the engine sees it committed) into a new archive of the
// folder, the first free number n from 1 on, as one entry named after the
// database file. Gives the archive's path; std::runtime_error naming the
// archive and its folder otherwise. Leaves nothing behind on failure.
QString BackupDatabase(const QString& database, const QString& folder, const QString& stamp);

// Compacts a closed database into "<file>x" and puts the copy in its place.
void CompactDatabase(const QString& file);

class DatabaseWindow : public QDialog {
  Q_OBJECT

 public:
  DatabaseWindow(Manager& manager, Settings& settings, UiServices services, QWidget* parent = nullptr);
  ~DatabaseWindow() override;

  // Set when the user chose to close the program (Abort).
  bool AbortRequested() const { return abort_; }
  // Runs a backup of the checked databases; true when it started (a folder
  // is chosen). Its end is backupFinished.
  bool BackupDatabases(bool showSuccess = true);
  bool BackupRunning() const { return running_; }
  // The date stamp of the backups of `date`: yyyymmdd.
  static QString DateStamp(const QDate& date);

 signals:
  void backupFinished(bool ok);

 public slots:
  // Not while a backup runs.
  void reject() override;

 private:
  void SelectDatabase(int kind);
  void OkClicked();
  void Reconnect();
  void CompactMain();
  void Finish(const std::vector<std::string>& errors, bool showSuccess, QDate day);

  Manager* manager_;
  Settings* settings_;
  UiServices services_;
  bool abort_ = false;
  bool running_ = false;
  QThread* worker_ = nullptr;
  QTabWidget* pages_;
  QLineEdit* edAI_;
  QLineEdit* edMORVEL_;
  QLineEdit* edBackupFolder_;
  QListWidget* chkBackup_;
  QProgressBar* pbBackup_;
  QPushButton* btnBackup_;
  QPushButton* btnOK_;
  QLabel* lblCompactMORVEL_;
};

}  // namespace wb::ui
