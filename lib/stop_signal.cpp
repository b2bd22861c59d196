#include "lib/stop_signal.h"

#include <signal.h>

#include <csignal>

namespace mu {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

// Only what is safe inside a signal handler: the note, and the default
// action back for both signals, so that a second one ends the program.
extern "C" void OnStopSignal(int signo) {
  stopSignal = signo;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTERM, &dfl, nullptr);
  ::sigaction(SIGINT, &dfl, nullptr);
}

}  // namespace

void CatchStopSignals() {
  struct sigaction act {};
  act.sa_handler = OnStopSignal;
  sigemptyset(&act.sa_mask);
  sigaddset(&act.sa_mask, SIGTERM);
  sigaddset(&act.sa_mask, SIGINT);
  // Reads and writes that the signal meets go on; the loops see the note.
  act.sa_flags = SA_RESTART;
  for (int signo : {SIGTERM, SIGINT}) {
    struct sigaction old {};
    if (::sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signo, &act, nullptr);
  }
}

int StopSignalNumber() { return stopSignal; }

std::string StopSignalName(int signo) {
  if (signo == SIGTERM) return "SIGTERM";
  if (signo == SIGINT) return "SIGINT";
  return "signal " + std::to_string(signo);
}

ErrorRecord StopSignalRecord(int signo) {
  return ErrorRecord{-1, "StopSignal", "Run stopped by signal " + StopSignalName(signo),
                     "The run was ended before its end: it has no results", {}, {}};
}

void ThrowIfStopped() {
  const int signo = stopSignal;
  if (signo != 0) throw ModelError(StopSignalRecord(signo));
}

}  // namespace mu
