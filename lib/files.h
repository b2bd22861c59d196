#pragma once
// File units and file helpers: output files opened afresh, deletion, the
// pool of free units, folders of the run and of the program.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mu {

// The system's reason for a failed write: "the disk is full" when it is,
// else the system's own text; err 0 (no reason known) gives "a write failed".
std::string WriteFailureReason(int err);
// Ends the run with the error of a failed write of `file` ("WriteLine"),
// naming the file and the reason (err as for WriteFailureReason).
[[noreturn]] void FailWriteOf(const std::filesystem::path& file, int err);

// The buffer of an output file: it keeps the system's reason for the first
// write that failed (a write of a block, the last flush or the close).
class CheckedFileBuf : public std::filebuf {
 public:
  int Error() const { return error_; }
  void ClearError() { error_ = 0; }
  // Closes the file; false when its last flush or its close failed.
  bool CloseChecked();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* s, std::streamsize n) override;
  int sync() override;

 private:
  void Note();
  int error_ = 0;
};

// An output text file (a unit opened for writing). Every write is checked:
// a line that cannot be written, and the last flush and the close of the
// file, end the run with an error naming the file and the reason.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Creates an empty file of that name (an existing file loses its contents).
  // A file that cannot be created is an error naming it ("OpenNewFile").
  void OpenNew(const std::filesystem::path& file);
  // As OpenNew, returning false instead of reporting.
  bool TryOpenNew(const std::filesystem::path& file);
  // Opens the file to write after what it holds (created when it does not
  // exist); a file that cannot be opened is an error naming it.
  void OpenAppend(const std::filesystem::path& file);
  bool IsOpen() const { return buf_.is_open(); }
  const std::filesystem::path& Path() const { return path_; }
  // The stream of the file: what is written through it is checked at the
  // next Flush or at Close.
  std::ostream& Stream() { return out_; }
  // Writes the text and the end of the line; a failed write is an error
  // naming the file ("WriteLine").
  void WriteLine(std::string_view text);
  // Writes what the buffer holds to the file; a failed write is an error.
  void Flush();
  // Closes the file; a write that failed since it was opened, or a failure
  // of its last flush or its close, is an error naming the file.
  void Close();
  // Closes the file and deletes it (status "delete"); what it held is
  // discarded, so a failed write is not reported.
  void CloseDelete();
  // Closes the file without reporting a failed write (an error end, where
  // the file is not a result).
  void CloseUnchecked();
  // Space set aside for the file whenever it is opened: its first `bytes`
  // reach the disk even when the disk is full by then (the error file,
  // which must say why the run stopped). What the file does not fill is
  // given back when it closes.
  void ReserveOnOpen(std::size_t bytes) { reserve_ = bytes; }

 private:
  [[noreturn]] void FailWrite();
  void ReleaseReserve();
  CheckedFileBuf buf_;
  std::ostream out_{&buf_};
  std::filesystem::path path_;
  // The stream's buffer: the files written line by line over a whole run
  // (time series, hydrology and temperature records) go out in large blocks.
  std::unique_ptr<char[]> block_;
  std::size_t reserve_ = 0;
  bool reserved_ = false;  // the open file holds space set aside
};

// Appends file `from`, from byte `fromByte` on (all of it by default), to
// the end of file `to` (both exist); the system copies the bytes, so large
// files cost a few calls. Nothing, or what failed: the side (reading `from`
// or writing `to`) and the system's error number.
struct AppendFailure {
  bool Reading = false;
  int Err = 0;
};
std::optional<AppendFailure> AppendFileContents(const std::filesystem::path& from,
                                                const std::filesystem::path& to,
                                                std::uint64_t fromByte = 0);

// Creates an empty file (OpenNewFile of a unit): true when it could be made.
bool OpenNewFile(std::ofstream& out, const std::filesystem::path& file);
// Removes the file; nothing happens when it does not exist.
void DeleteFile(const std::filesystem::path& file);
// Removes every file in `folder` whose name equals `name` without regard to
// case (file names of the system are compared without case).
void DeleteFileAnyCase(const std::filesystem::path& folder, std::string_view name);
bool FileExists(const std::filesystem::path& file);
// The characters of the name up to and including its last "/" or "\"; an
// empty text when there is none.
std::string GetPath(std::string_view fileName);
std::filesystem::path GetCurrentDir();
// The folder of the running program's file.
std::filesystem::path GetApplicationPath();

// Pool of unit numbers 26 to 100 for files opened on the fly.
class UnitPool {
 public:
  static constexpr int kFirst = 26;
  static constexpr int kLast = 100;
  // The lowest unit from 26 to 100 not connected to a file; when all are in
  // use: error "Cannot find a free file" ("FreeFil").
  int FreeFil() const;
  void Connect(int unit, const std::filesystem::path& file);
  void Disconnect(int unit);
  bool IsConnected(int unit) const { return units_.count(unit) != 0; }
  std::optional<std::filesystem::path> FileOf(int unit) const;

 private:
  std::map<int, std::filesystem::path> units_;
};

}  // namespace mu
