// Loadings through whole runs of the fate model, in-process.
//
// Spray drift: a rectangular ditch (1 m wide, 0.3 m of water, 100 m long)
// loaded over its whole length with 1 mg.m-2. The event solve adds the drift
// to the water: the total concentration rises by loading / depth,
// 1e-3 g.m-2 / 0.3 m = 3.333e-3 g.m-3 (3.333 ug.L-1), in every segment. The
// balance books loading x width x length = 0.1 g of drift.
//
// Drainage, runoff and erosion: the example drainage_ditch, whose MACRO file
// drains a field of 100 m x 100 m into the ditch hour by hour, and the same
// ditch fed by a PRZM file and by a drain-flux file of the GRULF model. The
// masses that entered equal those of the files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fate/core/calendar.h"
#include "fate/loadings/loadings_module.h"
#include "fate/output/mass_balance.h"
#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "fate/substance/substance_module.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

using testsupport::ReadText;
using testsupport::ScratchDir;

// The first `from` of text replaced by `to` (a test failure when there is
// none).
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << from;
    return;
  }
  text.replace(at, from.size(), to);
}

// Writes into dir the input of fixture drift_run.drq as <name>.drq, with one
// drift event at `when`, and the weather of the drainage example.
void WriteDriftRun(const fs::path& dir, const std::string& name, const std::string& when) {
  fs::copy_file(kSource / "examples" / "drainage_ditch" / "Ditch.met", dir / "Ditch.met");
  std::string drq = ReadText(kSource / "tests" / "fate" / "loadings" / "fixtures" / "drift_run.drq");
  Replace(drq, "@EVENT@", when);
  std::ofstream(dir / (name + ".drq"), std::ios::binary) << drq;
}

TEST(DriftWholeRun, ConcentrationRisesByLoadingOverDepth) {
  // The event of the last day is applied at the end of the run: nothing acts
  // on the drift after its event solve.
  const ScratchDir scratch("dreska_loadrift_");
  const fs::path& dir = scratch.Path();
  WriteDriftRun(dir, "driftcon", "02-Jan-1980-09h00");
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "driftcon"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  ASSERT_EQ(run.Dims().NumSeg, 5);
  for (int i = 1; i <= run.Dims().NumSeg; ++i)
    EXPECT_NEAR(run.Sub().ConSysWatLay(i, 1) * 1000.0, 1.0 / 0.3, 1e-9) << "segment " << i;
}

// The drift of an event inside the period and of one at the start time: a
// clean ditch has no initial mass, whatever the time of its drift.
class DriftMass : public ::testing::TestWithParam<const char*> {};

