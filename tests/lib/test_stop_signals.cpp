// The stop signals of a console program (lib/stop_signal.h): the first one
// is noted and the run goes on to its error end; a second one ends the
// program at once; a signal that the program was started ignoring (SIGINT
// of a job started in the background) stays ignored, also after another
// stop has come. Each case runs in a child of the test, which sets what it
// was started with, catches the stop signals and sends itself the signals
// in turn.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
