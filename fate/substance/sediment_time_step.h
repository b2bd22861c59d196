// The sediment's bound on the calculation time step.
//
// The scheme of the sediment is explicit in transport and transformation: the
// old-level diagonal rddSed of a layer must stay non-negative, i.e. the
// storage at the start of the step must cover what the layer loses in one
// step. The top layer, which exchanges with the water layer, usually sets
// the bound; with strong seepage dispersion a deeper layer can. The choice of the step combines it
// with the water layer's bound (TimStpOfLimits, fate/substance/time_step.h).
#pragma once

#include <vector>

#include "fate/core/containers.h"
#include "fate/substance/sediment_solver.h"

namespace fate {

// TimStpSedMax: the largest step (s, at most 3600) for which the old-level
// diagonal rddSed of every layer stays non-negative under every segment for
// compound c (index cmp), at the concentrations the next step starts from
// (conLiqSed). The loss per second of a layer's diagonal holds what its rows
// hold: seepage advection by the direction of the seepage (with the seepage
// switch of each inner boundary at the segment's profile), dispersion and
// diffusion across its boundaries, diffusion across the surface for the top
// layer, and transformation. The numerical dispersion of the scheme grows
// with the step, so a layer's bound is the root of C = t (L0 + L1 t), C the
// layer's capacity. Given the sediment solver that produced conLiqSed, the
// capacities use the Freundlich factors it keeps (SedimentSolver::CofFreSed).
class SedimentStepCriterion {
 public:
  double TimStpSedMax(const SedimentSystem& sys, const SedimentCompound& c, int cmp,
                      const LaySegCompoundVal& conLiqSed, const SedimentSolver* solver = nullptr);

  // A bound (s) that TimStpSedMax cannot fall below for compound c, whatever
  // the concentrations, or 0 when none is known. Without seepage a layer's
  // bound grows with its capacity, which is at least the pore-water fraction
  // (sorption adds to it): the bound at the pore-water fraction alone holds
  // for every column. The choice of the step needs TimStpSedMax only where
  // the step could fall below this bound.
  double TimStpSedMin(const SedimentSystem& sys, const SedimentCompound& c) const;

 private:
  // The loss per second of every layer without seepage but for the
  // transformation (element i is layer i); min_known_ false where a layer
  // has none that holds (seepage, a loss that is not a number).
  void LossesWithoutSeepage(const SedimentSystem& sys, const SedimentCompound& c) const;
  mutable std::vector<double> min_key_, min_loss_;
  mutable bool min_known_ = false;
  std::vector<double> work_;
  std::vector<double> cap_;  // capacity of layer i (element i) of the column at hand
};

}  // namespace fate
