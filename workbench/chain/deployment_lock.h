#pragma once
// One pass of the model chain at a time in a deployment: the programs of
// every pass write into the same scenario folders and the one input log, so
// a second pass (another window, chain_run) is refused while one runs.

#include <filesystem>
#include <string>

namespace wb::chain {

// Holds `<root>/chain.lock` locked for the life of the object. The system
// releases the lock when the process ends, however it ends, so a file left
// by a killed pass blocks nothing.
class DeploymentLock {
 public:
  // Takes the lock; a ChainError that says a pass is running in the folder
  // (and which process runs it) when another pass holds it, ended by
  // `whenBusy`, what the user does then. In a folder this process may not
  // write it takes the lock of a running pass's file when there is one, and
  // none otherwise.
  explicit DeploymentLock(const std::filesystem::path& root,
                          const std::string& whenBusy = "Calculate again when it has ended.");
  ~DeploymentLock();
  DeploymentLock(const DeploymentLock&) = delete;
  DeploymentLock& operator=(const DeploymentLock&) = delete;

  static std::filesystem::path FileOf(const std::filesystem::path& root) { return root / "chain.lock"; }

 private:
  int fd_ = -1;
  bool readOnly_ = false;  // a folder this process may not write: the holder's file is only locked
  std::filesystem::path file_;
};

}  // namespace wb::chain
