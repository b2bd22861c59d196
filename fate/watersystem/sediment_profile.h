// Reading the sediment profile from the keyword input file: table
// SedimentProfile (the horizons) and the output layers of record and table
// OutputDepths. The profile is written to the run's log as it is read.
#pragma once

#include <string>
#include <vector>

#include "fate/core/containers.h"
#include "fate/watersystem/sediment_grid.h"
#include "lib/keyword_file.h"

namespace fate {

// Reads and checks the horizon rows of table SedimentProfile and then its
// column and unit lines (routine "GetSedimentProfile"). Errors in the rows
// are reported before errors in the header lines.
std::vector<Horizon> ReadSedimentProfileTable(mu::KeywordFile& kw);

// Reads option OutputDepths ("None", "All" or "table") and, for "table", the
// depths of table OutputDepths (routine "GetOutRows"); returns the output
// layers of the grid.
std::vector<int> ReadOutputLayers(mu::KeywordFile& kw, const SedimentGrid& grid);

struct SedimentProfileResult {
  SedimentGrid Grid;
  // The output-depths line of the time-series file (no final newline); the
  // caller writes it at its place among the header lines.
  std::string OutputDepthsLine;
};

// GetSedimentProfile: builds the layer grid from table SedimentProfile,
// writes the profile to the log of the keyword file, chooses the output
// layers and forms the output-depths line with the run's real format (record
// RealFormat, e.g. "g12.5"). Sets dims.NumLay, with which every per-layer
// container of the run is allocated from then on.
SedimentProfileResult GetSedimentProfile(mu::KeywordFile& kw, Dimensions& dims,
                                         const std::string& real_format);

}  // namespace fate
