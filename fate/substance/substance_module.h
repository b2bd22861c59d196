// The substance behaviour as the core calls it: the services that the
// substance dispatcher strings together (sorption, transformation,
// dispersion, volatilisation, entry fluxes, the water-layer and sediment
// solvers), the choice of the calculation time step, and the concentration
// state that the outputs and profiles read.
//
// This build has the entries, the concentration state and the choice of the
// calculation time step from the input (TimStpWat); the solvers are filled
// in with the substance kernels. Until then the concentrations stay 0.
#pragma once

#include "fate/core/containers.h"

namespace fate {

class FateRun;

class SubstanceModule {
 public:
  explicit SubstanceModule(FateRun& run);

  // Number and length (s) of the calculation steps of this loop step.
  void CalcTimStpCal(int& NumStp, double& DelTimDrq);

  void CalcLoaDrfSeg();
  void SetConSysSedIni();
  void CalcCofDifSed();
  void CalcFlmVol();
  void CalcCofVol();
  void CalcCofDisPhs();
  void CalcCofDisPhsOld();
  void CalcRatForWatLay();
  void CalcRatForSed();
  void CalcConLiqWatLay();
  void CalcConLiqSed();
  void CalcConSysWatLay();
  void CalcConSysSed();
  void CalcFlmWatLay();
  void CalcFlmWatLaySed();
  void CalcFlmSed();
  void CalcFlmAtmDep();
  void CalcFlmLatEntInc(int NumStp, int OptLoa);
  void CalcFlmLatEntWgt(int iStp, int OptLoa);
  void CalcAmaLatEnt();

  // Printers of the lateral entry fluxes (g.m-2.hr-1).
  void PrnFlmDra() {}
  void PrnFlmRnf() {}
  void PrnFlmErs() {}

  // Concentrations (g.m-3).
  double ConLiqWatLay(int iSeg, int iCmp) { return ConLiqWatLay_.Get(iSeg, iCmp); }
  double ConSysWatLay(int iSeg, int iCmp) { return ConSysWatLay_.Get(iSeg, iCmp); }
  double ConSysSed(int iLay, int iSeg, int iCmp) { return ConSysSed_.Get(iLay, iSeg, iCmp); }
  double ConLiqSed(int iLay, int iSeg, int iCmp) { return ConLiqSed_.Get(iLay, iSeg, iCmp); }
  SegCompoundVal& ConLiqWatLayVal() { return ConLiqWatLay_; }
  SegCompoundVal& ConSysWatLayVal() { return ConSysWatLay_; }
  LaySegCompoundVal& ConSysSedVal() { return ConSysSed_; }
  LaySegCompoundVal& ConLiqSedVal() { return ConLiqSed_; }

 private:
  FateRun& run_;
  SegCompoundVal ConLiqWatLay_, ConSysWatLay_;
  LaySegCompoundVal ConSysSed_, ConLiqSed_;
};

}  // namespace fate
