// Shared set-up of the window tests: scripted dialogs (message, file) that
// record what the window asked and fail the test on a dialog nobody
// scripted, a recording opener, and the services that bundle them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "workbench/base/user_dialogs.h"
#include "workbench/ui/base/ui_services.h"

namespace wintest {

// Message dialogs answered from a queue. A question (any button set but OK)
// with no answer queued fails the test and answers Cancel.
class ScriptedDialogs : public wb::DialogLog {
 public:
  wb::DialogAnswer Show(wb::DialogKind kind, const std::string& text,
                        wb::DialogButtons buttons) override {
    if (buttons != wb::DialogButtons::Ok && answers.empty())
      ADD_FAILURE() << "unexpected question: " << text;
    if (whileShown) whileShown(text);
    return DialogLog::Show(kind, text, buttons);
  }
  // Run with the text of each message while it is shown (another program
  // acting while the user reads it, say).
  std::function<void(const std::string&)> whileShown;
  bool Saw(const std::string& part) const {
    for (const auto& e : shown)
      if (e.text.find(part) != std::string::npos) return true;
    return false;
  }
  // The last message's text, for a failure's report ("no message" when
  // none came).
  std::string Last() const { return shown.empty() ? "no message" : shown.back().text; }
};

// File dialogs answered from a queue of paths; an empty path is Cancel. A
// dialog with no answer queued fails the test.
class ScriptedFileDialogs : public wb::ui::FileDialogs {
 public:
  QString OpenFile(QWidget*, const QString& caption, const QString&, const QString& filter) override {
    return Next(caption, filter);
  }
  QString SaveFile(QWidget*, const QString& caption, const QString& dir, const QString& filter) override {
    proposed.push_back(dir);
    return Next(caption, filter);
  }
  QString Folder(QWidget*, const QString& caption, const QString&) override {
    return Next(caption, {});
  }
  std::deque<QString> answers;
  std::vector<QString> captions;
  std::vector<QString> filters;
  // The file each save dialog proposed (its folder and name).
  std::vector<QString> proposed;

 private:
  QString Next(const QString& caption, const QString& filter) {
    captions.push_back(caption);
    filters.push_back(filter);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected file dialog: " << caption.toStdString();
      return {};
    }
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Records what it is asked to open; with `fails` set, nothing opens (no
// program to show it).
class RecordingOpener : public wb::ui::Opener {
 public:
  bool Open(const QUrl& url) override {
    opened.push_back(url);
    return !fails;
  }
  std::vector<QUrl> opened;
  bool fails = false;
};

struct ScriptedServices {
  ScriptedDialogs dialogs;
  ScriptedFileDialogs files;
  RecordingOpener opener;
  // The day the test runs on, taken once, so that a test across midnight
  // sees one date.
  QDate today = QDate::currentDate();
  wb::ui::UiServices Services() { return {&dialogs, &files, &opener, [this] { return today; }}; }
};

// Makes the window the application's active one and says whether it is.
// The window tests share one X server and run side by side, so the
// server's focus may be with another test's window at any moment: the
// application is told directly rather than waiting for the server.
inline bool MakeActive(QWidget* w) {
  w->activateWindow();
  QApplication::setActiveWindow(w);
  QApplication::processEvents();
  return w->isActiveWindow();
}

}  // namespace wintest
