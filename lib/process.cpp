#include "lib/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <system_error>

#include "lib/console.h"
#include "lib/stop_signal.h"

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
  bool ownGroup = false;      // in a process group of its own
  sigset_t mask{};            // the signal mask it starts with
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
  // A terminal's Ctrl-C or hang-up reaches the caller alone, which passes
  // it on: the program never gets it twice.
  if (s.ownGroup) ::setpgid(0, 0);
  // The caller's stop handlers are not this program's: a stop that comes
  // before the program runs ends it here, before it has made anything.
  for (int signo : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(signo, nullptr, &old) == 0 && old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigemptyset(&dfl.sa_mask);
      ::sigaction(signo, &dfl, nullptr);
    }
  }
  ::sigprocmask(SIG_SETMASK, &s.mask, nullptr);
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

  // No stop handler of the caller runs in the started program between the
  // fork and its own start (ExecChild sets the defaults, then unblocks).
  sigset_t stops;
  sigemptyset(&stops);
  for (int signo : kStopSignals) sigaddset(&stops, signo);
  ::pthread_sigmask(SIG_BLOCK, &stops, &setup.mask);
  const pid_t pid = ::fork();
  if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &setup.mask, nullptr);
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

namespace {

// Appends what the program wrote to `output`; false at the end of its
// output (or a failed read).
bool TakeOutput(int fd, std::string& output) {
  char block[8192];
  const ssize_t n = ::read(fd, block, sizeof block);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  output.append(block, static_cast<std::size_t>(n));
  if (output.size() > 2 * kKeptOutput) output.erase(0, output.size() - kKeptOutput);
  return true;
}

// True once the program has ended (not yet waited for).
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Reads the program's output until it closes it. When this process catches
// the stop signals (StopSignalFd) and one comes meanwhile, the stop is
// passed on to the program, which then ends as its own stop does; one that
// has not ended kStopGrace later is killed. Then the program is waited for.
int TakeOutputUntilEnd(pid_t pid, int outFd, std::string& output) {
  const int stopFd = StopSignalFd();
  // The program's end as a descriptor (a kernel without it is asked in turns).
  const int endFd = stopFd < 0 ? -1 : static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool outOpen = true, ended = false, passedOn = false, killed = false;
  std::chrono::steady_clock::time_point deadline;
  // Without a stop to watch, the end of the output is the program's end.
  while (outOpen || (stopFd >= 0 && !ended && !killed)) {
    pollfd fds[3];
    nfds_t n = 0;
    int outAt = -1, stopAt = -1, endAt = -1;
    if (outOpen) fds[outAt = static_cast<int>(n++)] = {outFd, POLLIN, 0};
    if (stopFd >= 0 && !passedOn) fds[stopAt = static_cast<int>(n++)] = {stopFd, POLLIN, 0};
    if (endFd >= 0 && !ended) fds[endAt = static_cast<int>(n++)] = {endFd, POLLIN, 0};
    int timeout = -1;
    if (passedOn && !killed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<long long>(0, left.count()));
    }
    if (!outOpen && endFd < 0) timeout = timeout < 0 ? 20 : std::min(timeout, 20);
    const int ready = ::poll(fds, n, timeout);
    if (ready < 0 && errno != EINTR) {
      // Nothing left to watch by: the output read as it comes, then the end.
      while (outOpen) outOpen = TakeOutput(outFd, output);
      break;
    }
    if (ready > 0) {
      if (outAt >= 0 && fds[outAt].revents != 0) outOpen = TakeOutput(outFd, output);
      if (stopAt >= 0 && fds[stopAt].revents != 0) {
        // The caller's output closed (SIGPIPE) is no fault of the program's
        // own: it is asked to end as SIGTERM asks.
        const int signo = StopSignalNumber();
        ::kill(pid, signo == SIGPIPE ? SIGTERM : signo);
        passedOn = true;
        deadline = std::chrono::steady_clock::now() + kStopGrace;
      }
      if (endAt >= 0 && fds[endAt].revents != 0) ended = true;
    }
    if (endFd < 0 && !outOpen && !ended) ended = HasEnded(pid);
    if (passedOn && !killed && !ended && std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
  }
  if (endFd >= 0) ::close(endFd);
  return WaitFor(pid);
}

}  // namespace

int RunProcessCaptured(const std::vector<std::string>& args,
                       const std::optional<std::filesystem::path>& directory, std::string& output) {
  output.clear();
  if (args.empty() || args[0].empty()) return kCannotStart;
  // A run that is stopping starts nothing more.
  if (const int signo = StopSignalNumber(); signo != 0) {
    output = "not started: stopped by signal " + StopSignalName(signo);
    return 128 + signo;
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return kCannotStart;
  ChildSetup setup;
  setup.nullInput = true;
  setup.outputFd = out[1];
  setup.ownGroup = true;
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
  // Only the last part of the output is kept.
  const int code = TakeOutputUntilEnd(pid, out[0], output);
  ::close(out[0]);
  if (output.size() > kKeptOutput) output.erase(0, output.size() - kKeptOutput);
  if (failed) output = std::system_category().message(why);
  return failed ? kCannotStart : code;
}

int RunCommand(std::string_view command, const std::optional<std::filesystem::path>& directory,
               Console* console) {
  if (console != nullptr) console->SetScreenRow(2, 22);
  return RunProcess(true, true, {"/bin/sh", "-c", std::string(command)}, directory);
}

}  // namespace mu
