// A main database whose saves fail as a user meets it: on a full disk,
// write-protected with its folder, or locked by another program. A copy of
// the shipped database in a folder of its own; the fault is made once the
// window uses it and lifted again, so that a test can show what is kept
// while the save cannot be made and stored once it can.
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>

#include "tests/support/small_disk.h"
#include "workbench/data/database.h"

namespace wintest {

enum class SaveFault { FullDisk, WriteProtected, Locked };
inline void PrintTo(SaveFault f, std::ostream* os) {
  *os << (f == SaveFault::FullDisk ? "FullDisk" : f == SaveFault::WriteProtected ? "WriteProtected" : "Locked");
}

// The database file and its folder write-protected; for root, whom no
// permission stops, the file accesses of this thread made as another
// user's meanwhile. Lifted when the object ends, or before.
class WriteProtection {
 public:
  explicit WriteProtection(const std::filesystem::path& file) : file_(file) {
    namespace fs = std::filesystem;
    fs::permissions(file_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    fs::permissions(file_.parent_path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    if (::geteuid() == 0) {
      ::setfsgid(kNobody);
      ::setfsuid(kNobody);
      asOther_ = true;
    }
  }
  ~WriteProtection() { Lift(); }
  WriteProtection(const WriteProtection&) = delete;
  WriteProtection& operator=(const WriteProtection&) = delete;
  // Only the files stay protected: this thread is itself again.
  void BeSelfAgain() {
    if (!asOther_) return;
    ::setfsuid(0);
    ::setfsgid(0);
    asOther_ = false;
  }
  void Lift() {
    BeSelfAgain();
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::permissions(file_.parent_path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::permissions(file_, fs::perms::owner_write, fs::perm_options::add, ec);
  }

 private:
  static constexpr unsigned kNobody = 65534;
  std::filesystem::path file_;
  bool asOther_ = false;
};

// `folder`/main.db, a copy of `original`, on a small disk of its own for
// the full disk. Make() brings the fault, Met() follows the action that met
// it, Lift() ends it.
class FailingMainDatabase {
 public:
  FailingMainDatabase(const std::filesystem::path& folder, const std::filesystem::path& original, SaveFault fault)
      : fault_(fault), file_(folder / "main.db") {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    fs::copy_file(original, file_);
    if (fault_ == SaveFault::FullDisk) {
      disk_ = std::make_unique<testsupport::SmallDisk>(folder, fs::file_size(file_) + (1 << 20));
      if (!disk_->Mounted()) unavailable_ = disk_->Why();
    }
  }
  ~FailingMainDatabase() { Lift(); }
  FailingMainDatabase(const FailingMainDatabase&) = delete;
  FailingMainDatabase& operator=(const FailingMainDatabase&) = delete;

  // Empty when the fault can be made here; else why not (the test skips).
  const std::string& Unavailable() const { return unavailable_; }
  const std::filesystem::path& File() const { return file_; }

  // The disk filled, the protection put on, or the lock taken as `sqlite3
  // main.db` takes it with "BEGIN EXCLUSIVE; SELECT count(*) FROM pra;" left
  // open. False when it could not be made.
  bool Make() {
    switch (fault_) {
      case SaveFault::FullDisk:
        return disk_ && disk_->Fill(0);
      case SaveFault::WriteProtected:
        protection_ = std::make_unique<WriteProtection>(file_);
        return true;
      case SaveFault::Locked:
        other_ = std::make_unique<wb::Database>();
        other_->Open(file_, false);
        other_->Exec("BEGIN EXCLUSIVE");
        return other_->Query("SELECT count(*) FROM pra").rows[0][0].AsInteger() > 0;
    }
    return false;
  }
  // After the action that met the fault: the test's own reads of the file
  // are its own again, the fault stays.
  void Met() {
    if (protection_) protection_->BeSelfAgain();
  }
  // Room made, the protection lifted, the lock let go.
  void Lift() {
    if (disk_ && disk_->Mounted()) {
      std::error_code ec;
      std::filesystem::remove(file_.parent_path() / "ballast.bin", ec);
    }
    protection_.reset();
    if (other_) {
      try {
        other_->Exec("ROLLBACK");
      } catch (const std::exception&) {
        // Closing the connection ends its transaction all the same.
      }
      other_.reset();
    }
  }

  // What a Yes at the save question says when the fault stops the save.
  std::string SaveMessage() const {
    switch (fault_) {
      case SaveFault::FullDisk:
        return "The database \"" + file_.string() +
               "\" cannot be written: the disk is full (no space left on device). Make room on the disk, then try "
               "again.\r\nThe selection was not saved.";
      case SaveFault::WriteProtected:
        return "The database \"" + file_.string() +
               "\" cannot be written: the file or its folder is write-protected.\r\nThe selection was not saved.";
      case SaveFault::Locked:
        return wb::LockedText(file_);
    }
    return {};
  }

 private:
  SaveFault fault_;
  std::filesystem::path file_;
  std::string unavailable_;
  std::unique_ptr<testsupport::SmallDisk> disk_;
  std::unique_ptr<WriteProtection> protection_;
  std::unique_ptr<wb::Database> other_;
};

}  // namespace wintest
