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

#include <span>
#include <vector>

namespace fate {

struct WaterLayerSystem;
struct WaterLayerCompound;
struct WaterLayerCoefficients;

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
  // segment i); dt is left when no segment limits it. Writes the per-second
  // old-level terms into coef (RddSto, RddTra, RddVol, RddSpg, RddDif,
  // RddAdvUps, RddAdvDwn, RddDisUps, RddDisDwn), which the solver overwrites.
  void TimStpWatMax(const WaterLayerSystem& sys, const WaterLayerCompound& c,
                    std::span<const double> conLiq, WaterLayerCoefficients& coef, double& dt);

  // Most fixed-point iterations per segment.
  static constexpr int MaxItr = 100;

 private:
  std::vector<double> fac_sus_sol_, fac_mph_, cof_dis_eff_, cof_fre_;
};

}  // namespace fate
