// A copy of the model chain's deployment data for a test: data/PRZM and
// data/DRESKA of the sources under `deploy`, with the settings that run this
// build's programs on it (the weather key readable by its owner only, as the
// chain asks).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "workbench/calc/aquatic_chain.h"

namespace wbtest {

inline wb::chain::ChainSettings DeployChainData(const std::filesystem::path& deploy) {
  namespace fs = std::filesystem;
  const fs::path data = fs::path(DRESKA_SOURCE_DIR) / "data";
  fs::create_directories(deploy);
  fs::copy(data / "PRZM", deploy / "PRZM", fs::copy_options::recursive);
  fs::copy(data / "DRESKA", deploy / "DRESKA", fs::copy_options::recursive);
  wb::chain::ChainSettings settings = wb::DeploymentChainSettings(deploy, DRESKA_BINARY_DIR);
  ::chmod(settings.KeyFile().c_str(), 0600);
  return settings;
}

// A process whose working folder lies in a deployment (the chain's programs
// run in the deployment's folders): its id, and "<pid> <program> in <folder>".
struct RunningProgram {
  pid_t pid = 0;
  std::string text;
};
inline std::vector<RunningProgram> ProgramsIn(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<RunningProgram> found;
  const std::string root = fs::canonical(folder).string() + "/";
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkEc;
    const fs::path cwd = fs::read_symlink(it->path() / "cwd", linkEc);
    if (linkEc || (cwd.string() + "/").rfind(root, 0) != 0) continue;
    const fs::path exe = fs::read_symlink(it->path() / "exe", linkEc);
    found.push_back({static_cast<pid_t>(std::stoi(name)),
                     name + " " + (linkEc ? std::string("?") : exe.filename().string()) + " in " + cwd.string()});
  }
  return found;
}

// What a stopped pass must not leave in its deployment: a program running
// (killed here, so that no test leaves one behind), a scratch, staged, kept
// or lock file, decrypted weather (also under a temporary name), an empty
// error file.
inline void ExpectNothingLeftIn(const std::filesystem::path& deploy) {
  namespace fs = std::filesystem;
  const std::vector<RunningProgram> running = ProgramsIn(deploy);
  EXPECT_TRUE(running.empty()) << running.size() << " programs still run, e.g. " << running.front().text;
  for (const RunningProgram& p : running) ::kill(p.pid, SIGKILL);
  for (const auto& e : fs::recursive_directory_iterator(deploy)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    for (const char* left : {".tmp", ".part", ".prev", ".noprev", ".lock", ".new"}) EXPECT_NE(ext, left) << e.path();
    // Decrypted weather, under its name or under the temporary name of
    // its extraction (".191_pot.met.morvel-extract.Ab12Cd").
    if (e.path().parent_path().filename() == "Meteo") {
      EXPECT_EQ(e.path().filename().string().find(".met"), std::string::npos) << e.path();
    }
    if (ext == ".err") {
      EXPECT_GT(e.file_size(), 0u) << e.path() << " is empty";
    }
  }
}

}  // namespace wbtest
