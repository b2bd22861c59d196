// The writer of a program's standard output and error (mu::WriteOutput) on
// outputs that are closed, full or blocked: a pipe whose reader has gone and
// a full device are failures with their reason; a descriptor closed or open
// for reading only takes nothing (EBADF); a pipe or socket whose reader has
// gone is a stop where the program takes it as one; a pipe takes what fits
// without a reader (Linux reports a pipe writable only while a whole page of
// it is free), whatever its size; a stop while nothing fits (a pipe, a
// paused terminal, a terminal or socket nobody reads) ends the wait; a
// paused terminal takes the output once it resumes. The output's own
// description keeps its flags: it is shared with the shell. The stream
// buffer over the writer keeps the reason of its first failed write, of a
// text or of a single character; line-buffered (a program's standard
// output), it writes what comes between two flushes in one write and loses
// nothing it holds at its end.
//
// Each case writes in a child of the test, whose pipe is read only once the
// child has ended (a reader that reads late); a child that hangs is killed
// after a generous deadline.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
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
  int stop = 0;             // the stop the child noted (StopSignalNumber)
};

// What the child catches besides SIGPIPE ignored: nothing, the stop
// signals, or the stop signals and an output closed by its reader as a
// stop (SIGPIPE then noted).
enum class Catch { Nothing, Stops, StopsAndClosedOutput };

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

// True while the process waits for room in a poll, or in a write or send
// that blocks (a writer that waits there never sees a stop).
bool WaitsToWrite(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(in >> number)) return false;
  return WaitsForRoom(pid) || number == SYS_write || number == SYS_sendto;
}

