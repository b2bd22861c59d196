#include "fate/output/output_module.h"

#include <algorithm>

#include "fate/core/fate_run.h"
#include "fate/core/time_series.h"
#include "fate/core/water_time.h"
#include "fate/substance/substance_module.h"

namespace fate {

OutputModule::OutputModule(FateRun& run) : run_(run) {
  for (SegCompoundVal* c :
       {&prn_con_sys_wat_lay_, &prn_con_liq_wat_lay_, &prn_con_liq_wat_lay_cur_})
    c->Bind(run.Dims());
  prn_con_sys_sed_.Bind(run.Dims());
  prn_con_liq_sed_.Bind(run.Dims());
}

void OutputModule::Balance(Task) {}
void OutputModule::SummaryReport(Task) {}
void OutputModule::MonitorPECsw(Task) {}
void OutputModule::MonitorPECsed(Task) {}
void OutputModule::MonitorTWAECsw(Task) {}
void OutputModule::MonitorTWAECsed(Task) {}
void OutputModule::UpdateMaxConcTgt() {}
void OutputModule::UpdateNLAvgConc() {}
void OutputModule::UpdateNLTwaExposureConc(Task) {}
void OutputModule::GetTgtTable() {}
void OutputModule::WriteXpoFile() {}

double OutputModule::AmaWatLay(int) { return 0.0; }
double OutputModule::AmaSed(int) { return 0.0; }

void OutputModule::PrnSegCompound(SegCompoundVal& print, SegCompoundVal& source,
                                  const char* name, bool instantaneous) {
  if (print.PrintChecked && !print.Print) return;
  if (!print.Initialised()) print.Alloc();
  auto values = print.Values();
  auto from = source.Values();
  if (from.size() == values.size()) std::copy(from.begin(), from.end(), values.begin());
  int flag = 0;
  run_.Tsr().PrnSegCompoundVal(run_.TimWat().GetTimWat(), print, name, flag, "(g.m-3)",
                               "(g.m-3)", instantaneous);
}

void OutputModule::PrnLaySegCompound(LaySegCompoundVal& print, LaySegCompoundVal& source,
                                     const char* name) {
  if (print.PrintChecked && !print.Print) return;
  if (!print.Initialised()) print.Alloc();
  auto values = print.Values();
  auto from = source.Values();
  if (from.size() == values.size()) std::copy(from.begin(), from.end(), values.begin());
  int flag = 0;
  run_.Tsr().PrnLaySegCompoundVal(run_.TimWat().GetTimWat(), print, name, flag, "(g.m-3)",
                                  "(g.m-3)");
}

void OutputModule::PrnConSysWatLay() {
  PrnSegCompound(prn_con_sys_wat_lay_, run_.Sub().ConSysWatLayVal(), "ConSysWatLay", false);
}
void OutputModule::PrnConLiqWatLay() {
  PrnSegCompound(prn_con_liq_wat_lay_, run_.Sub().ConLiqWatLayVal(), "ConLiqWatLay", false);
}
void OutputModule::PrnConLiqWatLayCur() {
  PrnSegCompound(prn_con_liq_wat_lay_cur_, run_.Sub().ConLiqWatLayVal(), "ConLiqWatLayCur",
                 true);
}
void OutputModule::PrnConSysSed() {
  PrnLaySegCompound(prn_con_sys_sed_, run_.Sub().ConSysSedVal(), "ConSysSed");
}
void OutputModule::PrnConLiqSed() {
  PrnLaySegCompound(prn_con_liq_sed_, run_.Sub().ConLiqSedVal(), "ConLiqSed");
}

}  // namespace fate
