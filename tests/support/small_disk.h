// A small disk of its own for a test: a tmpfs of a given size mounted on a
// folder, seen only by this process and the programs it starts (a mount
// namespace of its own where the system allows one), unmounted when the
// object ends. Mounting needs the right to (root); where it is refused,
// Mounted() is false and Why() says why.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

class SmallDisk {
 public:
  // Mounts a disk of `bytes` on `folder` (which exists); the files the
  // folder held are copied onto it.
  SmallDisk(const std::filesystem::path& folder, std::uintmax_t bytes) : folder_(folder) {
    namespace fs = std::filesystem;
    static const bool ownNamespace = [] {
      return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    (void)ownNamespace;
    const fs::path aside = folder_.string() + ".aside";
    std::error_code ec;
    fs::remove_all(aside, ec);
    fs::copy(folder_, aside, fs::copy_options::recursive, ec);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = "a tmpfs cannot be mounted here (" + std::string(std::strerror(errno)) + ")";
      fs::remove_all(aside, ec);
      return;
    }
    mounted_ = true;
    fs::copy(aside, folder_, fs::copy_options::recursive, ec);
    fs::remove_all(aside, ec);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

  // Bytes free on the disk.
  std::uintmax_t Free() const {
    struct statvfs st {};
    if (::statvfs(folder_.c_str(), &st) != 0) return 0;
    return static_cast<std::uintmax_t>(st.f_bavail) * st.f_frsize;
  }
  // A ballast file ("ballast.bin") that leaves `leave` bytes free (as whole
  // pages); true when it could be made.
  bool Fill(std::uintmax_t leave = 0) {
    const std::uintmax_t free = Free();
    if (free <= leave) return true;
    const int fd = ::open((folder_ / "ballast.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::posix_fallocate(fd, 0, static_cast<off_t>(free - leave)) == 0;
    ::close(fd);
    return ok;
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace testsupport
