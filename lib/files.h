#pragma once
// File units and file helpers: output files opened afresh, deletion, the
// pool of free units, folders of the run and of the program.

#include <filesystem>
#include <memory>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mu {

// An output text file (a unit opened for writing).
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
  bool IsOpen() const { return out_.is_open(); }
  const std::filesystem::path& Path() const { return path_; }
  std::ostream& Stream() { return out_; }
  // Writes the text and the end of the line; a failed write is an error
  // naming the file.
  void WriteLine(std::string_view text);
  void Close();
  // Closes the file and deletes it (status "delete").
  void CloseDelete();

 private:
  std::ofstream out_;
  std::filesystem::path path_;
  // The stream's buffer: the files written line by line over a whole run
  // (time series, hydrology and temperature records) go out in large blocks.
  std::unique_ptr<char[]> buf_;
};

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
