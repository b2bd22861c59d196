// The deployment's lock: one pass at a time, also when the pass that held
// it ends (and removes the lock file's name) just as another takes it.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "tests/support/scratch.h"
#include "workbench/chain/chain_text.h"
#include "workbench/chain/deployment_lock.h"

namespace {

// Called once, by the next flock of this program, before it locks: the
// moment between opening the lock file and locking it.
std::function<void()> beforeNextFlock;

}  // namespace

// This program's flock: the system's, after the hook above.
extern "C" int flock(int fd, int operation) {
  if (std::function<void()> hook = std::exchange(beforeNextFlock, nullptr)) hook();
  return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

namespace wb::chain {
namespace {

namespace fs = std::filesystem;

// The pass that held the lock ends between this pass's opening of the lock
// file and its locking: the file it opened has lost its name, so a lock on it
// would keep out no pass that comes later. The lock is taken on the file the
// name stands for, and a later pass is refused with the caller's advice.
TEST(DeploymentLock, IsTakenOnTheFileThatStillHasItsName) {
  testsupport::ScratchDir dir("chain_lock_");
  const fs::path file = DeploymentLock::FileOf(dir.Path());
  beforeNextFlock = [&] { fs::remove(file); };
  {
    const DeploymentLock held(dir.Path());
    EXPECT_FALSE(static_cast<bool>(beforeNextFlock));
    EXPECT_TRUE(fs::exists(file));
    try {
      const DeploymentLock second(dir.Path(), "Run it again when it has ended.");
      ADD_FAILURE() << "a second pass took the lock while one held it";
    } catch (const ChainError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("A pass of the model chain is running in \"" + dir.Path().string() + "\" (process " +
                               std::to_string(::getpid()),
                           0),
                0u)
          << text;
      const std::string advice = "same files. Run it again when it has ended.";
      EXPECT_EQ(text.substr(text.size() - std::min(text.size(), advice.size())), advice) << text;
    }
  }
  EXPECT_FALSE(fs::exists(file));
  const DeploymentLock again(dir.Path());
  EXPECT_TRUE(fs::exists(file));
}

// A lock file that cannot be made stops the pass with the system's reason:
// the deployment's folder is missing, or a file stands in its place.
TEST(DeploymentLock, ALockThatCannotBeMadeIsNamedWithTheSystemsReason) {
  testsupport::ScratchDir dir("chain_lock_");
  { std::ofstream(dir.Path() / "a file") << "not a folder\n"; }
  const std::pair<fs::path, const char*> cases[] = {
      {dir.Path() / "missing", "No such file or directory"},
      {dir.Path() / "a file", "Not a directory"},
  };
  for (const auto& [root, reason] : cases) {
    try {
      const DeploymentLock lock(root);
      ADD_FAILURE() << "locked " << root;
    } catch (const ChainError& e) {
      EXPECT_EQ(std::string(e.what()), "The model chain cannot lock its folder \"" + root.string() + "\": \"" +
                                           DeploymentLock::FileOf(root).string() + "\" cannot be made (" + reason +
                                           ").");
    }
  }
}

}  // namespace
}  // namespace wb::chain
