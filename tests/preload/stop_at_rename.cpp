// Loaded into a program under test before the C library (LD_PRELOAD): a
// stop signal that lands at a chosen moment of the program's end, when it
// gives its results their names. DRESKA_STOP_AT_RENAME=<n> sends the
// program the signal DRESKA_STOP_SIGNAL (a number; SIGINT when not set)
// right after the n-th rename of a file whose name ends in ".part" (0:
// right before the first one). Other moments, each sending the signal once,
// right after the call:
//   DRESKA_STOP_AFTER_RENAME_TO=<file name>  a rename to a file of that name
//   DRESKA_STOP_AFTER_REMOVE_OF=<file name>  the removal of a file of that name
//   DRESKA_STOP_AFTER_OUTPUT=<text>          a write of the text to the
//                                            standard output (through stdio)

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

int Signal() {
  const char* s = std::getenv("DRESKA_STOP_SIGNAL");
  return s ? std::atoi(s) : SIGINT;
}

bool IsPart(const char* path) {
  const std::size_t n = std::strlen(path);
  return n > 5 && std::strcmp(path + n - 5, ".part") == 0;
}

// True when the last part of the path is the name in the variable.
bool Named(const char* path, const char* variable) {
  const char* name = std::getenv(variable);
  if (name == nullptr || path == nullptr) return false;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

// The signal of a moment that comes once.
void StopOnce() {
  static std::atomic<bool> sent{false};
  if (!sent.exchange(true)) ::kill(::getpid(), Signal());
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Fn = int (*)(const char*, const char*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "rename"));
  static const char* const at = std::getenv("DRESKA_STOP_AT_RENAME");
  static int seen = 0;
  if (at == nullptr || !IsPart(from)) {
    const int r = real(from, to);
    if (r == 0 && Named(to, "DRESKA_STOP_AFTER_RENAME_TO")) StopOnce();
    return r;
  }
  const int n = std::atoi(at);
  if (n == 0 && seen == 0) ::kill(::getpid(), Signal());
  const int r = real(from, to);
  if (++seen == n) ::kill(::getpid(), Signal());
  return r;
}

extern "C" int remove(const char* path) {
  using Fn = int (*)(const char*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "remove"));
  const int r = real(path);
  if (r == 0 && Named(path, "DRESKA_STOP_AFTER_REMOVE_OF")) StopOnce();
  return r;
}

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream) {
  using Fn = std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fwrite"));
  static const char* const text = std::getenv("DRESKA_STOP_AFTER_OUTPUT");
  const std::size_t r = real(data, size, count, stream);
  if (text != nullptr && stream == stdout &&
      std::string_view(static_cast<const char*>(data), size * count).find(text) != std::string_view::npos)
    StopOnce();
  return r;
}
