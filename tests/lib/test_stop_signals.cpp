// The stop signals of a console program (lib/stop_signal.h): the first one
// is noted and the run goes on to its error end; a second one ends the
// program at once; a signal that the program was started ignoring (SIGINT
// of a job started in the background) stays ignored, also after another
// stop has come. Each case runs in a child of the test, which sets what it
// was started with, catches the stop signals and sends itself the signals
// in turn. A program started without some of its standard descriptors
// gives none of their numbers to its stop pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "lib/stop_signal.h"

namespace {

struct SignalCase {
  const char* name;
  std::vector<int> ignoredAtStart;
  std::vector<int> sent;  // in this order, each taken before the next
  int noted;              // the stop the program notes (0: none)
  int killedBy;           // the signal that ends the program at once (0: it goes on)
};

class StopSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignals, AreNotedOnceAndEndTheProgramTheSecondTime) {
  const SignalCase& c = GetParam();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int signo : mu::kStopSignals) {
      struct sigaction act {};
      act.sa_handler = SIG_DFL;
      for (int ignored : c.ignoredAtStart)
        if (ignored == signo) act.sa_handler = SIG_IGN;
      sigemptyset(&act.sa_mask);
      ::sigaction(signo, &act, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    mu::CatchStopSignals();
    // A signal sent to oneself and not blocked is taken before raise returns.
    for (int signo : c.sent) ::raise(signo);
    ::_exit(mu::StopSignalNumber());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (c.killedBy != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "the program went on, noting " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.killedBy);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << "the program was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.noted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopSignals,
    ::testing::Values(
        SignalCase{"AFirstStopIsNoted", {}, {SIGHUP}, SIGHUP, 0},
        SignalCase{"ASecondStopEndsTheProgram", {}, {SIGTERM, SIGINT}, 0, SIGINT},
        SignalCase{"TheSameStopTwiceEndsTheProgram", {}, {SIGHUP, SIGHUP}, 0, SIGHUP},
        SignalCase{"ASignalIgnoredAtStartIsNoStop", {SIGINT}, {SIGINT}, 0, 0},
        SignalCase{"ASignalIgnoredAtStartStaysIgnoredAfterAStop", {SIGINT}, {SIGTERM, SIGINT}, SIGTERM, 0},
        SignalCase{"TheOthersStillStopAProgramThatIgnoresOne", {SIGHUP}, {SIGHUP, SIGINT, SIGTERM}, 0, SIGTERM}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A program started without some of its standard descriptors (`>&-`,
// `<&- >&-`, `2>&-`): its stop pipe takes none of 0, 1 and 2, each missing
// one still refuses what is written to it (EBADF; read, for the input),
// and nothing of it reaches the stop pipe, which stays empty until a stop.
struct MissingCase {
  const char* name;
  std::vector<int> closed;
};
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class StopPipeWithoutStandardDescriptors : public ::testing::TestWithParam<MissingCase> {};

TEST_P(StopPipeWithoutStandardDescriptors, TakesNoneOfThemAndTheirOutputFails) {
  const MissingCase& c = GetParam();
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // What the child found, one line each; nothing when all is well.
    std::string found;
    const auto say = [&](const std::string& what) { found += what + "\n"; };
    const int reportFd = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGTERM, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int fd : c.closed) ::close(fd);
    mu::CatchStopSignals();
    const int stop = mu::StopSignalFd();
    struct stat pipe {};
    if (stop <= 2) say("the stop pipe's read end is " + std::to_string(stop));
    if (::fstat(stop, &pipe) != 0) say("no stop pipe");
    for (int fd = 0; fd <= 2; ++fd) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_dev == pipe.st_dev && st.st_ino == pipe.st_ino)
        say("descriptor " + std::to_string(fd) + " is the stop pipe");
    }
    for (int fd : c.closed) {
      char ch = 'x';
      errno = 0;
      const bool failed = fd == 0 ? ::read(fd, &ch, 1) < 0 : !mu::WriteOutput(fd, "results\n", 8);
      if (!failed || errno != EBADF)
        say("descriptor " + std::to_string(fd) + ": " + (failed ? std::strerror(errno) : "taken"));
    }
    pollfd p{stop, POLLIN, 0};
    if (::poll(&p, 1, 0) != 0) say("the stop pipe is readable before any stop");
    ::raise(SIGTERM);
    if (::poll(&p, 1, 0) != 1) say("the stop pipe is not readable after a stop");
    ssize_t ignored = ::write(reportFd, found.data(), found.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(report[1]);
  std::string found;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) found.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(found, "");
}

INSTANTIATE_TEST_SUITE_P(
    Output, StopPipeWithoutStandardDescriptors,
    ::testing::Values(MissingCase{"OutputClosed", {1}}, MissingCase{"InputAndOutputClosed", {0, 1}},
                      MissingCase{"ErrorClosed", {2}}, MissingCase{"AllThreeClosed", {0, 1, 2}}),
    [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

}  // namespace
