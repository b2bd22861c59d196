// przm_standin: stands in for the outside runoff and erosion model in the
// model chain. Started in the PRZM work folder with the name of the input
// file (<name>.INP; the run file <name>.RUN lies beside it), it reads:
//   run file:   "METEOROLOGY <weather file>", "TIME SERIES <time-series file>"
//   input file: the soil and substance records and the applications
// and writes the daily time series that the PRZM postprocessor reads: three
// header lines, then one line per weather day with 12 words
//   ZTS <day-number> <year> <month> <day> <runoff mm> <eroded soil kg>
//   <precipitation mm> <infiltration mm> <runoff flux mg/m2> <erosion flux
//   mg/m2> 0
// It stands in for the real runoff model (which the workbench's setting
// names for real assessments) so that the chain can run anywhere: runoff
// follows the curve-number method; the substance is a first-order residue
// in a mixing layer of the soil, divided between pore water and soil by the
// first horizon's sorption coefficient; runoff water takes up the share
// RUNOFF EXTRACTION of the layer's dissolved concentration and eroded soil
// carries the sorbed content. The deployment's values give seasonal losses
// mostly below 0.5 % of the applied mass, as field studies report. Without its weather file the
// program writes nothing and ends with status 1; bad input ends it with
// status 2 and a message naming the file and line.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/stop_signal.h"
#include "tools/przm_standin/runoff_model.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: przm_standin <input file>.INP\n";
    return 2;
  }
  // SIGTERM, SIGINT and SIGHUP end it as bad input does: no time series left.
  // Its standard output or error closed by their reader stops it the same
  // way, and its message then fails quietly instead of ending it by SIGPIPE.
  mu::CatchStopSignals();
  mu::CatchClosedOutput();
  try {
    const fs::path input = argv[1];
    fs::path runFile = input;
    runFile.replace_extension(".RUN");
    const standin::RunFile run = standin::ReadRunFile(runFile);
    if (!fs::exists(run.weather)) {
      std::cerr << "przm_standin: the weather file \"" << run.weather.string()
                << "\" does not exist; no time series written.\n";
      return 1;
    }
    const standin::FieldInputs field = standin::ReadInputFile(input);
    const std::vector<standin::WeatherDay> weather = standin::ReadWeather(run.weather);
    const std::vector<standin::DayResult> days = standin::Simulate(field, weather);
    mu::ThrowIfStopped();
    standin::WriteTimeSeries(run.timeSeries, field, days);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "przm_standin: " << e.what() << "\n";
    return 2;
  }
}
