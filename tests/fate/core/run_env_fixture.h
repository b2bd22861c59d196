// A small run of the fate model's library context for the core tests: a
// scratch folder as the current folder, an input file written from a text,
// the log and time-series files created there, the console captured.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "lib/profile.h"
#include "lib/run_env.h"

namespace fate::testing {

class ScratchRun {
 public:
  // Writes `input` as <dir>/<runId>.drq (or at argFolder/<runId>.drq when
  // argFolder is given, relative to the scratch folder) and opens the run.
  explicit ScratchRun(const std::string& input, const std::string& runId = "run1",
                      const std::string& argFolder = {}) {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("dreska_core_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
            (info ? info->name() : "x"));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::filesystem::path inputDir = argFolder.empty() ? dir_ : dir_ / argFolder;
    std::filesystem::create_directories(inputDir);
    const std::filesystem::path drq = inputDir / (runId + ".drq");
    std::ofstream(drq) << input;
    env_ = std::make_unique<mu::RunEnv>(mu::Profile::FateModel(),
                                        std::vector<std::string>{"dreska_focus_311", drq.string()},
                                        mu::RunEnvIO::Captured(console_, dir_));
    env_->OpenInput(drq);
    env_->OpenLogFile(dir_ / (runId + ".log"));
    env_->OutFile().OpenNew(dir_ / (runId + ".out"));
  }
  ~ScratchRun() {
    env_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  mu::RunEnv& Env() { return *env_; }
  const std::filesystem::path& Dir() const { return dir_; }
  std::string Console() const { return console_.str(); }
  void Touch(const std::string& name) const { std::ofstream(dir_ / name) << "x\n"; }

  // The contents of a file of the scratch folder (the run's files flushed first).
  std::string Read(const std::string& name) {
    if (env_->LogFile().IsOpen()) env_->LogFile().Stream().flush();
    if (env_->OutFile().IsOpen()) env_->OutFile().Stream().flush();
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path dir_;
  std::ostringstream console_;
  std::unique_ptr<mu::RunEnv> env_;
};

}  // namespace fate::testing
