// The goal of non-target terrestrial plants: the off-field deposit of spray
// drift, raised by the accumulation of repeated applications on leaves,
// against the plants' ER50.
#pragma once

#include "workbench/domain/project.h"
#include "workbench/domain/results.h"

namespace wb {

void BuildNTTPResultTable(CalcResult& result, Topic& pe, Topic& sc);
void CalcNTTPRisk(Project& pra, CalcResult& result);

}  // namespace wb
