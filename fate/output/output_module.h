// The outputs of the substance loop: mass and water-volume balances, the
// summary report <RunId>.sum, the exposure monitors, and the printers of the
// substance output variables.
//
// The bookkeeping itself lives in MassBalance (mass_balance.h), the time
// integrals and target-layer averages in ConcentrationIntegrals
// (concentration_integrals.h), the yearly maxima in YearlyMaxima
// (yearly_maxima.h) and the output variables in one table
// (output_variables.h), the summary report in SummaryReportFrame
// (summary_report.h); this module connects them to the run. The exposure
// monitors are filled in later.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/containers.h"
#include "fate/core/task.h"
#include "fate/output/concentration_integrals.h"
#include "fate/output/exposure_outputs.h"
#include "fate/output/mass_balance.h"
#include "fate/output/output_variables.h"
#include "fate/output/summary_report.h"
#include "fate/output/yearly_maxima.h"

namespace fate {

class RunContext;

class OutputModule {
 public:
  explicit OutputModule(RunContext& run);

  // Task 1 initialise, 2 book a calculation step, 8 check the mass balances,
  // 10 the water-volume balance; other codes do nothing.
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
  bool StopSimulation() const { return YearlyMaxima::StopSimulation(); }
  // Read by the progress message.
  static double ZeroValue() { return 0.0; }

  // Masses of a compound (g) in the water layer and in the sediment.
  double AmaWatLay(int iCmp) { return balance_.AmaWatLay(iCmp); }
  double AmaSed(int iCmp) { return balance_.AmaSed(iCmp); }

  MassBalance& Mass() { return balance_; }
  SummaryReportFrame& Report() { return report_; }
  ConcentrationIntegrals& Integrals() { return integrals_; }
  YearlyMaxima& Maxima() { return maxima_; }
  // The exposure monitors, period maxima and NL/KIV targets.
  ExposureOutputs& Exposure() { return *exposure_; }
  double VolErrWatLay() const { return vol_err_wat_lay_; }
  // The largest water-volume error of the run so far, relative to the
  // water held at the start of its interval plus what came in.
  double MaxRelVolErrWatLay() const { return max_rel_vol_err_wat_lay_; }

  // The routine of the output variable of this name (table of
  // output_variables.h): called when due (before its selection was read, or
  // while it is printed). An unknown name does nothing.
  void PrnOutputVariable(std::string_view name);

  // Printers of the output variables, in the order of the output dispatcher.
  void PrnConSysWatLay() { PrnOutputVariable("ConSysWatLay"); }
  void PrnConLiqWatLay() { PrnOutputVariable("ConLiqWatLay"); }
  void PrnConLiqWatNLAvg() { PrnOutputVariable("ConLiqWatNLAvg"); }
  void PrnConLiqWatLayCur() { PrnOutputVariable("ConLiqWatLayCur"); }
  void PrnCntSorMph() { PrnOutputVariable("CntSorMph"); }
  void PrnCntSorSusSol() { PrnOutputVariable("CntSorSusSol"); }
  void PrnConSysSed() { PrnOutputVariable("ConSysSed"); }
  void PrnConLiqSed() { PrnOutputVariable("ConLiqSed"); }
  void PrnCntSorSed() { PrnOutputVariable("CntSorSed"); }
  void PrnCntSedTgt() { PrnOutputVariable("CntSedTgt"); }
  void PrnConLiqSedTgt() { PrnOutputVariable("ConLiqSedTgt"); }
  void PrnCntSorSedTgt() { PrnOutputVariable("CntSorSedTgt"); }
  void PrnAmaWatLay() { PrnOutputVariable("AmaWatLay"); }
  void PrnAmaLiqWatLay() { PrnOutputVariable("AmaLiqWatLay"); }
  void PrnAmaSorSusSol() { PrnOutputVariable("AmaSorSusSol"); }
  void PrnAmaSorMph() { PrnOutputVariable("AmaSorMph"); }
  void PrnAmaSed() { PrnOutputVariable("AmaSed"); }
  void PrnAmaLiqSed() { PrnOutputVariable("AmaLiqSed"); }
  void PrnAmaSorSed() { PrnOutputVariable("AmaSorSed"); }
  void PrnAmaTraWatLay() { PrnOutputVariable("AmaTraWatLay"); }
  void PrnAmaVolWatLay() { PrnOutputVariable("AmaVolWatLay"); }
  void PrnAmaForWatLay() { PrnOutputVariable("AmaForWatLay"); }
  void PrnAmaSedInWatLay() { PrnOutputVariable("AmaSedInWatLay"); }
  void PrnAmaSedOutWatLay() { PrnOutputVariable("AmaSedOutWatLay"); }
  void PrnAmaDwnWatLay() { PrnOutputVariable("AmaDwnWatLay"); }
  void PrnAmaUpsWatLay() { PrnOutputVariable("AmaUpsWatLay"); }
  void PrnAmaDrfWatLay() { PrnOutputVariable("AmaDrfWatLay"); }
  void PrnAmaAtmDepWatLay() { PrnOutputVariable("AmaAtmDepWatLay"); }
  void PrnAmaDraWatLay() { PrnOutputVariable("AmaDraWatLay"); }
  void PrnAmaRnoWatLay() { PrnOutputVariable("AmaRnoWatLay"); }
  void PrnAmaErrWatLay() { PrnOutputVariable("AmaErrWatLay"); }
  void PrnAmaTraSed() { PrnOutputVariable("AmaTraSed"); }
  void PrnAmaForSed() { PrnOutputVariable("AmaForSed"); }
  void PrnAmaWatLayInSed() { PrnOutputVariable("AmaWatLayInSed"); }
  void PrnAmaWatLayOutSed() { PrnOutputVariable("AmaWatLayOutSed"); }
  void PrnAmaDwnSed() { PrnOutputVariable("AmaDwnSed"); }
  void PrnAmaErsSed() { PrnOutputVariable("AmaErsSed"); }
  void PrnAmaErrSed() { PrnOutputVariable("AmaErrSed"); }

