// What a program shows on a terminal: the master side of a pty read by a
// thread of its own while the object lives (or until Stop), so that a
// program writing to the terminal never waits for the test to read.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class TerminalReader {
 public:
  // master: the pty's master side (not closed here); a negative one, or
  // `read` false, reads nothing.
  explicit TerminalReader(int master, bool read = true) : master_(master), reading_(read && master >= 0) {
    thread_ = std::thread([this] {
      char buf[4096];
      while (reading_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        const std::lock_guard<std::mutex> lock(lock_);
        shown_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  ~TerminalReader() { Stop(); }
  TerminalReader(const TerminalReader&) = delete;
  TerminalReader& operator=(const TerminalReader&) = delete;

  // Ends the reading (what the terminal holds then stays unread).
  void Stop() {
    reading_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // Everything read so far.
  std::string Shown() const {
    const std::lock_guard<std::mutex> lock(lock_);
    return shown_;
  }

 private:
  int master_;
  std::atomic<bool> reading_;
  mutable std::mutex lock_;
  std::string shown_;
  std::thread thread_;
};

}  // namespace testsupport
