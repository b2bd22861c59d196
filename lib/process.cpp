#include "lib/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <iostream>

#include "lib/console.h"

namespace mu {

namespace {

constexpr int kCannotStart = 127;

// In the started program: no file of the caller stays open across exec.
void CloseOnExecAll() {
#if defined(CLOSE_RANGE_CLOEXEC)
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; ++fd) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

// Child side after fork: working folder, exec; on failure the errno goes to
// the report pipe and the child ends with 127.
[[noreturn]] void ExecChild(char* const* argv, const char* dir, int reportFd, bool nullInput,
                            bool nullOutput) {
  CloseOnExecAll();
  int err = 0;
  // The standard streams `targets` read from or write to /dev/null.
  const auto toNull = [&](int flags, std::initializer_list<int> targets) {
    const int fd = ::open("/dev/null", flags);
    bool ok = fd >= 0;
    for (int t : targets) ok = ok && ::dup2(fd, t) >= 0;
    if (!ok) {
      err = errno;
      ssize_t ignored = ::write(reportFd, &err, sizeof err);
      (void)ignored;
      ::_exit(kCannotStart);
    }
    if (fd > 2) ::close(fd);
  };
  if (nullInput) toNull(O_RDONLY, {0});
  if (nullOutput) toNull(O_WRONLY, {1, 2});
  if (dir != nullptr && ::chdir(dir) != 0) {
    err = errno;
  } else {
    ::execv(argv[0], argv);
    err = errno;
  }
  ssize_t ignored = ::write(reportFd, &err, sizeof err);
  (void)ignored;
  ::_exit(kCannotStart);
}

// True when the started program reported a failure before exec.
bool StartFailed(int readFd) {
  int err = 0;
  ssize_t n;
  do {
    n = ::read(readFd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

int WaitFor(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return kCannotStart;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kCannotStart;
}

}  // namespace

int RunProcess(bool wait, bool /*show*/, const std::vector<std::string>& args,
               const std::optional<std::filesystem::path>& directory, bool nullInput, bool nullOutput) {
  if (args.empty() || args[0].empty()) return kCannotStart;
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dir = directory ? directory->string() : std::string();
  const char* dirPtr = directory ? dir.c_str() : nullptr;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return kCannotStart;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return kCannotStart;
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (!wait) {
      // Started in a grandchild so that no process is left to be waited for.
      pid_t grandchild = ::fork();
      if (grandchild != 0) ::_exit(grandchild < 0 ? kCannotStart : 0);
    }
    ExecChild(argv.data(), dirPtr, fds[1], nullInput, nullOutput);
  }
  ::close(fds[1]);
  if (!wait) {
    int middle = WaitFor(pid);
    bool failed = StartFailed(fds[0]);
    ::close(fds[0]);
    return (failed || middle != 0) ? kCannotStart : 0;
  }
  bool failed = StartFailed(fds[0]);
  ::close(fds[0]);
  int code = WaitFor(pid);
  return failed ? kCannotStart : code;
}

int RunCommand(std::string_view command, const std::optional<std::filesystem::path>& directory,
               Console* console) {
  if (console != nullptr) console->SetScreenRow(2, 22);
  return RunProcess(true, true, {"/bin/sh", "-c", std::string(command)}, directory);
}

}  // namespace mu
