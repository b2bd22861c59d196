// The runoff model's stand-in as a program: its time series follows the
// weather, the curve-number runoff and the first-order soil residue; it is
// deterministic and writes nothing without its weather file.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/process.h"
#include "tests/support/scratch.h"
#include "workbench/chain/chain_text.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

struct Day {
  int year, month, day;
  double runoff, eroded, prec, inf, flmRunoff, flmErs;
};

std::vector<Day> ReadSeries(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);
  std::vector<Day> days;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string w1, w2, w12;
    Day d{};
    s >> w1 >> w2 >> d.year >> d.month >> d.day >> d.runoff >> d.eroded >> d.prec >> d.inf >> d.flmRunoff >>
        d.flmErs >> w12;
    days.push_back(d);
  }
  return days;
}

class RunoffStandin : public ::testing::Test {
 protected:
  testsupport::ScratchDir dir{"standin_"};
  const double cn = 80.0, kd = 2.0, rate = 1.0, k = 0.05;

  void SetUp() override {
    Write(dir.Path() / "T.RUN", "METEOROLOGY  " + (dir.Path() / "w.met").string() + "\nTIME SERIES  T.ZTS\n");
    std::ostringstream inp;
    inp << "Crop: Maize\nSoil Series: 191 loam\nCURVE NUMBER 80\nBULK DENSITY 1.5\nWATER CONTENT 0.3\n"
        << "MIXING DEPTH 0.01\nRUNOFF EXTRACTION 0.1\nEROSION FACTOR 10.\nDEGRADATION RATE 0.05\nHORIZON 1  10.0   1.000   2.000\n"
        << "Chemical Input Data:\n1 applications\nALPHA\n  020603  0 2 4.001.0000 1.00 0.00\nEND\n";
    Write(dir.Path() / "T.INP", inp.str());
    // 1 to 10 June 1903: rain of 40 mm on the 5th and on the 9th.
    std::ostringstream met;
    met << "* weather\n";
    for (int d = 1; d <= 10; ++d)
      met << "W 1903 6 " << d << " 1 2 3 4 5 6 " << ((d == 5 || d == 9) ? 40.0 : 0.0) << " 1\n";
    Write(dir.Path() / "w.met", met.str());
  }
  int Run() {
    return mu::RunProcess(true, false, {(fs::path(DRESKA_BINARY_DIR) / "przm_standin").string(), "T.INP"},
                          dir.Path(), true);
  }
};

TEST_F(RunoffStandin, CurveNumberRunoffAndFirstOrderResidue) {
  ASSERT_EQ(Run(), 0);
  const auto days = ReadSeries(dir.Path() / "T.ZTS");
  ASSERT_EQ(days.size(), 10u);
  const double s = 25400.0 / cn - 254.0, ia = 0.2 * s;
  const double q = (40.0 - ia) * (40.0 - ia) / (40.0 - ia + s);
  for (const Day& d : days) {
    EXPECT_NEAR(d.runoff, d.prec > 0 ? q : 0.0, 1e-4 * q) << d.day;
    EXPECT_NEAR(d.runoff + d.inf, d.prec, 1e-4);  // water conserved
  }
  const Day& first = days[4];
  const Day& second = days[8];
  EXPECT_EQ(first.flmRunoff > 0.0, true);
  // Losses never exceed what was applied (1 kg/ha = 100 mg/m2).
  EXPECT_LT(first.flmRunoff + first.flmErs + second.flmRunoff + second.flmErs, rate * 100.0);
  // Between the two rains only first-order decay acts on the residue: the
  // second loss equals the first times the residue left after the first
  // event and four days of decay.
  const double residueBefore = rate * 100.0 * std::exp(-k * 3);  // applied on the 2nd, decayed to the 5th
  // Runoff water takes up a tenth (RUNOFF EXTRACTION 0.1) of the dissolved
  // concentration of the 1 cm mixing layer: residue / (10 L/m2 x (0.3 +
  // 1.5 x 2)) mg/L.
  EXPECT_NEAR(first.flmRunoff, q * 0.1 * residueBefore / (10.0 * (0.3 + 1.5 * kd)), 1e-4 * first.flmRunoff);
  const double after = (residueBefore - first.flmRunoff - first.flmErs) * std::exp(-k * 4);
  EXPECT_NEAR(second.flmRunoff / first.flmRunoff, after / residueBefore, 1e-3);
}

TEST_F(RunoffStandin, SameInputsSameSeries) {
  ASSERT_EQ(Run(), 0);
  const std::string once = wb::chain::ReadTextFile(dir.Path() / "T.ZTS");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(wb::chain::ReadTextFile(dir.Path() / "T.ZTS"), once);
}

TEST_F(RunoffStandin, NothingWrittenWithoutWeatherOrWithBadInput) {
  fs::remove(dir.Path() / "w.met");
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(fs::exists(dir.Path() / "T.ZTS"));
  SetUp();
  Write(dir.Path() / "T.INP", "Crop: x\nSoil Series: y\nCURVE NUMBER abc\n");
  EXPECT_EQ(Run(), 2);
  EXPECT_FALSE(fs::exists(dir.Path() / "T.ZTS"));
}

// On a full disk (a write through a stream whose device is /dev/full fails
// as there) the series is not written, and no part of it is left.
TEST_F(RunoffStandin, NothingLeftOnAFullDisk) {
  if (!std::ofstream("/dev/full").is_open()) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  fs::create_symlink("/dev/full", dir.Path() / "T.ZTS.part");
  EXPECT_EQ(Run(), 2);
  EXPECT_FALSE(fs::exists(dir.Path() / "T.ZTS"));
  EXPECT_FALSE(fs::is_symlink(dir.Path() / "T.ZTS.part"));
}

}  // namespace
