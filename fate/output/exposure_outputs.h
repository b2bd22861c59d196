// The exposure side of the outputs as the run holds it: the four FOCUS
// monitors with their per-compound scratch files (PECsw_<i>.tmp,
// PECSed_<i>.tmp), the summary periods and target percentiles, and the
// targets, stretch averages and scratch files of the NL and KIV editions
// (tgtfil.tmp, expcon<i>.tmp, twa.tmp). OutputModule drives them from the
// dispatcher's calls (its members MonitorPECsw ... WriteXpoFile live in
// exposure_outputs.cpp); the summary report's closing sections read them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fate/output/exposure_monitors.h"
#include "fate/output/nl_exposure.h"
#include "fate/output/period_maxima.h"
#include "lib/files.h"
#include "lib/format.h"

namespace fate {

struct ExposureOutputs {
  PeakMonitor PecSw{ExposureMedium::Water}, PecSed{ExposureMedium::Sediment};
  TwaMonitor TwaSw{ExposureMedium::Water}, TwaSed{ExposureMedium::Sediment};
  // The exposure file of each compound (compound 1 first), created by the
  // first call of the peak monitor of its medium.
  std::vector<std::unique_ptr<mu::TextFile>> PecSwFiles, PecSedFiles;

  PeriodMaxima Periods;

  std::vector<ExposureTarget> Targets;
  mu::TextFile TgtFil;
  std::unique_ptr<TwaHistory> History;
  std::vector<std::unique_ptr<mu::TextFile>> Expcon;
  std::filesystem::path TwaFile;  // twa.tmp once written

  std::vector<double> Values;      // scratch: one value per compound
  std::vector<double> StretchCon;  // scratch: one value per segment
  std::string Row;                 // scratch: one row of an expcon file
  std::vector<mu::FmtArg> RowArgs;
};

}  // namespace fate
