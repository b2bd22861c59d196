#include "lib/stop_signal.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mu {

namespace {

std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the note must be safe in a signal handler");
// The stop pipe: its write end gets one byte from the handler.
std::atomic<int> stopReadFd{-1};
std::atomic<int> stopWriteFd{-1};
// When a write first waited for room after a stop (steady clock ticks;
// 0: none has).
std::atomic<std::chrono::steady_clock::rep> graceStart{0};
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

// Each standard descriptor the program was started without is held by
// /dev/null opened the other way round (see CatchStopSignals). The lowest
// free number is the one an open takes, and they are held in turn from 0.
void HoldMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

void MakeStopPipe() {
  if (stopReadFd.load() >= 0) return;
  HoldMissingStandardDescriptors();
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

// How an output is written without waiting for room in it: the write takes
// what fits at once and says EAGAIN when nothing does, so that the writer
// waits only then. The output's own open file description is shared with
// the parent (a shell, a terminal) and keeps its flags.
class OutputChannel {
 public:
  explicit OutputChannel(int fd) : fd_(fd) {
    // Only a descriptor open for writing is written: the read end of a
    // pipe opened again through /proc would give a write end of that pipe.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      kind_ = Kind::NotWritable;
      return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
      // A file takes what it is given without waiting for a reader.
      kind_ = Kind::File;
    } else if (S_ISSOCK(st.st_mode)) {
      kind_ = Kind::Socket;
    } else if (S_ISFIFO(st.st_mode) || ::isatty(fd) == 1) {
      // A pipe or a terminal: a description of its own that does not wait
      // (a pipe whose reader has gone refuses it; the plain way then says
      // EPIPE).
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      own_ = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (own_ >= 0) kind_ = Kind::Own;
    }
  }
  ~OutputChannel() {
    const int savedErrno = errno;  // the reason of a failed write stays
    if (own_ >= 0) ::close(own_);
    errno = savedErrno;
  }
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // The descriptor to wait on for room.
  int WaitFd() const { return own_ >= 0 ? own_ : fd_; }
  // Whether a write may be tried before any wait: so for every way but
  // the plain one, where a write that finds no room blocks.
  bool WritesFirst() const { return kind_ != Kind::Plain; }
  // One write: what fits of at most one pipe buffer's worth (so that the
  // lines of two writers to one pipe never mix).
  ssize_t Write(const char* data, std::size_t size) const {
    size = std::min<std::size_t>(size, PIPE_BUF);
    switch (kind_) {
      case Kind::NotWritable: errno = EBADF; return -1;
      case Kind::Own: return ::write(own_, data, size);
      // Without MSG_NOSIGNAL: a reader that has gone is a SIGPIPE, as on a
      // pipe, which notes the stop.
      case Kind::Socket: return ::send(fd_, data, size, MSG_DONTWAIT);
      case Kind::File:
      case Kind::Plain: return ::write(fd_, data, size);
    }
    return -1;
  }

 private:
  // Plain: the output's own descriptor after a wait for room (a device, or
  // a pipe or terminal that could not be opened again).
  enum class Kind { Plain, File, Socket, Own, NotWritable };
  int fd_;
  int own_ = -1;
  Kind kind_ = Kind::Plain;
};

namespace {

// Whether the output has room now (or a fault that a write reports).
bool HasRoom(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) != 0;
}

// WriteOutput through a channel made before.
bool WriteThrough(const OutputChannel& channel, const char* data, std::size_t size) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> giveUp;  // set once a stop has come
  while (size > 0) {
    // The plain way would block in a write that finds no room: it writes
    // only once the output reports room.
    if (channel.WritesFirst() || HasRoom(channel.WaitFd())) {
      const ssize_t w = channel.Write(data, size);
      if (w >= 0) {
        data += w;
        size -= static_cast<std::size_t>(w);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;  // closed (EPIPE), or failed: errno says why
    }
    // Nothing fits now: wait for room, or for a stop. One grace for every
    // output and thread, counted from the first wait after the stop, so
    // that a program whose output and error are both blocked (one paused
    // terminal) still ends about a second after the stop.
    if (!giveUp && stopSignal.load() != 0) {
      const auto now = Clock::now().time_since_epoch().count();
      auto first = graceStart.load();
      if (first == 0 && graceStart.compare_exchange_strong(first, now)) first = now;
      giveUp = Clock::time_point(Clock::duration(first)) + kOutputGraceAfterStop;
    }
    pollfd fds[2] = {{channel.WaitFd(), POLLOUT, 0}, {stopReadFd.load(), POLLIN, 0}};
    int timeout = -1;
    nfds_t n = fds[1].fd >= 0 ? 2 : 1;
    if (giveUp) {
      n = 1;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*giveUp - Clock::now()).count();
      timeout = static_cast<int>(std::max<long long>(0, left));
    }
    const int ready = ::poll(fds, n, timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready == 0) {  // no room within the grace after the stop
      errno = EAGAIN;
      return false;
    }
    // Room, or the stop (whose grace begins): try again.
  }
  return true;
}

}  // namespace

