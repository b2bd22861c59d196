/*
 * Builds each concentration, copy, total and sorbed-content container of the state from the one
 * run Dimensions value the constructor receives.
 */
#include "fate/substance/concentration_state.h"

namespace fate {

ConcentrationState::ConcentrationState(const Dimensions& dims)
    : ConLiqWatLay_(dims),
      ConLiqWatLayOld_(dims),
      ConLiqWatLayNew_(dims),
      ConLiqWatLayPrv_(dims),
      ConLiqSed_(dims),
      ConLiqSedOld_(dims),
      ConLiqSedNew_(dims),
      ConLiqWatNLAvg_(dims),
      ConSysWatLay_(dims),
      CntSorMph_(dims),
      CntSorSusSol_(dims),
      ConSysSed_(dims),
      CntSorSed_(dims) {}

}  // namespace fate
