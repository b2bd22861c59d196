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

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>

#include "lib/error.h"

namespace mu {

// The signals that stop a run: SIGTERM, SIGINT and SIGHUP.
inline constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Installs the handlers of SIGTERM, SIGINT and SIGHUP for the whole
// process. A signal that the program was started with set to be ignored (a
// job started in the background by a script ignores SIGINT) stays ignored.
// A program started without one of its standard descriptors 0, 1 and 2
// (`chain_run ... >&-`) would give that number to the next descriptor it
// makes (its stop pipe, a lock, a result file), and what it writes to its
// output would land there. So before anything else each one missing is
// held by /dev/null opened the other way round (for reading as standard
// output or error, for writing as standard input): a write to the output
// fails with EBADF as it does on the closed descriptor, and no descriptor
// of the program ever takes 0, 1 or 2. CatchClosedOutput does the same.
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
// write would wait there for ever, stop or no stop. A descriptor that is
// not open for writing (closed, or the read end of a pipe, a FIFO or a
// terminal opened for reading) takes nothing: the write fails with EBADF,
// whatever opening it again through /proc would allow. WriteOutput writes what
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

// Waits for a line typed at the keyboard `fd` (a terminal: the pause
// prompt's Enter) and takes it. A stop ends the wait: a blocking read would
// be restarted after the signal and wait on. True when a line came; false
// when a stop came first, at the keyboard's end or a failed read. Without
// CatchStopSignals it waits as a plain read does.
bool WaitForLine(int fd);

// How an output is written (see WriteOutput); a StopAwareOutput makes its
// own once and keeps it, so that a program's many small writes cost one
// write each.
class OutputChannel;

// Whether a StopAwareOutput holds what it is given until a line ends.
enum class OutputBuffering {
  None,  // every piece leaves at once (a standard error)
  Line,  // what comes between two flushes leaves in one write (see below)
};

// A stream buffer that writes through WriteOutput, for a program's
// std::cout and std::cerr: a write it gave up fails, which puts the stream
// in its bad state, so that later writes to it cost nothing. It keeps the
// reason of the first write that failed, for the program to say why its
// output is not whole.
// Line-buffered, it holds what it is given until an end of line, a flush
// (sync) or its fill of PIPE_BUF bytes, then writes what it holds in one
// write: a console line made of many `<<` costs one write, as a
// line-buffered stdio stream's does, and each line leaves as it ends. A
// write that fails drops what it held (part of it may have been written).
// What it still holds leaves when it is destroyed; an owner that reads
// Failure() flushes first. Threads may write to it at once, as they may to
// the standard streams it stands in for: each call (one `<<`, a flush) is
// whole before the next one's begins.
class StopAwareOutput : public std::streambuf {
 public:
  explicit StopAwareOutput(int fd, OutputBuffering buffering = OutputBuffering::None);
  ~StopAwareOutput() override;
  StopAwareOutput(const StopAwareOutput&) = delete;
  StopAwareOutput& operator=(const StopAwareOutput&) = delete;
  // The errno of the first write that failed; 0 while every one was written.
  int Failure() const { return failure_.load(); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Write(const char* data, std::size_t size);
  // Takes the text into the buffer, writing it each time it fills.
  bool Hold(const char* data, std::size_t size);
  // Writes what the buffer holds.
  bool Flush();
  const std::unique_ptr<const OutputChannel> channel_;
  const std::size_t capacity_;  // 0: unbuffered
  std::mutex lock_;             // over the buffer and the writes
  std::string held_;
  std::atomic<int> failure_{0};
};

// std::cout (line-buffered) and std::cerr (unbuffered) written through a
// StopAwareOutput each while it lives (a console program's, chain_run's),
// then given their own back; what std::cout still holds leaves then.
// std::cerr stays tied to std::cout: a message first lets out what the
// output holds, so that the two keep their order on one terminal.
class StopAwareStandardStreams {
 public:
  StopAwareStandardStreams();
  ~StopAwareStandardStreams();
  StopAwareStandardStreams(const StopAwareStandardStreams&) = delete;
  StopAwareStandardStreams& operator=(const StopAwareStandardStreams&) = delete;
  // Writes what the standard output holds (its failure recorded): before
  // Out().Failure() is read.
  void Flush();
  const StopAwareOutput& Out() const { return out_; }
  const StopAwareOutput& Err() const { return err_; }

 private:
  StopAwareOutput out_, err_;
  std::streambuf* earlierOut_;
  std::streambuf* earlierErr_;
};

}  // namespace mu