bool WriteOutput(int fd, const char* data, std::size_t size) {
  if (size == 0) return true;
  return WriteThrough(OutputChannel(fd), data, size);
}

bool WaitForLine(int fd) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopReadFd.load(), POLLIN, 0}};
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].fd >= 0 && fds[1].revents != 0) return false;  // the stop
    if (fds[0].revents == 0) continue;
    char ch = 0;
    const ssize_t n = ::read(fd, &ch, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    if (ch == '\n') return true;
  }
}

StopAwareOutput::StopAwareOutput(int fd, OutputBuffering buffering)
    : channel_(std::make_unique<OutputChannel>(fd)),
      // A full buffer leaves in one write (see OutputChannel::Write).
      capacity_(buffering == OutputBuffering::Line ? PIPE_BUF : 0) {
  held_.reserve(capacity_);
}

StopAwareOutput::~StopAwareOutput() {
  // A last line without its end is output all the same.
  const std::lock_guard<std::mutex> hold(lock_);
  Flush();
}

bool StopAwareOutput::Write(const char* data, std::size_t size) {
  if (size == 0) return true;
  if (WriteThrough(*channel_, data, size)) return true;
  if (failure_ == 0) failure_ = errno != 0 ? errno : EIO;
  return false;
}

bool StopAwareOutput::Hold(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t take = std::min(size, capacity_ - held_.size());
    held_.append(data, take);
    data += take;
    size -= take;
    if (held_.size() == capacity_ && !Flush()) return false;
  }
  return true;
}

bool StopAwareOutput::Flush() {
  if (held_.empty()) return true;
  const bool written = Write(held_.data(), held_.size());
  // Not again after a failure: a part of it may have been written.
  held_.clear();
  return written;
}

StopAwareOutput::int_type StopAwareOutput::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  const std::lock_guard<std::mutex> hold(lock_);
  if (capacity_ == 0) return Write(&ch, 1) ? c : traits_type::eof();
  return Hold(&ch, 1) && (ch != '\n' || Flush()) ? c : traits_type::eof();
}

std::streamsize StopAwareOutput::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return n;
  const std::size_t size = static_cast<std::size_t>(n);
  const std::lock_guard<std::mutex> hold(lock_);
  if (capacity_ == 0) return Write(s, size) ? n : 0;
  // Up to its last end of line the text leaves now, with what was held
  // before it; the rest waits for its line's end.
  const std::string_view text(s, size);
  const std::size_t lineEnd = text.rfind('\n');
  const std::size_t now = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
  if (now > 0 && !(Hold(s, now) && Flush())) return 0;
  return Hold(s + now, size - now) ? n : 0;
}

int StopAwareOutput::sync() {
  const std::lock_guard<std::mutex> hold(lock_);
  return Flush() ? 0 : -1;
}

StopAwareStandardStreams::StopAwareStandardStreams()
    : out_(STDOUT_FILENO, OutputBuffering::Line),
      err_(STDERR_FILENO, OutputBuffering::None),
      earlierOut_(std::cout.rdbuf(&out_)),
      earlierErr_(std::cerr.rdbuf(&err_)) {}

void StopAwareStandardStreams::Flush() { out_.pubsync(); }

// What out_ still holds leaves as it goes (its destructor).
StopAwareStandardStreams::~StopAwareStandardStreams() {
  std::cout.rdbuf(earlierOut_);
  std::cerr.rdbuf(earlierErr_);
}

}  // namespace mu
