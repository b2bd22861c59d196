#include "workbench/chain/deployment_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "workbench/chain/chain_text.h"

namespace wb::chain {

namespace fs = std::filesystem;

namespace {

// The holder's line in the lock file: "<pid> <program>".
std::string HolderLine() {
  std::string program;
  std::ifstream comm("/proc/self/comm");
  std::getline(comm, program);
  return std::to_string(::getpid()) + " " + program + "\n";
}

// Which process holds the lock, as its holder wrote it; empty when unknown.
std::string Holder(const fs::path& file) {
  std::ifstream in(file);
  std::string pid, program;
  if (!(in >> pid)) return {};
  std::getline(in >> std::ws, program);
  return "process " + pid + (program.empty() ? "" : " (" + program + ")");
}

}  // namespace

DeploymentLock::DeploymentLock(const fs::path& root, const std::string& whenBusy) : file_(FileOf(root)) {
  // The lock is on the file the name stands for when it is taken: a pass
  // that ends removes the name, so a lock on a file that lost its name
  // meanwhile is taken again on the new one.
  for (;;) {
    int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      // A folder this process may not write: no pass of its own writes
      // there, but it must not read while another one does.
      fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) return;
      readOnly_ = true;
    }
    if (fd < 0) {
      const int err = errno;
      throw ChainError("The model chain cannot lock its folder \"" + root.string() + "\": \"" + file_.string() +
                       "\" cannot be made (" + SystemReason(err) + ").");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      const std::string holder = Holder(file_);
      throw ChainError("A pass of the model chain is running in \"" + root.string() + "\"" +
                       (holder.empty() ? std::string() : " (" + holder + ")") +
                       ": its programs write the same files. " + whenBusy);
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(file_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      fd_ = fd;
      break;
    }
    ::close(fd);
  }
  if (readOnly_) return;
  const std::string line = HolderLine();
  if (::ftruncate(fd_, 0) == 0) {
    ssize_t ignored = ::pwrite(fd_, line.data(), line.size(), 0);
    (void)ignored;
  }
}

DeploymentLock::~DeploymentLock() {
  if (fd_ < 0) return;
  std::error_code ec;
  if (!readOnly_) fs::remove(file_, ec);
  ::close(fd_);
}

}  // namespace wb::chain
