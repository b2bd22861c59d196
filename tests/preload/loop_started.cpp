// Loaded into a Qt program under test (LD_PRELOAD): says from outside that
// the program has come up. As the program enters its message loop
// (QApplication::exec), the file named by DRESKA_LOOP_STARTED is made; then
// the loop runs as ever. A workbench that gets there has shown its main
// window, and a stop signal from now on meets the running window.
//
// With DRESKA_STOP_AS_SPLASH_GOES naming a file, the workbench stops itself
// a moment earlier: as its splash window (frmSplash) is destroyed, which it
// is once start-up has ended and before the message loop runs, the file is
// made and the program raises SIGTERM in itself; then the splash goes as
// ever. The stop lands after the main window was shown, before it has had a
// chance to take the stop.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QObject>
#include <QString>

#include <cstdlib>

namespace {

// Makes the file named by the environment variable; false when none is named.
bool MakeFileNamedBy(const char* variable) {
  const char* file = std::getenv(variable);
  if (file == nullptr || *file == '\0') return false;
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  return true;
}

}  // namespace

// QApplication::exec(), by its name in the Qt library.
extern "C" int LoopStartedExec() __asm__("_ZN12QApplication4execEv");

extern "C" int LoopStartedExec() {
  using Fn = int (*)();
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "_ZN12QApplication4execEv"));
  MakeFileNamedBy("DRESKA_LOOP_STARTED");
  return real ? real() : -1;
}

// QDialog::~QDialog() as a base of a dialog class of the program (the
// splash window's destructor calls it), by its name in the Qt library.
extern "C" void LoopStartedDialogGoes(void* self) __asm__("_ZN7QDialogD2Ev");

extern "C" void LoopStartedDialogGoes(void* self) {
  using Fn = void (*)(void*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "_ZN7QDialogD2Ev"));
  // A QDialog begins with its QObject.
  if (static_cast<QObject*>(self)->objectName() == QLatin1String("frmSplash") &&
      MakeFileNamedBy("DRESKA_STOP_AS_SPLASH_GOES"))
    ::raise(SIGTERM);
  if (real) real(self);
}
