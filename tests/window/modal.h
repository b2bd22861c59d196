// Driving a modal dialog from a test: the steps run once the dialog's own
// event loop has shown it, and must close it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace wintest {

// Runs `steps` on the next modal dialog to be shown. A dialog the steps leave
// open is rejected, and the test fails.
inline void WhenModal(std::function<void(QDialog&)> steps) {
  auto* timer = new QTimer;
  auto waited = std::make_shared<int>(0);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, waited, steps] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      if (++*waited > 1000) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "no modal dialog was shown";
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    steps(*dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog was left open";
      dialog->reject();
    }
  });
  timer->start();
}

}  // namespace wintest
