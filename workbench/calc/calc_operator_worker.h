// The two human-exposure goals: the operator applying the product indoors
// (dermal and inhalation exposure, with or without protective equipment)
// and the worker re-entering the crop (dermal contact with treated
// foliage), each as a systemic exposure against the AOEL.
#pragma once

#include "workbench/domain/project.h"
#include "workbench/domain/results.h"

namespace wb {

void BuildOperatorIndoorResultTable(CalcResult& result, Topic& pe, Topic& sc);
void CalcOperatorIndoorRisk(Project& pra, CalcResult& result);

void BuildWorkerIndoorOutdoorResultTable(CalcResult& result, Topic& pe);
void CalcWorkerIndoorOutdoorRisk(Project& pra, CalcResult& result);

}  // namespace wb
