// What the loadings need of the rest of the run: the input file, the working
// folder, the log, the clock, the water body, the compounds and the hydrology
// quantities that the coupling-file readers set.
//
// The loadings module fills one LoadingsContext from its RunContext; the parts
// of the loadings (event table, application events, coupling-file readers,
// lateral entries) take it by reference, so each can be driven on its own.
// Callables are asked at the moment of use, so options are still read
// lazily in the order of the run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "fate/core/containers.h"

namespace mu {
class KeywordFile;
}

namespace fate {

struct LoadingsContext {
  // The run's keyword input file (unit 20).
  mu::KeywordFile* Input = nullptr;
  // Folder of the coupling files named by the run and of the scratch files.
  std::filesystem::path WorkDir;
  // The path of a scratch file of the run (named after it and removed at
  // every end); empty: the name in WorkDir.
  std::function<std::filesystem::path(std::string_view)> ScratchFile;
  std::function<std::string()> RunId;
  // One line to the run's log file.
  std::function<void(std::string_view)> Log;
  // A text on a console row (full-screen console mode only); may be empty.
  std::function<void(std::string_view, int)> ScreenMessage;

  // Sizes of the run (NumSeg, NumCompounds).
  const Dimensions* Dims = nullptr;
  // Name of compound k (1-based) as read from table compounds.
  std::function<std::string(int)> CompoundName;
  // NumSoil of the compounds module, set by the coupling-file openers.
  std::function<void(int)> SetNumSoil;

  // Clock (day numbers).
  std::function<double()> TimStart, TimEnd, DelTim, TimWat, TimPrn;
  // Editions and options.
  std::function<bool()> IsNL, IsChina;
  std::function<int()> OptLoa;

  // Water body: boundary distances XBou(0..NumSeg) (m) and the water-surface
  // width of segment i (m).
  std::function<double(int)> XBou;
  std::function<double(int)> WidWatSur;

  // Hydrology inputs used by the readers.
  std::function<double()> RatInfDir;  // weight of the infiltration water (-)
  std::function<double()> AreaPnt;    // greenhouse area (m2)

  // Hydrology quantities set by the coupling-file readers (m.s-1 per
  // segment); any may be null when the run has no such container.
  SegVal* VvrLiqDra = nullptr;
  SegVal* VvrLiqDraPrv = nullptr;
  SegVal* VvrLiqRnf = nullptr;
  SegVal* VvrLiqRnfPrv = nullptr;
  // Greenhouse water flux (m.s-1); may be null.
  double* VvrGrh = nullptr;
  // Mean water-surface width of the loaded stretch, kept by the water
  // system (m); may be null.
  double* WidWatSurAvgLoa = nullptr;

  // The per-segment-and-compound writer of the time-series file: time,
  // container, output name, unit. May be empty (nothing is printed).
  std::function<void(double, SegCompoundVal&, std::string_view, std::string_view)>
      PrnSegCompoundVal;

  int NumSeg() const { return Dims ? Dims->NumSeg : 0; }
  int NumCompounds() const { return Dims ? Dims->NumCompounds : 0; }
  void LogLine(std::string_view line) const {
    if (Log) Log(line);
  }
};

}  // namespace fate