TEST_P(DriftMass, BookedDriftIsLoadingTimesWidthTimesLength) {
  const ScratchDir scratch("dreska_loadrift_");
  const fs::path& dir = scratch.Path();
  WriteDriftRun(dir, "driftmass", GetParam());
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "driftmass"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  fate::MassBalance& b = run.Outp().Mass();
  EXPECT_NEAR(b.AmaDrfWatLay_.Get(1), 1e-3 * 1.0 * 100.0, 1e-12);
  EXPECT_NEAR(b.AmaIniWatLay(1), 0.0, 1e-15);
  // Booked once: the mass balance of the water layer closes.
  EXPECT_LT(std::abs(b.AmaErrWatLay(1)), 1e-5 * 0.1);
  EXPECT_LT(b.MaxRelErrWatLay(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(EventTimes, DriftMass,
                         ::testing::Values("01-Jan-1980-09h00", "01-Jan-1980-00h00"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "InsideThePeriod" : "AtTheStart");
                         });

// The substance of the MACRO file of the drainage example: the sum of the
// hourly fluxes (mg.m-2).
struct MacroSubstance {
  double Total = 0.0;
};
MacroSubstance ReadMacroSubstance(const fs::path& file) {
  MacroSubstance m;
  std::istringstream in(ReadText(file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*' || line[0] == '#' || line[0] == '$') continue;
    std::istringstream words(line);
    std::string date;
    double water = 0.0, flux = 0.0;
    words >> date >> water >> flux;
    m.Total += flux;
  }
  return m;
}

TEST(DrainageWholeRun, TheFieldsDrainageEntersTheDitch) {
  const fs::path example = kSource / "examples" / "drainage_ditch";
  const ScratchDir scratch("dreska_loadrain_");
  const fs::path& dir = scratch.Path();
  for (const char* f : {"drainage_ditch.drq", "drainage_ditch.m2z", "Ditch.met"})
    fs::copy_file(example / f, dir / f);
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "drainage_ditch"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();

  // The mass of the file (mg.m-2) over the drained field of 1 ha, in g:
  // every record enters in the loop step it closes, the last one included.
  const MacroSubstance m = ReadMacroSubstance(example / "drainage_ditch.m2z");
  const double area = 100.0 * 100.0;
  auto& mass = run.Outp().Mass();
  EXPECT_NEAR(mass.AmaDraWatLay_.Get(1), m.Total * area * 1e-3, m.Total * area * 1e-9);
  // The drift of the application in the header: 0.1 mg.m-2 on 1 m x 100 m.
  EXPECT_NEAR(mass.AmaDrfWatLay_.Get(1), 1e-4 * 1.0 * 100.0, 1e-12);
  // The application date comes from the header, at 09:00.
  EXPECT_EQ(run.Loa().NumEvt(), 1);
  EXPECT_DOUBLE_EQ(run.Loa().TimEvt(1), fate::DayNumberOf(1980, 1, 2, 9, 0));
}

// The drainage example turned into a runoff run: a PRZM file with runoff
// from 12h00 to 18h00 on 3 January, 0.01 mg.m-2.h-1 with the runoff water
// and 0.002 mg.m-2.h-1 with the eroded soil, from a field of 100 m x 100 m.
// Runoff enters the water layer and erosion the sediment; the fluxes are 0
// at both ends of the run, so the entries equal the file's totals.
TEST(RunoffWholeRun, RunoffAndErosionOfThePrzmFileEnter) {
  const fs::path example = kSource / "examples" / "drainage_ditch";
  const ScratchDir scratch("dreska_loarunoff_");
  const fs::path& dir = scratch.Path();
  fs::copy_file(example / "Ditch.met", dir / "Ditch.met");
  std::string drq = ReadText(example / "drainage_ditch.drq");
  Replace(drq, "MACRO                 OptLoa", "PRZM                  OptLoa");
  Replace(drq, "table Soil\ndrainage_ditch.m2z", "table Soil\nrunoff.p2q");
  Replace(drq, "100.                  WidFldDra       (m)",
          "100.                  WidFldRnf       (m)\n"
          "100.                  WidFldErs       (m)\n"
          "0.                    RatInfDir       (-)\n"
          "0.0025                ThiLayErs       (m)");
  std::ofstream(dir / "runoff.drq", std::ios::binary) << drq;
  std::ofstream p2q(dir / "runoff.p2q", std::ios::binary);
  p2q << "* PRZM runoff for the fate model\n*  Chemical: Parent\n* Applications\n# 1\n"
         "# 1 02-Jan-1980-09:00 500.0\n* Date Runoff RunoffFlux - ErosionFlux Infiltration\n";
  for (int h = 1; h <= 240; ++h) {
    const bool event = h >= 60 && h <= 66;  // 03-Jan-1980 12h00 .. 18h00
    char line[96];
    std::snprintf(line, sizeof line, "%02d-Jan-1980-%02d:00 %s 0.0 %s 0.0\n", 1 + h / 24, h % 24,
                  event ? "0.5 0.01" : "0.0 0.0", event ? "0.002" : "0.0");
    p2q << line;
  }
  p2q.close();

  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "runoff"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  auto& mass = run.Outp().Mass();
  const double area = 100.0 * 100.0;
  EXPECT_NEAR(mass.AmaRnoWatLay_.Get(1), 7 * 0.01e-3 * area, 1e-12);
  EXPECT_NEAR(mass.AmaErsSed_.Get(1), 7 * 0.002e-3 * area, 1e-12);
  EXPECT_DOUBLE_EQ(run.Loa().TimEvt(1), fate::DayNumberOf(1980, 1, 2, 9, 0));
}

// The drainage example turned into a run with a drain-flux file of the GRULF
// model: drain water of the first component only (0.001 m.d-1 with 0.5 g.m-3,
// written in kg.m-3, from 12h00 to 18h00 on 3 January) from a field of
// 100 m x 100 m. That substance enters the water layer as drainage.
TEST(DrainFluxWholeRun, FirstWaterComponentEntersAsDrainage) {
  const fs::path example = kSource / "examples" / "drainage_ditch";
  const ScratchDir scratch("dreska_loagrulf_");
  const fs::path& dir = scratch.Path();
  fs::copy_file(example / "Ditch.met", dir / "Ditch.met");
  std::string drq = ReadText(example / "drainage_ditch.drq");
  Replace(drq, "MACRO                 OptLoa", "GRULF                 OptLoa");
  Replace(drq, "table Soil\ndrainage_ditch.m2z\nend_table\n", "");
  std::ofstream(dir / "grulf.drq", std::ios::binary) << drq;
  std::ofstream e2w(dir / "grulf_1.e2w", std::ios::binary);
  e2w << "* Drain fluxes of the GRULF model\n*  Number of substances: 1\n*  NumApp  1\n"
         "*  Appl.No  Date  Mass(kg.ha-1)  Deposition\n*  1  02-Jan-1980  0.5  0.0\n"
         "* Drain flux and concentration data for substance Parent\n";
  for (int h = 1; h <= 240; ++h) {
    const bool event = h >= 60 && h <= 66;
    char line[96];
    std::snprintf(line, sizeof line, "%d %02d-Jan-1980-%02d:00 %s 0.0 0.0 %s 0.0 0.0\n", h,
                  1 + h / 24, h % 24, event ? "0.001" : "0.0", event ? "0.5e-3" : "0.0");
    e2w << line;
  }
  e2w.close();

  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "grulf"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  // 0.5 g.m-3 x 0.001 m.d-1 for 7 hours on 1 ha.
  const double expected = 0.5 * 0.001 / 86400.0 * 7 * 3600.0 * 100.0 * 100.0;
  EXPECT_NEAR(run.Outp().Mass().AmaDraWatLay_.Get(1), expected, 1e-9 * expected);
  EXPECT_DOUBLE_EQ(run.Outp().Mass().AmaRnoWatLay_.Get(1), 0.0);
}

TEST(DrainageWholeRun, MacroFileEndingBeforeTheEndStopsTheRun) {
  const fs::path example = kSource / "examples" / "drainage_ditch";
  const ScratchDir scratch("dreska_loadrain_short_");
  const fs::path& dir = scratch.Path();
  for (const char* f : {"drainage_ditch.drq", "Ditch.met"}) fs::copy_file(example / f, dir / f);
  // The header (6 lines) and the records of the first four days.
  std::istringstream in(ReadText(example / "drainage_ditch.m2z"));
  std::ofstream out(dir / "drainage_ditch.m2z", std::ios::binary);
  std::string line;
  for (int n = 1; n <= 6 + 96 && std::getline(in, line); ++n) out << line << '\n';
  out.close();

  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "drainage_ditch"}, mu::RunEnvIO::Captured(console, dir));
  EXPECT_NE(run.Run(), 0);
  const std::string err = ReadText(dir / "drainage_ditch.err");
  EXPECT_NE(err.find("Fatal while reading m2z record"), std::string::npos) << err;
  EXPECT_NE(err.find("The error occurred at Tim = 05-Jan-1980"), std::string::npos) << err;
  EXPECT_NE(err.find("File drainage_ditch.m2z ends after line 102, before the end of the simulation"),
            std::string::npos)
      << err;
}

}  // namespace