// Forks a child that writes `text` to `fd` with WriteOutput in pieces of
// `piece` bytes (with what `catches` says caught; SIGPIPE otherwise
// ignored, so that a closed output is an EPIPE), and `whileItRuns` once
// it has started; waits for the child's end (killing it at the deadline).
template <typename WhileItRuns>
Written WriteInAChild(int fd, const std::string& text, std::size_t piece, Catch catches,
                      WhileItRuns whileItRuns) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::signal(SIGPIPE, SIG_IGN);
    if (catches != Catch::Nothing) mu::CatchStopSignals();
    if (catches == Catch::StopsAndClosedOutput) mu::CatchClosedOutput();
    Written w;
    w.ended = w.ok = true;
    for (std::size_t at = 0; w.ok && at < text.size(); at += piece)
      w.ok = mu::WriteOutput(fd, text.data() + at, std::min(piece, text.size() - at));
    w.error = w.ok ? 0 : errno;
    w.ownFlagsKept = (::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
    w.stop = mu::StopSignalNumber();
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
  const Written w = WriteInAChild(fds[1], text, c.piece, c.stop ? Catch::Stops : Catch::Nothing, [&](pid_t child) {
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
  const Written closed = WriteInAChild(fds[1], text, text.size(), Catch::Nothing, [](pid_t) {});
  ::close(fds[1]);
  ASSERT_TRUE(closed.ended);
  EXPECT_FALSE(closed.ok);
  EXPECT_EQ(closed.error, EPIPE) << std::strerror(closed.error);

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0) << std::strerror(errno);
  const Written noSpace = WriteInAChild(full, text, text.size(), Catch::Nothing, [](pid_t) {});
  ::close(full);
  ASSERT_TRUE(noSpace.ended);
  EXPECT_FALSE(noSpace.ok);
  EXPECT_EQ(noSpace.error, ENOSPC) << std::strerror(noSpace.error);
}

// A terminal: its master side (the emulator's) and a description of its
// own side opened with `flags`, in raw mode but for `ixon` (Ctrl-S pauses
// its output then).
struct Terminal {
  explicit Terminal(int flags = O_RDWR, bool ixon = false) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    const int setup = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw {};
    if (setup < 0 || ::tcgetattr(setup, &raw) != 0) return;
    ::cfmakeraw(&raw);
    if (ixon) raw.c_iflag |= IXON;
    raw.c_cc[VSTOP] = 0x13;
    raw.c_cc[VSTART] = 0x11;
    ::tcsetattr(setup, TCSANOW, &raw);
    ::close(setup);
    side = ::open(::ptsname(master), flags | O_NOCTTY | O_CLOEXEC);
  }
  ~Terminal() {
    if (side >= 0) ::close(side);
    if (master >= 0) ::close(master);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  // Ctrl-S typed: true once the terminal's output has stopped (it reports
  // no room).
  bool Pause() const {
    if (::write(master, "\x13", 1) != 1) return false;
    const auto limit = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      pollfd p{side, POLLOUT, 0};
      if (::poll(&p, 1, 0) == 0) return true;
      if (Clock::now() >= limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int master = -1;
  int side = -1;
};

// What the output's other side holds now (after a short wait: a terminal
// passes its bytes on a moment later).
std::string Arrived(int fd) {
  std::string got;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN) != 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Outputs not open for writing: the descriptor closed, or open for reading
// only (/dev/null, the read end of a pipe, a FIFO or a terminal opened for
// reading). Each write fails with EBADF and nothing reaches the file
// behind it, though opening the descriptor again through /proc would give
// a way to write to it.
enum class NotWritable { Closed, DevNull, ReadEndOfAPipe, FifoOpenedForReading, TerminalOpenedForReading };
struct NotWritableCase {
  const char* name;
  NotWritable output;
};
void PrintTo(const NotWritableCase& c, std::ostream* os) { *os << c.name; }

class OutputNotOpenForWriting : public ::testing::TestWithParam<NotWritableCase> {};

TEST_P(OutputNotOpenForWriting, IsAFailedWriteWithEBADFAndTakesNothing) {
  const NotWritableCase& c = GetParam();
  int fd = -1;
  int other = -1;  // where what was written would arrive
  int fds[2] = {-1, -1};
  std::optional<Terminal> terminal;
  char fifoDir[] = "/tmp/write_output_XXXXXX";
  std::string fifo;
  switch (c.output) {
    case NotWritable::Closed:
      fd = 900;  // no descriptor of the test
      ASSERT_LT(::fcntl(fd, F_GETFD), 0);
      break;
    case NotWritable::DevNull:
      fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      break;
    case NotWritable::ReadEndOfAPipe:
      ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
      fd = other = fds[0];
      break;
    case NotWritable::FifoOpenedForReading:
      ASSERT_NE(::mkdtemp(fifoDir), nullptr);
      fifo = std::string(fifoDir) + "/output";
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      fd = other = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      break;
    case NotWritable::TerminalOpenedForReading:
      terminal.emplace(O_RDONLY);
      fd = terminal->side;
      other = terminal->master;
      break;
  }
  if (c.output != NotWritable::Closed) {
    ASSERT_GE(fd, 0) << std::strerror(errno);
  }
  const std::string text = Text(300);
  const Written w = WriteInAChild(fd, text, 100, Catch::StopsAndClosedOutput, [](pid_t) {});
  const std::string arrived = other >= 0 ? Arrived(other) : std::string();
  if (c.output == NotWritable::DevNull) ::close(fd);
  if (fds[1] >= 0) {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  if (!fifo.empty()) {
    ::close(fd);
    ::unlink(fifo.c_str());
    ::rmdir(fifoDir);
  }

  ASSERT_TRUE(w.ended);
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, EBADF) << std::strerror(w.error);
  EXPECT_EQ(w.stop, 0) << "a failed write is no stop";
  EXPECT_EQ(arrived, "");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputNotOpenForWriting,
    ::testing::Values(NotWritableCase{"Closed", NotWritable::Closed}, NotWritableCase{"DevNull", NotWritable::DevNull},
                      NotWritableCase{"ReadEndOfAPipe", NotWritable::ReadEndOfAPipe},
                      NotWritableCase{"FifoOpenedForReading", NotWritable::FifoOpenedForReading},
                      NotWritableCase{"TerminalOpenedForReading", NotWritable::TerminalOpenedForReading}),
    [](const ::testing::TestParamInfo<NotWritableCase>& i) { return std::string(i.param.name); });

// A stream on the writer keeps the reason of its first failed write and
// goes bad, so that the program can say why its output is not whole:
// whether that write was a text or a single character (the stream's
// overflow), on a full device or on a descriptor not open for writing.
// Line-buffered, the write that fails is the one at the line's end, at a
// flush of a line without its end, or of a buffer that filled.
enum class Piece { Text, SingleCharacter, LineWithoutItsEndFlushed, MoreThanTheBufferHolds };
struct StreamCase {
  const char* name;
  Piece piece;
  const char* device;  // opened for writing, or nullptr: the read end of a pipe
  int reason;
  mu::OutputBuffering buffering = mu::OutputBuffering::None;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StopAwareOutputFailure : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StopAwareOutputFailure, KeepsTheReasonOfItsFirstFailedWrite) {
  const StreamCase& c = GetParam();
  int fds[2] = {-1, -1};
  if (c.device != nullptr) {
    fds[0] = ::open(c.device, O_WRONLY | O_CLOEXEC);
  } else {
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  }
  ASSERT_GE(fds[0], 0) << std::strerror(errno);
  {
    mu::StopAwareOutput buffer(fds[0], c.buffering);
    std::ostream out(&buffer);
    EXPECT_EQ(buffer.Failure(), 0);
    switch (c.piece) {
      case Piece::Text:
        out << "Risk class acute: " << 1 << "\n";
        break;
      case Piece::SingleCharacter:
        out << '\n';
        break;
      case Piece::LineWithoutItsEndFlushed:
        out << "Risk class acute: " << 1;
        EXPECT_TRUE(out.good());
        out << std::flush;
        break;
      case Piece::MoreThanTheBufferHolds:
        out << std::string(PIPE_BUF + 1, 'x');
        break;
    }
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(buffer.Failure(), c.reason) << std::strerror(buffer.Failure());
  }
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
}

constexpr auto kLine = mu::OutputBuffering::Line;
INSTANTIATE_TEST_SUITE_P(
    Writes, StopAwareOutputFailure,
    ::testing::Values(StreamCase{"TextOnAFullDevice", Piece::Text, "/dev/full", ENOSPC},
                      StreamCase{"SingleCharacterOnAFullDevice", Piece::SingleCharacter, "/dev/full", ENOSPC},
                      StreamCase{"TextOnTheReadEndOfAPipe", Piece::Text, nullptr, EBADF},
                      StreamCase{"SingleCharacterOnTheReadEndOfAPipe", Piece::SingleCharacter, nullptr, EBADF},
                      StreamCase{"LineOnAFullDevice", Piece::Text, "/dev/full", ENOSPC, kLine},
                      StreamCase{"EndOfLineOnAFullDevice", Piece::SingleCharacter, "/dev/full", ENOSPC, kLine},
                      StreamCase{"LineWithoutItsEndFlushedOnAFullDevice", Piece::LineWithoutItsEndFlushed,
                                 "/dev/full", ENOSPC, kLine},
                      StreamCase{"MoreThanTheBufferHoldsOnAFullDevice", Piece::MoreThanTheBufferHolds, "/dev/full",
                                 ENOSPC, kLine},
                      StreamCase{"LineOnTheReadEndOfAPipe", Piece::Text, nullptr, EBADF, kLine}),
    [](const ::testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

// The writes of a stream over the writer, seen on a socket that keeps each
// write a message of its own (SOCK_SEQPACKET). Line-buffered (a standard
// output), what comes between two flushes (an end of line, a flush,
// std::endl) leaves in one write: a console line made of many pieces, lines
// given in one piece up to their last end of line; a text longer than the
// buffer leaves in writes of PIPE_BUF bytes; what it holds at its end
// leaves as it goes. Unbuffered (a standard error), each piece is a write.
struct MessagesCase {
  const char* name;
  mu::OutputBuffering buffering;
  void (*write)(std::ostream&);
  std::vector<std::string> messages;
};
void PrintTo(const MessagesCase& c, std::ostream* os) { *os << c.name; }

// The messages waiting on a SOCK_SEQPACKET socket.
std::vector<std::string> Messages(int fd) {
  std::vector<std::string> got;
  std::string buf(1 << 16, '\0');
  for (ssize_t n; (n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT)) > 0;)
    got.emplace_back(buf.data(), static_cast<std::size_t>(n));
  return got;
}

class StopAwareOutputWrites : public ::testing::TestWithParam<MessagesCase> {};

TEST_P(StopAwareOutputWrites, LeaveAtTheEndsOfLinesAndAtFlushes) {
  const MessagesCase& c = GetParam();
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets), 0) << std::strerror(errno);
  {
    mu::StopAwareOutput buffer(sockets[0], c.buffering);
    std::ostream out(&buffer);
    c.write(out);
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.Failure(), 0) << std::strerror(buffer.Failure());
  }
  const std::vector<std::string> got = Messages(sockets[1]);
  ::close(sockets[0]);
  ::close(sockets[1]);
  EXPECT_EQ(got, c.messages);
}

const std::string kLong(2 * PIPE_BUF + 100, 'x');
INSTANTIATE_TEST_SUITE_P(
    Streams, StopAwareOutputWrites,
    ::testing::Values(
        MessagesCase{"LineOfManyPieces", kLine,
                     [](std::ostream& out) { out << "\x1b[19;1H" << ' ' << " Working directory: " << 42 << '\n'; },
                     {"\x1b[19;1H  Working directory: 42\n"}},
        MessagesCase{"CursorMoveFlushedThenALineEnded",
                     kLine,
                     [](std::ostream& out) {
                       out << "\x1b[21;1H" << std::flush;
                       out << "End of program" << std::endl;
                       out << std::flush;  // holds nothing: no write
                     },
                     {"\x1b[21;1H", "End of program\n"}},
        MessagesCase{"LinesInOnePiece", kLine,
                     [](std::ostream& out) { out << "Project 1\n  crop: potatoes\n  scheme" << ": 3 x 1.5\n"; },
                     {"Project 1\n  crop: potatoes\n", "  scheme: 3 x 1.5\n"}},
        MessagesCase{"LastLineWithoutItsEnd", kLine,
                     [](std::ostream& out) { out << "line\n" << "Risk class " << 1; },
                     {"line\n", "Risk class 1"}},
        MessagesCase{"LineLongerThanTheBuffer", kLine,
                     [](std::ostream& out) {
                       out << '>';
                       out << kLong << '\n';
                     },
                     {std::string(">").append(kLong, 0, PIPE_BUF - 1), kLong.substr(PIPE_BUF - 1, PIPE_BUF),
                      kLong.substr(2 * PIPE_BUF - 1) + "\n"}},
        MessagesCase{"UnbufferedEachPiece", mu::OutputBuffering::None,
                     [](std::ostream& out) { out << "\x1b[19;1H" << ' ' << "text" << '\n'; },
                     {"\x1b[19;1H", " ", "text", "\n"}}),
    [](const ::testing::TestParamInfo<MessagesCase>& i) { return std::string(i.param.name); });

// Threads that write whole lines to one line-buffered stream at once (the
// chain's scenarios: their progress lines), while others flush it (as a
// program is started): every line leaves whole, in a write of its own, and
// none is lost or doubled.
TEST(StopAwareOutputWrites, ThreadsWritingAtOnceKeepEachLineWhole) {
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets), 0) << std::strerror(errno);
  std::vector<std::string> got;
  std::thread reader([&] {
    std::string buf(1 << 16, '\0');
    for (ssize_t n; (n = ::recv(sockets[1], buf.data(), buf.size(), 0)) > 0;)
      got.emplace_back(buf.data(), static_cast<std::size_t>(n));
  });
  constexpr int kThreads = 4, kLines = 2000;
  std::vector<std::string> expected;
  {
    mu::StopAwareOutput buffer(sockets[0], kLine);
    std::ostream out(&buffer);
    std::atomic<int> writing{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i)
          out << " - Run PRZM Postprocessing (scenario " + std::to_string(t) + ", step " + std::to_string(i) + ")\n";
        --writing;
      });
    std::thread flusher([&] {
      while (writing > 0) out.flush();
    });
    for (std::thread& t : threads) t.join();
    flusher.join();
    EXPECT_TRUE(out.good());
  }
  ::shutdown(sockets[0], SHUT_WR);
  reader.join();
  ::close(sockets[0]);
  ::close(sockets[1]);
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i)
      expected.push_back(" - Run PRZM Postprocessing (scenario " + std::to_string(t) + ", step " + std::to_string(i) +
                         ")\n");
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// A program's std::cout and std::cerr while StopAwareStandardStreams lives,
// in a child: the standard output is line-buffered, and what it holds
// leaves before a message on the standard error (the two keep their order
// on one output) and when the streams are given back (the last line of a
// run without its end is not lost); its owner flushes it before reading its
// failure. The standard error is unbuffered.
enum class StandardCase { LastLineWithoutItsEnd, MessageAfterAPieceOfALine, FailureOfALineWithoutItsEnd };
struct StandardStreamsCase {
  const char* name;
  StandardCase what;
  std::vector<std::string> messages;  // on the socket that is standard output and error
};
void PrintTo(const StandardStreamsCase& c, std::ostream* os) { *os << c.name; }