 private:
  // What the bookkeeping reads of the run in this call (balance_in_,
  // renewed).
  BalanceInputs& MakeBalanceInputs();
  void RenewViews(BalanceInputs& in);
  void ListViews(BalanceInputs& in);
  void TakeLoopConstants(BalanceInputs& in);
  TargetLayer MakeTargetLayer();
  bool SedimentHoldsSubstance();
  bool FormsInSediment();
  IntegralSources MakeIntegralSources();
  void UpdateTargetLayer(bool all);
  void KeepSorbedContent(const BalanceInputs& in);
  void StartVolumeBalance();
  void CumVolWatStep(const BalanceInputs& in);
  void CumVolWatAlong(const BalanceInputs& in);
  void VolumeBalance();
  void TwaStepEndOrWrite(TwaMonitor& monitor, Task task,
                         const std::vector<std::unique_ptr<mu::TextFile>>& files);
  void UpdateStretchMeans();
  void BuildOutputVariables();
  // The run fits the exposure files and the summary periods (input errors
  // otherwise).
  void CheckExposureTables();

  RunContext& run_;
  MassBalance balance_;
  ConcentrationIntegrals integrals_;
  YearlyMaxima maxima_;
  std::unique_ptr<ExposureOutputs> exposure_;
  SummaryReportFrame report_;
  std::vector<OutputVariable> variables_;
  // The variables by name (the first of a name), formed with them.
  std::map<std::string, std::size_t, std::less<>> variable_index_;
  // The variable after the one printed last (PrnOutputVariable).
  std::size_t next_variable_ = 0;
  // The flag pair of ConLiqWatLayCur; it holds no values.
  SegCompoundVal con_liq_wat_lay_cur_flags_;
  // The error of the last water-volume balance (m3).
  double vol_err_wat_lay_ = 0.0;
  double max_rel_vol_err_wat_lay_ = 0.0;
  bool sed_props_ = false;
  // The deposition of compound 1 per segment for the view, sized once.
  std::vector<double> flm_atm_dep_;
  // The view holds what stays as it is through the substance loop.
  bool wl_known_ = false;
  // The substance module's containers of the process rates and fluxes: they
  // live as long as the module, their values change.
  struct ProcessContainers {
    const SegCompoundVal *RatTraWatLay = nullptr, *RatForWatLay = nullptr, *FlmVol = nullptr,
                         *FlmWatLaySed = nullptr;
    const LaySegCompoundVal *RatTraSed = nullptr, *RatForSed = nullptr, *FlmSed = nullptr;
  };
  ProcessContainers processes_;
  // The target layer's layer count and thickness, once read.
  bool target_known_ = false;
  int target_layers_ = 0;
  double target_thickness_ = 0.0;
  // The target layer with the layer properties, once they are read.
  TargetLayer target_;
  bool target_complete_ = false;
  std::optional<bool> forms_in_sediment_;  // once the table is read
  BalanceInputs balance_in_;
  // The renewals of the views of balance_in_ that show no values yet; each
  // tells whether its view now does.
  std::vector<std::function<bool()>> pending_views_;
  bool views_listed_ = false;
  // The sorbed contents of the two ends at the end of the last booked step.
  KeptSorbedContent sorbed_end_;
};

}  // namespace fate
