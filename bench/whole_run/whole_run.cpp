// A whole run of the fate model in-process, timed: the run of <RunId>.drq in
// the current folder, as dreska_focus_311 makes it, followed by one line of
// figures: wall and processor time, calculation steps per hour, and the
// sediment iterations per column solved.
// Usage: whole_run <RunId>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "fate/core/options.h"
#include "fate/run/fate_run.h"
#include "fate/run/substance_dispatcher.h"
#include "fate/substance/sediment_solver.h"
#include "fate/substance/substance_module.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Usage: whole_run <RunId>\n";
    return 2;
  }
  std::ostringstream console;
  const auto wall0 = std::chrono::steady_clock::now();
  const std::clock_t cpu0 = std::clock();
  fate::FateRun run({"dreska_focus_311", argv[1]},
                    mu::RunEnvIO::Captured(console, std::filesystem::current_path()));
  const int rc = run.Run();
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  if (rc != 0) {
    std::cerr << console.str() << "The run failed (exit status " << rc << ")\n";
    return 1;
  }
  const auto& dsp = run.Dsp();
  const double loopHours = run.Opt().OptInp() == fate::kHourly ? 1.0 : 24.0;
  const long long loops = dsp.NumLoopSteps();
  const long long steps = dsp.TotalSubSteps();
  // The sediment is solved once at the start and once per calculation step,
  // every column of every compound.
  const long long columns =
      (steps + 1) * run.Dims().NumSeg * static_cast<long long>(run.Dims().NumCompounds);
  const long long itr = run.Sub().Sediment().TotalIterations();
  std::printf("wall time %.2f s, processor time %.2f s, %.3f calculation steps per hour, "
              "%.3f sediment iterations per column\n",
              wall, cpu, loops > 0 ? static_cast<double>(steps) / (loops * loopHours) : 0.0,
              columns > 0 && run.Dims().NumLay > 0 ? static_cast<double>(itr) / columns : 0.0);
  return 0;
}
