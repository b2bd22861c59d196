// Loaded into a program under test before the C library (LD_PRELOAD): a
// record of how the program writes its standard output. Every write to
// descriptor 1, or to a description of the same file (a terminal or pipe
// written through a description of its own), is appended to the file
// "<DRESKA_CONSOLE_WRITES>.<pid>" as the number of bytes written and the
// number asked for, in decimal, a newline and the bytes written, so that a
// test sees where each write of the output began and ended, and which ones
// the output took only in part (a terminal or pipe that was full). A program that the recorded one starts records into a
// file of its own pid.

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using WriteFn = ssize_t (*)(int, const void*, std::size_t);

WriteFn RealWrite() {
  static const WriteFn real = reinterpret_cast<WriteFn>(::dlsym(RTLD_NEXT, "write"));
  return real;
}

// Descriptor 1, or a descriptor of the same file.
bool IsStandardOutput(int fd) {
  if (fd == 1) return true;
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::fstat(1, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_rdev == b.st_rdev;
}

pthread_mutex_t recordLock = PTHREAD_MUTEX_INITIALIZER;

// Writes all of the bytes to the record.
void Put(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = RealWrite()(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void Record(const void* data, std::size_t size, std::size_t asked) {
  const char* prefix = std::getenv("DRESKA_CONSOLE_WRITES");
  if (prefix == nullptr || *prefix == '\0') return;
  char name[4096];
  std::snprintf(name, sizeof name, "%s.%ld", prefix, static_cast<long>(::getpid()));
  pthread_mutex_lock(&recordLock);
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    char head[32];
    const int n = std::snprintf(head, sizeof head, "%zu %zu\n", size, asked);
    Put(fd, head, static_cast<std::size_t>(n));
    Put(fd, static_cast<const char*>(data), size);
    ::close(fd);
  }
  pthread_mutex_unlock(&recordLock);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
  const ssize_t r = RealWrite()(fd, data, size);
  if (r > 0 && std::getenv("DRESKA_CONSOLE_WRITES") != nullptr && IsStandardOutput(fd))
    Record(data, static_cast<std::size_t>(r), size);
  return r;
}
