// Driving a modal dialog from a test: the steps run once the dialog's own
// event loop has shown it, and must close it. And the other way round: a
// modal window that must not open.
//
// Every expectation belongs to the test that set it: a dialog that never
// opened fails that test when it ends (the test program's entry installs
// `ModalExpectations` as a listener), and no poller outlives its test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wintest {

// The dialogs the running test waits for.
class ModalExpectations : public ::testing::EmptyTestEventListener {
 public:
  struct Expectation {
    std::string what;
    bool shown = false;
    std::unique_ptr<QTimer> poller;
  };

  // Polls for a modal widget that `matches`; once one does, `run` is called
  // on it, once.
  static void Add(std::string what, std::function<bool(QWidget*)> matches,
                  std::function<void(QWidget*)> run) {
    auto& pending = Pending();
    pending.push_back(std::make_unique<Expectation>());
    Expectation* e = pending.back().get();
    e->what = std::move(what);
    e->poller = std::make_unique<QTimer>();
    e->poller->setInterval(5);
    QObject::connect(e->poller.get(), &QTimer::timeout, [e, matches, run] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || e->shown || !matches(w)) return;
      e->shown = true;
      e->poller->stop();
      run(w);
    });
    e->poller->start();
  }

  // Fails the test for every dialog it waited for in vain, and stops every
  // poller. Called as the test ends, and usable inside a test.
  static void Settle() {
    auto& pending = Pending();
    for (const auto& e : pending)
      if (!e->shown) ADD_FAILURE() << "the test waited for " << e->what << ", which was never shown";
    pending.clear();
  }

  void OnTestEnd(const ::testing::TestInfo&) override { Settle(); }

 private:
  static std::vector<std::unique_ptr<Expectation>>& Pending() {
    static std::vector<std::unique_ptr<Expectation>> pending;
    return pending;
  }
};

// Runs `steps` on the next modal dialog to be shown. A dialog the steps leave
// open is rejected, and the test fails; so does a test that ends without the
// dialog having been shown.
inline void WhenModal(std::function<void(QDialog&)> steps) {
  ModalExpectations::Add(
      "a modal dialog", [](QWidget* w) { return qobject_cast<QDialog*>(w) != nullptr; },
      [steps](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        steps(*dialog);
        if (dialog->isVisible()) {
          ADD_FAILURE() << "the dialog was left open";
          dialog->reject();
        }
      });
}

// Runs `fn` on the first modal window named `objectName` that appears, once.
// Use it before the call that opens the window modally; a test that ends
// without that window having been shown fails.
inline void WhenModal(const QString& objectName, std::function<void(QWidget*)> fn) {
  ModalExpectations::Add(
      "the modal window \"" + objectName.toStdString() + "\"",
      [objectName](QWidget* w) { return w->objectName() == objectName; }, std::move(fn));
}

// While it lives, a modal window named `objectName` must not appear: one
// that does fails the test and is closed (a dialog rejected) so that the test
// goes on.
class NoModal {
 public:
  explicit NoModal(const QString& objectName) {
    poller_.setInterval(5);
    QObject::connect(&poller_, &QTimer::timeout, [objectName] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w->objectName() != objectName) return;
      ADD_FAILURE() << "the modal window \"" << objectName.toStdString() << "\" was shown";
      if (auto* dialog = qobject_cast<QDialog*>(w))
        dialog->reject();
      else
        w->close();
    });
    poller_.start();
  }
  NoModal(const NoModal&) = delete;
  NoModal& operator=(const NoModal&) = delete;

 private:
  QTimer poller_;
};

}  // namespace wintest
