#include "lib/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <system_error>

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

// Child side: the errno of a failed step to the report pipe, then the end.
[[noreturn]] void ReportStartFailure(int reportFd) {
  const int err = errno;
  ssize_t ignored = ::write(reportFd, &err, sizeof err);
  (void)ignored;
  ::_exit(kCannotStart);
}

// What the started program gets besides its arguments.
struct ChildSetup {
  const char* dir = nullptr;  // its working folder, or none
  bool nullInput = false;
  bool nullOutput = false;
  int outputFd = -1;          // standard output and error into this, or not
  pid_t parent = 0;           // the caller, when the program ends with it
};

// Child side after fork: tied to the caller's thread, working folder, exec;
// on failure the errno goes to the report pipe and the child ends with 127.
[[noreturn]] void ExecChild(char* const* argv, int reportFd, const ChildSetup& s) {
  if (s.parent != 0) {
    // Killed when the thread that started it ends; a caller that ended
    // before this line (the signal would never come) ends it here.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != s.parent) ::_exit(kCannotStart);
  }
  CloseOnExecAll();
  const auto report = [reportFd] { ReportStartFailure(reportFd); };
  // The standard streams `targets` read from or write to /dev/null.
  const auto toNull = [&](int flags, std::initializer_list<int> targets) {
    const int fd = ::open("/dev/null", flags);
    bool ok = fd >= 0;
    for (int t : targets) ok = ok && ::dup2(fd, t) >= 0;
    if (!ok) report();
    if (fd > 2) ::close(fd);
  };
  if (s.nullInput) toNull(O_RDONLY, {0});
  if (s.nullOutput) toNull(O_WRONLY, {1, 2});
  if (s.outputFd >= 0 && (::dup2(s.outputFd, 1) < 0 || ::dup2(s.outputFd, 2) < 0)) report();
  if (s.dir != nullptr && ::chdir(s.dir) != 0) report();
  ::execv(argv[0], argv);
  ReportStartFailure(reportFd);
}

// True when the started program reported a failure before exec; its errno
// into `why` when given.
bool StartFailed(int readFd, int* why = nullptr) {
  int err = 0;
  ssize_t n;
  do {
    n = ::read(readFd, &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  if (n > 0 && why != nullptr) *why = err;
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

namespace {

// Starts the program (see RunProcess); with wait false it runs in a
// grandchild that nothing waits for. The pid of the child, or -1 (errno
// kept in `startErr`) when it could not be started; `reportFd` is the read
// side of the start report.
pid_t Start(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& directory,
            bool wait, ChildSetup setup, int& reportFd) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = directory ? directory->string() : std::string();
  setup.dir = directory ? dir.c_str() : nullptr;
  setup.parent = wait ? ::getpid() : 0;

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (!wait) {
      // Started in a grandchild so that no process is left to be waited for.
      pid_t grandchild = ::fork();
      if (grandchild != 0) ::_exit(grandchild < 0 ? kCannotStart : 0);
    }
    ExecChild(argv.data(), fds[1], setup);
  }
  ::close(fds[1]);
  reportFd = fds[0];
  return pid;
}

}  // namespace

int RunProcess(bool wait, bool /*show*/, const std::vector<std::string>& args,
               const std::optional<std::filesystem::path>& directory, bool nullInput, bool nullOutput) {
  if (args.empty() || args[0].empty()) return kCannotStart;
  ChildSetup setup;
  setup.nullInput = nullInput;
  setup.nullOutput = nullOutput;
  int reportFd = -1;
  const pid_t pid = Start(args, directory, wait, setup, reportFd);
  if (pid < 0) return kCannotStart;
  if (!wait) {
    int middle = WaitFor(pid);
    bool failed = StartFailed(reportFd);
    ::close(reportFd);
    return (failed || middle != 0) ? kCannotStart : 0;
  }
  bool failed = StartFailed(reportFd);
  ::close(reportFd);
  int code = WaitFor(pid);
  return failed ? kCannotStart : code;
}

int RunProcessCaptured(const std::vector<std::string>& args,
                       const std::optional<std::filesystem::path>& directory, std::string& output) {
  output.clear();
  if (args.empty() || args[0].empty()) return kCannotStart;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return kCannotStart;
  ChildSetup setup;
  setup.nullInput = true;
  setup.outputFd = out[1];
  int reportFd = -1;
  const pid_t pid = Start(args, directory, true, setup, reportFd);
  const int startErr = errno;
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    output = std::system_category().message(startErr);
    return kCannotStart;
  }
  int why = 0;
  const bool failed = StartFailed(reportFd, &why);
  ::close(reportFd);
  // Read until the program closes its end; only the last part is kept.
  char block[8192];
  for (;;) {
    const ssize_t n = ::read(out[0], block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output.append(block, static_cast<std::size_t>(n));
    if (output.size() > 2 * kKeptOutput) output.erase(0, output.size() - kKeptOutput);
  }
  ::close(out[0]);
  if (output.size() > kKeptOutput) output.erase(0, output.size() - kKeptOutput);
  const int code = WaitFor(pid);
  if (failed) output = std::system_category().message(why);
  return failed ? kCannotStart : code;
}

int RunCommand(std::string_view command, const std::optional<std::filesystem::path>& directory,
               Console* console) {
  if (console != nullptr) console->SetScreenRow(2, 22);
  return RunProcess(true, true, {"/bin/sh", "-c", std::string(command)}, directory);
}

}  // namespace mu
