// Whole runs of a small crest pond whose crest drains it faster than the
// hour of the hydrology step: started at its steady depth under a steady
// inflow, the hydrology file and the depth printed by the substance loop stay
// at that depth; after a step of the inflow the level rises monotonically to
// its new steady depth.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fate/run/fate_run.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The last number of every line of `file` that names `name` and starts with
// a time.
std::vector<double> LastValues(const fs::path& file, const std::string& name) {
  std::vector<double> v;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '*') continue;
    if (!name.empty() && line.find(" " + name + " ") == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.size() < 3) continue;
    v.push_back(std::stod(w.back()));
  }
  return v;
}

// The example pond hit by drift made a 10 m x 10 m pond with a crest 0.5 m
// high and 0.5 m wide, 25 m3.d-1 through it and hourly hydrology steps,
// depths printed with nine digits. With `drained`, a field of 1 ha drains
// into it from 3 May 01h00 on at 0.1 mm.h-1 (a MACRO file).
fs::path PondRun(const std::string& name, bool drained) {
  const fs::path dir = fs::temp_directory_path() /
                       ("dreska_pondrun_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(kSource / "examples" / "drift_pond"))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
  std::string input = testsupport::ReadText(dir / "drift_pond.drq");
  input = Replace(input, "30.   1       30.0       0.0           1.0", "10. 1 10.0 0.0 0.3");
  input = Replace(input, "15.\n30.\nend_table", "10.\nend_table");
  input = Replace(input, "02-May-1980-09:00  Drift  0.5   0.   30.", "02-May-1980-09:00  Drift  0.5   0.   10.");
  input = Replace(input, "g12.5                 RealFormat", "g16.9 RealFormat");
  input = Replace(input, "Constant              OptFloWat",
                  "Variable OptFloWat\n1. AreaSurPndInp (ha)\n25. QBasPndInp (m3.d-1)\n"
                  "0.5 HgtCrePnd (m)\n0.5 WidCrePnd (m)\n1. AreaErsSurPndInp (ha)");
  if (drained) {
    input = Replace(input, "DriftOnly             OptLoa", "MACRO OptLoa\ntable Soil\npond.m2z\nend_table");
    std::ofstream m2z(dir / "pond.m2z");
    m2z << "* MACRO drainage into the pond\n*   Compound : Parent\n# 1\n# 1 2-May-1980 0.0\n";
    for (int h = 1; h <= 10 * 24; ++h) {
      const int day = 1 + h / 24, hour = h % 24;
      char row[64];
      std::snprintf(row, sizeof row, "%02d-May-1980-%02d:00   %.4f   0.000000\n", day, hour,
                    h >= 2 * 24 + 1 ? 0.1 : 0.0);
      m2z << row;
    }
  }
  input += "Yes print_DepWat\n";
  std::ofstream(dir / "drift_pond.drq") << input;
  return dir;
}

// The steady head over the crest for a discharge q (m3.s-1).
double SteadyDepth(double q) { return 0.5 + std::pow(q / (1.7 * 0.5), 2.0 / 3.0); }

TEST(CrestPondRun, SteadyInflowKeepsTheSteadyDepthInEveryLoop) {
  const fs::path dir = PondRun("steady", false);
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "drift_pond"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();

  const double steady = SteadyDepth(25.0 / 86400.0);
  const std::vector<double> hyd = LastValues(dir / "drift_pond.hyd", "");
  const std::vector<double> out = LastValues(dir / "drift_pond.out", "DepWat");
  fs::remove_all(dir);
  // Nine days of hourly records and print times.
  ASSERT_GE(hyd.size(), 9u * 24u);
  ASSERT_GE(out.size(), 9u * 24u);
  // The hydrology file holds the depth to five decimals; the substance loop
  // carries what it reads, steady within 1e-6 m.
  for (std::size_t k = 0; k < hyd.size(); ++k) ASSERT_NEAR(hyd[k], steady, 1e-5) << "record " << k;
  for (std::size_t k = 0; k < out.size(); ++k) {
    ASSERT_NEAR(out[k], out[0], 1e-6) << "print " << k;
    ASSERT_NEAR(out[k], steady, 1e-5) << "print " << k;
  }
}

TEST(CrestPondRun, AStepOfTheInflowMovesTheLevelMonotonically) {
  const fs::path dir = PondRun("drained", true);
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "drift_pond"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  const std::vector<double> out = LastValues(dir / "drift_pond.out", "DepWat");
  fs::remove_all(dir);
  ASSERT_GE(out.size(), 9u * 24u);
  // 1 ha x 0.1 mm.h-1 more through the crest.
  const double before = SteadyDepth(25.0 / 86400.0);
  const double after = SteadyDepth(25.0 / 86400.0 + 1.0e4 * 1.0e-4 / 3600.0);
  ASSERT_GT(after - before, 2e-3);
  EXPECT_NEAR(out.front(), before, 1e-5);
  EXPECT_NEAR(out.back(), after, 1e-5);
  for (std::size_t k = 1; k < out.size(); ++k) {
    ASSERT_GE(out[k], out[k - 1]) << "print " << k;
    ASSERT_LE(out[k], after + 1e-5) << "print " << k;
  }
}

}  // namespace
