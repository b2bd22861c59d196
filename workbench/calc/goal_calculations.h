// The table of goal calculations that a project runs: one entry per goal
// type with a calculation of its own (every goal but dietary intake, which
// has none, and the aquatic and surface-water goals, which the model chain
// registers).
#pragma once

#include "workbench/domain/project.h"

namespace wb {

void RegisterGoalCalculations(GoalCalculations& calculations);

}  // namespace wb
