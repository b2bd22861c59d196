// The calculation time step of the substance loop: once per loop step the
// number of calculation steps and their length.
//
// With hourly input and OptTimStp Calc the step is the largest for which the
// old-level diagonal rdd of every water-layer segment stays non-negative (the
// explicit scheme's stability criterion, positivity condition 5) for every
// compound, with the hydrology of the start and of the end of the loop step;
// further limited by the sediment, reduced by 2 %, capped at 720 s when a
// compound sorbs weakly to sediment (KomSed below 10 000 L.kg-1), bounded by
// the edition's maximum and adjusted so that whole equal steps fill the hour.
// Daily input takes 144 steps of 600 s; OptTimStp Input takes the input step.
//
// Every step sequence ends exactly at the end of the loop step: an input step
// that does not divide the hour gets one more, shorter, step at the end
// (LastStepLength), so that no application time falls between loop steps.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace fate {

struct WaterLayerSystem;
struct WaterLayerCompound;
class WaterLayerSolver;

// The choice of one loop step.
struct TimStpChoice {
  int NumStp = 0;
  double DelTimDrq = 0.0;  // s, every step but possibly the last
};

// Largest calculation step of the edition (s): 1900 in the FOCUS edition,
// 3600 in every other.
inline double TimStpMaxOfEdition(bool focus) { return focus ? 1900.0 : 3600.0; }

// Daily input (optInp 1): 144 steps of 600 s. Hourly input with the input
// step timStpWat (s): as many steps of timStpWat as fit in the hour, and one
// more when they leave part of the hour uncovered.
TimStpChoice TimStpOfInput(int optInp, double timStpWat);

// Hourly input with OptTimStp Calc, from the water-layer limit w (already the
// smallest of the edition's maximum and all segment limits), the sediment
// limit s, whether a compound's KomSed is below 0.01 m3.g-1, and the edition's
// maximum.
TimStpChoice TimStpOfLimits(double w, double s, bool komSedLow, double timStpMax);

// Length of the last of numStp steps of length step that end a loop step of
// loopSeconds (s): the part of the loop step that the first numStp - 1 steps
// leave, or step itself when the steps fill the loop step (within 1e-6 s).
double LastStepLength(double loopSeconds, int numStp, double step);

// The water-layer criterion of one compound (TimStpWatMax).
class TimeStepCriterion {
 public:
  // Lowers dt to the largest step (s) for which rdd of every segment stays
  // non-negative at the hydrology of sys (its QBou, AreaCrs, AreaCrsBou,
  // WidWatSur and CofDisPhs) and the concentration conLiq (element i-1 is
  // segment i); dt is left when no segment limits it. Each segment's limit
  // is the fixed point of t = rdd's storage / its losses per second at the
  // numerical dispersion of the step t.
  // kept: the water-layer solver whose kept sorption coefficients of
  // compound cmp serve where conLiq is what it ended with (none: formed).
  void TimStpWatMax(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                    std::span<const double> conLiq, double& dt,
                    const WaterLayerSolver* kept = nullptr, int cmp = 0);

  // A lower bound (s) of every limit that TimStpWatMax would set with the
  // same arguments, found without its fixed-point iteration; infinity when
  // no segment sets a limit, 0 when no bound can be given. The losses grow
  // with the step (through the numerical dispersion), so the losses at an
  // upper bound of every iterate bound the limit from below. The bound is
  // close where the physical dispersion and the losses outweigh the
  // numerical dispersion, loose where the latter dominates.
  double TimStpWatMin(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                      std::span<const double> conLiq, const WaterLayerSolver* kept = nullptr,
                      int cmp = 0);

  // Most fixed-point iterations per segment.
  static constexpr int MaxItr = 100;

 private:
  // The sorption factors and the per-second terms of the old level that do
  // not depend on the step: the storage and the fixed losses of every segment.
  void Terms(const WaterLayerSystem& sys, const WaterLayerCompound& c,
             std::span<const double> conLiq, const WaterLayerSolver* kept, int cmp);
  // Effective dispersion at inner boundary s for the step t, and the
  // dispersion terms of segment s across its downstream and upstream faces.
  double CofDisEffAt(const WaterLayerSystem& sys, double expFre, std::size_t s, double t) const;
  double DisDwn(const WaterLayerSystem& sys, std::size_t s, double cofDisEff) const;
  double DisUps(const WaterLayerSystem& sys, std::size_t s, double cofDisEffUps) const;

  std::vector<double> fac_sus_sol_, fac_mph_, cof_dis_eff_, cof_fre_, sto_, loss_fix_;
  std::vector<double> cde_lo_, cde_hi_, t_hi_;
};

}  // namespace fate
