// PRZM coupling files (.p2q): hourly runoff and erosion entries written by
// the PRZM postprocessor, one file per substance, named in table Soil.
//
// Header lines begin with "*", "$" or "#"; the line beginning
// "*  Chemical:" names the substance (third item). Each record holds the
// date word (dd-Mmm-yyyy-hh:mm) and five numbers: runoff water (mm.h-1),
// substance flux with runoff (mg.m-2.h-1), an unused value, substance flux
// with eroded soil (mg.m-2.h-1) and infiltration water (mm.h-1).
//
// The hydrology reads the file of row 1 through its own unit
// (RdPRZMHydRecord: VvrLiqRnf = (runoff + infiltration*RatInfDir)/3.6e6 per
// segment); the substance loop reads every row's file from its first record,
// one record per loop step (RdPRZMSubRecord: FlmRnf and FlmErs, g.m-2.s-1).
#pragma once

#include <array>
#include <vector>

#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/soil_coupling.h"

namespace fate {

// Runoff water (mm.h-1), runoff substance (mg.m-2.h-1), a value not used,
// eroded substance (mg.m-2.h-1) and infiltration water (mm.h-1).
inline constexpr ValueRange kPrzmRanges[] = {{"runoff water flux (mm.h-1)", 0.0, 1000.0},
                                             {"runoff substance flux (mg.m-2.h-1)", 0.0, 1.0e6},
                                             {"third value", -1.0e30, 1.0e30},
                                             {"erosion substance flux (mg.m-2.h-1)", 0.0, 1.0e6},
                                             {"infiltration water flux (mm.h-1)", 0.0, 1000.0}};
inline constexpr SoilCouplingKind kPrzmKind{"OpenPRZMFile", "p2q", "*  Chemical:", 2, 5,
                                            kPrzmRanges};

class PrzmFiles {
 public:
  PrzmFiles(LoadingsContext& ctx, LateralEntries& lat) : ctx_(ctx), lat_(lat), files_(ctx, kPrzmKind) {}

  // 18: the hydrology file; 19: the files of the substances.
  void OpenPRZMFile(int task);
  void RdPRZMHydRecord();
  void RdPRZMSubRecord();

  SoilCouplingFiles& Files() { return files_; }

 private:
  LoadingsContext& ctx_;
  LateralEntries& lat_;
  SoilCouplingFiles files_;
  bool hyd_first_ = true;
  bool sub_first_ = true;
  std::array<double, 5> values_{};
  std::vector<double> rnf_, ers_;  // per compound, mg.m-2.h-1
};

}  // namespace fate
