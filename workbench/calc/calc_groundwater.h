// The groundwater goal: per groundwater scenario the leaching concentration
// from a regression on two dimensionless degradation terms, the daily intake
// through drinking water, and its ratio to the accepted chronic intake.
#pragma once

#include "workbench/domain/project.h"
#include "workbench/domain/results.h"

namespace wb {

void BuildGroundwaterResultTable(CalcResult& result);
void CalcGroundwaterRisk(Project& pra, CalcResult& result);

}  // namespace wb
