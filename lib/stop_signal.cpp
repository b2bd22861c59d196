#include "lib/stop_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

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

}  // namespace mu
