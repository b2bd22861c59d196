// The substance behaviour as the core calls it: the services that the
// substance dispatcher strings together (sorption, transformation,
// dispersion, volatilisation, entry fluxes, the water-layer and sediment
// solvers), the choice of the calculation time step, and the concentration
// state that the outputs and profiles read.
//
// The module owns the concentration state and, once the compounds are known,
// one object of each substance process and the water-layer solver; it hands
// them views of the water system built from the run's modules.
#pragma once

#include <memory>
#include <span>

#include "fate/core/containers.h"
#include "fate/substance/concentration_state.h"

namespace fate {

class RunContext;
class WaterLayerSolver;
struct WaterLayerSystem;
struct WaterLayerCompound;
class SedimentSolver;
struct SedimentSystem;
struct SedimentCompound;
struct SedimentView;
class Sorption;
class SorptionInputs;
class TransformationInputs;
class VolatilisationInputs;
class FormationTable;

class SubstanceModule {
 public:
  explicit SubstanceModule(RunContext& run);
  ~SubstanceModule();
  SubstanceModule(const SubstanceModule&) = delete;
  SubstanceModule& operator=(const SubstanceModule&) = delete;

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
  // The exchange flux across the sediment surface as the water layer sees
  // it (FlmWatLaySed) and the flux densities at the sediment's outer
  // boundaries (FlmSed), in one pass.
  void CalcFlmSedBou();

  // The calls that every calculation step makes one after the other, each
  // pair in one call: the volatilisation flux with the transformation and
  // formation rates of the water layer and the sediment (CalcFlmVol,
  // CalcRatForWatLay, CalcRatForSed); the dispersion coefficients of the
  // start and of the end of the step (CalcCofDisPhsOld, CalcCofDisPhs); the
  // outflow with the sediment's boundary fluxes (CalcFlmWatLay,
  // CalcFlmSedBou); the total concentrations of the water layer and of the
  // sediment (CalcConSysWatLay, CalcConSysSed).
  void CalcRatesOfStep();
  void CalcCofDisPhsOfStep();
  void CalcFlmBouOfStep();
  void CalcConSysOfStep();
  void CalcFlmAtmDep();
  void CalcFlmLatEntInc(int NumStp, int OptLoa);
  void CalcFlmLatEntWgt(int iStp, int OptLoa);
  void CalcAmaLatEnt();

  // Printers of the lateral entry fluxes (g.m-2.hr-1).
  void PrnFlmDra();
  void PrnFlmRnf();
  void PrnFlmErs();

  // Concentrations (g.m-3).
  double ConLiqWatLay(int iSeg, int iCmp) { return con_.ConLiqWatLay(iSeg, iCmp); }
  double ConSysWatLay(int iSeg, int iCmp) { return con_.ConSysWatLay(iSeg, iCmp); }
  double ConSysSed(int iLay, int iSeg, int iCmp) { return con_.ConSysSed(iLay, iSeg, iCmp); }
  double ConLiqSed(int iLay, int iSeg, int iCmp) { return con_.ConLiqSed(iLay, iSeg, iCmp); }
  SegCompoundVal& ConLiqWatLayVal() { return con_.ConLiqWatLay_; }
  LaySegCompoundVal& ConSysSedVal() { return con_.ConSysSed_; }
  LaySegCompoundVal& ConLiqSedVal() { return con_.ConLiqSed_; }
  ConcentrationState& Con() { return con_; }

  // Outflow flux density at the downstream end (g.m-2.s-1, entry NumSeg) and
  // the exchange flux across the sediment surface (g.m-2.s-1, positive into
  // the water layer) of segment seg.
  double FlmWatLay(int seg, int cmp) { return seg == 0 ? 0.0 : FlmWatLay_.Get(seg, cmp); }
  double FlmWatLaySed(int seg, int cmp) { return FlmWatLaySed_.Get(seg, cmp); }
  SegCompoundVal& FlmWatLaySedVal() { return FlmWatLaySed_; }

  // The process rates and fluxes of the current calculation step, as the
  // solvers apply them (the balance books exactly these): transformation and
  // formation rates (g.m-3.s-1), the volatilisation flux density (g.m-2.s-1,
  // negative for a loss) and the sediment boundary fluxes (g.m-2.s-1; layer 1
  // the sediment surface, layer NumLay the lower boundary).
  SegCompoundVal& RatTraWatLayVal();
  SegCompoundVal& RatForWatLayVal();
  SegCompoundVal& FlmVolVal();
  LaySegCompoundVal& RatTraSedVal();
  LaySegCompoundVal& RatForSedVal();
  LaySegCompoundVal& FlmSedVal();
  // Mass fraction of daughter d formed from parent p in the water layer
  // (g.g-1); 0 outside the table.
  double FraPrtDauWat(int p, int d);
  // Concentration of the seepage water entering the sediment from below (g.m-3).
  double ConWatSpg();

  WaterLayerSolver& WaterLayer();
  SedimentSolver& Sediment();
  // Sorption, read by the mass balance of the outputs.
  Sorption& Sor();
  // The water layer as the water-layer solver sees it: a view kept by the
  // module and renewed by every call (valid until the next).
  const WaterLayerSystem& MakeWaterLayerSystem();
  // The water temperature per segment (element i is segment i; a view kept
  // for the run).
  std::span<const double> KeptTemWatSeg();
  // The sediment's properties and temperatures (views kept for the run).
  const SedimentView& KeptSedView();

  // The substance properties as read (the summary report lists them); a
  // property not yet read is read by its first query.
  SorptionInputs& SorptionProperties();
  TransformationInputs& TransformationProperties();
  VolatilisationInputs& VolatilisationProperties();
  // The formation fractions (g.g-1) of the water layer and the sediment, as
  // the transformation read them.
  const FormationTable& FormationWater();
  const FormationTable& FormationSediment();

 private:
  struct Parts;
  // The substance processes, created at the first call.
  Parts& P() { return parts_ ? *parts_ : MakeParts(); }
  Parts& MakeParts();
  // The sediment as the sediment solver and its time-step bound see it (a
  // view kept by the module and renewed by every call, valid until the
  // next), and the process data of compound j.
  const SedimentSystem& MakeSedimentSystem();
  // The process data of compound j for the water-layer solver (valid until
  // the next call), and the same data with only the part that holds for the
  // whole run taken for sure (at its first use).
  const WaterLayerCompound& WaterLayerCompoundOf(int j, const WaterLayerSystem& sys);
  // The upstream parts of the water-layer view (see MakeWaterLayerSystem).
  void ReadUpstreamInputs(WaterLayerSystem& s);
  WaterLayerCompound& WaterLayerCompoundConstants(int j);
  WaterLayerCompound& FormWaterLayerCompoundConstants(int j);
  // Valid until the next call for compound j.
  const SedimentCompound& SedimentCompoundOf(int j);
  // The sediment process data of every compound with its views.
  void FormSedimentCompounds();

  RunContext& run_;
  ConcentrationState con_;
  SegCompoundVal FlmWatLay_, FlmWatLaySed_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace fate
