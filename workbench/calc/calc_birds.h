// The bird goal: the daily exposure of up to three indicator birds feeding
// in the crop, acute from the 90th-percentile residue and chronic from the
// mean residue over a 21-day window, against the bird LD50 and NOEC.
#pragma once

#include "workbench/domain/project.h"
#include "workbench/domain/results.h"

namespace wb {

void BuildBirdsResultTable(CalcResult& result, Topic& pe, Topic& sc);
void CalcBirdsRisk(Project& pra, CalcResult& result);

// The residue half-life on food items of the acute case for an application
// interval (days): 6.5 up to 7 days, 9.5 up to 14, 11 beyond.
double AcuteFoodItemHalfLife(double interval);

}  // namespace wb
