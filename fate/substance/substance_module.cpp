#include "fate/substance/substance_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fate/core/compounds.h"
#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/core/warnings.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/loadings_module.h"
#include "fate/substance/process_constants.h"
#include "fate/substance/sediment_solver.h"
#include "fate/substance/sediment_time_step.h"
#include "fate/substance/substance_inputs.h"
#include "fate/substance/substance_processes.h"
#include "fate/substance/time_step.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/flow.h"
#include "fate/watersystem/hydrology_driver.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/sediment_exchange.h"
#include "fate/watersystem/sediment_module.h"
#include "fate/watersystem/sediment_properties.h"

namespace fate {

namespace {
inline std::size_t U(int i) { return static_cast<std::size_t>(i); }
}  // namespace

// The substance processes of the run, created once the compounds are known.
struct SubstanceModule::Parts {
  Parts(RunContext& run, ConcentrationState& con)
      : rec(run.Input(), Names(run), MolMas(run)),
        sorIn(rec), traIn(rec), volIn(rec), disIn(rec), difIn(rec),
        sor(sorIn, con, run.Dims()),
        tra(traIn, rec, con, run.Dims()),
        vol(volIn, rec, con, run.Dims()),
        dis(disIn, run.Dims()),
        dif(difIn, con, run.Dims()),
        wat(run.Dims(), con, run.Hyd().Coefficients()),
        sed(run.Dims(), con, run.Sed().Coefficients()),
        china(run.ContainsChina()) {
    wat.SetWarningSink([&run](const mu::ErrorRecord& r) { run.Warn().Warn(r); });
  }
  static std::vector<std::string> Names(RunContext& run) {
    std::vector<std::string> n;
    for (int i = 1; i <= run.Cmp().NumCompounds(); ++i) n.push_back(run.Cmp().CompoundName(i));
    return n;
  }
  static std::vector<double> MolMas(RunContext& run) {
    std::vector<double> m;
    for (int i = 1; i <= run.Cmp().NumCompounds(); ++i) m.push_back(run.Cmp().MolMas(i));
    return m;
  }

