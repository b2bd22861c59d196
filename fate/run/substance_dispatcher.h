// The task entry of the substance loop and the output dispatcher.
//
// SubstanceDispatcher fixes the order in which the services of the loadings,
// substance-behaviour and output modules and of the hydrology are called:
// initialisation, one loop step as a series of calculation sub-steps, the
// outputs at print times, the closing reports and the profiles on request.
// OutputVariables calls the printer of every output variable in a fixed
// order, which is the order of their rows in <RunId>.out. The copy routines
// spread the water temperature and the weather over segments and layers.
#pragma once

#include "fate/core/task.h"

namespace fate {

class FateRun;
class HydrologyState;

class SubstanceDispatcher {
 public:
  explicit SubstanceDispatcher(FateRun& run);

  // Initialise, Step, Output, Terminate and Profiles act; others do nothing.
  void SubstanceProcesses(Task task);
  void OutputVariables();

  void CopyTemWatToSegments();
  void CopyTemWatToLayers();
  void CopyFlvLiqPrcToSegments();
  void CopyFlvLiqEvpToSegments();

  // Number of calculation sub-steps of the last loop step.
  int NumSubSteps() const { return num_sub_steps_; }
  // Loop steps of the substance loop made so far, and their calculation
  // steps in total.
  long long NumLoopSteps() const { return num_loop_steps_; }
  long long TotalSubSteps() const { return total_sub_steps_; }

 private:
  void Initialise();
  void Step();
  void Terminate();
  void WriteProfiles();
  // Discharges of the new hydrology record, held over the loop step.
  void HoldRecordDischarges(HydrologyState& st);

  FateRun& run_;
  int opt_loa_ = 0;  // the loading option kept at initialisation
  int num_sub_steps_ = 0;
  long long num_loop_steps_ = 0, total_sub_steps_ = 0;
  bool tem_seg_allocated_ = false, tem_lay_allocated_ = false;
};

}  // namespace fate
