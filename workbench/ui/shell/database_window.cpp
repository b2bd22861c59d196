// The database window and the backups.

#include "workbench/ui/shell/database_window.h"

#include <zip.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "workbench/data/data_module.h"
#include "workbench/data/database.h"
#include "workbench/domain/manager.h"
#include "workbench/ui/base/settings.h"
#include "workbench/ui/base/utilities.h"

namespace wb::ui {

namespace {

// A label that runs a function when clicked.
class ClickLabel : public QLabel {
 public:
  ClickLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
      : QLabel(text, parent), onClick_(std::move(onClick)) {}

 protected:
  // Runs the function on every release of any mouse button over the label, with no check that the
  // press began there or that the pointer is still inside.
  void mouseReleaseEvent(QMouseEvent*) override { onClick_(); }

 private:
  std::function<void()> onClick_;
};

// A consistent copy of a database through a connection of its own: the
// engine copies what is committed, whatever other connections do meanwhile.
void CopyDatabase(const QString& database, const QString& copy) {
  // A separate read-only connection of its own, so the copy does not go through the connections
  // the program holds open.
  Database db;
  db.Open(S(database), /*read_only=*/true);
  // VACUUM INTO writes a fresh, compacted database file to the bound path; passing the path as a
  // parameter means quotes in it need no escaping.
  db.Exec("VACUUM INTO ?", {FieldValue(S(copy))});
  db.Close();
}

}  // namespace

// Takes the file name without its folder, then chops the last suffix with its dot: database
// "/d/main.db", stamp "S" and n 2 give "<folder>/Backup_S-2_MORVEL_main.zip"; for "a.b.db" only
// ".db" goes, and a name without a dot stays whole.
QString BackupArchiveName(const QString& folder, const QString& stamp, int n, const QString& database) {
  QString name = QFileInfo(database).fileName();
  const QFileInfo info(name);
  if (!info.suffix().isEmpty()) name.chop(info.suffix().size() + 1);
  // The arg calls fill %1 and %2, then %3 with the number, then %4 and %5 in turn.
  return QString("%1/Backup_%2-%3_%4_%5.zip").arg(folder, stamp).arg(n).arg("MORVEL", name);
}

QString BackupDatabase(const QString& database, const QString& folder, const QString& stamp) {
  // Checked before any copy, so a wrong path throws with this message rather than an engine error.
  if (!QFileInfo(database).isFile())
    throw std::runtime_error("The database \"" + S(database) + "\" does not exist.");
  // The scratch folder and the copy in it are removed when this object goes out of scope, on
  // return and on throw alike.
  QTemporaryDir scratch;
  if (!scratch.isValid()) throw std::runtime_error("No scratch folder for the copy of \"" + S(database) + "\".");
  // The entry keeps the database's own file name, extension included, both in the scratch folder
  // and inside the archive.
  const QString entry = QFileInfo(database).fileName();
  const QString copy = scratch.filePath(entry);
  // The copy is made once, before the search for a free number, and reused whatever number is
  // taken.
  CopyDatabase(database, copy);

  // Ends only by returning the written archive or by throwing; n counts up from 1 past every taken
  // name.
  for (int n = 1;; ++n) {
    const QString archive = BackupArchiveName(folder, stamp, n, database);
    // A cheap check first; the exclusive open below still catches a name taken between this check
    // and the open.
    if (QFileInfo::exists(archive)) continue;
    int err = 0;
    // ZIP_CREATE with ZIP_EXCL makes the open fail with ZIP_ER_EXISTS rather than open an existing
    // archive.
    zip_t* za = zip_open(archive.toLocal8Bit().constData(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!za) {
      if (err == ZIP_ER_EXISTS) continue;  // taken meanwhile: the next number
      // Turns the libzip error code into its message text; the error struct is released before the
      // throw.
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      const std::string why = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw std::runtime_error("The archive \"" + S(archive) + "\" cannot be written into the folder \"" +
                               S(folder) + "\": " + why);
    }
    // Length -1 takes the file from offset 0 to its end; libzip reads the data when the archive is
    // closed, so the copy must still exist at zip_close.
    zip_source_t* src = zip_source_file(za, copy.toLocal8Bit().constData(), 0, -1);
    // A source that failed to be added is not owned by the archive, so it is freed here;
    // zip_discard drops the archive without writing it.
    if (!src || zip_file_add(za, entry.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
      const std::string why = zip_strerror(za);
      if (src) zip_source_free(src);
      zip_discard(za);
      throw std::runtime_error("The database \"" + S(database) + "\" cannot be added to \"" + S(archive) +
                               "\": " + why);
    }
    // zip_close writes the archive to disk; on failure the handle stays open, so it is discarded
    // and any partial file is removed.
    if (zip_close(za) != 0) {
      const std::string why = zip_strerror(za);
      zip_discard(za);
      QFile::remove(archive);
      throw std::runtime_error("The archive \"" + S(archive) + "\" cannot be written into the folder \"" +
                               S(folder) + "\": " + why);
    }
    return archive;
  }
}

// The caller closes the database first (CompactMain disconnects it); the copy sits next to the
// file, so the rename stays within one folder.
void CompactDatabase(const QString& file) {
  const QString compacted = file + "x";
  // A leftover copy from an earlier try is removed first, since VACUUM INTO fails on a target file
  // that already exists with data.
  QFile::remove(compacted);
  CopyDatabase(file, compacted);
  std::error_code ec;
  std::filesystem::rename(S(compacted), S(file), ec);  // replaces the source in one step
  // After a failed rename the original file is untouched and only the copy is removed.
  if (ec) {
    QFile::remove(compacted);
    throw std::runtime_error("The compacted copy of \"" + S(file) + "\" cannot take its place: " + ec.message());
  }
}

// The year as QString::number gives it, then month and day zero-padded to two digits: month 3 and
// day 7 add "0307" after the year.
QString DatabaseWindow::DateStamp(const QDate& date) {
  return QString::number(date.year()) + ZeroPad(date.month(), 2) + ZeroPad(date.day(), 2);
}

DatabaseWindow::DatabaseWindow(Manager& manager, Settings& settings, UiServices services, QWidget* parent)
    : QDialog(parent), manager_(&manager), settings_(&settings), services_(services) {
  setObjectName("frmDBManagement");
  setWindowTitle("Database management");
  setWindowFlag(Qt::Tool);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("pcDBManagement");
  layout->addWidget(pages_);

  // Database selection.
  auto* selection = new QWidget(pages_);
  selection->setObjectName("tsDatabaseSelection");
  auto* sl = new QVBoxLayout(selection);
  auto* group = new QGroupBox("Database ", selection);
  auto* gl = new QVBoxLayout(group);
  auto* memo = new QPlainTextEdit(
      "MORVEL_Registration_Saravia requires two databases to function.\n"
      "The MORVEL Database contains scenarios, the software configuration as well as the projects.\n"
      "The Pesticide Database contains the (user defined) pesticides and their relevant properties.\n"
      "Both databases are SQLite 3 files (*.db) and the selection will be remembered on the next start of the "
      "software.",
      group);
  memo->setObjectName("memDatabaseInfo");
  memo->setReadOnly(true);
  gl->addWidget(memo);
  // Adds a caption, a read-only line edit and a browse button for one database; the edit comes
  // back through the reference, so edAI_ and edMORVEL_ are set only once these calls have run,
  // before the constructor's end fills them.
  auto row = [group, gl](const QString& label, const QString& edName, const QString& btnName,
                         const QString& hint, QLineEdit*& edit) {
    gl->addWidget(new QLabel(label, group));
    auto* h = new QHBoxLayout;
    edit = new QLineEdit(group);
    edit->setObjectName(edName);
    edit->setReadOnly(true);
    auto* b = new QPushButton(". . .", group);
    b->setObjectName(btnName);
    b->setToolTip(hint);
    h->addWidget(edit, 1);
    h->addWidget(b);
    gl->addLayout(h);
    return b;
  };
  QPushButton* selAI =
      row("Morvel Active Ingredient Database:", "edAI", "btnSelectAI", "Select Active Ingredient Database", edAI_);
  QPushButton* selMain =
      row("Morvel Main Database:", "edMORVEL", "btnSelectMORVEL", "Select MORVEL Database", edMORVEL_);
  sl->addWidget(group);
  pages_->addTab(selection, "Database selection");
  connect(selMain, &QPushButton::clicked, this, [this] { SelectDatabase(kMainDb); });
  connect(selAI, &QPushButton::clicked, this, [this] { SelectDatabase(kAIDb); });

  // Backup.
  auto* backup = new QWidget(pages_);
  backup->setObjectName("tsBackup");
  auto* bl = new QVBoxLayout(backup);
  auto* info = new QPlainTextEdit(
      "This function writes a zipped copy of the databases into the chosen folder. Each archive is named after "
      "its database and marked with a date stamp and a serial number for backups of the same day.",
      backup);
  info->setReadOnly(true);
  bl->addWidget(info);
  auto* folderGroup = new QGroupBox("Folder", backup);
  auto* fl = new QHBoxLayout(folderGroup);
  // A click on the caption reopens both databases through Reconnect; it does not choose a folder.
  fl->addWidget(new ClickLabel("Backup folder:", [this] { Reconnect(); }, folderGroup));
  // Filled from the settings before textChanged is connected, so this first value is not written
  // back.
  edBackupFolder_ = new QLineEdit(settings.BackupFolder, folderGroup);
  edBackupFolder_->setObjectName("edBackupFolder");
  edBackupFolder_->setReadOnly(true);
  fl->addWidget(edBackupFolder_, 1);
  auto* browse = new QToolButton(folderGroup);
  browse->setObjectName("btnBackupFolder");
  browse->setText("...");
  fl->addWidget(browse);
  bl->addWidget(folderGroup);
  pbBackup_ = new QProgressBar(backup);
  pbBackup_->setObjectName("pbBackup");
  pbBackup_->setValue(0);
  bl->addWidget(pbBackup_);
  auto* create = new QGroupBox("Create backup", backup);
  auto* cl = new QVBoxLayout(create);
  cl->addWidget(new QLabel("Select databases to backup:", create));
  chkBackup_ = new QListWidget(create);
  chkBackup_->setObjectName("chkBackup");
  // Item 0 stands for the main database and item 1 for the AI one; BackupDatabases reads them by
  // these positions.
  for (const char* e : {"Morvel Database", "Active Ingedient database (AIDB)"}) {
    auto* item = new QListWidgetItem(e, chkBackup_);
    item->setCheckState(Qt::Checked);
  }
  cl->addWidget(chkBackup_);
  btnBackup_ = new QPushButton("Backup", create);
  btnBackup_->setObjectName("btnBackup");
  cl->addWidget(btnBackup_);
  bl->addWidget(create);
  pages_->addTab(backup, "Backup");
  // Every change of the folder text, from the browse button or from BackupDatabases, is stored in
  // the settings at once.
  connect(edBackupFolder_, &QLineEdit::textChanged, this, [this](const QString& t) { settings_->BackupFolder = t; });
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString f = services_.files->Folder(this, "Select backup folder", edBackupFolder_->text());
    // A cancelled choice leaves the folder as it was.
    if (!f.isEmpty()) edBackupFolder_->setText(f);
  });
  connect(btnBackup_, &QPushButton::clicked, this, [this] { BackupDatabases(true); });

  // Compact and repair: kept, but its tab is never shown.
  auto* compact = new QWidget(pages_);
  compact->setObjectName("tsCompact");
  auto* kl = new QVBoxLayout(compact);
  auto* compactMain = new QPushButton("Compact and repair MORVEL db", compact);
  compactMain->setObjectName("btnCompactMORVEL");
  lblCompactMORVEL_ = new QLabel(compact);
  lblCompactMORVEL_->setObjectName("lblCompactMORVEL");
  auto* compactAI = new QPushButton("Compact and repair AIDB", compact);
  compactAI->setObjectName("btnCompactAI");
  kl->addWidget(compactMain);
  kl->addWidget(lblCompactMORVEL_);
  kl->addWidget(compactAI);
  pages_->addTab(compact, "Compact and repair");
  // Index 2 is the compact page, the third tab added; its widgets exist and its main button is
  // connected, but no tab opens it.
  pages_->setTabVisible(2, false);
  connect(compactMain, &QPushButton::clicked, this, [this] { CompactMain(); });

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  btnOK_ = new QPushButton("OK", this);
  btnOK_->setObjectName("btnOK");
  btnOK_->setDefault(true);
  bottom->addWidget(btnOK_);
  layout->addLayout(bottom);
  connect(btnOK_, &QPushButton::clicked, this, [this] { OkClicked(); });

  // Shown from the manager's paths as they are when the window opens.
  edMORVEL_->setText(Q(manager.MorvelPath));
  edAI_->setText(Q(manager.AIPath));
  pages_->setCurrentIndex(0);
  resize(560, 460);
}

DatabaseWindow::~DatabaseWindow() {
  // The thread's function reaches this window's widgets through its captured pointer, so it must
  // end before the window goes; worker_ is null once the finished handler has run.
  if (worker_) {
    worker_->wait();
    delete worker_;
  }
}

void DatabaseWindow::reject() {
  // While a backup runs, Escape and the close button do nothing, so the window and the widgets the
  // thread reports to stay alive.
  if (running_) return;
  QDialog::reject();
}

void DatabaseWindow::SelectDatabase(int kind) {
  const bool main = kind == kMainDb;
  const QString file =
      services_.files->OpenFile(this, main ? "Select MORVEL database" : "Select Active Ingredient (AI) database",
                                QFileInfo(main ? edMORVEL_->text() : edAI_->text()).absolutePath(),
                                "SQLite database (*.db)");
  // An empty result means the choice was cancelled; nothing changes.
  if (file.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool ok = false;
  try {
    // An exception leaves ok false after its message is shown; the wait cursor is restored in
    // either case.
    ok = manager_->OpenDatabase(S(file), kind);
  } catch (const std::exception& e) {
    services_.dialogs->Show(DialogKind::Error, e.what(), DialogButtons::Ok);
  }
  QApplication::restoreOverrideCursor();
  // A choice that failed leaves the database in use, whose path stays.
  QLineEdit* edit = main ? edMORVEL_ : edAI_;
  // A failed open may leave the earlier connection open; its path is then shown again instead of
  // the error text.
  const bool inUse = manager_->Dm().GetConnection(kind).IsOpen();
  edit->setText(ok || inUse ? Q(main ? manager_->MorvelPath : manager_->AIPath) : QString("Select a valid database"));
}

void DatabaseWindow::OkClicked() {
  if (running_) return;
  DataModule& dm = manager_->Dm();
  // Only with both connections open does OK close the window as Accepted.
  if (dm.GetConnection(kMainDb).IsOpen() && dm.GetConnection(kAIDb).IsOpen()) {
    accept();
    return;
  }
  const DialogAnswer a = services_.dialogs->Show(
      DialogKind::Warning,
      "You have not selected two valid databases. This means that MORVEL cannot run.\r\n"
      "Do you want to try again [Retry] or close the program [Abort]?",
      DialogButtons::AbortRetry);
  // Retry keeps the window open; Abort sets the flag read through AbortRequested and closes as
  // Rejected through the base class.
  if (a == DialogAnswer::Abort) {
    abort_ = true;
    QDialog::reject();
  }
}

void DatabaseWindow::Reconnect() {
  if (running_) return;
  try {
    // Both paths are taken before anything is closed, so the reopen uses the paths in use now.
    const std::string main = manager_->MorvelPath, ai = manager_->AIPath;
    // A database that cannot be opened again now (another program holds it
    // locked, say) is named with the reason, and both keep the connections
    // they have: nothing is closed that would not open again. A lock held
    // only for a moment is waited for.
    bool reopen = true;
    for (const auto& [kind, file] : {std::pair<int, std::string>{kMainDb, main}, {kAIDb, ai}}) {
      // A database with no path is neither checked nor reported.
      if (file.empty()) continue;
      const std::string problem = DataModule::DatabaseProblem(kind, file);
      // An empty problem text means the file can be opened again.
      if (problem.empty()) continue;
      services_.dialogs->Show(DialogKind::Error, RefusedDatabaseText(kind, file, problem), DialogButtons::Ok);
      // Every refused database is reported, each in its own message, before the return.
      reopen = false;
    }
    if (!reopen) return;
    // The tables on the main connection are closed before the disconnects.
    manager_->Dm().CloseMorvelTables();
    manager_->Dm().Disconnect(kMainDb);
    manager_->Dm().Disconnect(kAIDb);
    // An exception here skips the remaining steps and is shown by the handler below.
    manager_->OpenDatabase(main, kMainDb);
    manager_->OpenDatabase(ai, kAIDb);
  } catch (const std::exception& e) {
    services_.dialogs->Show(DialogKind::Error, e.what(), DialogButtons::Ok);
  }
}

bool DatabaseWindow::BackupDatabases(bool showSuccess) {
  if (running_) return false;
  // A blank folder is asked for once; a cancel leaves it blank and no backup starts.
  if (IsBlank(settings_->BackupFolder)) {
    const QString f = services_.files->Folder(this, "Select backup folder", settings_->BackupFolder);
    if (!f.isEmpty()) edBackupFolder_->setText(f);
    settings_->BackupFolder = f.isEmpty() ? settings_->BackupFolder : f;
  }
  if (IsBlank(settings_->BackupFolder)) return false;
  pbBackup_->setValue(0);
  const QString folder = settings_->BackupFolder;
  // The day is fixed at the start, so all archives share one stamp and the recorded date of the
  // last backup is the day the backup began.
  const QDate today = services_.Today();
  const QString stamp = DateStamp(today);
  std::vector<QString> sources;
  // The checked items decide the sources; with none checked the thread starts, has nothing to do,
  // and Finish reports success.
  if (chkBackup_->item(0)->checkState() == Qt::Checked) sources.push_back(Q(manager_->MorvelPath));
  if (chkBackup_->item(1)->checkState() == Qt::Checked) sources.push_back(Q(manager_->AIPath));
  // At least 1, since a range of 0 to 0 would turn the bar into a busy indicator; each finished
  // source moves it one step.
  pbBackup_->setMaximum(std::max<int>(1, static_cast<int>(sources.size())));
  running_ = true;
  btnBackup_->setEnabled(false);
  btnOK_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Shared by the thread's function, which fills it, and the finished handler, which reads it only
  // after the thread has ended.
  auto errors = std::make_shared<std::vector<std::string>>();
  // The captures are copies, so the thread reads no settings or widgets for its inputs; one
  // failing source does not stop the next.
  worker_ = QThread::create([this, sources, folder, stamp, errors] {
    int done = 0;
    for (const QString& source : sources) {
      try {
        BackupDatabase(source, folder, stamp);
      } catch (const std::exception& e) {
        errors->push_back(e.what());
      }
      ++done;
      // Widgets may be touched only from the GUI thread, so the progress is queued to it.
      QMetaObject::invokeMethod(pbBackup_, "setValue", Qt::QueuedConnection, Q_ARG(int, done));
    }
  });
  // finished is emitted in the worker thread while the receiver context this lives in the GUI
  // thread, so the handler runs queued there.
  connect(worker_, &QThread::finished, this, [this, errors, showSuccess, today] {
    // deleteLater lets the thread object go after the handler; the pointer is cleared at once so
    // the destructor does not wait on it.
    worker_->deleteLater();
    worker_ = nullptr;
    QApplication::restoreOverrideCursor();
    running_ = false;
    btnBackup_->setEnabled(true);
    btnOK_->setEnabled(true);
    // Finish runs once the window is usable again.
    Finish(*errors, showSuccess, today);
  });
  worker_->start();
  return true;
}

void DatabaseWindow::Finish(const std::vector<std::string>& errors, bool showSuccess, QDate day) {
  // One warning per failed database, with the reason thrown by BackupDatabase.
  for (const std::string& e : errors)
    services_.dialogs->Show(DialogKind::Warning,
                            "Cannot make backup. Please check that there is no open copy of the selected "
                            "database(s).\n\r" + e,
                            DialogButtons::Ok);
  const std::string folder = S(settings_->BackupFolder);
  if (!errors.empty()) {
    services_.dialogs->Show(DialogKind::Information,
                            "Errors occured while trying to backup\r\ndatabases to folder \"" + folder + "\"",
                            DialogButtons::Ok);
  } else {
    if (showSuccess)
      services_.dialogs->Show(DialogKind::Information,
                              "Your Databases were backed up to folder\r\n\"" + folder + "\"", DialogButtons::Ok);
    // The date of the last backup is recorded only when every source succeeded.
    settings_->DateOfLastBackup = day;
  }
  pbBackup_->setValue(0);
  // true only when no source failed.
  emit backupFinished(errors.empty());
}

void DatabaseWindow::CompactMain() {
  const QString file = Q(manager_->MorvelPath);
  // Read before the file is closed and compacted, so the label can show both sizes.
  const QString before = GetFileSizeText(file);
  try {
    // The main database's tables and connection are closed first, since the compacted copy takes
    // the file's place.
    manager_->Dm().CloseMorvelTables();
    manager_->Dm().Disconnect(kMainDb);
    CompactDatabase(file);
  } catch (const std::exception&) {
    // The label below tells what became of the file.
  }
  // After a failure the after size shows the file as it was left.
  lblCompactMORVEL_->setText(QString("File size: before %1, after %2").arg(before, GetFileSizeText(file)));
}

}  // namespace wb::ui
