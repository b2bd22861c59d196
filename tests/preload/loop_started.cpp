// Loaded into a Qt program under test (LD_PRELOAD): says from outside that
// the program has come up. As the program enters its message loop
// (QApplication::exec), the file named by DRESKA_LOOP_STARTED is made; then
// the loop runs as ever. A workbench that gets there has shown its main
// window, and a stop signal from now on meets the running window.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

// QApplication::exec(), by its name in the Qt library.
extern "C" int LoopStartedExec() __asm__("_ZN12QApplication4execEv");

extern "C" int LoopStartedExec() {
  using Fn = int (*)();
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "_ZN12QApplication4execEv"));
  if (const char* file = std::getenv("DRESKA_LOOP_STARTED"); file != nullptr && *file != '\0') {
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  return real ? real() : -1;
}
