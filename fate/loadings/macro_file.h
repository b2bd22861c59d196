// MACRO coupling files (.m2z): hourly drainage entries, one file per
// substance, named in table Soil.
//
// Header lines begin with "*", "$" or "#"; the line beginning
// "*   Compound :" names the substance (fourth item). Each record holds the
// date word and two numbers: drain water (mm.h-1) and substance flux with
// the drain water (mg.m-2.h-1).
//
// The hydrology reads the file of row 1 through its own unit
// (RdMACROHydRecord: VvrLiqDra = drain water/3.6e6 per segment); the
// substance loop reads every row's file from its first record, one record
// per loop step (RdMACROSubRecord: FlmDra, g.m-2.s-1).
#pragma once

#include <array>
#include <vector>

#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/soil_coupling.h"

namespace fate {

// Drain water (mm.h-1) and substance (mg.m-2.h-1) fluxes.
inline constexpr ValueRange kMacroRanges[] = {{"drain water flux (mm.h-1)", 0.0, 1000.0},
                                              {"substance flux (mg.m-2.h-1)", 0.0, 1.0e6}};
inline constexpr SoilCouplingKind kMacroKind{"OpenMACROFile", "m2z", "*   Compound :", 3, 2,
                                             kMacroRanges};

// mm.h-1 to m.s-1 and mg.m-2.h-1 to g.m-2.s-1 as the MACRO substance reader
// converts them: 0.001/3600 with 0.001 taken in single precision.
inline constexpr double kMacroFactor = 2.7777779097151425e-7;

class MacroFiles {
 public:
  MacroFiles(LoadingsContext& ctx, LateralEntries& lat) : ctx_(ctx), lat_(lat), files_(ctx, kMacroKind) {}

  // 16: the hydrology file; 17: the files of the substances.
  void OpenMACROFile(int task);
  void RdMACROHydRecord();
  void RdMACROSubRecord();

  SoilCouplingFiles& Files() { return files_; }

 private:
  LoadingsContext& ctx_;
  LateralEntries& lat_;
  SoilCouplingFiles files_;
  bool hyd_first_ = true;
  bool sub_first_ = true;
  std::array<double, 2> values_{};
  std::vector<double> dra_;  // per compound, mg.m-2.h-1
};

}  // namespace fate
