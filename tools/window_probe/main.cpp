// window_probe: the workbench program as it starts for the user, watched
// from outside: once the main window is on the screen it prints the time
// since the launch and, when MORVEL_PICTURE names a PNG file, writes the
// window's picture there; then it ends at once, without the close sequence
// (no settings are written). For the start-up timing and the README's
// picture; see scripts/time_startup and scripts/window_picture.
//   MORVEL_LAUNCH_MS   the launch time in ms since the epoch (optional)
//   MORVEL_PICTURE     the PNG file to write (optional)
//   MORVEL_PAGE        the page shown in the picture ("tsAquatic"; optional)

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#include "workbench/base/c_numbers.h"
#include "workbench/ui/shell/main_window.h"
#include "workbench/ui/shell/program.h"

int main(int argc, char** argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  QApplication app(argc, argv);
  wb::UseCNumbers();  // as the workbench program does
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != "frmMain" || !w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed())
        continue;
      watch.stop();
      const qint64 now = QDateTime::currentMSecsSinceEpoch();
      bool ok = false;
      const qint64 launch = qEnvironmentVariable("MORVEL_LAUNCH_MS").toLongLong(&ok);
      std::printf("main window shown %lld ms after main()", static_cast<long long>(sinceMain.elapsed()));
      if (ok) std::printf(", %lld ms after the launch", static_cast<long long>(now - launch));
      std::printf("\n");
      const QString picture = qEnvironmentVariable("MORVEL_PICTURE");
      if (!picture.isEmpty()) {
        const QString page = qEnvironmentVariable("MORVEL_PAGE");
        if (auto* main = qobject_cast<wb::ui::MainWindow*>(w); main && !page.isEmpty()) main->ShowPage(page);
        QApplication::processEvents();
        if (!w->grab().save(picture, "PNG")) {
          std::fprintf(stderr, "window_probe: cannot write %s\n", picture.toLocal8Bit().constData());
          QCoreApplication::exit(1);
          return;
        }
        std::printf("picture written to %s\n", picture.toLocal8Bit().constData());
      }
      std::fflush(stdout);
      QCoreApplication::exit(0);
      return;
    }
  });
  watch.start();
  return wb::ui::RunWorkbench();
}
