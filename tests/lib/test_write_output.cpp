// The writer of a program's standard output and error (mu::WriteOutput) on
// outputs that are closed, full or blocked: a pipe whose reader has gone and
// a full device are failures with their reason; a pipe takes what fits
// without a reader (Linux reports a pipe writable only while a whole page of
// it is free), whatever its size; a stop while nothing fits ends the wait; a
// paused terminal takes the output once it resumes. The output's own
// description keeps its flags: it is shared with the shell.
//
// Each case writes in a child of the test, whose pipe is read only once the
// child has ended (a reader that reads late); a child that hangs is killed
// after a generous deadline.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "lib/stop_signal.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(30);

// What the writer said in the child.
struct Written {
  bool ended = false;       // the child ended (not killed at the deadline)
  bool ok = false;          // WriteOutput's result
  int error = 0;            // errno when it failed
  bool ownFlagsKept = true; // the output's description is still without O_NONBLOCK
};

// The output as `piece`-byte writes of a text `total` bytes long: lines of
// digits, so that a byte lost or doubled shows.
std::string Text(std::size_t total) {
  std::string text;
  for (int line = 0; text.size() < total; ++line) text += std::to_string(line) + " of the results\n";
  text.resize(total);
  return text;
}

// True while the process waits in a poll (WriteOutput waits for room so).
bool WaitsForRoom(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// Forks a child that writes `text` to `fd` with WriteOutput in pieces of
// `piece` bytes (with the stop signals caught when `catchStops`; SIGPIPE
// ignored, so that a closed output is an EPIPE), and `whileItRuns` once
// it has started; waits for the child's end (killing it at the deadline).
template <typename WhileItRuns>
Written WriteInAChild(int fd, const std::string& text, std::size_t piece, bool catchStops,
                      WhileItRuns whileItRuns) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::signal(SIGPIPE, SIG_IGN);
    if (catchStops) mu::CatchStopSignals();
    Written w;
    w.ended = w.ok = true;
    for (std::size_t at = 0; w.ok && at < text.size(); at += piece)
      w.ok = mu::WriteOutput(fd, text.data() + at, std::min(piece, text.size() - at));
    w.error = w.ok ? 0 : errno;
    w.ownFlagsKept = (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
    ssize_t ignored = ::write(report[1], &w, sizeof w);
    (void)ignored;
    ::_exit(0);
  }
  ::close(report[1]);
  whileItRuns(child);
  const auto limit = Clock::now() + kDeadline;
  int status = 0;
  pid_t r = 0;
  while ((r = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (r == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  Written w;
  if (r == child && ::read(report[0], &w, sizeof w) != static_cast<ssize_t>(sizeof w)) w = {};
  ::close(report[0]);
  return w;
}

// What is in a pipe whose writers have all gone.
std::string ReadAll(int fd) {
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

struct PipeCase {
  const char* name;
  int pages;          // the pipe's size in pages of 4 KiB
  std::size_t piece;  // bytes per write
  std::size_t total;  // bytes written
  bool stop;          // SIGTERM once the writer waits for room (the text does not fit)
};
void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class OutputToAPipeReadLate : public ::testing::TestWithParam<PipeCase> {};

// A late reader: the whole text when it fits in the pipe, written without
// a wait; when it does not, a stop ends the wait within its grace, and the
// pipe holds what fitted.
TEST_P(OutputToAPipeReadLate, TakesWhatFitsWithoutAReader) {
  const PipeCase& c = GetParam();
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETPIPE_SZ, c.pages * 4096), c.pages * 4096) << std::strerror(errno);
  const std::string text = Text(c.total);
  Clock::time_point stopped{};
  const Written w = WriteInAChild(fds[1], text, c.piece, c.stop, [&](pid_t child) {
    if (!c.stop) return;
    const auto limit = Clock::now() + kDeadline;
    while (!WaitsForRoom(child) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopped = Clock::now();
    ::kill(child, SIGTERM);
  });
  const auto took = Clock::now() - stopped;
  ::close(fds[1]);
  const std::string got = ReadAll(fds[0]);
  ::close(fds[0]);

  ASSERT_TRUE(w.ended) << "the writer still waited after " << kDeadline.count() << " s";
  EXPECT_TRUE(w.ownFlagsKept);
  if (c.stop) {
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.error, EAGAIN);
    EXPECT_LT(took, mu::kOutputGraceAfterStop + std::chrono::seconds(10));
    EXPECT_LT(got.size(), text.size());
    EXPECT_EQ(got, text.substr(0, got.size()));
  } else {
    EXPECT_TRUE(w.ok) << std::strerror(w.error);
    EXPECT_EQ(got, text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, OutputToAPipeReadLate,
    ::testing::Values(PipeCase{"OnePageFilledByLines", 1, 64, 4096, false},
                      PipeCase{"TwoPagesFilledByLines", 2, 64, 8192, false},
                      PipeCase{"TwoPagesAndFiveKilobytesInOne", 2, 5000, 5000, false},
                      PipeCase{"TwoPagesAndFiveKilobytesInPieces", 2, 37, 5000, false},
                      PipeCase{"SixteenPages", 16, 1000, 60000, false},
                      PipeCase{"OnePageTooSmallAndAStop", 1, 64, 8192, true}),
    [](const ::testing::TestParamInfo<PipeCase>& i) { return std::string(i.param.name); });

// A pipe whose reader has gone (SIGPIPE ignored: the write says EPIPE) and a
// full device: nothing is reported as written, and the reason is kept.
TEST(WriteOutput, FailsWithTheReasonOnAClosedPipeOrAFullDevice) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  const std::string text = Text(100);
  const Written closed = WriteInAChild(fds[1], text, text.size(), false, [](pid_t) {});
  ::close(fds[1]);
  ASSERT_TRUE(closed.ended);
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.error, EPIPE) << std::strerror(closed.error);

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0) << std::strerror(errno);
  const Written noSpace = WriteInAChild(full, text, text.size(), false, [](pid_t) {});
  ::close(full);
  ASSERT_TRUE(noSpace.ended);
  EXPECT_FALSE(noSpace.ok);
  EXPECT_EQ(noSpace.error, ENOSPC) << std::strerror(noSpace.error);
}

// A stream on the writer keeps the reason of its first failed write and
// goes bad, so that the program can say why its output is not whole.
TEST(StopAwareOutput, KeepsTheReasonOfAFullDevice) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0) << std::strerror(errno);
  mu::StopAwareOutput buffer(full);
  std::ostream out(&buffer);
  EXPECT_EQ(buffer.Failure(), 0);
  out << "Risk class acute: " << 1 << "\n";
  EXPECT_TRUE(out.bad());
  EXPECT_EQ(buffer.Failure(), ENOSPC);
  ::close(full);
}

// A terminal whose output is paused (Ctrl-S) holds the writer until it
// resumes; then every byte comes, and the terminal's description is as the
// shell left it.
TEST(WriteOutput, APausedTerminalTakesTheOutputOnceItResumes) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0) << std::strerror(errno);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  termios raw {};
  ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
  ASSERT_EQ(::tcflow(terminal, TCOOFF), 0);

  const std::string text = Text(2000);
  std::string got;
  bool waited = false;
  const Written w = WriteInAChild(terminal, text, 80, true, [&](pid_t child) {
    const auto limit = Clock::now() + kDeadline;
    while (!(waited = WaitsForRoom(child)) && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::tcflow(terminal, TCOON);
    char buf[512];
    while (got.size() < text.size() && Clock::now() < limit) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
  });
  ::close(terminal);
  ::close(master);

  EXPECT_TRUE(waited) << "the writer never waited for the paused terminal";
  ASSERT_TRUE(w.ended);
  EXPECT_TRUE(w.ok) << std::strerror(w.error);
  EXPECT_TRUE(w.ownFlagsKept);
  EXPECT_EQ(got, text);
}

}  // namespace
