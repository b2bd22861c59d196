// Coefficient arrays of the mass balance of the sediment layers under one
// segment for one compound: for layer i with the pore-water concentration c
//   lodSed(i)*c_new(i-1) + lddSed(i)*c_new(i) + lbdSed(i)*c_new(i+1)
//     = rodSed(i)*c_old(i-1) + rddSed(i)*c_old(i) + rbdSed(i)*c_old(i+1) + rhsSed(i).
// The substance solvers allocate them on their first sediment calculation,
// fill the term arrays, combine them into the diagonals and solve; this module
// only keeps them. Each is a LayVal over layers 0..NumLay (1..NumLay used);
// between segments they hold the last segment's values.
#pragma once

#include "fate/core/containers.h"

namespace fate {

// Space weight and weight of the old time level of the sediment scheme.
inline constexpr double FacWgtSpaSed = 0.5;
inline constexpr double FacWgtTimSed = 1.0;

struct SedimentCoefficients {
  explicit SedimentCoefficients(const Dimensions& dims);
  // Fresh zeroed storage for the current NumLay, for every array.
  void Alloc();
  bool Initialised() const { return lddSed.Initialised(); }

  // New and old level, right-hand side.
  LayVal lodSed, lddSed, lbdSed;
  LayVal rodSed, rddSed, rbdSed;
  LayVal rhsSed;
  // Terms: Adv advection by seepage, Dis dispersion and diffusion, Sto
  // storage, Tra transformation; faces Top, Bot and Out (through the bottom
  // of the deepest layer).
  LayVal LddSedAdvTop, LddSedAdvBot, LddSedAdvOut, LddSedDisTop, LddSedDisBot, LddSedSto, LddSedTra;
  LayVal LodSedAdv, LodSedDis, LbdSedAdv, LbdSedDis;
  LayVal RddSedAdvTop, RddSedAdvBot, RddSedAdvOut, RddSedDisTop, RddSedDisBot, RddSedSto, RddSedTra;
  LayVal RodSedAdv, RodSedDis, RbdSedAdv, RbdSedDis;
  // Right-hand side: Spg seepage inflow, Dif exchange with the water layer,
  // Ers eroded mass, For formation from parent compounds.
  LayVal RhsSedSpg, RhsSedDif, RhsSedErs, RhsSedFor;
  // Space weight at the lower boundary of layer i.
  LayVal FacWgtBouSed;
};

}  // namespace fate
