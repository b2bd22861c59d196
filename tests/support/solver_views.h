// The views of the water-layer and sediment solvers bound to arrays that a
// test or a benchmark holds (element i is segment, boundary or layer i). Used
// by the solver tests, the balance tests and the benchmarks of the solvers.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "fate/substance/sediment_solver.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/cross_section.h"
#include "fate/watersystem/hydrology_state.h"

namespace solverviews {

// numSeg segments of length len: their lengths, the positions of their
// centres, the distances between the centres and the spatial weighting
// factors of the boundaries (element 0 of lenSeg is 0).
inline void EqualSegments(int numSeg, double len, std::vector<double>& lenSeg,
                          std::vector<double>& x, std::vector<double>& delX,
                          std::vector<double>& facWgtBou) {
  const auto n = static_cast<std::size_t>(numSeg) + 1;
  lenSeg.assign(n, len);
  lenSeg[0] = 0.0;
  x.assign(n, 0.0);
  for (int i = 1; i <= numSeg; ++i) x[static_cast<std::size_t>(i)] = (i - 0.5) * len;
  delX.assign(n, len);
  facWgtBou.assign(n, 0.0);
  fate::CalcFacWgtBouRange(fate::FacWgtSpa, lenSeg, x, facWgtBou, numSeg);
}

// A water layer whose hydrology does not change within the step: the values
// at the start of the step, at its end and weighted are the same arrays.
struct SteadyWaterLayer {
  std::span<const double> LenSeg, DelX, FacWgtBou;
  std::span<const double> AreaCrs, AreaCrsBou, QBou, WidWatSur, CofDisPhs;
  std::span<const double> TemWatSeg, LoaDrfSeg;
};

inline void Bind(fate::WaterLayerSystem& sys, int numSeg, const SteadyWaterLayer& v) {
  sys.NumSeg = numSeg;
  sys.LenSeg = v.LenSeg;
  sys.DelX = v.DelX;
  sys.FacWgtBou = v.FacWgtBou;
  sys.AreaCrs = sys.AreaCrsOld = sys.AreaCrsWgt = v.AreaCrs;
  sys.AreaCrsBou = sys.AreaCrsBouOld = sys.AreaCrsBouWgt = v.AreaCrsBou;
  sys.QBou = sys.QBouOld = sys.QBouWgt = v.QBou;
  sys.WidWatSur = sys.WidWatSurWgt = v.WidWatSur;
  sys.CofDisPhs = sys.CofDisPhsOld = v.CofDisPhs;
  sys.TemWatSeg = v.TemWatSeg;
  sys.LoaDrfSeg = v.LoaDrfSeg;
}

// The layers under every segment: thickness, depth of the centre, perimeter
// at the centre and at the lower boundary, the soil properties and the
// seepage across the boundaries.
struct SedimentLayers {
  std::span<const double> ThiLay, Z, PerSed, PerSedBou, ThetaSat, Rho, CntOm, FlwWatSpgBou;
};

inline void Bind(fate::SedimentSystem& sys, const SedimentLayers& v) {
  sys.ThiLay = v.ThiLay;
  sys.Z = v.Z;
  sys.PerSed = v.PerSed;
  sys.PerSedBou = v.PerSedBou;
  sys.ThetaSat = v.ThetaSat;
  sys.Rho = v.Rho;
  sys.CntOm = v.CntOm;
  sys.FlwWatSpgBou = v.FlwWatSpgBou;
}

}  // namespace solverviews
