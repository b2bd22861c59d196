// The water-volume balance of the substance loop takes every term from its
// source: the discharges and depths of the hydrology records and the water
// of the coupling files. A loop that follows its records closes it to the
// digits the records carry; a record whose depth was edited by hand shows
// as the volume the edit added.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/fate_run.h"
#include "fate/output/output_module.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

// The drained ditch of the examples, 100 m x 1 m, with its hydrology file
// written by a first run; the second run reads that file (OptHyd OffLine).
class EditedHydrologyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dreska_volrun_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::copy(kSource / "examples" / "drainage_ditch", dir_, fs::copy_options::recursive);
    std::ostringstream console;
    fate::FateRun first({"dreska_focus_311", "drainage_ditch"}, mu::RunEnvIO::Captured(console, dir_));
    ASSERT_EQ(first.Run(), 0) << console.str();
    std::string drq = testsupport::ReadText(dir_ / "drainage_ditch.drq");
    const std::string from = "OnLine                OptHyd";
    const std::size_t at = drq.find(from);
    ASSERT_NE(at, std::string::npos);
    drq.replace(at, from.size(), "OffLine OptHyd");
    std::ofstream(dir_ / "drainage_ditch.drq") << drq;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The largest water-volume error (m3) of the loop steps of a run on the
  // hydrology file as it stands.
  double MaxVolErr(double& maxRel) {
    std::ostringstream console;
    fate::FateRun run({"dreska_focus_311", "drainage_ditch"}, mu::RunEnvIO::Captured(console, dir_));
    EXPECT_EQ(run.Run(), 0) << console.str();
    maxRel = run.Outp().MaxRelVolErrWatLay();
    double maxErr = 0.0;
    std::ifstream out(dir_ / "drainage_ditch.out");
    for (std::string line; std::getline(out, line);) {
      std::istringstream w(line);
      std::string time, date, name;
      double v;
      if (line[0] != '*' && w >> time >> date >> name >> v && name == "VolErrWatLay")
        maxErr = std::max(maxErr, std::fabs(v));
    }
    return maxErr;
  }

  fs::path dir_;
};

TEST_F(EditedHydrologyFile, ADepthEditedByHandShowsAsAVolumeError) {
  {
    std::string drq = testsupport::ReadText(dir_ / "drainage_ditch.drq");
    std::ofstream(dir_ / "drainage_ditch.drq") << drq << "Yes print_VolErrWatLay\n";
  }
  double relAsWritten = 0.0;
  const double asWritten = MaxVolErr(relAsWritten);
  EXPECT_LT(relAsWritten, 1e-2);

  // Record 6 (05h00): the depth raised by 5 cm, as if edited by hand. The
  // loop steps into and out of it show the 5 m3 that the edit put into the
  // ditch and took out again.
  std::ifstream in(dir_ / "drainage_ditch.hyd");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  in.close();
  ASSERT_GT(lines.size(), 8u);
  // After the header lines (each beginning with "*"), record 6.
  std::size_t header = 0;
  while (header < lines.size() && !lines[header].empty() && lines[header][0] == '*') ++header;
  std::string& rec = lines[header + 5];
  ASSERT_NE(rec.find("05h00"), std::string::npos) << rec;
  const std::size_t last = rec.find_last_not_of(' ');
  const std::size_t first = rec.find_last_of(' ', last) + 1;
  const double dep = std::stod(rec.substr(first, last - first + 1));
  char edited[32];
  std::snprintf(edited, sizeof edited, "%.5f", dep + 0.05);
  rec.replace(first, last - first + 1, edited);
  std::ofstream outHyd(dir_ / "drainage_ditch.hyd");
  for (const auto& l : lines) outHyd << l << "\n";
  outHyd.close();

  double relEdited = 0.0;
  const double editedErr = MaxVolErr(relEdited);
  EXPECT_NEAR(editedErr, 0.05 * 1.0 * 100.0, 0.05);
  EXPECT_GT(editedErr, 10.0 * asWritten);
  EXPECT_GT(relEdited, 10.0 * relAsWritten);
}

}  // namespace
