/*
 * Holds the coefficient arrays of the sediment mass balance. The constructor builds each array
 * with the run's dimensions, and Alloc gives all of them storage in one pass.
 */
#include "fate/watersystem/sediment_coefficients.h"

namespace fate {

SedimentCoefficients::SedimentCoefficients(const Dimensions& d)
    : lodSed(d), lddSed(d), lbdSed(d), rodSed(d), rddSed(d), rbdSed(d), rhsSed(d),
      LddSedAdvTop(d), LddSedAdvBot(d), LddSedAdvOut(d), LddSedDisTop(d), LddSedDisBot(d), LddSedSto(d),
      LddSedTra(d), LodSedAdv(d), LodSedDis(d), LbdSedAdv(d), LbdSedDis(d),
      RddSedAdvTop(d), RddSedAdvBot(d), RddSedAdvOut(d), RddSedDisTop(d), RddSedDisBot(d), RddSedSto(d),
      RddSedTra(d), RodSedAdv(d), RodSedDis(d), RbdSedAdv(d), RbdSedDis(d),
      RhsSedSpg(d), RhsSedDif(d), RhsSedErs(d), RhsSedFor(d), FacWgtBouSed(d) {}

void SedimentCoefficients::Alloc() {
  // This list must name every member that the constructor names. Initialised looks only at lddSed,
  // so an array left out here would stay unallocated while the set reports itself ready.
  for (LayVal* c : {&lodSed, &lddSed, &lbdSed, &rodSed, &rddSed, &rbdSed, &rhsSed,
                    &LddSedAdvTop, &LddSedAdvBot, &LddSedAdvOut, &LddSedDisTop, &LddSedDisBot, &LddSedSto,
                    &LddSedTra, &LodSedAdv, &LodSedDis, &LbdSedAdv, &LbdSedDis,
                    &RddSedAdvTop, &RddSedAdvBot, &RddSedAdvOut, &RddSedDisTop, &RddSedDisBot, &RddSedSto,
                    &RddSedTra, &RodSedAdv, &RodSedDis, &RbdSedAdv, &RbdSedDis,
                    &RhsSedSpg, &RhsSedDif, &RhsSedErs, &RhsSedFor, &FacWgtBouSed}) {
    c->Alloc();
  }
}

}  // namespace fate
