#pragma once
// A run stopped from outside ends as a run stopped by an error does.
//
// SIGTERM (the system's or a caller's request to end), SIGINT (Ctrl-C) and
// SIGHUP (the terminal closed) would otherwise kill a console program
// wherever it stands, leaving its scratch files, its lock and outputs that
// are cut short under their final names. With CatchStopSignals installed,
// the first such signal only notes itself; the program's long loops ask
// ThrowIfStopped at every step, which throws the program's usual error, so
// that the ordinary error end runs: scratch files and lock removed, outputs
// removed, the error file saying by what the run was stopped. A second
// signal ends the program at once, as the system does without a handler:
// it is the user insisting.
//
// A program that starts others (lib/process.h) passes the stop on to the
// programs it waits for, so that they end as their own stop does.

#include <chrono>
#include <csignal>
#include <cstddef>
#include <streambuf>
#include <string>

#include "lib/error.h"

namespace mu {

// The signals that stop a run: SIGTERM, SIGINT and SIGHUP.
inline constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Installs the handlers of SIGTERM, SIGINT and SIGHUP for the whole
// process. A signal that the program was started with set to be ignored (a
// job started in the background by a script ignores SIGINT) stays ignored.
void CatchStopSignals();
// A program whose output a pipe's reader takes (its results, or a console
// program's progress: `... | head`) stops when that output is closed:
// SIGPIPE, the first write to a standard output or error whose reader has
// gone, is noted as the stop as a stop signal is (whatever SIGPIPE was set
// to when the program started); later writes to it fail without ending the
// program, and no second signal is armed by it.
// A program that starts others passes such a stop on to them as SIGTERM.
void CatchClosedOutput();
// The number of the signal that asked the program to stop; 0 when none has.
// Safe to ask from any thread.
int StopSignalNumber();
// A descriptor that becomes readable (and stays so) once a stop signal has
// come, for a wait that must notice the stop (poll); -1 when the program
// catches no stop signals (CatchStopSignals was not called). Never read it.
int StopSignalFd();
// "SIGTERM", "SIGINT", "SIGHUP", "SIGPIPE", else "signal <number>".
std::string StopSignalName(int signo);
// The error record of a run stopped by the signal ("StopSignal").
ErrorRecord StopSignalRecord(int signo);
// Throws the error "Run stopped by signal ..." ("StopSignal") when a stop
// signal has come.
void ThrowIfStopped();

// Writing to a standard output or error that may be blocked: a terminal
// paused (Ctrl-S) or a reader that has stalled takes nothing, and a plain
// write would wait there for ever, stop or no stop. WriteOutput writes what
// fits at once and waits only while nothing does: a pipe or a terminal is
// written through a descriptor of its own that does not wait (the output's
// own description, shared with the shell, keeps its flags), a socket
// without waiting, a file as it is. It waits for room as long as no stop
// has come (a paused terminal pauses the program), but a stop ends the
// wait: once one has come (or when one comes while it waits) it waits for
// room until kOutputGraceAfterStop after the first wait that followed the
// stop (one grace for all outputs and threads), then gives up. True when
// every byte was written; false when it gave up (errno EAGAIN), or the
// output was closed (EPIPE) or failed (errno says why: ENOSPC, EIO, ...).
// The waits watch the stop pipe, so they need CatchStopSignals; without it
// they wait as plain writes do.
inline constexpr std::chrono::milliseconds kOutputGraceAfterStop{1000};
bool WriteOutput(int fd, const char* data, std::size_t size);

// An unbuffered stream buffer that writes through WriteOutput, for a
// program's std::cout and std::cerr: a write it gave up fails, which puts
// the stream in its bad state, so that later writes to it cost nothing.
// It keeps the reason of the first write that failed, for the program to
// say why its output is not whole.
class StopAwareOutput : public std::streambuf {
 public:
  explicit StopAwareOutput(int fd) : fd_(fd) {}
  // The errno of the first write that failed; 0 while every one was written.
  int Failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool Write(const char* data, std::size_t size);
  int fd_;
  int failure_ = 0;
};

}  // namespace mu
