#pragma once
// The aquatic-ecosystem goal and the surface-water goal for drinking water:
// their result tables and calculations from the model chain's
// concentrations of the three surface-water scenarios.

#include <cstddef>
#include <string>

#include "workbench/calc/aquatic_chain.h"
#include "workbench/domain/project.h"
#include "workbench/domain/results.h"

namespace wb {

void BuildAquaticResultTable(CalcResult& result, Topic& pe, Topic& sc);
void CalcAquaticRisk(Project& pra, CalcResult& result, ChainEnvironment& env);

void BuildSurfacewaterResultTable(CalcResult& result);
void CalcSurfacewaterRisk(Project& pra, CalcResult& result, ChainEnvironment& env);

// Why the surface-water scenario of `slot` (of kSwGrids) does not apply to
// the project when its chain results say so (kNotApplicable): "the crop
// "Maize" is not grown in scenario 217"; empty when it applies.
std::string NotApplicableReason(Project& pra, std::size_t slot);

// Registers both goals; `env` must outlive the calculations.
void RegisterChainGoals(GoalCalculations& calculations, ChainEnvironment& env);

}  // namespace wb
