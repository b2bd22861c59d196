/*
 * Converts relative diffusion coefficients of sediment layers into pore-water coefficients per
 * second, for one layer or for a whole column.
 */
#include "fate/substance/sediment_diffusion.h"

#include <cassert>

#include "fate/substance/process_constants.h"

namespace fate {

double CofDifSedOf(double cofDifWatRefPerDay, double cofDifRel) {
  return cofDifWatRefPerDay * cofDifRel / SecondsPerDay;
}

void CalcCofDifSedCol(double cofDifWatRefPerDay, std::span<const double> cofDifRel,
                      std::span<double> cofDifSed) {
  // Checked only in debug builds; both spans must have one element per layer.
  assert(cofDifRel.size() == cofDifSed.size());
  for (std::size_t i = 0; i < cofDifRel.size(); ++i)
    cofDifSed[i] = CofDifSedOf(cofDifWatRefPerDay, cofDifRel[i]);
}

}  // namespace fate
