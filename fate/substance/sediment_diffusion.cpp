#include "fate/substance/sediment_diffusion.h"

#include <cassert>

#include "fate/substance/process_constants.h"

namespace fate {

double CofDifSedOf(double cofDifWatRefPerDay, double cofDifRel) {
  return cofDifWatRefPerDay * cofDifRel / SecondsPerDay;
}

void CalcCofDifSedCol(double cofDifWatRefPerDay, std::span<const double> cofDifRel,
                      std::span<double> cofDifSed) {
  assert(cofDifRel.size() == cofDifSed.size());
  for (std::size_t i = 0; i < cofDifRel.size(); ++i)
    cofDifSed[i] = CofDifSedOf(cofDifWatRefPerDay, cofDifRel[i]);
}

double FlmSedSurface(double widFldDra, double perSedBou0, double q0, double cw, double c1,
                     double thetaSat1, double cofDifSed1, double thiLay1, bool china) {
  double adv = 0.0;
  if (q0 != 0.0) {
    const double w = widFldDra / perSedBou0;
    // A seepage that is not a number counts as downward.
    if (!(q0 < 0.0))
      adv = w * (-q0) * cw;
    else if (!china)
      adv = w * (-q0) * c1;
  }
  const double dif = thetaSat1 * cofDifSed1 * (c1 - cw) / (0.5 * thiLay1);
  return adv + dif;
}

double FlmSedBottom(double widFldDra, double perSedBouN, double qN, double cN, double conWatSpg) {
  if (qN == 0.0 || !(perSedBouN > 0.0)) return 0.0;
  const double w = widFldDra / perSedBouN;
  return !(qN < 0.0) ? w * qN * cN : w * qN * conWatSpg;
}

}  // namespace fate