class StopAwareStandardStreamsWrites : public ::testing::TestWithParam<StandardStreamsCase> {};

TEST_P(StopAwareStandardStreamsWrites, KeepTheOrderAndLoseNothing) {
  const StandardStreamsCase& c = GetParam();
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets), 0) << std::strerror(errno);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int out = c.what == StandardCase::FailureOfALineWithoutItsEnd ? ::open("/dev/full", O_WRONLY)
                                                                        : sockets[0];
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(sockets[0], 2) < 0) ::_exit(126);
    int status = 0;
    {
      mu::StopAwareStandardStreams streams;
      switch (c.what) {
        case StandardCase::LastLineWithoutItsEnd:
          std::cout << "line\n" << "End of program";
          break;
        case StandardCase::MessageAfterAPieceOfALine:
          std::cout << " Calculation (yyyy-mmm-dd): ";
          std::cerr << "Warning: " << "no weather" << '\n';
          std::cout << "1903-Jan-01\n";
          break;
        case StandardCase::FailureOfALineWithoutItsEnd:
          std::cout << "Risk class acute: " << 1;
          if (streams.Out().Failure() != 0) status = 1;
          streams.Flush();
          if (streams.Out().Failure() != ENOSPC) status = 2;
          std::cerr << "flushed\n";
          break;
      }
    }
    ::_exit(status);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::vector<std::string> got = Messages(sockets[1]);
  ::close(sockets[0]);
  ::close(sockets[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(got, c.messages);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StopAwareStandardStreamsWrites,
    ::testing::Values(StandardStreamsCase{"LastLineWithoutItsEnd", StandardCase::LastLineWithoutItsEnd,
                                          {"line\n", "End of program"}},
                      StandardStreamsCase{"MessageAfterAPieceOfALine", StandardCase::MessageAfterAPieceOfALine,
                                          {" Calculation (yyyy-mmm-dd): ", "Warning: ", "no weather", "\n",
                                           "1903-Jan-01\n"}},
                      StandardStreamsCase{"FailureOfALineWithoutItsEnd",
                                          StandardCase::FailureOfALineWithoutItsEnd, {"flushed\n"}}),
    [](const ::testing::TestParamInfo<StandardStreamsCase>& i) { return std::string(i.param.name); });

// An output that takes nothing and a stop: a terminal paused with Ctrl-S, a
// terminal nobody reads (its buffer full) and a socket nobody reads. Each is
// written through a way that does not wait in the write, so that the stop
// ends the wait for room within its grace; the output holds a beginning of
// the text.
enum class Blocked { PausedTerminal, TerminalNobodyReads, SocketNobodyReads };
struct BlockedCase {
  const char* name;
  Blocked output;
};
void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.name; }

