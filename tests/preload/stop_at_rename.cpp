// Loaded into a program under test before the C library (LD_PRELOAD): a
// stop signal that lands at a chosen moment of the program's end, when it
// gives its results their names. DRESKA_STOP_AT_RENAME=<n> sends the
// program the signal DRESKA_STOP_SIGNAL (a number; SIGINT when not set)
// right after the n-th rename of a file whose name ends in ".part" (0:
// right before the first one).

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

int Signal() {
  const char* s = std::getenv("DRESKA_STOP_SIGNAL");
  return s ? std::atoi(s) : SIGINT;
}

bool IsPart(const char* path) {
  const std::size_t n = std::strlen(path);
  return n > 5 && std::strcmp(path + n - 5, ".part") == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Fn = int (*)(const char*, const char*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "rename"));
  static const char* const at = std::getenv("DRESKA_STOP_AT_RENAME");
  static int seen = 0;
  if (at == nullptr || !IsPart(from)) return real(from, to);
  const int n = std::atoi(at);
  if (n == 0 && seen == 0) ::kill(::getpid(), Signal());
  const int r = real(from, to);
  if (++seen == n) ::kill(::getpid(), Signal());
  return r;
}
