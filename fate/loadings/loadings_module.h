// The loadings of the water body as the core sees them: the application
// events with their flags, and the openers and record readers of the
// coupling files written by the field-scale models (GRULF, MACRO, PRZM, KIV,
// SOBEK).
//
// This build has no application events and opens no coupling file yet: the
// entries are in place, and a run that needs a coupling file is refused by
// the hydrology (Constant flow only).
#pragma once

#include "fate/core/task.h"

namespace fate {

class FateRun;

class LoadingsModule {
 public:
  explicit LoadingsModule(FateRun& run);

  // Application events of the current water-module time. The first call
  // builds the event table and clears FlgPrnProfiles.
  void UpdateEvtLoa();

  // Coupling-file openers (their task codes choose hydrology or substances).
  void OpenGRULFFile(Task task);
  void OpenMACROFile(Task task);
  void OpenPRZMFile(Task task);
  void OpenKIVFile(Task task);
  void OpenSOBEKFile();

  // Substance records of the coupling files.
  void RdGRULFSubRecord();
  void RdMACROSubRecord();
  void RdPRZMSubRecord();
  void RdKIVSubRecord();

  // Closes the hydrology coupling files; a file that is not open is skipped.
  void CloseHydCouplingFiles();

  // An application event enters the water layer in the current step.
  bool FlgEvtSol = false;
  // An application took place in the NL edition; its deposition runs.
  bool FlgAppNL = false;
  // Profiles are requested for the next print time.
  bool FlgPrnProfiles = false;

 private:
  FateRun& run_;
  bool first_ = true;
};

}  // namespace fate