class BlockedOutputAndAStop : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedOutputAndAStop, EndsTheWaitWithinItsGrace) {
  const BlockedCase& c = GetParam();
  std::optional<Terminal> terminal;
  int sockets[2] = {-1, -1};
  int fd = -1, other = -1;
  if (c.output == Blocked::SocketNobodyReads) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const int small = 4096;
    ::setsockopt(sockets[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    fd = sockets[0];
    other = sockets[1];
  } else {
    terminal.emplace(O_RDWR, c.output == Blocked::PausedTerminal);
    ASSERT_GE(terminal->side, 0);
    if (c.output == Blocked::PausedTerminal) {
      ASSERT_TRUE(terminal->Pause());
    }
    fd = terminal->side;
    other = terminal->master;
  }
  // More than any of them holds.
  const std::string text = Text(4 << 20);
  Clock::time_point stopped{};
  const Written w = WriteInAChild(fd, text, 4000, Catch::Stops, [&](pid_t child) {
    const auto limit = Clock::now() + kDeadline;
    while (!WaitsToWrite(child) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopped = Clock::now();
    ::kill(child, SIGTERM);
  });
  const auto took = Clock::now() - stopped;
  const std::string got = Arrived(other);
  for (int s : sockets)
    if (s >= 0) ::close(s);

  ASSERT_TRUE(w.ended) << "the writer still waited " << kDeadline.count() << " s after the stop";
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, EAGAIN) << std::strerror(w.error);
  EXPECT_EQ(w.stop, SIGTERM);
  EXPECT_TRUE(w.ownFlagsKept);
  EXPECT_LT(took, mu::kOutputGraceAfterStop + std::chrono::seconds(5));
  EXPECT_LT(got.size(), text.size());
  if (c.output != Blocked::PausedTerminal) {
    EXPECT_GT(got.size(), 0u);
  }
  EXPECT_EQ(got, text.substr(0, got.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BlockedOutputAndAStop,
    ::testing::Values(BlockedCase{"PausedTerminal", Blocked::PausedTerminal},
                      BlockedCase{"TerminalNobodyReads", Blocked::TerminalNobodyReads},
                      BlockedCase{"SocketNobodyReads", Blocked::SocketNobodyReads}),
    [](const ::testing::TestParamInfo<BlockedCase>& i) { return std::string(i.param.name); });

// An output whose reader has gone, a pipe or a socket, in a program that
// takes that as a stop (CatchClosedOutput): the write fails with EPIPE and
// the stop is noted as SIGPIPE.
struct ClosedCase {
  const char* name;
  bool socket;
};
void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class OutputClosedByItsReader : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(OutputClosedByItsReader, FailsAndIsAStop) {
  const ClosedCase& c = GetParam();
  int fds[2];
  if (c.socket) {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  } else {
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::swap(fds[0], fds[1]);  // fds[0] the write end
  }
  ::close(fds[1]);
  const std::string text = Text(100);
  const Written w = WriteInAChild(fds[0], text, text.size(), Catch::StopsAndClosedOutput, [](pid_t) {});
  ::close(fds[0]);

  ASSERT_TRUE(w.ended) << "the writer did not end";
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, EPIPE) << std::strerror(w.error);
  EXPECT_EQ(w.stop, SIGPIPE);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputClosedByItsReader,
                         ::testing::Values(ClosedCase{"Pipe", false}, ClosedCase{"Socket", true}),
                         [](const ::testing::TestParamInfo<ClosedCase>& i) { return std::string(i.param.name); });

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
  const Written w = WriteInAChild(terminal, text, 80, Catch::Stops, [&](pid_t child) {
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
