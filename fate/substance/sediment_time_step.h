// The sediment's bound on the calculation time step and the choice of the
// calculation step of a loop step from its bounds.
//
// The scheme of the sediment is explicit in transport and transformation: the
// old-level diagonal rddSed of a layer must stay non-negative, i.e. the
// storage at the start of the step must cover what the layer loses in one
// step. The top layer is the thinnest and the only one that exchanges with
// the water layer, so it sets the bound.
//
// The step of a loop step of one hour is the smaller of the water-layer and
// the sediment bound, adjusted so that a whole number of equal steps fills
// the hour (ChooseTimStpCal); with daily input, and with the step given in
// the input, fixed rules apply (TimStpOfInput).
#pragma once

#include "fate/core/containers.h"
#include "fate/substance/sediment_solver.h"

namespace fate {

// Number of calculation steps in a loop step and the length of one step (s).
struct CalcTimStp {
  int NumStp = 0;
  double DelTimDrq = 0.0;
};

// The largest calculation step: 1900 s in the FOCUS edition, 3600 s in the
// others.
inline double TimStpMaxOfEdition(bool focus) { return focus ? 1900.0 : 3600.0; }

// The step with daily input (144 steps of 600 s, whatever the option), and
// with hourly input when the step is given in the input (option OptTimStp
// Input): int(3600/timStpWat) steps of timStpWat s.
CalcTimStp TimStpOfInput(bool daily, double timStpWat);

// The step of an hour from its bounds (option OptTimStp Calc, hourly input):
// watLimit, the smallest water-layer bound of all compounds at both hydrology
// states (at most timStpMax); sedLimit, the smallest sediment bound;
// komSedBelowCap, some compound has KomSed below 10 000 L.kg-1.
//  - a water-layer bound below 3600 s is reduced by 2 %;
//  - t = the smaller of the two bounds; with komSedBelowCap t is at most 720 s;
//  - t >= timStpMax: int(3600/timStpMax) steps of timStpMax;
//    t <= 0.01 s: 360000 steps of 0.01 s;
//    otherwise int(3600/t) + 1 steps of 3600/that count.
CalcTimStp ChooseTimStpCal(double watLimit, double sedLimit, bool komSedBelowCap,
                           double timStpMax);

// KomSed (m3.g-1) below 10 000 L.kg-1, which caps the step at 720 s.
bool KomSedBelowCap(double komSed);

// TimStpSedMax: the largest step (s, at most 3600) that keeps the old-level
// diagonal of the top layer non-negative under every segment for the
// compound c (index cmp), with the concentrations and the seepage switch of
// boundary 1 left by the latest sediment solve. delTimDrqCalcPrev is the
// step of the previous choice (0 before the first), which enters the
// numerical dispersion at boundary 1. With a single layer the bound holds
// the exchange with the water layer and transformation only.
double TimStpSedMax(const SedimentSystem& sys, const SedimentCompound& c, int cmp,
                    const LaySegCompoundVal& conLiqSed, const SedimentSolver& solver,
                    double delTimDrqCalcPrev);

}  // namespace fate
