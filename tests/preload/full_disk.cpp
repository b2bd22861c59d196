// Loaded into a program under test before the C library (LD_PRELOAD): a
// disk that is full for one file. DRESKA_FULL_FILE names the file (its name
// without folder), DRESKA_FULL_AFTER the bytes it may hold (0 when not
// set): a write that would take the file beyond them fails with ENOSPC, as
// on a full disk, so that each write of a program can be made to fail, the
// last flush of a file included.

#include <dlfcn.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Refused(int fd, std::size_t n) {
  static const char* const name = std::getenv("DRESKA_FULL_FILE");
  static const long long after = [] {
    const char* a = std::getenv("DRESKA_FULL_AFTER");
    return a ? std::atoll(a) : 0LL;
  }();
  if (name == nullptr || *name == '\0' || n == 0) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t len = ::readlink(link, path, sizeof path - 1);
  if (len <= 0) return false;
  path[len] = '\0';
  const char* slash = std::strrchr(path, '/');
  if (std::strcmp(slash ? slash + 1 : path, name) != 0) return false;
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) at = 0;
  return static_cast<long long>(at) + static_cast<long long>(n) > after;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, std::size_t n) {
  using Fn = ssize_t (*)(int, const void*, std::size_t);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "write"));
  if (Refused(fd, n)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buf, n);
}

extern "C" ssize_t writev(int fd, const struct iovec* iov, int count) {
  using Fn = ssize_t (*)(int, const struct iovec*, int);
  static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "writev"));
  std::size_t n = 0;
  for (int i = 0; i < count; ++i) n += iov[i].iov_len;
  if (Refused(fd, n)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, iov, count);
}
