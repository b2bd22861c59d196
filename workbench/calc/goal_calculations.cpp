/*
 * Fills the project's table of goal calculations, one slot for each goal type given a calculation
 * here, at the index ToInt gives that type; slots of other types keep whatever they held.
 */
#include "workbench/calc/goal_calculations.h"

#include "workbench/calc/calc_bees_nta.h"
#include "workbench/calc/calc_birds.h"
#include "workbench/calc/calc_groundwater.h"
#include "workbench/calc/calc_nttp.h"
#include "workbench/calc/calc_operator_worker.h"
#include "workbench/calc/calc_terrestrial.h"

namespace wb {

void RegisterGoalCalculations(GoalCalculations& calculations) {
  // Moves the calculation into its slot, replacing any calculation held there.
  auto set = [&](TopicType t, GoalCalculation calc) {
    calculations[static_cast<std::size_t>(ToInt(t))] = std::move(calc);
  };
  set(TopicType::TE, CalcTerrestrialRisk);
  set(TopicType::GW, CalcGroundwaterRisk);
  set(TopicType::BE, CalcBeesRisk);
  set(TopicType::NT, CalcNTARisk);
  set(TopicType::OI, CalcOperatorIndoorRisk);
  set(TopicType::WIO, CalcWorkerIndoorOutdoorRisk);
  set(TopicType::NTTP, CalcNTTPRisk);
  set(TopicType::BIRD, CalcBirdsRisk);
}

}  // namespace wb
