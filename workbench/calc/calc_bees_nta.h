// The bee and non-target arthropod goals: the in-crop exposure (the
// application rate) and the off-crop exposure (the rate times the crop's
// drift factor for the application method) against a toxicity reference.
#pragma once

#include "workbench/domain/project.h"
#include "workbench/domain/results.h"

namespace wb {

void BuildBeesResultTable(CalcResult& result, Topic& pe, Topic& sc);
void CalcBeesRisk(Project& pra, CalcResult& result);

void BuildNTAResultTable(CalcResult& result, Topic& pe, Topic& sc);
void CalcNTARisk(Project& pra, CalcResult& result);

}  // namespace wb
