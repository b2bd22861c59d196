// The desktop's own dialogs and opener behind the window's services.

#include "workbench/ui/base/ui_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QAbstractButton>
#include <QMessageBox>

#include <algorithm>

namespace wb::ui {

DialogAnswer QtDialogs::Show(DialogKind kind, const std::string& text, DialogButtons buttons) {
  // A modal box on the stack; `parent_` may be null, and the box then has no parent.
  QMessageBox box(parent_);
  switch (kind) {
    case DialogKind::Warning: box.setIcon(QMessageBox::Warning); box.setWindowTitle("Warning"); break;
    case DialogKind::Error: box.setIcon(QMessageBox::Critical); box.setWindowTitle("Error"); break;
    case DialogKind::Information: box.setIcon(QMessageBox::Information); box.setWindowTitle("Information"); break;
    case DialogKind::Confirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle("Confirm"); break;
  }
  // Message texts may break lines with CR LF or LF CR; Qt wants LF alone.
  QString t = Q(text);
  // CR LF is replaced first so that it becomes one LF: "a\r\nb" gives "a\nb". Replacing lone CRs
  // first would turn it into "a\n\nb".
  t.replace("\r\n", "\n").replace("\n\r", "\n").replace('\r', '\n');
  box.setText(t);
  switch (buttons) {
    case DialogButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case DialogButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case DialogButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case DialogButtons::YesCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel); break;
    case DialogButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case DialogButtons::AbortRetry:
      box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry);
      box.setEscapeButton(QMessageBox::Retry);  // Escape never aborts
      break;
  }
  // The box is registered before exec so that Withdraw, called from inside exec's event loop,
  // finds it. The stored text is the one passed to Show, before the line breaks were changed.
  open_.emplace_back(&box, text);
  const int result = box.exec();
  // The entry is found by its box pointer, so nested boxes with equal texts are each removed
  // correctly.
  open_.erase(std::find_if(open_.begin(), open_.end(), [&box](const auto& o) { return o.first == &box; }));
  switch (result) {
    case QMessageBox::Yes: return DialogAnswer::Yes;
    case QMessageBox::No: return DialogAnswer::No;
    case QMessageBox::Ok: return DialogAnswer::Ok;
    case QMessageBox::Abort: return DialogAnswer::Abort;
    case QMessageBox::Retry: return DialogAnswer::Retry;
    // Cancel and every other result, such as a box closed without a button, answer Cancel.
    default: return DialogAnswer::Cancel;
  }
}

void QtDialogs::Withdraw(const std::string& text) {
  // The search runs from the innermost box outwards, and only the innermost box with that exact
  // text is closed, one per call.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->second != text) continue;
    QMessageBox* box = it->first;
    // OK is the box's escape button: closing it answers OK.
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
    else box->close();
    return;
  }
}

QString QtFileDialogs::OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtFileDialogs::SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) {
  // The window asks about replacing a file once the extension is known.
  return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString QtFileDialogs::Folder(QWidget* parent, const QString& caption, const QString& dir) {
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

bool DesktopOpener::Open(const QUrl& url) {
  // Local files and folders go straight to the desktop; any other scheme except http and https is
  // refused, so a mailto: link gives false.
  if (url.isLocalFile()) return QDesktopServices::openUrl(url);
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https") return false;  // only web pages open as links
  return QDesktopServices::openUrl(url);
}

QString AskSaveFile(const UiServices& services, QWidget* parent, const QString& caption, const QString& dir,
                    const QString& filter, const QString& extension) {
  // Without file dialogs, nothing is asked and nothing is written.
  if (!services.files) return {};
  QString file = services.files->SaveFile(parent, caption, dir, filter);
  for (;;) {
    if (file.isEmpty()) return {};
    // The extension is compared case-insensitively: "REPORT.CSV" is kept for "csv", while
    // "report.txt" becomes "report.txt.csv".
    if (QFileInfo(file).suffix().compare(extension, Qt::CaseInsensitive) != 0) file += "." + extension;
    // A folder of that name is not replaced: writing there fails and says so.
    const QFileInfo info(file);
    if (!info.exists() || info.isDir()) return file;
    const DialogAnswer a = services.dialogs->Show(
        DialogKind::Confirmation,
        S(QString("A file named '%1' already exists in this location. Do you want to replace it?")
              .arg(QDir::toNativeSeparators(file))),
        DialogButtons::YesNoCancel);
    if (a == DialogAnswer::Yes) return file;
    // Cancel, or any answer other than Yes and No, writes nothing.
    if (a != DialogAnswer::No) return {};
    // No: another name; a cancelled dialog keeps this one (and the question).
    if (const QString other = services.files->SaveFile(parent, caption, file, filter); !other.isEmpty())
      file = other;
  }
}

bool OpenOrTell(const UiServices& services, const QUrl& url) {
  // A missing opener counts as a failure, and the warning below is shown.
  if (services.opener && services.opener->Open(url)) return true;
  QString what = QString("the address %1").arg(url.toString());
  if (url.isLocalFile()) {
    const QFileInfo info(url.toLocalFile());
    // The path is shown absolute and with the platform's separators.
    what = QString(info.isDir() ? "the folder \"%1\"" : "the file \"%1\"")
               .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
  }
  if (services.dialogs)
    services.dialogs->Show(DialogKind::Warning, S("Could not open " + what + ". No program to show it was found."));
  return false;
}

// The statics are created on the first call, so every call returns pointers to the same three
// objects. The dialogs have no parent, and the date is the system's.
UiServices DesktopServices() {
  static QtDialogs dialogs;
  static QtFileDialogs files;
  static DesktopOpener opener;
  return {&dialogs, &files, &opener, {}};
}

}  // namespace wb::ui
