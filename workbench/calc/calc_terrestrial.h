// The terrestrial-ecosystem goal: the soil concentration after one and
// after a series of applications against the acute and chronic earthworm
// endpoints.
#pragma once

#include "workbench/domain/project.h"
#include "workbench/domain/results.h"

namespace wb {

void BuildTerrestrialResultTable(CalcResult& result, Topic& pe, Topic& sc);
void CalcTerrestrialRisk(Project& pra, CalcResult& result);

}  // namespace wb
