// Look-ups on the main database that the goal calculations and the model
// chain use: a crop's drift factor and drift deposition per application
// method, the crop record, the indicator birds, the surface-water scenarios
// of a crop and a groundwater scenario grid. Each raises a WorkbenchError
// with its own message when the data are not there.
#pragma once

#include <string>
#include <utility>

#include "workbench/base/errors.h"
#include "workbench/data/lookup_records.h"

namespace wb {

class DataModule;

// Method 1 (knapsack) reads df_knapsack, 2 (airborne) df_airborne; -9999 for
// a null value.
double LookupDriftFactor(DataModule& dm, int crop_id, int method);
// Method 1 reads ddp_knapsack, 2 ddp_airborne; a null value is an error.
double LookupDriftDeposition(DataModule& dm, int crop_id, int method);
CropRec LookupCropRecord(DataModule& dm, int crop_id);
// Every indicator bird, in ID order.
BirdArray LookupBirdRecord(DataModule& dm);
// A crop's sw_scenario_scope holds a part that is no whole number: the
// conversion's message, with the scope as the crop holds it.
class SwScopeError : public WorkbenchError {
 public:
  SwScopeError(const std::string& what, std::string scope) : WorkbenchError(what), scope_(std::move(scope)) {}
  const std::string& Scope() const { return scope_; }

 private:
  std::string scope_;
};

// One record per surface-water scenario of the crop's sw_scenario_scope, in
// list order (commas and blanks separate the numbers); a scenario that the
// scope names twice comes once, at its first place. A part that is no whole
// number throws SwScopeError.
SwArray LookupCropSwRecord(DataModule& dm, int crop_id);
GwDetailRec LookupGW_details(DataModule& dm, int grid_no);

}  // namespace wb
