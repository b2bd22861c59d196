// The outputs of the substance loop: mass and water-volume balances, the
// summary report <RunId>.sum, the exposure monitors, and the printers of the
// substance output variables.
//
// This build has the entries and the printers of the concentrations in the
// water layer and the sediment; the balances, the report sections, the
// monitors and the printers of the amounts are filled in later.
#pragma once

#include "fate/core/containers.h"
#include "fate/core/task.h"

namespace fate {

class FateRun;

class OutputModule {
 public:
  explicit OutputModule(FateRun& run);

  void Balance(Task task);
  void SummaryReport(Task task);
  void MonitorPECsw(Task task);
  void MonitorPECsed(Task task);
  void MonitorTWAECsw(Task task);
  void MonitorTWAECsed(Task task);
  void UpdateMaxConcTgt();
  void UpdateNLAvgConc();
  void UpdateNLTwaExposureConc(Task task);
  void GetTgtTable();
  void WriteXpoFile();
  // Whether the substance loop should stop early; always false.
  bool StopSimulation() const { return false; }

  // Masses of a compound (g) in the water layer and in the sediment.
  double AmaWatLay(int iCmp);
  double AmaSed(int iCmp);

  // Printers of the output variables, in the order of the output dispatcher.
  void PrnConSysWatLay();
  void PrnConLiqWatLay();
  void PrnConLiqWatNLAvg() {}
  void PrnConLiqWatLayCur();
  void PrnCntSorMph() {}
  void PrnCntSorSusSol() {}
  void PrnConSysSed();
  void PrnConLiqSed();
  void PrnCntSorSed() {}
  void PrnCntSedTgt() {}
  void PrnConLiqSedTgt() {}
  void PrnCntSorSedTgt() {}
  void PrnAmaWatLay() {}
  void PrnAmaLiqWatLay() {}
  void PrnAmaSorSusSol() {}
  void PrnAmaSorMph() {}
  void PrnAmaSed() {}
  void PrnAmaLiqSed() {}
  void PrnAmaSorSed() {}
  void PrnAmaTraWatLay() {}
  void PrnAmaVolWatLay() {}
  void PrnAmaForWatLay() {}
  void PrnAmaSedInWatLay() {}
  void PrnAmaSedOutWatLay() {}
  void PrnAmaDwnWatLay() {}
  void PrnAmaUpsWatLay() {}
  void PrnAmaDrfWatLay() {}
  void PrnAmaAtmDepWatLay() {}
  void PrnAmaDraWatLay() {}
  void PrnAmaRnoWatLay() {}
  void PrnAmaErrWatLay() {}
  void PrnAmaTraSed() {}
  void PrnAmaForSed() {}
  void PrnAmaWatLayInSed() {}
  void PrnAmaWatLayOutSed() {}
  void PrnAmaDwnSed() {}
  void PrnAmaErsSed() {}
  void PrnAmaErrSed() {}

 private:
  void PrnSegCompound(SegCompoundVal& print, SegCompoundVal& source, const char* name,
                      bool instantaneous);
  void PrnLaySegCompound(LaySegCompoundVal& print, LaySegCompoundVal& source, const char* name);

  FateRun& run_;
  SegCompoundVal prn_con_sys_wat_lay_, prn_con_liq_wat_lay_, prn_con_liq_wat_lay_cur_;
  LaySegCompoundVal prn_con_sys_sed_, prn_con_liq_sed_;
};

}  // namespace fate