  CompoundRecords rec;
  SorptionInputs sorIn;
  TransformationInputs traIn;
  VolatilisationInputs volIn;
  DispersionInputs disIn;
  SedimentDiffusionInputs difIn;
  Sorption sor;
  Transformation tra;
  Volatilisation vol;
  Dispersion dis;
  SedimentDiffusion dif;
  WaterLayerSolver wat;
  SedimentSolver sed;
  // The edition contains "China" (it is read at the start of the run).
  const bool china;
  TimeStepCriterion crit;
  // The process data of a compound as the water-layer limit takes them.
  WaterLayerCompound critCmp;
  SedimentStepCriterion sedCrit;
  bool areaSedErsDone = false;
  double timStpMax = 0.0;
  double conSysWatIni = 0.0;
  // Inputs of the water body that only some configurations read.
  bool upsRead = false, drfUpsRead = false;
  double ratAreaUpsApp = 0.0, fraMetForDrfUps = 0.0, fraMetForDraRnfUps = 0.0;
  double areaUpsWatCrs = 0.0;
  int optUpsInp = 2;
  // Per-segment work arrays (element i is segment i), sized once.
  std::vector<double> delX, conSedTop, atmDep;
  // The water-layer view, renewed in place by every MakeWaterLayerSystem;
  // the parts that hold for the whole run (edition, options, suspended
  // solids, macrophytes, the first sediment layer, the views of the arrays)
  // are taken at the first.
  bool sysConstDone = false;
  WaterLayerSystem sysConst;
  // The views of the sediment's seepage and perimeters at its boundaries
  // (empty without layers), whether the pond's surface follows the flow,
  // and whether the upstream inputs are read for good.
  std::span<const double> sysSpgBou, sysSedBou;
  bool sysPondVariable = false;
  bool sysUpstreamKnown = false;
  // The water layer as the sorption sees it: formed for good once the
  // water-layer view holds the run's constants; only the perimeter renewed.
  bool watViewDone = false;
  WaterLayerView watView;
  // The water temperature per segment (a view kept for the run).
  std::span<const double> temWatSeg;
  // The process data of every compound (element j-1 is compound j): the
  // parts that hold for the whole run are taken at its first use, the rest
  // is renewed by every WaterLayerCompoundOf.
  std::vector<WaterLayerCompound> cmpConst;
  // The sediment view, renewed in place by every MakeSedimentSystem: the
  // parts that hold for the whole run (dimensions, grid, properties,
  // perimeters, options, erosion layers) are taken at the first.
  bool sedSysDone = false;
  SedimentSystem sedSys;
  // The sediment process data of every compound (element j-1 is compound
  // j): the parts that hold for the whole run (isotherm, seepage water,
  // dispersion lengths) taken at the first SedimentCompoundOf, the others
  // renewed by every call.
  std::vector<SedimentCompound> sedCmp;
  // The views of sedCmp are formed for good (the formation rates exist).
  bool sedCmpViewsDone = false;
  // The sediment's properties and temperatures, and its boundaries, as the
  // processes see them: views formed at their first use (the arrays keep
  // their storage for the whole run); only the drained width is renewed.
  bool sedViewDone = false, sedBouDone = false;
  SedimentView sedView;
  SedimentBoundaryView sedBou;
  // Eroded mass enters the sediment (variable flow with PRZM coupling).
  bool sedErs = false;
};

SubstanceModule::SubstanceModule(RunContext& run)
    : run_(run), con_(run.Dims()), FlmWatLay_(run.Dims()), FlmWatLaySed_(run.Dims()) {}

SubstanceModule::~SubstanceModule() = default;

SubstanceModule::Parts& SubstanceModule::MakeParts() {
  parts_ = std::make_unique<Parts>(run_, con_);
  return *parts_;
}

WaterLayerSolver& SubstanceModule::WaterLayer() { return P().wat; }
SedimentSolver& SubstanceModule::Sediment() { return P().sed; }
Sorption& SubstanceModule::Sor() { return P().sor; }
SorptionInputs& SubstanceModule::SorptionProperties() { return P().sorIn; }
TransformationInputs& SubstanceModule::TransformationProperties() { return P().traIn; }
VolatilisationInputs& SubstanceModule::VolatilisationProperties() { return P().volIn; }
const FormationTable& SubstanceModule::FormationWater() { return P().tra.FraPrtDauWat(); }
const FormationTable& SubstanceModule::FormationSediment() { return P().tra.FraPrtDauSed(); }

SegCompoundVal& SubstanceModule::RatTraWatLayVal() { return P().tra.RatTraWatLay_; }
SegCompoundVal& SubstanceModule::RatForWatLayVal() { return P().tra.RatForWatLay_; }
SegCompoundVal& SubstanceModule::FlmVolVal() { return P().vol.FlmVol_; }
LaySegCompoundVal& SubstanceModule::RatTraSedVal() { return P().tra.RatTraSed_; }
LaySegCompoundVal& SubstanceModule::RatForSedVal() { return P().tra.RatForSed_; }
LaySegCompoundVal& SubstanceModule::FlmSedVal() { return P().dif.FlmSed_; }

double SubstanceModule::FraPrtDauWat(int p, int d) {
  const FormationTable& fra = P().tra.FraPrtDauWat();
  if (p < 1 || d < 1 || p > fra.NumCompounds() || d > fra.NumCompounds()) return 0.0;
  return fra(p, d);
}

double SubstanceModule::ConWatSpg() { return P().dif.ConWatSpg(); }

// ---------------------------------------------------------------- views

namespace {

SedimentView SedView(RunContext& run) {
  auto& props = run.Sed().Properties();
  if (!run.Sed().TemSedLay.Initialised()) run.Sed().TemSedLay.Alloc();
  return SedimentView{props.ThetaSatValues(), props.RhoValues(), props.CntOmValues(),
                      run.Sed().TemSedLay.Values()};
}

std::span<const double> TemWatSegOf(RunContext& run) {
  auto& c = run.Hyd().Flow().TemWatSeg;
  if (!c.Initialised()) c.Alloc();
  return c.Values();
}

std::span<const double> ValuesOf(SegVal& c) {
  if (!c.Initialised()) c.Alloc();
  return c.Values();
}

}  // namespace

std::span<const double> SubstanceModule::KeptTemWatSeg() {
  Parts& p = P();
  if (p.temWatSeg.empty()) p.temWatSeg = TemWatSegOf(run_);
  return p.temWatSeg;
}

const WaterLayerSystem& SubstanceModule::MakeWaterLayerSystem() {
  Parts& p = P();
  auto& hyd = run_.Hyd();
  auto& st = hyd.State();
  auto& flow = hyd.Flow();
  auto& wbd = run_.Wbd();
  const int n = run_.Dims().NumSeg;
  if (p.delX.size() != U(n) + 1) {
    p.delX.assign(U(n) + 1, 0.0);
    for (int i = 1; i < n; ++i) p.delX[U(i)] = wbd.DelX(i);
    st.CalcFacWgtBou(wbd.LenSegValues(), wbd.XValues());
  }
  if (!p.sysConstDone) {
    p.sysConstDone = true;
    WaterLayerSystem& k = p.sysConst;
    k.ConSus = wbd.ConSus();
    k.CntOmSusSol = wbd.CntOmSusSol();
    k.AmaMphWatLay = wbd.AmaMphWatLay();
    k.ConAir = p.volIn.ConAir();
    k.ThetaSatTop = run_.Sed().NumLay() >= 1 ? run_.Sed().ThetaSat(1) : 0.0;
    k.ThiLayTop = run_.Sed().NumLay() >= 1 ? run_.Sed().ThiLay(1) : 0.0;
    k.Len = wbd.Len();
    k.OptFloWat = hyd.OptFloWat();
    k.OptLoa = hyd.OptLoa();
    k.OptWaterSystemType = hyd.OptWaterSystemType();
    k.FOCUS = run_.IsFOCUS();
    k.China = p.china;
    // The arrays of the water body, the hydrology and the flow: a container
    // keeps its storage for the whole run once allocated (its size is the
    // run's number of segments and it is never freed), so the views stay
    // valid.
    k.NumSeg = n;
    k.LenSeg = wbd.LenSegValues();
    k.DelX = p.delX;
    k.FacWgtBou = st.FacWgtBouValues();
    k.AreaCrs = ValuesOf(st.AreaCrs);
    k.AreaCrsOld = ValuesOf(st.AreaCrsOld);
    k.AreaCrsWgt = ValuesOf(st.AreaCrsWgt);
    k.AreaCrsBou = ValuesOf(st.AreaCrsBou);
    k.AreaCrsBouOld = ValuesOf(st.AreaCrsBouOld);
    k.AreaCrsBouWgt = ValuesOf(st.AreaCrsBouWgt);
    k.QBou = ValuesOf(st.QBou);
    k.QBouOld = ValuesOf(st.QBouOld);
    k.QBouWgt = ValuesOf(st.QBouWgt);
    k.WidWatSur = ValuesOf(st.WidWatSur);
    k.WidWatSurWgt = ValuesOf(st.WidWatSurWgt);
    k.CofDisPhs = ValuesOf(flow.CofDisPhs);
    k.CofDisPhsOld = ValuesOf(flow.CofDisPhsOld);
    k.TemWatSeg = KeptTemWatSeg();
    k.LoaDrfSeg = ValuesOf(flow.LoaDrfSeg);
    if (run_.Dims().NumLay >= 1) {
      auto& x = run_.Sed().Exchange();
      p.sysSpgBou = x.FlwWatSpgBouValues();
      p.sysSedBou = x.PerSedBouValues();
    }
    p.sysPondVariable = k.OptFloWat == OptFloWatVariable && k.OptWaterSystemType == OptWaterSystemTypePond;
  }
  WaterLayerSystem& s = p.sysConst;
  s.DelTimDrq = run_.TimWat().DelTimDrq();
  s.TimWat = run_.TimWat().GetTimWat();
  s.PerWet = st.PerWet();
  // The seepage at the sediment surface and below the first layer, and the
  // exchanging perimeter, as the sediment sees them (only a China pond seeps
  // through its surface).
  if (!p.sysSedBou.empty()) {
    s.FlwWatSpgSur = p.sysSpgBou[0];
    s.FlwWatSpgLay1 = p.sysSpgBou[1];
    s.PerSedBouSur = p.sysSedBou[0];
  }
  s.WidFldDra = flow.WidFldDra;
  s.WidFldRnf = flow.WidFldRnf;
  s.FlgAppNL = run_.Loa().FlgAppNL;
  if (p.sysPondVariable) s.AreaSurPnd = hyd.Driver().Flw().AreaSurPnd();
  if (!p.sysUpstreamKnown) ReadUpstreamInputs(s);
  return s;
}

// The upstream catchment and the drift of metabolites formed upstream, read
// where their entries enter; known for good once every input that can enter
// is read.
void SubstanceModule::ReadUpstreamInputs(WaterLayerSystem& s) {
  Parts& p = P();
  auto& hyd = run_.Hyd();
  const bool course = s.OptWaterSystemType == OptWaterSystemTypeWaterCourse;
  const bool variable = s.OptFloWat == OptFloWatVariable;
  const bool upsEnters = variable && course && (s.OptLoa == OptLoaMACRO || s.OptLoa == OptLoaPRZM);
  if (upsEnters && !p.upsRead) {
    p.upsRead = true;
    p.optUpsInp = hyd.OptUpsInp();
    if (p.optUpsInp == OptUpsInpYes) {
      p.areaUpsWatCrs = hyd.Driver().Flw().AreaUpsWatCrs();
      p.ratAreaUpsApp = hyd.Inputs().RatAreaUpsApp();
      p.fraMetForDraRnfUps = hyd.Inputs().FraMetForDraRnfUps();
    }
  }
  s.OptUpsInp = p.optUpsInp;
  s.AreaUpsWatCrs = p.areaUpsWatCrs;
  s.RatAreaUpsApp = p.ratAreaUpsApp;
  // Drift of metabolites formed upstream: FOCUS watercourse only.
  const bool drfEnters = s.FOCUS && course && run_.Dims().NumCompounds > 1;
  if (drfEnters && !p.drfUpsRead) {
    bool formed = false;
    for (int j = 2; j <= run_.Dims().NumCompounds; ++j)
      formed = formed || (p.tra.FraPrtDauWat().NumCompounds() >= j && p.tra.FraPrtDauWat()(1, j) > 0.0);
    if (formed) {
      p.drfUpsRead = true;
      p.ratAreaUpsApp = hyd.Inputs().RatAreaUpsApp();
      p.fraMetForDrfUps = hyd.Inputs().FraMetForDrfUps();
    }
  }
  s.RatAreaUpsApp = p.ratAreaUpsApp;
  s.FraMetForDrfUps = p.fraMetForDrfUps;
  p.sysUpstreamKnown = (!upsEnters || p.upsRead) && (!drfEnters || p.drfUpsRead);
}

// ---------------------------------------------------------------- water layer

void SubstanceModule::CalcConLiqWatLay() {
  Parts& p = P();
  if (!p.wat.Started()) p.conSysWatIni = p.sorIn.ConSysWatIni();
  const WaterLayerSystem& sys = MakeWaterLayerSystem();
  const int n = sys.NumSeg;
  if (p.conSedTop.size() != U(n)) p.conSedTop.assign(U(n), 0.0);
  if (p.atmDep.size() != U(n)) p.atmDep.assign(U(n), 0.0);
  // Two pointers: the callable is held without allocation.
  const WaterLayerCompoundSource source = [this, &sys](int j) -> const WaterLayerCompound& {
    return WaterLayerCompoundOf(j, sys);
  };
  p.wat.CalcConLiqWatLay(sys, source, p.conSysWatIni, run_.Loa().FlgEvtSol, run_.Loa().FlgEvtCof);
}

WaterLayerCompound& SubstanceModule::WaterLayerCompoundConstants(int j) {
  Parts& p = P();
  if (p.cmpConst.size() == U(run_.Dims().NumCompounds) && !p.cmpConst[U(j - 1)].Name.empty())
    return p.cmpConst[U(j - 1)];
  return FormWaterLayerCompoundConstants(j);
}

WaterLayerCompound& SubstanceModule::FormWaterLayerCompoundConstants(int j) {
  Parts& p = P();
  // The properties of the compound, read by its first use, and the
  // coefficients that the run sets before its first step (the diffusion in
  // the first sediment layer) hold for the whole run.
  if (p.cmpConst.size() != U(run_.Dims().NumCompounds))
    p.cmpConst.assign(U(run_.Dims().NumCompounds), WaterLayerCompound{});
  WaterLayerCompound& k = p.cmpConst[U(j - 1)];
  if (k.Name.empty()) {
    k.Name = run_.Cmp().CompoundName(j);
    k.IsoSusSol = p.sorIn.IsoSusSol(j);
    k.CofSorMph = p.sorIn.CofSorMph(j);
    k.CofDifSedTop = run_.Dims().NumLay >= 1 ? p.dif.CofDifSed(1, j) : 0.0;
    k.PreVapRef = p.volIn.PreVapRef(j);
    k.SlbWatRef = p.volIn.SlbWatRef(j);
    k.TemRefSlb = p.volIn.TemRefSlb(j);
    k.MolEntSlb = p.volIn.MolEntSlb(j);
    k.FraPrtDauWatFirst = FraPrtDauWat(1, j);
    // The views of the compound's coefficients, rates and (with variable
    // flow) lateral entries: the containers keep their storage for the
    // whole run once allocated.
    k.CofVol = p.vol.CofVol_.Segments(j);
    k.CofHen = p.vol.CofHen_.Segments(j);
    k.RatForWatLay = p.tra.RatForWatLay_.Segments(j);
    if (run_.Hyd().OptFloWat() == OptFloWatVariable) {
      auto& lat = run_.Loa().Lat();
      k.FlmDraWgt = lat.Dra.Wgt.Segments(j);
      k.FlmRnfWgt = lat.Rnf.Wgt.Segments(j);
    }
  }
  return k;
}

const WaterLayerCompound& SubstanceModule::WaterLayerCompoundOf(int j,
                                                                const WaterLayerSystem& sys) {
  Parts& p = P();
  const int n = sys.NumSeg;
  const bool variable = sys.OptFloWat == OptFloWatVariable;
  // The constants and views stay as they were formed; the rest is renewed.
  WaterLayerCompound& c = WaterLayerCompoundConstants(j);
  c.CofRatTraWat = p.tra.CofRatTraWat(j);
  // The pore water of the first layer at the start of the step: the
  // sediment is solved after the water layer.
  if (con_.ConLiqSed_.Initialised() && run_.Dims().NumLay >= 1) {
    // The columns of the compound lie one after the other, layer 1 first.
    const double* col = con_.ConLiqSed_.Layers(1, j).data();
    const std::size_t numLay = U(run_.Dims().NumLay);
    for (int i = 1; i <= n; ++i) p.conSedTop[U(i - 1)] = col[U(i - 1) * numLay];
  }
  c.ConLiqSedTop = p.conSedTop;
  c.FlmAtmDep = {};
  if (sys.FlgAppNL && j == 1) {
    for (int i = 1; i <= n; ++i) p.atmDep[U(i - 1)] = run_.Loa().FlmAtmDep(i, 1);
    c.FlmAtmDep = p.atmDep;
  }
  c.FlmGrhWgtFirst = variable && sys.OptLoa == OptLoaKIV ? run_.Loa().Lat().Grh.Wgt.Get(1, j) : 0.0;
  c.FlmDraUps = c.FlmRnfUps = 0.0;
  if (variable && sys.OptUpsInp == OptUpsInpYes) {
    auto& lat = run_.Loa().Lat();
    const auto fra = [this](int par, int dau) { return FraPrtDauWat(par, dau); };
    const std::span<const int> rows = lat.Rows.CmpSoil;
    c.FlmDraUps = UpstreamEntryFlux(j, lat.Dra.Wgt.Get(1, j), rows, fra, p.fraMetForDraRnfUps,
                                    [&lat](int par) { return par >= 1 ? lat.Dra.Wgt.Get(1, par) : 0.0; });
    c.FlmRnfUps = UpstreamEntryFlux(j, lat.Rnf.Wgt.Get(1, j), rows, fra, p.fraMetForDraRnfUps,
                                    [&lat](int par) { return par >= 1 ? lat.Rnf.Wgt.Get(1, par) : 0.0; });
  }
  return c;
}

void SubstanceModule::CalcConSysWatLay() {
  Parts& p = P();
  auto& st = run_.Hyd().State();
  WaterLayerView& w = p.watView;
  // The suspended solids and the macrophytes hold for the whole run: the
  // water-layer view keeps them from its first making, and with them the
  // views of the arrays.
  if (!p.watViewDone) {
    const WaterLayerSystem& k = p.sysConst;
    w.ConSus = p.sysConstDone ? k.ConSus : run_.Wbd().ConSus();
    w.CntOmSusSol = p.sysConstDone ? k.CntOmSusSol : run_.Wbd().CntOmSusSol();
    w.AmaMphWatLay = p.sysConstDone ? k.AmaMphWatLay : run_.Wbd().AmaMphWatLay();
    w.AreaCrs = ValuesOf(st.AreaCrs);
    w.TemWatSeg = KeptTemWatSeg();
    p.watViewDone = p.sysConstDone;
  }
  w.PerWet = st.PerWet();
  p.sor.CalcConSysWatLay(w, p.wat.Started() ? &p.wat : nullptr);
}

// Outflow at the downstream end: the discharge per unit cross-section times
// the dissolved concentration and the concentration sorbed on suspended
// solids of the last segment.
void SubstanceModule::CalcFlmWatLay() {
  const int n = run_.Dims().NumSeg;
  if (n < 1) return;
  auto& st = run_.Hyd().State();
  if (!FlmWatLay_.Initialised()) FlmWatLay_.Alloc();
  if (!(st.QBou.Get(0) >= 0.0)) return;
  // The suspended solids as the water-layer view keeps them.
  const bool kept = parts_ && parts_->sysConstDone;
  const double conSus = kept ? parts_->sysConst.ConSus : run_.Wbd().ConSus();
  const double area = st.AreaCrsWgt.Get(n);
  const double q = st.QBouWgt.Get(n);
  // The last segment of every compound: element n-1 of each compound's row.
  SegCompoundVal& liq = con_.ConLiqWatLay_;
  SegCompoundVal& sus = con_.CntSorSusSol_;
  if (!liq.Initialised()) liq.Alloc();
  if (!sus.Initialised()) sus.Alloc();
  const double* cl = liq.Values().data() + (n - 1);
  const double* cs = sus.Values().data() + (n - 1);
  double* flm = FlmWatLay_.Values().data() + (n - 1);
  for (int j = 1; j <= run_.Dims().NumCompounds; ++j, cl += n, cs += n, flm += n) {
    const double mobile = *cl + conSus * *cs;
    *flm = area > 0.0 ? q / area * mobile : 0.0;
  }
}

// ---------------------------------------------------------------- time step

void SubstanceModule::CalcTimStpCal(int& NumStp, double& DelTimDrq) {
  auto& opt = run_.Opt();
  auto& st = run_.Hyd().State();
  const int n = run_.Dims().NumSeg;
  TimStpChoice c;
  if (opt.OptTimStp() == kTimStpInput) {
    c = TimStpOfInput(opt.OptInp(), opt.OptInp() == kDaily ? 600.0 : run_.Wbd().TimStpWat());
  } else if (opt.OptInp() == kDaily) {
    c = TimStpOfInput(kDaily, 600.0);
  } else {
    Parts& p = P();
    if (p.timStpMax == 0.0) p.timStpMax = TimStpMaxOfEdition(run_.IsFOCUS());
    double w = p.timStpMax;
    bool komSedLow = false;
    for (int j = 1; j <= run_.Dims().NumCompounds; ++j) {
      const double kom = p.sorIn.KomSed(j);
      komSedLow = komSedLow || (kom - 0.01 < 0.0 && !(std::fabs(kom - 0.01) < FateTolerance));
    }
    // A water-layer limit at or above tBind leaves the choice as it is: with
    // a weakly sorbing compound the cap of 720 s decides below 720 / 0.98 s,
    // otherwise the edition's maximum. A compound whose limits all lie there
    // (TimStpWatMin) needs no fixed-point iteration.
    const double tBind = komSedLow ? 735.0 : p.timStpMax;
    // The water-layer limit at the hydrology of the start and of the end of
    // the loop step.
    const auto evaluate = [&](SegVal& dep, SegVal& q) {
      for (int i = 1; i <= n; ++i) st.DepWat.Set(i, dep.Get(i));
      st.CalcCrossSections(true);
      for (int i = 0; i <= n; ++i) st.QBou.Set(i, q.Get(i));
      CalcCofDisPhs();
      const WaterLayerSystem& sys = MakeWaterLayerSystem();
      WaterLayerCompound& cmp = p.critCmp;
      for (int j = 1; j <= run_.Dims().NumCompounds; ++j) {
        const WaterLayerCompound& k = WaterLayerCompoundConstants(j);
        cmp.IsoSusSol = k.IsoSusSol;
        cmp.CofSorMph = k.CofSorMph;
        cmp.CofRatTraWat = p.tra.CofRatTraWat(j);
        cmp.CofDifSedTop = k.CofDifSedTop;
        cmp.CofVol = p.vol.CofVol_.Segments(j);
        const std::span<const double> conLiq = con_.ConLiqWatLay_.Segments(j);
        if (p.crit.TimStpWatMin(sys, cmp, conLiq, &p.wat, j) >= tBind) continue;
        p.crit.TimStpWatMax(sys, cmp, conLiq, w, &p.wat, j);
      }
    };
    // The depth moves from the previous record to the new one under the
    // discharges of the new record (the dispatcher holds them over the step).
    evaluate(st.DepWatOld, st.QBouNew);
    // With the same depths at both ends (constant flow) the second look
    // would repeat the first exactly: same hydrology, same limits.
    const auto depOld = ValuesOf(st.DepWatOld), depNew = ValuesOf(st.DepWatNew);
    if (depOld.size() != depNew.size() || n < 1 ||
        std::memcmp(depOld.data() + 1, depNew.data() + 1, U(n) * sizeof(double)) != 0)
      evaluate(st.DepWatNew, st.QBouNew);
    // The sediment limit: the smallest over the compounds. It decides the
    // step only below the water layer's limit (less 2 %) and, with the cap
    // of 720 s, below the cap; a compound whose limit cannot fall so low
    // (TimStpSedMin) needs no look at its columns.
    const double wr = w < 3600.0 ? w - 0.02 * w : w;
    const double binds = komSedLow && wr >= 720.0 ? 720.0 : wr;
    double s = 3600.0;
    if (run_.Dims().NumLay >= 1 && p.sed.Started()) {
      const SedimentSystem& sed = MakeSedimentSystem();
      for (int j = 1; j <= run_.Dims().NumCompounds; ++j) {
        const SedimentCompound& sc = SedimentCompoundOf(j);
        if (p.sedCrit.TimStpSedMin(sed, sc) * (1.0 - 1.0e-9) >= binds) continue;
        s = std::min(s, p.sedCrit.TimStpSedMax(sed, sc, j, con_.ConLiqSed_, &p.sed));
      }
    }
    c = TimStpOfLimits(w, s, komSedLow, p.timStpMax);
  }
  for (int i = 1; i <= n; ++i) st.DepWat.Set(i, st.DepWatOld.Get(i));
  for (int i = 0; i <= n; ++i) st.QBou.Set(i, st.QBouOld.Get(i));
  NumStp = c.NumStp;
  DelTimDrq = c.DelTimDrq;
}

// ---------------------------------------------------------------- processes

void SubstanceModule::CalcLoaDrfSeg() { run_.Loa().CalcLoaDrfSeg(); }

void SubstanceModule::SetConSysSedIni() {
  if (run_.Dims().NumLay < 1) return;
  P().sor.SetConSysSedIni(SedView(run_), run_.Input(), run_.Sed().Grid());
}

void SubstanceModule::CalcCofDifSed() {
  if (run_.Dims().NumLay < 1) return;
  P().dif.CalcCofDifSed(run_.Sed().Properties().CofDifRelValues());
}

void SubstanceModule::CalcFlmVol() { P().vol.CalcFlmVol(KeptTemWatSeg()); }
void SubstanceModule::CalcCofVol() { P().vol.CalcCofVol(KeptTemWatSeg()); }

void SubstanceModule::CalcCofDisPhs() {
  if (!P().dis.Recalculates(false)) return;
  auto& st = run_.Hyd().State();
  auto& flow = run_.Hyd().Flow();
  if (!flow.CofDisPhs.Initialised()) flow.CofDisPhs.Alloc();
  const DispersionHydraulics h{ValuesOf(st.QBou), ValuesOf(st.AreaCrs), ValuesOf(st.AreaCrsBou),
                               ValuesOf(st.WidWatSur), ValuesOf(st.DepWat)};
  P().dis.CalcCofDisPhs(h, run_.Edition(), flow.CofDisPhs, flow.CofDisFis);
}

void SubstanceModule::CalcCofDisPhsOld() {
  if (!P().dis.Recalculates(true)) return;
  auto& st = run_.Hyd().State();
  auto& flow = run_.Hyd().Flow();
  if (!flow.CofDisPhsOld.Initialised()) flow.CofDisPhsOld.Alloc();
  const DispersionHydraulics h{ValuesOf(st.QBouOld), ValuesOf(st.AreaCrsOld),
                               ValuesOf(st.AreaCrsBouOld), ValuesOf(st.WidWatSurOld),
                               ValuesOf(st.DepWatOld)};
  P().dis.CalcCofDisPhsOld(h, run_.Edition(), flow.CofDisPhsOld, flow.CofDisFis);
}

void SubstanceModule::CalcRatForWatLay() { P().tra.CalcRatForWatLay(KeptTemWatSeg()); }

void SubstanceModule::CalcRatForSed() {
  if (run_.Dims().NumLay < 1) return;
  Parts& p = P();
  p.tra.CalcRatForSed(KeptSedView(), p.china);
}

void SubstanceModule::CalcRatesOfStep() {
  Parts& p = P();
  const std::span<const double> tem = KeptTemWatSeg();
  p.vol.CalcFlmVol(tem);
  p.tra.CalcRatForWatLay(tem);
  if (run_.Dims().NumLay >= 1) p.tra.CalcRatForSed(KeptSedView(), p.china);
}

void SubstanceModule::CalcCofDisPhsOfStep() {
  CalcCofDisPhsOld();
  CalcCofDisPhs();
}

void SubstanceModule::CalcFlmBouOfStep() {
  CalcFlmWatLay();
  CalcFlmSedBou();
}

void SubstanceModule::CalcConSysOfStep() {
  CalcConSysWatLay();
  CalcConSysSed();
}

// ---------------------------------------------------------------- sediment

const SedimentView& SubstanceModule::KeptSedView() {
  Parts& p = P();
  if (!p.sedViewDone) {
    p.sedView = SedView(run_);
    p.sedViewDone = true;
  }
  return p.sedView;
}

const SedimentSystem& SubstanceModule::MakeSedimentSystem() {
  Parts& p = P();
  auto& sed = run_.Sed();
  auto& hyd = run_.Hyd();
  SedimentSystem& s = p.sedSys;
  if (!p.sedSysDone) {
    p.sedSysDone = true;
    auto& props = sed.Properties();
    auto& x = sed.Exchange();
    const SedimentGrid& grid = sed.Grid();
    s.NumSeg = run_.Dims().NumSeg;
    s.NumLay = run_.Dims().NumLay;
    s.ThiLay = grid.ThiLayValues();
    s.Z = grid.ZValues();
    s.PerSed = x.PerSedValues();
    s.ThetaSat = props.ThetaSatValues();
    s.Rho = props.RhoValues();
    s.CntOm = props.CntOmValues();
    s.PerSedBou = x.PerSedBouValues();
    s.FlwWatSpgBou = x.FlwWatSpgBouValues();
    s.China = p.china;
    s.Len = run_.Wbd().Len();
    s.OptFloWat = hyd.OptFloWat();
    s.OptLoa = hyd.OptLoa();
    s.OptWaterSystemType = hyd.OptWaterSystemType();
    // Eroded mass reaches the sediment only with variable flow and PRZM coupling.
    if (s.OptFloWat == OptFloWatVariable && s.OptLoa == OptLoaPRZM) {
      if (!p.areaSedErsDone) {
        p.areaSedErsDone = true;
        x.CalcAreaSedErs();
      }
      s.ThiLayErs = x.ThiLayErs();
      s.AreaSedErs = x.AreaSedErs();
    }
  }
  // The step of the water layer, which is also the one of the erosion entry.
  s.DelTimDrqCalc = run_.TimWat().DelTimDrq();
  s.DelTimDrq = s.DelTimDrqCalc;
  s.FlwWatSpg = s.China ? hyd.FlwWatSpg() : 0.0;
  s.WidFldDra = hyd.Flow().WidFldDra;
  s.WidFldErs = hyd.Flow().WidFldErs;
  if (s.OptFloWat == OptFloWatVariable && s.OptLoa == OptLoaPRZM &&
      s.OptWaterSystemType == OptWaterSystemTypePond)
    s.AreaErsSurPnd = hyd.Driver().Flw().AreaErsSurPnd();
  return s;
}

const SedimentCompound& SubstanceModule::SedimentCompoundOf(int j) {
  Parts& p = P();
  if (!p.sedCmpViewsDone) FormSedimentCompounds();
  SedimentCompound& out = p.sedCmp[U(j - 1)];
  out.CofRatTraSed = p.tra.CofRatTraSed(j);
  return out;
}

void SubstanceModule::FormSedimentCompounds() {
  Parts& p = P();
  const int numSeg = run_.Dims().NumSeg, numLay = run_.Dims().NumLay;
  if (p.sedCmp.empty()) {
    p.sedCmp.resize(U(std::max(run_.Dims().NumCompounds, 0)));
    p.sedErs = run_.Hyd().OptFloWat() == OptFloWatVariable && run_.Hyd().OptLoa() == OptLoaPRZM;
    for (int i = 1; i <= run_.Dims().NumCompounds; ++i) {
      SedimentCompound& k = p.sedCmp[U(i - 1)];
      k.IsoSed = p.sorIn.IsoSed(i);
      k.ConWatSpg = p.dif.ConWatSpg();
      k.LenDisSedLiq = p.dif.LenDisSedLiq(run_.Input(), run_.Sed().Grid());
    }
  }
  // The views of the coefficients, formation rates and erosion fluxes: a
  // container keeps its storage for the whole run once allocated, so they
  // are formed for good once the formation rates exist.
  const bool rates = p.tra.RatForSed_.Initialised();
  const std::size_t block = U(numSeg) * U(numLay);
  for (int i = 1; i <= run_.Dims().NumCompounds; ++i) {
    SedimentCompound& k = p.sedCmp[U(i - 1)];
    k.CofDifSed = p.dif.CofDifSed_.Layers(i);
    k.RatForSed = {};
    if (rates)
      k.RatForSed = std::span<const double>(p.tra.RatForSed_.Values()).subspan(U(i - 1) * block, block);
    k.FlmErsWgt = {};
    if (p.sedErs) k.FlmErsWgt = run_.Loa().Lat().Ers.Wgt.Segments(i);
  }
  p.sedCmpViewsDone = rates;
}

void SubstanceModule::CalcConLiqSed() {
  if (run_.Dims().NumLay < 1) {
    if (!con_.ConLiqSed_.Initialised()) con_.ConLiqSed_.Alloc();
    return;
  }
  Parts& p = P();
  const SedimentSystem& sys = MakeSedimentSystem();
  p.sed.CalcConLiqSed(sys, [this](int j) -> const SedimentCompound& { return SedimentCompoundOf(j); });
}

void SubstanceModule::CalcConSysSed() {
  if (!con_.ConSysSed_.Initialised()) con_.ConSysSed_.Alloc();
  if (run_.Dims().NumLay < 1) return;
  Parts& p = P();
  p.sor.CalcConSysSed(KeptSedView(), &p.sed);
}

// The exchange across the sediment surface per m2 of exchanging area as the
// water layer sees it: seepage carries the water-layer concentration
// downward and the pore water of the top layer upward (nothing upward in the
// China edition); diffusion runs down the gradient to the middle of the top
// layer. With it, in the same pass, the sediment's boundary fluxes.
void SubstanceModule::CalcFlmSedBou() {
  if (!FlmWatLaySed_.Initialised()) FlmWatLaySed_.Alloc();
  if (run_.Dims().NumLay < 1) return;
  Parts& p = P();
  if (!p.sedBouDone) {
    // Views of arrays that keep their storage for the whole run.
    auto& sed = run_.Sed();
    auto& x = sed.Exchange();
    p.sedBou = SedimentBoundaryView{0.0, x.FlwWatSpgBouValues(), x.PerSedBouValues(),
                                    sed.Properties().ThetaSatValues(), sed.Grid().ThiLayValues(),
                                    x.PerSedValues()};
    p.sedBouDone = true;
  }
  p.sedBou.WidFldDra = run_.Hyd().Flow().WidFldDra;
  p.dif.CalcFlmSed(p.sedBou, p.china, &FlmWatLaySed_);
}

void SubstanceModule::CalcFlmAtmDep() {
  Parts& p = P();
  auto& wbd = run_.Wbd();
  const double x = run_.Hyd().Inputs().XCrpWatSysMid(wbd.WidWatSys(), wbd.SloSidWatSys(),
                                                      wbd.DepWatSysBot());
  run_.Loa().CalcFlmAtmDep(p.volIn.PreVapRef(1), p.volIn.MolEntVap(1), p.volIn.TemRefVap(1), x);
}

void SubstanceModule::CalcFlmLatEntInc(int NumStp, int OptLoa) {
  run_.Loa().CalcFlmLatEntInc(NumStp, OptLoa);
}
void SubstanceModule::CalcFlmLatEntWgt(int iStp, int OptLoa) {
  run_.Loa().CalcFlmLatEntWgt(iStp, OptLoa);
}
void SubstanceModule::CalcAmaLatEnt() { run_.Loa().CalcAmaLatEnt(); }

void SubstanceModule::PrnFlmDra() { run_.Loa().PrintFlmDra(); }
void SubstanceModule::PrnFlmRnf() { run_.Loa().PrintFlmRnf(); }
void SubstanceModule::PrnFlmErs() { run_.Loa().PrintFlmErs(); }

}  // namespace fate
