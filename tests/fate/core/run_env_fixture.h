// A small run of the fate model's library context for the core tests: a
// scratch folder as the current folder, an input file written from a text,
// the log and time-series files created there, the console captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fate/core/input_stamp.h"
#include "lib/profile.h"
#include "lib/run_env.h"
#include "tests/support/scratch.h"

namespace fate::testing {

class ScratchRun {
 public:
  // Writes `input` as <dir>/<runId>.drq (or at argFolder/<runId>.drq when
  // argFolder is given, relative to the scratch folder) and opens the run.
  explicit ScratchRun(const std::string& input, const std::string& runId = "run1",
                      const std::string& argFolder = {}) {
    const std::filesystem::path& dir = Dir();
    const std::filesystem::path inputDir = argFolder.empty() ? dir : dir / argFolder;
    std::filesystem::create_directories(inputDir);
    const std::filesystem::path drq = inputDir / (runId + ".drq");
    std::ofstream(drq) << input;
    env_ = std::make_unique<mu::RunEnv>(mu::Profile::FateModel(),
                                        std::vector<std::string>{"dreska_focus_311", drq.string()},
                                        mu::RunEnvIO::Captured(console_, dir));
    env_->OpenInput(drq);
    env_->OpenLogFile(dir / (runId + ".log"));
    env_->OutFile().OpenNew(dir / (runId + ".out"));
  }

  mu::RunEnv& Env() { return *env_; }
  const std::filesystem::path& Dir() const { return dir_.Path(); }
  std::string Console() const { return console_.str(); }
  void Touch(const std::string& name) const { std::ofstream(Dir() / name) << "x\n"; }
  // A complete file of an earlier run: stamped with the inputs read so far.
  void WriteStamped(const std::string& name) {
    fate::InputStamp stamp = fate::StampOfRun(Env().Input(), Dir());
    stamp.Rows = fate::RowsDigest("x\n");
    std::ofstream(Dir() / name) << fate::StampLine(stamp) << "\nx\n";
  }

  // The contents of a file of the scratch folder (the run's files flushed first).
  std::string Read(const std::string& name) {
    if (env_->LogFile().IsOpen()) env_->LogFile().Stream().flush();
    if (env_->OutFile().IsOpen()) env_->OutFile().Stream().flush();
    return testsupport::ReadText(Dir() / name);
  }

 private:
  // Declared first, so that the run ends before the folder goes.
  testsupport::ScratchDir dir_{"dreska_core_"};
  std::ostringstream console_;
  std::unique_ptr<mu::RunEnv> env_;
};

}  // namespace fate::testing
