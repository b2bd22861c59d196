// A copy of the model chain's deployment data for a test: data/PRZM and
// data/DRESKA of the sources under `deploy`, with the settings that run this
// build's programs on it (the weather key readable by its owner only, as the
// chain asks).
#pragma once

#include <sys/stat.h>

#include <filesystem>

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

}  // namespace wbtest
