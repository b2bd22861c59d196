/*
 * Writes run output files so that every failure is caught and reported, and copies, deletes and
 * locates files. CheckedFileBuf overrides filebuf's write paths to keep the first errno; TextFile
 * writes through its own ostream on that buffer, checks both after WriteLine, Flush and Close, and
 * turns a failure into FailWriteOf. Space may be reserved with fallocate at open, and the unused
 * part is punched out at close. AppendFileContents copies with copy_file_range and falls back to
 * read and write; UnitPool hands out unit numbers.
 */
#include "lib/files.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "lib/error.h"

namespace mu {

namespace fs = std::filesystem;

std::string WriteFailureReason(int err) {
  if (err == ENOSPC) return "the disk is full";
  // Err 0 arrives when the stream went bad but the buffer noted no reason.
  if (err == 0) return "a write failed";
  return std::strerror(err);
}

void CheckedFileBuf::Note() {
  // Only the first failure is kept. A failure that left errno at 0 is stored as EIO, so Error() is
  // nonzero after any noted failure.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

CheckedFileBuf::int_type CheckedFileBuf::overflow(int_type c) {
  // Errno is cleared before each base call so that a stale value from an unrelated earlier call is
  // not taken as this failure's reason.
  errno = 0;
  const int_type r = std::filebuf::overflow(c);
  if (traits_type::eq_int_type(r, traits_type::eof())) Note();
  return r;
}

std::streamsize CheckedFileBuf::xsputn(const char_type* s, std::streamsize n) {
  errno = 0;
  const std::streamsize written = std::filebuf::xsputn(s, n);
  // A partial write counts as a failure.
  if (written < n) Note();
  return written;
}

int CheckedFileBuf::sync() {
  errno = 0;
  const int r = std::filebuf::sync();
  if (r != 0) Note();
  return r;
}

bool CheckedFileBuf::CloseChecked() {
  // Already closed: reports whatever failure was noted while it was open.
  if (!is_open()) return error_ == 0;
  errno = 0;
  if (close() == nullptr) Note();
  return error_ == 0;
}

// Closes without checks, so the destructor never throws; callers that need checking must call
// Close first.
TextFile::~TextFile() { CloseUnchecked(); }

// The blocks set aside for the file (FALLOC_FL_KEEP_SIZE: the file's size
// stays as it is) and, when it closes, those behind its end given back.
void TextFile::ReleaseReserve() {
  if (!reserved_) return;
  // Cleared first, so a second call (Close, then the destructor) does nothing.
  reserved_ = false;
  // A second descriptor is opened by path because filebuf does not expose its own.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // Only the part beyond the current size is released: with reserve_ 65536 and a 1000-byte file,
  // bytes 1000 to 65535 are punched out. A file that has grown past the reserve keeps everything.
  if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) < reserve_)
    ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size,
                static_cast<off_t>(reserve_ - static_cast<std::uintmax_t>(st.st_size)));
  ::close(fd);
}

bool TextFile::TryOpenNew(const fs::path& file) {
  // Any previous file is closed unchecked, and stream and buffer errors are cleared, so a reused
  // TextFile starts clean.
  CloseUnchecked();
  out_.clear();
  buf_.ClearError();
  path_ = file;
  constexpr std::size_t kBufSize = 1 << 16;
  // The 64 KiB block is allocated once and kept across reopenings, and it is set before open.
  if (!block_) block_ = std::make_unique<char[]>(kBufSize);
  buf_.pubsetbuf(block_.get(), static_cast<std::streamsize>(kBufSize));
  if (buf_.open(file, std::ios::out | std::ios::trunc) == nullptr) return false;
  // A failed reservation is not an error: the file stays open and reserved_ stays false.
  if (reserve_ > 0) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      reserved_ = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(reserve_)) == 0;
      ::close(fd);
    }
  }
  return true;
}

