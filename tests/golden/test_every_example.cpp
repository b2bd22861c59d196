// Every folder of examples/ is a ready run: copied as it stands, its input
// file given to the program, the run ends with the success marker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/process.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;
const fs::path kProgram = fs::path(DRESKA_BINARY_DIR) / "dreska_focus_311";

// Collects the subfolder names of examples/ and sorts them, so the test instances come in the same
// order whatever order the directory listing gives.
std::vector<std::string> ExampleFolders() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kSource / "examples"))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class EveryExample : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryExample, RunsAsItStandsToTheSuccessMarker) {
  const fs::path src = kSource / "examples" / GetParam();
  std::vector<fs::path> inputs;
  // Only the file names ending in .drq count; a folder with none or with several fails here,
  // before anything is copied.
  for (const auto& e : fs::directory_iterator(src))
    if (e.path().extension() == ".drq") inputs.push_back(e.path().filename());
  ASSERT_EQ(inputs.size(), 1u) << "one input file in " << src;

  const fs::path dir =
      fs::temp_directory_path() / ("dreska_example_" + std::to_string(::getpid()) + "_" + GetParam());
  // Removing first keeps files left by an earlier run with the same process id and example out of
  // this copy.
  fs::remove_all(dir);
  fs::copy(src, dir, fs::copy_options::recursive);
  const int status = mu::RunProcess(true, false, {kProgram.string(), inputs[0].string()}, dir);
  // The error file takes the input's stem, e.g. case.drq gives case.err; its text is shown when
  // the status is not 0.
  const fs::path err = dir / (inputs[0].stem().string() + ".err");
  EXPECT_EQ(status, 0) << (fs::exists(err) ? testsupport::ReadText(err) : std::string());
  EXPECT_TRUE(fs::exists(dir / "dreska.ok"));
  EXPECT_FALSE(fs::exists(err));
  fs::remove_all(dir);
}

// Each folder name becomes the name of its test instance.
INSTANTIATE_TEST_SUITE_P(Examples, EveryExample, ::testing::ValuesIn(ExampleFolders()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
