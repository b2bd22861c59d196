#include "lib/stop_signal.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>

namespace mu {

namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the note must be safe in a signal handler");
// The stop pipe: its write end gets one byte from the handler.
std::atomic<int> stopReadFd{-1};
std::atomic<int> stopWriteFd{-1};
// The signals whose handler this program installed (bit per signal number).
std::atomic<unsigned> caught{0};

// Inside a signal handler: notes the signal as the stop when none came
// before (true then).
bool NoteStop(int signo) {
  int none = 0;
  return stopSignal.compare_exchange_strong(none, signo);
}

// Inside a signal handler: a byte into the stop pipe, which wakes the waits.
void WakeWaits() {
  const int fd = stopWriteFd.load();
  if (fd >= 0) {
    const char byte = 1;
    ssize_t ignored = ::write(fd, &byte, 1);
    (void)ignored;
  }
}

// Only what is safe inside a signal handler: the note, a byte into the stop
// pipe, and the default action back for the signals caught, so that a
// second one ends the program.
extern "C" void OnStopSignal(int signo) {
  const int savedErrno = errno;
  NoteStop(signo);
  WakeWaits();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  const unsigned mask = caught.load();
  for (int s : kStopSignals)
    if (mask & (1u << s)) ::sigaction(s, &dfl, nullptr);
  errno = savedErrno;
}

// A write to an output whose reader has gone: the first one notes the stop
// (a byte into the stop pipe); the handler stays, so that later writes to
// that output only fail (EPIPE) and never end the program.
extern "C" void OnClosedOutput(int signo) {
  const int savedErrno = errno;
  if (NoteStop(signo)) WakeWaits();
  errno = savedErrno;
}

void MakeStopPipe() {
  if (stopReadFd.load() >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    stopWriteFd = fds[1];
    stopReadFd = fds[0];
  }
}

}  // namespace

void CatchStopSignals() {
  MakeStopPipe();
  struct sigaction act {};
  act.sa_handler = OnStopSignal;
  sigemptyset(&act.sa_mask);
  for (int s : kStopSignals) sigaddset(&act.sa_mask, s);
  // Reads and writes that the signal meets go on; the loops see the note.
  act.sa_flags = SA_RESTART;
  for (int signo : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    caught.fetch_or(1u << signo);
    ::sigaction(signo, &act, nullptr);
  }
}

void CatchClosedOutput() {
  MakeStopPipe();
  struct sigaction act {};
  act.sa_handler = OnClosedOutput;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &act, nullptr);
}

int StopSignalNumber() { return stopSignal.load(); }

int StopSignalFd() { return stopReadFd.load(); }

std::string StopSignalName(int signo) {
  if (signo == SIGTERM) return "SIGTERM";
  if (signo == SIGINT) return "SIGINT";
  if (signo == SIGHUP) return "SIGHUP";
  if (signo == SIGPIPE) return "SIGPIPE";
  return "signal " + std::to_string(signo);
}

ErrorRecord StopSignalRecord(int signo) {
  return ErrorRecord{-1, "StopSignal", "Run stopped by signal " + StopSignalName(signo),
                     "The run was ended before its end: it has no results", {}, {}};
}

void ThrowIfStopped() {
  const int signo = stopSignal.load();
  if (signo != 0) throw ModelError(StopSignalRecord(signo));
}

bool WriteOutput(int fd, const char* data, std::size_t size) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> giveUp;  // set once a stop has come
  while (size > 0) {
    if (!giveUp && stopSignal.load() != 0) giveUp = Clock::now() + kOutputGraceAfterStop;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {stopReadFd.load(), POLLIN, 0}};
    int timeout = -1;
    nfds_t n = fds[1].fd >= 0 ? 2 : 1;
    if (giveUp) {
      n = 1;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*giveUp - Clock::now()).count();
      timeout = static_cast<int>(std::max<long long>(0, left));
    }
    const int ready = ::poll(fds, n, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ready == 0) return false;  // no room within the grace after the stop
    if (fds[0].revents == 0) continue;  // the stop came: its grace begins
    // Room for at least one pipe buffer's worth: a write of no more than
    // that takes it at once (a terminal that reports room takes as much).
    const ssize_t w = ::write(fd, data, std::min<std::size_t>(size, PIPE_BUF));
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;  // closed by its reader (EPIPE), or failed
    }
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return true;
}

StopAwareOutput::int_type StopAwareOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return WriteOutput(fd_, &ch, 1) ? c : traits_type::eof();
}

std::streamsize StopAwareOutput::xsputn(const char* s, std::streamsize n) {
  return n <= 0 || WriteOutput(fd_, s, static_cast<std::size_t>(n)) ? n : 0;
}

}  // namespace mu