void TextFile::OpenAppend(const fs::path& file) {
  CloseUnchecked();
  out_.clear();
  buf_.ClearError();
  path_ = file;
  // Append mode uses filebuf's default buffer and reserves no space.
  if (buf_.open(file, std::ios::out | std::ios::app) == nullptr) {
    Fail("OpenAppendFile", "Cannot open file " + file.string() + " to append to it",
         "Check that the folder exists and that the file may be written");
  }
}

void TextFile::OpenNew(const fs::path& file) {
  if (!TryOpenNew(file)) {
    Fail("OpenNewFile", "Cannot create file " + file.string(),
         "Check that the folder exists and that the file may be written");
  }
}

void FailWriteOf(const fs::path& file, int err) {
  FailInFile(file.filename().string(), "WriteLine",
             "Cannot write to file " + file.string() + ": " + WriteFailureReason(err),
             "The file is incomplete; the run has no valid results");
}

void TextFile::FailWrite() { FailWriteOf(path_, buf_.Error()); }

void TextFile::WriteLine(std::string_view text) {
  if (!buf_.is_open()) {
    Fail("WriteLine", "File is not open: " + path_.string());
  }
  // Straight into the file's buffer (the stream would only add padding
  // to a width nobody sets); a failed write leaves the stream bad, as the
  // stream's own insertion does.
  const auto n = static_cast<std::streamsize>(text.size());
  // sputn and sputc reach the overriding xsputn and overflow, so a failure sets badbit here and
  // also leaves its reason in buf_.Error() for the message.
  if (buf_.sputn(text.data(), n) != n ||
      std::char_traits<char>::eq_int_type(buf_.sputc('\n'), std::char_traits<char>::eof()))
    out_.setstate(std::ios::badbit);
  // The stream is checked too, so a failure left by earlier writes through Stream() is reported
  // here.
  if (!out_ || buf_.Error() != 0) FailWrite();
}

void TextFile::Flush() {
  if (!buf_.is_open()) return;
  out_.flush();
  if (!out_ || buf_.Error() != 0) FailWrite();
}

void TextFile::Close() {
  if (!buf_.is_open()) return;
  out_.flush();
  // out_.good() also catches failures of earlier Stream() writes.
  const bool ok = buf_.CloseChecked() && out_.good();
  // The reserve is released before failing, so a failed close keeps no reserved blocks.
  ReleaseReserve();
  if (!ok) FailWrite();
}

void TextFile::CloseUnchecked() {
  if (buf_.is_open()) buf_.close();
  ReleaseReserve();
}

void TextFile::CloseDelete() {
  const bool wasOpen = buf_.is_open();
  // Cleared first, so ReleaseReserve does not reopen and punch a file that is about to be deleted.
  reserved_ = false;
  CloseUnchecked();
  // Only a file that was open is deleted, so a second call, or a call on a closed TextFile,
  // removes nothing.
  if (wasOpen) DeleteFile(path_);
}

bool OpenNewFile(std::ofstream& out, const fs::path& file) {
  out.open(file, std::ios::out | std::ios::trunc);
  return out.is_open();
}

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  // Closes it now: false (errno set) when the close failed.
  bool Close() {
    const int fd = fd_;
    // Reset before closing, so the destructor does not close again even when this close failed.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Copies the rest of `in` to `out` through a block of memory.
std::optional<AppendFailure> CopyThroughMemory(int in, int out) {
  std::vector<char> block(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got == 0) return std::nullopt;
    if (got < 0) {
      if (errno == EINTR) continue;
      return AppendFailure{true, errno};
    }
    for (ssize_t done = 0; done < got;) {
      // Write may take fewer bytes than asked, so the rest of the block is written from done on.
      const ssize_t put = ::write(out, block.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        // A write interrupted before putting anything is retried at the same offset.
        if (errno == EINTR) continue;
        return AppendFailure{false, errno};
      }
      done += put;
    }
  }
}

}  // namespace

