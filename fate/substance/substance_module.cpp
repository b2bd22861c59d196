#include "fate/substance/substance_module.h"

#include "fate/core/fate_run.h"
#include "fate/core/options.h"
#include "fate/core/water_body.h"

namespace fate {

SubstanceModule::SubstanceModule(FateRun& run) : run_(run) {
  ConLiqWatLay_.Bind(run.Dims());
  ConSysWatLay_.Bind(run.Dims());
  ConSysSed_.Bind(run.Dims());
  ConLiqSed_.Bind(run.Dims());
}

void SubstanceModule::CalcTimStpCal(int& NumStp, double& DelTimDrq) {
  // Daily input: 144 steps of 600 s. Hourly input: steps of TimStpWat.
  if (run_.Opt().OptInp() == kDaily) {
    NumStp = 144;
    DelTimDrq = 600.0;
    return;
  }
  const double step = run_.Wbd().TimStpWat();
  NumStp = static_cast<int>(3600.0 / step);
  if (NumStp < 1) NumStp = 1;
  DelTimDrq = step;
}

void SubstanceModule::CalcLoaDrfSeg() {}
void SubstanceModule::SetConSysSedIni() {}
void SubstanceModule::CalcCofDifSed() {}
void SubstanceModule::CalcFlmVol() {}
void SubstanceModule::CalcCofVol() {}
void SubstanceModule::CalcCofDisPhs() {}
void SubstanceModule::CalcCofDisPhsOld() {}
void SubstanceModule::CalcRatForWatLay() {}
void SubstanceModule::CalcRatForSed() {}
void SubstanceModule::CalcConLiqWatLay() {
  if (!ConLiqWatLay_.Initialised()) ConLiqWatLay_.Alloc();
}
void SubstanceModule::CalcConLiqSed() {
  if (!ConLiqSed_.Initialised()) ConLiqSed_.Alloc();
}
void SubstanceModule::CalcConSysWatLay() {
  if (!ConSysWatLay_.Initialised()) ConSysWatLay_.Alloc();
}
void SubstanceModule::CalcConSysSed() {
  if (!ConSysSed_.Initialised()) ConSysSed_.Alloc();
}
void SubstanceModule::CalcFlmWatLay() {}
void SubstanceModule::CalcFlmWatLaySed() {}
void SubstanceModule::CalcFlmSed() {}
void SubstanceModule::CalcFlmAtmDep() {}
void SubstanceModule::CalcFlmLatEntInc(int, int) {}
void SubstanceModule::CalcFlmLatEntWgt(int, int) {}
void SubstanceModule::CalcAmaLatEnt() {}

}  // namespace fate
