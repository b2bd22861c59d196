// The desktop's own dialogs and opener behind the window's services.

#include "workbench/ui/ui_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace wb::ui {

// Maps the kind to an icon and title and the button set to standard buttons, runs the box modally
// and turns the clicked button back into an answer; a kind or button set outside the switches
// keeps the box's defaults.
DialogAnswer QtDialogs::Show(DialogKind kind, const std::string& text, DialogButtons buttons) {
  QMessageBox box(parent_);
  switch (kind) {
    case DialogKind::Warning: box.setIcon(QMessageBox::Warning); box.setWindowTitle("Warning"); break;
    case DialogKind::Error: box.setIcon(QMessageBox::Critical); box.setWindowTitle("Error"); break;
    case DialogKind::Information: box.setIcon(QMessageBox::Information); box.setWindowTitle("Information"); break;
    case DialogKind::Confirmation: box.setIcon(QMessageBox::Question); box.setWindowTitle("Confirm"); break;
  }
  // Message texts may break lines with CR LF or LF CR; Qt wants LF alone.
  QString t = Q(text);
  // The pairs are replaced first so that "\r\n" becomes one LF rather than two; only then does any
  // lone CR become LF, e.g. "a\r\nb\rc" gives "a\nb\nc".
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
    case DialogButtons::AbortRetry: box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry); break;
  }
  switch (box.exec()) {
    case QMessageBox::Yes: return DialogAnswer::Yes;
    case QMessageBox::No: return DialogAnswer::No;
    case QMessageBox::Ok: return DialogAnswer::Ok;
    case QMessageBox::Abort: return DialogAnswer::Abort;
    case QMessageBox::Retry: return DialogAnswer::Retry;
    // Cancel, and any other result of exec that is not listed above, is answered as Cancel.
    default: return DialogAnswer::Cancel;
  }
}

QString QtFileDialogs::OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString QtFileDialogs::SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString QtFileDialogs::Folder(QWidget* parent, const QString& caption, const QString& dir) {
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

// Local files go straight to the desktop's handler; any other URL is opened only when its scheme,
// compared in lower case (so "HTTPS" passes too), is http or https, and otherwise false comes back
// without opening anything.
bool DesktopOpener::Open(const QUrl& url) {
  if (url.isLocalFile()) return QDesktopServices::openUrl(url);
  const QString scheme = url.scheme().toLower();
  if (scheme != "http" && scheme != "https") return false;  // only web pages open as links
  return QDesktopServices::openUrl(url);
}

// The three services are function-local statics, built on the first call and shared by every
// caller for the rest of the program; the fourth member is value-initialised.
UiServices DesktopServices() {
  static QtDialogs dialogs;
  static QtFileDialogs files;
  static DesktopOpener opener;
  return {&dialogs, &files, &opener, {}};
}

}  // namespace wb::ui
