// Diffusion in the pore water of the sediment and the flux densities across
// the two outer boundaries of a sediment column.
#pragma once

#include <span>

namespace fate {

// Diffusion coefficient in the pore water of a layer (m2.s-1) from the
// reference coefficient in water (m2.d-1) and the layer's relative diffusion
// coefficient (-), which carries the porosity and tortuosity of the layer.
double CofDifSedOf(double cofDifWatRefPerDay, double cofDifRel);

// Fills one compound's column: cofDifSed[i] = CofDifSedOf(ref, cofDifRel[i]).
void CalcCofDifSedCol(double cofDifWatRefPerDay, std::span<const double> cofDifRel,
                      std::span<double> cofDifSed);

// Flux density across the sediment surface (g.m-2.s-1 per m2 of boundary,
// positive from the sediment into the water layer):
//   advection: (widFldDra / perSedBou0) x (-q0) x cw for downward seepage
//              (q0 >= 0), x c1 for upward seepage (0 in the China edition);
//   diffusion: thetaSat1 x cofDifSed1 x (c1 - cw) / (0.5 x thiLay1).
// Seepage is positive downward. Without seepage (q0 == 0) there is no
// advective part, whatever the perimeter.
// Inline: it is formed for every segment and compound at every step.
inline double FlmSedSurface(double widFldDra, double perSedBou0, double q0, double cw, double c1,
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

// The same exchange seen from the water layer, as its solver takes it (per m2
// of exchanging area, positive into the water layer): the seepage part with
// width = widFldDra / perSedBou0 (0 without perimeter) whatever the seepage,
// the diffusion part as 2 x thetaSat1 x cofDifSed1 x (c1 - cw) / thiLay1.
inline double FlmWatLaySedOf(double width, double q0, double cw, double c1, double thetaSat1,
                             double cofDifSed1, double thiLay1, bool china) {
  double a = 0.0;
  if (!(q0 < 0.0)) {
    a = width * (-q0) * cw;
  } else if (!china) {
    a = width * (-q0) * c1;
  }
  const double d = 2.0 * thetaSat1 * cofDifSed1 * (c1 - cw) / thiLay1;
  return a + d;
}

// Flux density across the lower boundary (g.m-2.s-1, positive downward out of
// the sediment): (widFldDra / perSedBouN) x qN x cN for downward seepage
// (qN >= 0), and x conWatSpg for seepage entering from below. No seepage, or
// no perimeter to take it over, gives 0.
inline double FlmSedBottom(double widFldDra, double perSedBouN, double qN, double cN,
                           double conWatSpg) {
  if (qN == 0.0 || !(perSedBouN > 0.0)) return 0.0;
  const double w = widFldDra / perSedBouN;
  return !(qN < 0.0) ? w * qN * cN : w * qN * conWatSpg;
}

}  // namespace fate
