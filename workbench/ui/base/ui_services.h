// The services of the window that tests replace: message dialogs, file
// dialogs, opening a document, folder or web address, and today's date. The window reaches
// them only through UiServices, so a test answers every dialog from a script
// and fails on one it did not expect.
#pragma once

#include <QDate>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "workbench/base/user_dialogs.h"

class QMessageBox;
class QWidget;

namespace wb::ui {

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Each returns the chosen path, or an empty string when the user cancels.
  virtual QString OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) = 0;
  virtual QString SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter) = 0;
  virtual QString Folder(QWidget* parent, const QString& caption, const QString& dir) = 0;
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Opens a local file or folder, or an http or https address; false when
  // nothing was opened.
  virtual bool Open(const QUrl& url) = 0;
};

struct UiServices {
  UserDialogs* dialogs = nullptr;
  FileDialogs* files = nullptr;
  Opener* opener = nullptr;
  // Today's date; the system's when not set.
  std::function<QDate()> today;

  QDate Today() const { return today ? today() : QDate::currentDate(); }
};

// Message boxes, the platform's file dialogs and QDesktopServices.
class QtDialogs : public UserDialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  DialogAnswer Show(DialogKind kind, const std::string& text, DialogButtons buttons) override;
  void Withdraw(const std::string& text) override;

 private:
  QWidget* parent_;
  // The boxes whose Show waits, innermost last, with their texts.
  std::vector<std::pair<QMessageBox*, std::string>> open_;
};

class QtFileDialogs : public FileDialogs {
 public:
  QString OpenFile(QWidget* parent, const QString& caption, const QString& dir,
                   const QString& filter) override;
  QString SaveFile(QWidget* parent, const QString& caption, const QString& dir,
                   const QString& filter) override;
  QString Folder(QWidget* parent, const QString& caption, const QString& dir) override;
};

class DesktopOpener : public Opener {
 public:
  bool Open(const QUrl& url) override;
};

// The name of a file to write, asked with the save dialog (which itself
// never asks about replacing): the extension is appended when the name ends
// in another, and when that file exists the user is asked once whether to
// replace it (No: the save dialog again, whose cancel keeps the name and the
// question; Cancel: nothing). Empty when nothing is to be written.
QString AskSaveFile(const UiServices& services, QWidget* parent, const QString& caption, const QString& dir,
                    const QString& filter, const QString& extension);

// Opens a file, folder or web address; when nothing opens, the window says
// so and names it. False when nothing opened.
bool OpenOrTell(const UiServices& services, const QUrl& url);

// The services of the running program (message boxes, file dialogs, the
// desktop); they live as long as the program.
UiServices DesktopServices();

// Qt's text for a std::string of the domain (UTF-8) and back.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

}  // namespace wb::ui