std::optional<AppendFailure> AppendFileContents(const fs::path& from, const fs::path& to,
                                                std::uint64_t fromByte) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.Get() < 0) return AppendFailure{true, errno};
  // A failed seek to fromByte is reported as a reading failure.
  if (fromByte > 0 && ::lseek(in.Get(), static_cast<off_t>(fromByte), SEEK_SET) < 0)
    return AppendFailure{true, errno};
  // Not O_APPEND: the system's copy refuses such a file.
  Fd out(::open(to.c_str(), O_WRONLY | O_CLOEXEC));
  // Seeking to the end makes the copy append.
  if (out.Get() < 0 || ::lseek(out.Get(), 0, SEEK_END) < 0) return AppendFailure{false, errno};
  for (;;) {
    // With null offsets both descriptors' positions advance, so each call, at most 1 GiB,
    // continues where the last stopped; 0 means the input is exhausted.
    const ssize_t n = ::copy_file_range(in.Get(), nullptr, out.Get(), nullptr,
                                        std::size_t{1} << 30, 0);
    if (n == 0) break;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // File systems (and kernels) that cannot copy between these files: the
    // copy goes on from where it stands through memory.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      // The fallback reads from the current input position, so bytes already copied are not
      // repeated.
      if (auto failed = CopyThroughMemory(in.Get(), out.Get())) return failed;
      break;
    }
    return AppendFailure{false, errno};
  }
  // The output is closed explicitly so that a failing close is reported; the input closes quietly
  // in Fd's destructor.
  if (!out.Close()) return AppendFailure{false, errno};
  return std::nullopt;
}

void DeleteFile(const fs::path& file) {
  std::error_code ec;
  // Missing files and failures are ignored; nothing throws.
  fs::remove(file, ec);
}

void DeleteFileAnyCase(const fs::path& folder, std::string_view name) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  const std::string wanted = lower(std::string(name));
  std::error_code ec;
  // An empty folder means the current one; a folder that cannot be read deletes nothing.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return;
  // Matches are collected first, so nothing is removed while the directory is being iterated.
  std::vector<fs::path> doomed;
  for (const auto& entry : it) {
    std::error_code typeEc;
    // Directories are skipped; an entry whose type cannot be read is treated as not a directory.
    if (entry.is_directory(typeEc)) continue;
    if (lower(entry.path().filename().string()) == wanted) doomed.push_back(entry.path());
  }
  for (const auto& p : doomed) DeleteFile(p);
}

bool FileExists(const fs::path& file) {
  std::error_code ec;
  // False for a directory, for a missing path or on any error.
  return fs::is_regular_file(file, ec);
}

std::string GetPath(std::string_view fileName) {
  // Trailing blanks are trimmed first: "out/run.txt  " gives "out/", "run.txt" gives "", and an
  // all-blank name gives "".
  std::size_t end = fileName.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  std::string_view name = fileName.substr(0, end + 1);
  std::size_t p = name.find_last_of("/\\");
  if (p == std::string_view::npos) return {};
  return std::string(name.substr(0, p + 1));
}

fs::path GetCurrentDir() {
  std::error_code ec;
  fs::path dir = fs::current_path(ec);
  return ec ? fs::path(".") : dir;
}

fs::path GetApplicationPath() {
  std::error_code ec;
  // The program's own file is read through the Linux /proc link; failure ends the run with a
  // ProgramStop.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) {
    Stop("Error in GetApplicationPath");
  }
  return exe.parent_path();
}

int UnitPool::FreeFil() const {
  // Scans all 75 units upwards and takes the first one not in the map.
  for (int unit = kFirst; unit <= kLast; ++unit) {
    if (!IsConnected(unit)) return unit;
  }
  Fail("FreeFil", "Cannot find a free file", "There may be too many opened files");
}

// A unit that is already connected is moved to the new file.
void UnitPool::Connect(int unit, const fs::path& file) { units_[unit] = file; }

void UnitPool::Disconnect(int unit) { units_.erase(unit); }

std::optional<fs::path> UnitPool::FileOf(int unit) const {
  auto it = units_.find(unit);
  if (it == units_.end()) return std::nullopt;
  return it->second;
}

}  // namespace mu
