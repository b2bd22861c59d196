// Spray drift into a FOCUS ditch and into a FOCUS pond as whole runs,
// in-process, compared with the reference files in tests/golden/<case>/.
//
// To make or renew the references after an intended change, run the test
// with DRESKA_UPDATE_GOLDEN=1, check the new numbers against physics (the
// drift of 0.5 mg.m-2 raises the concentration by 0.5 mg.m-2 / depth: about
// 1.7 ug.L-1 in the ditch and 0.5 ug.L-1 in the pond, which then decline by
// outflow, transformation and exchange with the sediment), and commit them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "fate/substance/substance_module.h"
#include "tests/support/golden_reference.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

struct DriftCase {
  const char* Name;
  double Depth;       // m
  double AreaWatSur;  // m2, the water surface that the drift covers
};

fs::path Scratch(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("dreska_drift_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(kSource / "examples" / name))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
  return dir;
}

class DriftRun : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftRun, MatchesItsReference) {
  const std::string name = GetParam().Name;
  const fs::path dir = Scratch(name);
  std::ostringstream console;
  double conMax = 0.0;
  {
    fate::FateRun run({"dreska_focus_311", name}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
    // The drift has reached the water and is still there at the end.
    for (int i = 1; i <= run.Dims().NumSeg; ++i)
      conMax = std::max(conMax, run.Sub().ConLiqWatLay(i, 1));
    // All of the 0.5 mg.m-2 reached the water, and both balances close: the
    // terms booked per step are those the solvers applied.
    auto& mb = run.Outp().Mass();
    EXPECT_NEAR(mb.AmaDrfWatLay_.Get(1), 0.5e-3 * GetParam().AreaWatSur, 1e-12);
    EXPECT_LT(std::fabs(mb.RelErrWatLay(1)), 1e-9);
    EXPECT_LT(std::fabs(mb.RelErrSed(1)), 1e-9);
    EXPECT_GT(mb.AmaSed(1), 0.0);
  }
  EXPECT_GT(conMax, 0.0);
  EXPECT_LT(conMax, 0.5e-3 / GetParam().Depth);  // g.m-3: never more than the drift brought

  golden::CompareWithReference(kSource / "tests" / "golden" / name, dir, {name + ".out", name + ".log"},
                               golden::Updating());
  EXPECT_FALSE(fs::exists(dir / (name + ".err")));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Examples, DriftRun,
                         ::testing::Values(DriftCase{"drift_ditch", 0.3, 100.0},
                                           DriftCase{"drift_pond", 1.0, 900.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
