// Loaded into a program under test before the C library (LD_PRELOAD): a
// stop signal, a kill or a failure that lands at a chosen moment of the
// program's end, when it gives its results their names.
//
//   DRESKA_STOP_AT_RENAME=<n>  sends the program the signal DRESKA_STOP_SIGNAL
//                              (a number; SIGINT when not set) right after
//                              the n-th rename of a file whose name ends in
//                              ".part" (0: right before the first one);
//   DRESKA_KILL_AT_RENAME=<n>  the same moment, with SIGKILL;
//   DRESKA_KILL_AT_RENAME_IN=<text>  SIGKILL right before the first rename
//                              of any file whose path (old or new) holds
//                              the text ("/Meteo/": as a weather file takes
//                              its name);
//   DRESKA_FAIL_AT_RENAME=<n>  the n-th rename of a ".part" file fails (EIO)
//                              and renames nothing;
//   DRESKA_STOP_AT_OPEN=<end>  the signal as the program opens a file whose
//                              name ends in <end> (before it is opened);
//   DRESKA_STOP_AT_CLOSE=<end> the signal as the program closes such a file
//                              (before it is closed);
//   DRESKA_STOP_AT_REMOVE=<end> the signal as the program first removes such
//                              a file (before it goes);
//   DRESKA_STOP_AFTER_RENAME_TO=<file name>  the signal right after a rename
//                              to a file of that name;
//   DRESKA_STOP_AFTER_REMOVE_OF=<file name>  the signal right after the
//                              removal of a file of that name;
//   DRESKA_STOP_AFTER_OUTPUT=<text>  the signal right after a write of the
//                              text to the standard output (through stdio,
//                              or write on descriptor 1 or on a description
//                              of the same file).
// Each moment comes once. The files are opened, closed and removed through
// the C library (fopen, fclose, remove, unlink), as the C++ library does.

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int Signal() {
  const char* s = std::getenv("DRESKA_STOP_SIGNAL");
  return s ? std::atoi(s) : SIGINT;
}

bool EndsWith(const char* path, const char* end) {
  if (path == nullptr || end == nullptr || *end == '\0') return false;
  const std::size_t n = std::strlen(path), m = std::strlen(end);
  return n >= m && std::strcmp(path + n - m, end) == 0;
}

bool IsPart(const char* path) { return EndsWith(path, ".part"); }

// The n of a DRESKA_..._AT_RENAME variable, or -1 when it is not set.
int At(const char* name) {
  const char* s = std::getenv(name);
  return s ? std::atoi(s) : -1;
}

// Sends the signal once, when `path` ends as the variable `name` says.
void StopOnce(const char* name, const char* path, bool& done) {
  if (done || !EndsWith(path, std::getenv(name))) return;
  done = true;
  ::kill(::getpid(), Signal());
}

template <class Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

bool opened = false, closed = false, removed = false;

// Descriptor 1, or a descriptor of the same file (a pipe or terminal
// written through a description of its own).
bool IsStandardOutput(int fd) {
  if (fd == 1) return true;
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::fstat(1, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
         a.st_rdev == b.st_rdev;
}

// True when the last part of the path is the name in the variable.
bool Named(const char* path, const char* variable) {
  const char* name = std::getenv(variable);
  if (name == nullptr || path == nullptr) return false;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

// The signal of a moment after a call, sent once.
void StopOnceAfter() {
  static std::atomic<bool> sent{false};
  if (!sent.exchange(true)) ::kill(::getpid(), Signal());
}

// The name of the file open on `fd`, into `path`; false when unknown.
bool NameOf(int fd, char* path, std::size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t len = ::readlink(link, path, size - 1);
  if (len <= 0) return false;
  path[len] = '\0';
  return true;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Fn = int (*)(const char*, const char*);
  static const Fn real = Real<Fn>("rename");
  static const int stopAt = At("DRESKA_STOP_AT_RENAME");
  static const int killAt = At("DRESKA_KILL_AT_RENAME");
  static const int failAt = At("DRESKA_FAIL_AT_RENAME");
  static int seen = 0;
  if (const char* in = std::getenv("DRESKA_KILL_AT_RENAME_IN");
      in != nullptr && *in != '\0' && ((from && std::strstr(from, in)) || (to && std::strstr(to, in))))
    ::kill(::getpid(), SIGKILL);
  if (!IsPart(from)) {
    const int r = real(from, to);
    if (r == 0 && Named(to, "DRESKA_STOP_AFTER_RENAME_TO")) StopOnceAfter();
    return r;
  }
  if (seen == 0) {
    if (stopAt == 0) ::kill(::getpid(), Signal());
    if (killAt == 0) ::kill(::getpid(), SIGKILL);
  }
  ++seen;
  if (seen == failAt) {
    errno = EIO;
    return -1;
  }
  const int r = real(from, to);
  if (seen == stopAt) ::kill(::getpid(), Signal());
  if (seen == killAt) ::kill(::getpid(), SIGKILL);
  return r;
}

extern "C" FILE* fopen(const char* path, const char* mode) {
  using Fn = FILE* (*)(const char*, const char*);
  static const Fn real = Real<Fn>("fopen");
  StopOnce("DRESKA_STOP_AT_OPEN", path, opened);
  return real(path, mode);
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
  using Fn = FILE* (*)(const char*, const char*);
  static const Fn real = Real<Fn>("fopen64");
  StopOnce("DRESKA_STOP_AT_OPEN", path, opened);
  return real(path, mode);
}

extern "C" int fclose(FILE* file) {
  using Fn = int (*)(FILE*);
  static const Fn real = Real<Fn>("fclose");
  char path[4096];
  if (!closed && std::getenv("DRESKA_STOP_AT_CLOSE") != nullptr && file != nullptr &&
      NameOf(::fileno(file), path, sizeof path))
    StopOnce("DRESKA_STOP_AT_CLOSE", path, closed);
  return real(file);
}

extern "C" int remove(const char* path) {
  using Fn = int (*)(const char*);
  static const Fn real = Real<Fn>("remove");
  StopOnce("DRESKA_STOP_AT_REMOVE", path, removed);
  const int r = real(path);
  if (r == 0 && Named(path, "DRESKA_STOP_AFTER_REMOVE_OF")) StopOnceAfter();
  return r;
}

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream) {
  using Fn = std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*);
  static const Fn real = Real<Fn>("fwrite");
  static const char* const text = std::getenv("DRESKA_STOP_AFTER_OUTPUT");
  const std::size_t r = real(data, size, count, stream);
  if (text != nullptr && stream == stdout &&
      std::string_view(static_cast<const char*>(data), size * count).find(text) != std::string_view::npos)
    StopOnceAfter();
  return r;
}

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
  using Fn = ssize_t (*)(int, const void*, std::size_t);
  static const Fn real = Real<Fn>("write");
  static const char* const text = std::getenv("DRESKA_STOP_AFTER_OUTPUT");
  const ssize_t r = real(fd, data, size);
  if (text != nullptr && IsStandardOutput(fd) && r > 0 &&
      std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(r)).find(text) !=
          std::string_view::npos)
    StopOnceAfter();
  return r;
}

extern "C" int unlink(const char* path) {
  using Fn = int (*)(const char*);
  static const Fn real = Real<Fn>("unlink");
  StopOnce("DRESKA_STOP_AT_REMOVE", path, removed);
  return real(path);
}
