// The substance loop as the dispatcher runs it: a whole run of the drift
// ditch example in-process, with input calculation steps that do and do not
// divide the hour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fate/core/clock.h"
#include "fate/output/concentration_integrals.h"
#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"

namespace {

namespace fs = std::filesystem;

// The drift ditch example with its calculation step taken from the input,
// over two days with the drift on the second.
fs::path DitchWithInputStep(const std::string& step, const std::string& tag) {
  const fs::path example = fs::path(DRESKA_SOURCE_DIR) / "examples" / "drift_ditch";
  const fs::path dir =
      fs::temp_directory_path() / ("dreska_loop_" + std::to_string(::getpid()) + "_" + tag);
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(example / "Drift.met", dir / "Drift.met");
  std::ifstream in(example / "drift_ditch.drq");
  std::ofstream out(dir / "drift_ditch.drq");
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("OptTimStp") != std::string::npos) line = "Input                 OptTimStp";
    if (line.find("TimStpWat") != std::string::npos)
      line = step + "  TimStpWat  (s)";
    if (line.find("TimEnd") != std::string::npos) line = "03-May-1980           TimEnd";
    out << line << '\n';
  }
  return dir;
}

struct LoopResult {
  double TimStepsEnd = 0.0, TimEnd = 0.0;
  double AmaDrf = 0.0, AmaDwn = 0.0, RelErrWatLay = 0.0;
};

LoopResult RunDitch(const std::string& step, const std::string& tag) {
  const fs::path dir = DitchWithInputStep(step, tag);
  std::ostringstream console;
  LoopResult r;
  {
    fate::FateRun run({"dreska_focus_311", "drift_ditch"}, mu::RunEnvIO::Captured(console, dir));
    EXPECT_EQ(run.Run(), 0) << console.str();
    // The integrals over time grow by every calculation step: their time is
    // the start plus the sum of the steps.
    r.TimStepsEnd = run.Outp().Integrals().IntConLiqWatLay_.TimVal;
    r.TimEnd = run.Clk().GetTimEnd();
    auto& mb = run.Outp().Mass();
    r.AmaDrf = mb.AmaDrfWatLay_.Get(1);
    r.AmaDwn = mb.AmaDwnWatLay_.Get(1);
    r.RelErrWatLay = mb.RelErrWatLay(1);
  }
  fs::remove_all(dir);
  return r;
}

// 514 steps of 7 s leave 2 s of every hour: a last step of 2 s takes them,
// so the calculation steps add up to the simulated period exactly and
// the ditch passes as much water (and substance) as with steps that divide
// the hour.
TEST(SubstanceLoop, CalculationStepsFillEveryLoopStep) {
  const LoopResult odd = RunDitch("7.", "odd");
  const LoopResult even = RunDitch("240.", "even");
  for (const LoopResult* r : {&odd, &even}) {
    EXPECT_NEAR(r->TimStepsEnd, r->TimEnd, 1e-6);  // days: rounding of the sums
    EXPECT_NEAR(r->AmaDrf, 0.5e-3 * 100.0, 1e-12);
    EXPECT_LT(std::fabs(r->RelErrWatLay), 1e-9);
  }
  // In the 15 hours after the drift nearly all of it has left through the
  // downstream end (residence time under 3 hours); the two step lengths agree
  // within their discretisation error.
  EXPECT_GT(-odd.AmaDwn, 0.9 * odd.AmaDrf);
  EXPECT_NEAR(odd.AmaDwn / even.AmaDwn, 1.0, 1e-3);
}

}  // namespace
