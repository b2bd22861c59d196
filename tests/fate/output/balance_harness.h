// A water body with its sediment, driven step by step through the
// water-layer and sediment solvers and booked by the mass balance, in the
// order of the substance dispatcher: process fluxes from the state at the
// start of the step, the water layer, the sediment, the total
// concentrations, then the bookkeeping. The fluxes are computed here with the
// same kernels the substance processes use.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fate/output/mass_balance.h"
#include "fate/substance/concentration_state.h"
#include "fate/substance/sediment_solver.h"
#include "fate/substance/sorption.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/hydrology_state.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "lib/error.h"
#include "tests/support/solver_views.h"

namespace baltest {

using fate::FreundlichIsotherm;

// Data of one compound as Harness reads it through C(k). The isotherms are built with a reference
// concentration of 1 (IsoSus, IsoSed), and compound 1 is the only parent: later compounds form
// from its transformation at FraFromParent.
struct Compound {
  double KomSusSol = 0.0;     // m3.g-1 per kg.kg-1 organic matter
  double KomSed = 0.0;
  double ExpFre = 1.0;        // Freundlich exponent of both isotherms (ConLiqRef 1 g.m-3)
  double CofSorMph = 0.0;     // m3.g-1
  double CofRatTraWat = 0.0;  // s-1
  double CofRatTraSed = 0.0;  // s-1
  double CofVol = 0.0;        // m.s-1
  double CofDifSed = 0.0;     // m2.s-1 in the pore water
  double FraFromParent = 0.0; // g formed per g of compound 1 transformed
  // Copied unchanged into the flux arrays of every segment when the Harness is built, so each
  // segment receives the same field flux.
  double FlmDra = 0.0;        // g.m-2.s-1 of field, every segment
  double FlmRnf = 0.0;
  double FlmErs = 0.0;
  // Only compound 1's value reaches the first solve. It is passed as the start concentration of
  // the water layer.
  double ConSysWatIni = 0.0;  // g.m-3, dissolved at the start
  double ConLiqSedIni = 0.0;  // g.m-3 of pore water at the start
};

// A uniform channel: every segment and every layer gets the same geometry. With the defaults that
// is 5 × 20 m = 100 m long, with a cross-section of 1 m × 0.3 m = 0.3 m2.
struct Scenario {
  int NumSeg = 5;
  int NumLay = 4;
  double LenSeg = 20.0, Wid = 1.0, Dep = 0.3, Q = 0.002;  // m, m3.s-1
  double ConSus = 15.0, CntOmSusSol = 0.09, AmaMphWatLay = 10.0, CntOmSed = 0.05;
  double ThiLay = 0.01, ThetaSat = 0.6, Rho = 0.8e6;
  // Its sign picks the concentration that seepage carries across the water–sediment boundary in
  // Step. At 0 or above it carries the water layer's; below 0 it carries the top pore water's.
  double FlwWatSpg = 0.0;      // m3.m-2.s-1 at every sediment boundary
  double WidFldDra = 0.0, WidFldRnf = 0.0, WidFldErs = 0.0;
  double AreaSurPnd = 0.0, AreaErsSurPnd = 0.0;  // m2, pond
  double AreaUpsWatCrs = 0.0, RatAreaUpsApp = 0.0, FraMetForDraRnfUps = 0.0, FraMetForDrfUps = 0.0;
  int OptFloWat = 1, OptLoa = 1, OptUpsInp = 2, OptWaterSystemType = 2;
  bool FOCUS = true;
  // The length of each Step. It goes to both solvers and to the balance.
  double DelTimDrq = 600.0;
  // One compound by default. dims.NumCompounds is the size of this vector.
  std::vector<Compound> Cmp{Compound{}};
};

// Drives the water-layer and sediment solvers one step at a time and books each step in a
// MassBalance. The tests read the booked terms against MassWat and MassSed.
class Harness {
 public:
  // The member initialisers run in declaration order: set, dims, con, the coefficients, then the
  // solvers that take them, then balance. dims is sized from set, so set must stay declared first.
  explicit Harness(Scenario s)
      : set(std::move(s)),
        dims{set.NumSeg, set.NumLay, static_cast<int>(set.Cmp.size())},
        con(dims), wcoef(dims), scoef(dims), wat(dims, con, wcoef), sed(dims, con, scoef),
        balance(dims) {
    const int n = set.NumSeg, nl = set.NumLay, nc = dims.NumCompounds;
    // One-based vectors with an unused slot 0, so that n segments need n+1 entries. Q uses slot 0
    // as the upstream boundary of boundaries 0..n.
    const auto seg = [&](double v) { return std::vector<double>(static_cast<std::size_t>(n) + 1, v); };
    const auto lay = [&](double v) { return std::vector<double>(static_cast<std::size_t>(nl) + 1, v); };
    LenSeg = seg(set.LenSeg);
    // Slot 0 of LenSeg is not a segment and gets no length.
    LenSeg[0] = 0.0;
    DelX = seg(set.LenSeg);
    FacWgtBou = seg(0.5);
    Area = seg(set.Wid * set.Dep);
    Q = seg(set.Q);
    Wid = seg(set.Wid);
    CofDis = seg(0.1);
    Tem = seg(293.15);
    LoaDrf = seg(0.0);
    ThiLay = lay(set.ThiLay);
    Z = lay(0.0);
    // Layer centres below the sediment surface. With ThiLay 0.01 m, layer 1 lies at -0.005 m and
    // layer 4 at -0.035 m.
    for (int i = 1; i <= nl; ++i) Z[U(i)] = -(i - 0.5) * set.ThiLay;
    PerSed = lay(set.Wid);
    PerSedBou = lay(set.Wid);
    ThetaSat = lay(set.ThetaSat);
    Rho = lay(set.Rho);
    CntOm = lay(set.CntOmSed);
    FlwWatSpgBou = lay(set.FlwWatSpg);
    LenDis = lay(0.01);

    solverviews::Bind(ws, n,
                      {.LenSeg = LenSeg, .DelX = DelX, .FacWgtBou = FacWgtBou, .AreaCrs = Area,
                       .AreaCrsBou = Area, .QBou = Q, .WidWatSur = Wid, .CofDisPhs = CofDis,
                       .TemWatSeg = Tem, .LoaDrfSeg = LoaDrf});
    // Wetted perimeter of the rectangular section: 1 + 2 × 0.3 = 1.6 m. Totals multiplies it by
    // AmaMphWatLay to get the macrophyte mass per metre.
    ws.PerWet = set.Wid + 2.0 * set.Dep;
    ws.ConSus = set.ConSus;
    ws.CntOmSusSol = set.CntOmSusSol;
    ws.AmaMphWatLay = set.AmaMphWatLay;
    ws.FlwWatSpgSur = set.FlwWatSpg;
    ws.FlwWatSpgLay1 = set.FlwWatSpg;
    ws.PerSedBouSur = set.Wid;
    ws.ThetaSatTop = set.ThetaSat;
    ws.ThiLayTop = set.ThiLay;
    ws.WidFldDra = set.WidFldDra;
    ws.WidFldRnf = set.WidFldRnf;
    ws.Len = n * set.LenSeg;
    ws.AreaSurPnd = set.AreaSurPnd;
    ws.AreaUpsWatCrs = set.AreaUpsWatCrs;
    ws.RatAreaUpsApp = set.RatAreaUpsApp;
    ws.FraMetForDrfUps = set.FraMetForDrfUps;
    ws.OptFloWat = set.OptFloWat;
    ws.OptLoa = set.OptLoa;
    ws.OptUpsInp = set.OptUpsInp;
    ws.OptWaterSystemType = set.OptWaterSystemType;
    ws.FOCUS = set.FOCUS;

    ss.NumSeg = n;
    ss.NumLay = nl;
    solverviews::Bind(ss, {.ThiLay = ThiLay, .Z = Z, .PerSed = PerSed, .PerSedBou = PerSedBou,
                           .ThetaSat = ThetaSat, .Rho = Rho, .CntOm = CntOm,
                           .FlwWatSpgBou = FlwWatSpgBou});
    ss.WidFldDra = set.WidFldDra;
    ss.WidFldErs = set.WidFldErs;
    ss.Len = n * set.LenSeg;
    ss.AreaErsSurPnd = set.AreaErsSurPnd;
    ss.AreaSedErs = set.Wid * set.ThiLay;
    ss.ThiLayErs = 1;
    ss.OptFloWat = set.OptFloWat;
    ss.OptLoa = set.OptLoa;
    ss.OptWaterSystemType = set.OptWaterSystemType;

    // Flat arrays ordered compound-major. SC indexes the per-segment ones and LSC the per-layer
    // ones.
    for (auto* c : {&RatTraWatLay, &RatForWatLay, &FlmVol, &FlmWatLaySed, &FlmWatLay, &FlmDraWgt,
                    &FlmRnfWgt, &FlmErsWgt, &CntSorSusSolOld})
      *c = std::vector<double>(static_cast<std::size_t>(n * nc), 0.0);
    for (auto* c : {&RatTraSed, &RatForSed, &FlmSed})
      *c = std::vector<double>(static_cast<std::size_t>(n * nl * nc), 0.0);
    CofDifSedCol = std::vector<double>(static_cast<std::size_t>(nl), 0.0);
    for (int k = 1; k <= nc; ++k)
      for (int s = 1; s <= n; ++s) {
        FlmDraWgt[SC(s, k)] = C(k).FlmDra;
        FlmRnfWgt[SC(s, k)] = C(k).FlmRnf;
        FlmErsWgt[SC(s, k)] = C(k).FlmErs;
      }

    // The start state: dissolved concentrations in water and pore water.
    for (auto* c : {&con.ConLiqWatLay_, &con.ConLiqWatLayOld_, &con.ConLiqWatLayNew_,
                    &con.ConLiqWatLayPrv_, &con.ConSysWatLay_, &con.CntSorMph_,
                    &con.CntSorSusSol_})
      c->Alloc();
    for (auto* c : {&con.ConLiqSed_, &con.ConLiqSedOld_, &con.ConLiqSedNew_, &con.ConSysSed_,
                    &con.CntSorSed_})
      c->Alloc();
    con.ConLiqWatNLAvg_.Alloc();
    for (int k = 1; k <= nc; ++k)
      for (int s = 1; s <= n; ++s)
        for (int l = 1; l <= nl; ++l) con.ConLiqSed_.Set(l, s, k, C(k).ConLiqSedIni);
    // Totals runs before the first solve so the solvers start from total concentrations that match
    // the dissolved ones just set.
    Totals();
    // The first solves, with a step of 0 s as at the initialisation of a run,
    // set the start state: compound 1 dissolved in the water at its initial
    // concentration, the pore water from the sediment's total concentration.
    ws.DelTimDrq = 0.0;
    bool evtSol = false, evtCof = false;
    wat.CalcConLiqWatLay(ws, WaterSource(), C(1).ConSysWatIni, evtSol, evtCof);
    sed.CalcConLiqSed(ss, SedimentSource());
    Totals();
    // The balance's warnings are collected in `warnings` for tests to inspect. The compounds are
    // named Cmp1, Cmp2 and so on.
    balance.SetWarningSink([this](const mu::ErrorRecord& r) { warnings.push_back(r); });
    balance.CompoundName = [](int k) { return "Cmp" + std::to_string(k); };
    // Initialise receives the state after the start solves, so the initial masses are those of the
    // settled start state.
    BalanceInputs in = Inputs();
    balance.Initialise(in);
  }

  // An application: drift loading (g per metre) on every segment, added to
  // the water layer by an event solve and booked by the next step.
  void Drift(double gPerMetre) {
    for (int s = 1; s <= set.NumSeg; ++s) LoaDrf[U(s)] = gPerMetre;
    bool evtSol = true, evtCof = true;
    wat.CalcConLiqWatLay(ws, WaterSource(), 0.0, evtSol, evtCof);
    FlgEvtCof = true;
    Totals();
  }

  // Computes the fluxes from the start-of-step state, then solves the water layer, then the
  // sediment (which sees the new water state), then recomputes the totals, then books. The balance
  // expects this order.
  void Step() {
    const int n = set.NumSeg, nl = set.NumLay, nc = dims.NumCompounds;
    const double dt = set.DelTimDrq;
    ws.DelTimDrq = dt;
    ss.DelTimDrq = ss.DelTimDrqCalc = dt;
    // Fluxes from the state at the start of the step.
    for (int k = 1; k <= nc; ++k)
      for (int s = 1; s <= n; ++s) {
        const double cw = con.ConLiqWatLay(s, k);
        const double c1 = con.ConLiqSed(1, s, k);
        // First-order transformation of the total concentration.
        RatTraWatLay[SC(s, k)] = C(k).CofRatTraWat * con.ConSysWatLay(s, k);
        // Negative sign: volatilisation takes mass out of the water.
        FlmVol[SC(s, k)] = -C(k).CofVol * cw;
        CntSorSusSolOld[SC(s, k)] = con.CntSorSusSol(s, k);
        const double q0 = set.FlwWatSpg;
        // Seepage part of the exchange, scaled by WidFldDra / Wid. Its sign follows q0, as set out
        // in Scenario.
        const double adv = q0 >= 0.0 ? (set.WidFldDra / set.Wid) * (-q0) * cw
                                     : (set.WidFldDra / set.Wid) * (-q0) * c1;
        // Adds diffusion across half a layer: distance ThiLay / 2, hence the factor 2. With
        // ThetaSat 0.6 and ThiLay 0.01 m this is 120 × CofDifSed × (c1 − cw).
        FlmWatLaySed[SC(s, k)] =
            adv + 2.0 * set.ThetaSat * C(k).CofDifSed * (c1 - cw) / set.ThiLay;
        // The sediment's entry into layer 1 is the same flux density, keeping both sides of the
        // exchange equal.
        FlmSed[LSC(1, s, k)] = FlmWatLaySed[SC(s, k)];
        FlmWatLay[SC(s, k)] =
            (Q[U(n)] / Area[U(n)]) * (con.ConLiqWatLay(n, k) + set.ConSus * con.CntSorSusSol(n, k));
        for (int l = 1; l <= nl; ++l)
          RatTraSed[LSC(l, s, k)] = C(k).CofRatTraSed * con.ConSysSed(l, s, k);
      }
    // Starts at compound 2 because only compound 1 acts as a parent. Each daughter forms at
    // FraFromParent × the parent's transformation rate in the same cell.
    for (int k = 2; k <= nc; ++k)
      for (int s = 1; s <= n; ++s) {
        RatForWatLay[SC(s, k)] = C(k).FraFromParent * RatTraWatLay[SC(s, 1)];
        for (int l = 1; l <= nl; ++l)
          RatForSed[LSC(l, s, k)] = C(k).FraFromParent * RatTraSed[LSC(l, s, 1)];
      }
    // Not an event solve. FlgEvtCof is passed on as Drift left it.
    bool evtSol = false;
    wat.CalcConLiqWatLay(ws, WaterSource(), 0.0, evtSol, FlgEvtCof);
    sed.CalcConLiqSed(ss, SedimentSource());
    Totals();
    BalanceInputs in = Inputs();
    balance.BookStep(in);
  }

  // Checks at day number 29221, which the balance prints as 03-Jan-1980.
  void Check() { balance.CheckBalance(29221.0); }

  double RelErrWat(int k) { return balance.RelErrWatLay(k); }
  double RelErrSed(int k) { return balance.RelErrSed(k); }

  // Mass of compound k actually present (g), from the solvers' state.
  double MassWat(int k) {
    double m = 0.0;
    for (int s = 1; s <= set.NumSeg; ++s) m += con.ConSysWatLay(s, k) * Area[U(s)] * LenSeg[U(s)];
    return m;
  }
  // Sums each layer's total concentration × PerSed × ThiLay × segment length. With the defaults
  // each cell holds 1 m × 0.01 m × 20 m = 0.2 m3.
  double MassSed(int k) {
    double m = 0.0;
    for (int s = 1; s <= set.NumSeg; ++s)
      for (int l = 1; l <= set.NumLay; ++l)
        m += con.ConSysSed(l, s, k) * PerSed[U(l)] * ThiLay[U(l)] * LenSeg[U(s)];
    return m;
  }

  // Built anew on each call from the current state, so each BookStep sees the concentrations and
  // fluxes of the step it books.
  fate::BalanceInputs Inputs() {
    const int n = set.NumSeg, nl = set.NumLay;
    fate::BalanceInputs in;
    in.NumSeg = n;
    in.NumLay = nl;
    in.NumCompounds = dims.NumCompounds;
    in.DelTimDrq = set.DelTimDrq;
    in.LenSeg = LenSeg;
    in.AreaCrs = Area;
    in.AreaCrsWgt = Area;
    in.WidWatSurWgt = Wid;
    in.QBou = Q;
    in.QBouWgt = Q;
    in.Len = n * set.LenSeg;
    in.ConSus = set.ConSus;
    in.AmaMphWatLay = set.AmaMphWatLay;
    in.PerWet = ws.PerWet;
    in.ThiLay = ThiLay;
    in.PerSed = PerSed;
    in.PerSedBou = PerSedBou;
    in.ThetaSat = ThetaSat;
    in.Rho = Rho;
    // Layers are uniform in this harness, so either index gives the same seepage.
    in.FlwWatSpgBot = nl > 1 ? FlwWatSpgBou[U(nl - 1)] : FlwWatSpgBou[1];
    in.WidFldDra = set.WidFldDra;
    in.WidFldRnf = set.WidFldRnf;
    in.WidFldErs = set.WidFldErs;
    in.AreaSurPnd = set.AreaSurPnd;
    in.AreaErsSurPnd = set.AreaErsSurPnd;
    in.AreaUpsWatCrs = set.AreaUpsWatCrs;
    in.RatAreaUpsApp = set.RatAreaUpsApp;
    in.FraMetForDraRnfUps = set.FraMetForDraRnfUps;
    in.FraMetForDrfUps = set.FraMetForDrfUps;
    in.OptFloWat = set.OptFloWat;
    in.OptWaterSystemType = set.OptWaterSystemType;
    in.OptLoa = set.OptLoa;
    in.OptUpsInp = set.OptUpsInp;
    in.FOCUS = set.FOCUS;
    in.ConSysWatLay = fate::SegCmpView::Of(con.ConSysWatLay_);
    in.ConLiqWatLay = fate::SegCmpView::Of(con.ConLiqWatLay_);
    in.CntSorSusSol = fate::SegCmpView::Of(con.CntSorSusSol_);
    in.CntSorMph = fate::SegCmpView::Of(con.CntSorMph_);
    in.ConSysSed = fate::LaySegCmpView::Of(con.ConSysSed_);
    in.ConLiqSed = fate::LaySegCmpView::Of(con.ConLiqSed_);
    in.CntSorSed = fate::LaySegCmpView::Of(con.CntSorSed_);
    in.ConLiqWatLayPrv = fate::SegCmpView::Of(con.ConLiqWatLayPrv_);
    in.ConLiqSedOld = fate::LaySegCmpView::Of(con.ConLiqSedOld_);
    // Returns the sorbed content that Step saved before the solves, i.e. at the start of the step.
    in.CntSorSusSolOld = [this](int s, int k) { return CntSorSusSolOld[SC(s, k)]; };
    in.RatTraWatLay = {RatTraWatLay, n};
    in.RatForWatLay = {RatForWatLay, n};
    in.FlmVol = {FlmVol, n};
    in.FlmWatLaySed = {FlmWatLaySed, n};
    in.FlmDraWgt = {FlmDraWgt, n};
    in.FlmRnfWgt = {FlmRnfWgt, n};
    in.FlmErsWgt = {FlmErsWgt, n};
    in.RatTraSed = {RatTraSed, nl, n};
    in.RatForSed = {RatForSed, nl, n};
    in.FlmSed = {FlmSed, nl, n};
    // Compound 1 is the parent of every later compound and of no other.
    in.FraPrtDauWat = [this](int p, int d) { return p == 1 && d > 1 ? C(d).FraFromParent : 0.0; };
    in.CmpSoil = CmpSoil;
    in.LoaDrfSeg = LoaDrf;
    return in;
  }

  Scenario set;
  fate::Dimensions dims;
  fate::ConcentrationState con;
  fate::WaterLayerCoefficients wcoef;
  fate::SedimentCoefficients scoef;
  fate::WaterLayerSolver wat;
  fate::SedimentSolver sed;
  fate::MassBalance balance;
  fate::WaterLayerSystem ws;
  fate::SedimentSystem ss;
  std::vector<mu::ErrorRecord> warnings;
  // Only compound 1 counts as a soil compound for the upstream entries.
  std::vector<int> CmpSoil{1};
  // Set by Drift and then passed to each regular solve.
  bool FlgEvtCof = false;

 private:
  using BalanceInputs = fate::BalanceInputs;
  static std::size_t U(int i) { return static_cast<std::size_t>(i); }
  // Example with 5 segments: segment 3 of compound 2 maps to 5 + 2 = 7.
  std::size_t SC(int s, int k) const { return U((k - 1) * set.NumSeg + (s - 1)); }
  // Layers run fastest within a segment. Example with 4 layers and 5 segments: layer 2, segment 3,
  // compound 1 maps to (0 + 2) × 4 + 1 = 9.
  std::size_t LSC(int l, int s, int k) const {
    return U(((k - 1) * set.NumSeg + (s - 1)) * set.NumLay + (l - 1));
  }
  const Compound& C(int k) const { return set.Cmp[U(k - 1)]; }

  // Organic-matter coefficient with a reference concentration of 1 and the compound's exponent.
  // The sediment isotherm below is built the same way.
  FreundlichIsotherm IsoSus(int k) const {
    return FreundlichIsotherm::Make(C(k).KomSusSol, 1.0, C(k).ExpFre);
  }
  FreundlichIsotherm IsoSed(int k) const {
    return FreundlichIsotherm::Make(C(k).KomSed, 1.0, C(k).ExpFre);
  }

  // Total concentrations and sorbed contents from the dissolved ones.
  void Totals() {
    const int n = set.NumSeg, nl = set.NumLay;
    std::vector<double> cof(U(n)), cofSed(U(nl));
    for (int k = 1; k <= dims.NumCompounds; ++k) {
      const auto liq = con.ConLiqWatLay_.Segments(k);
      fate::CalcCofFre(IsoSus(k), set.CntOmSusSol, liq, cof);
      fate::CalcConSysWatLay(C(k).CofSorMph, set.AmaMphWatLay * ws.PerWet, set.ConSus, liq, cof,
                             std::span<const double>(Area).subspan(1), con.CntSorMph_.Segments(k),
                             con.CntSorSusSol_.Segments(k), con.ConSysWatLay_.Segments(k));
      for (int s = 1; s <= n; ++s) {
        const auto col = con.ConLiqSed_.Layers(s, k);
        fate::CalcCofFreCol(IsoSed(k), std::span<const double>(CntOm).subspan(1), col, cofSed);
        fate::CalcConSysSed(std::span<const double>(ThetaSat).subspan(1),
                            std::span<const double>(Rho).subspan(1), col, cofSed,
                            con.CntSorSed_.Layers(s, k), con.ConSysSed_.Layers(s, k));
      }
    }
  }

  // The returned reference points at the member WaterCompound, which the next call overwrites. The
  // spans in it refer to member buffers (CofVolSeg, ConLiqSedTop) so that they outlive the lambda
  // call.
  fate::WaterLayerCompoundSource WaterSource() {
    return [this](int k) -> const fate::WaterLayerCompound& {
      fate::WaterLayerCompound& out = WaterCompound;
      out = fate::WaterLayerCompound{};
      out.Name = "Cmp";
      out.IsoSusSol = IsoSus(k);
      out.CofSorMph = C(k).CofSorMph;
      out.CofRatTraWat = C(k).CofRatTraWat;
      out.CofDifSedTop = C(k).CofDifSed;
      out.SlbWatRef = 1e9;
      out.FraPrtDauWatFirst = C(k).FraFromParent;
      CofVolSeg.assign(U(set.NumSeg), C(k).CofVol);
      out.CofVol = CofVolSeg;
      // Compound k's block of the compound-major array, one entry per segment.
      out.RatForWatLay = std::span<const double>(RatForWatLay).subspan(SC(1, k), U(set.NumSeg));
      ConLiqSedTop.resize(U(set.NumSeg));
      // Copies the top layer's pore-water concentration of each segment into a zero-based buffer.
      for (int s = 1; s <= set.NumSeg; ++s) ConLiqSedTop[U(s - 1)] = con.ConLiqSed(1, s, k);
      out.ConLiqSedTop = ConLiqSedTop;
      out.FlmDraWgt = std::span<const double>(FlmDraWgt).subspan(SC(1, k), U(set.NumSeg));
      out.FlmRnfWgt = std::span<const double>(FlmRnfWgt).subspan(SC(1, k), U(set.NumSeg));
      const auto fra = [this](int p, int d) { return p == 1 && d > 1 ? C(d).FraFromParent : 0.0; };
      // The upstream entries are formed from segment 1's weighted flux of compound k and of its
      // parent through fra.
      out.FlmDraUps = fate::UpstreamEntryFlux(k, FlmDraWgt[SC(1, k)], CmpSoil, fra,
                                              set.FraMetForDraRnfUps,
                                              [this](int p) { return FlmDraWgt[SC(1, p)]; });
      out.FlmRnfUps = fate::UpstreamEntryFlux(k, FlmRnfWgt[SC(1, k)], CmpSoil, fra,
                                              set.FraMetForDraRnfUps,
                                              [this](int p) { return FlmRnfWgt[SC(1, p)]; });
      return out;
    };
  }

  // Uses the same pattern as WaterSource: the reference points at SedCompound, which is refilled
  // per compound.
  fate::SedimentCompoundSource SedimentSource() {
    return [this](int k) -> const fate::SedimentCompound& {
      fate::SedimentCompound& out = SedCompound;
      out = fate::SedimentCompound{};
      out.IsoSed = IsoSed(k);
      out.CofRatTraSed = C(k).CofRatTraSed;
      CofDifSedCol.assign(U(set.NumLay), C(k).CofDifSed);
      out.CofDifSed = CofDifSedCol;
      out.LenDisSedLiq = LenDis;
      // All layers of all segments of compound k, n × nl entries starting at LSC(1, 1, k).
      out.RatForSed =
          std::span<const double>(RatForSed).subspan(LSC(1, 1, k), U(set.NumSeg * set.NumLay));
      out.FlmErsWgt = std::span<const double>(FlmErsWgt).subspan(SC(1, k), U(set.NumSeg));
      return out;
    };
  }

  // One-based geometry vectors with n+1 entries per segment and nl+1 entries per layer.
  std::vector<double> LenSeg, DelX, FacWgtBou, Area, Q, Wid, CofDis, Tem, LoaDrf;
  std::vector<double> ThiLay, Z, PerSed, PerSedBou, ThetaSat, Rho, CntOm, FlwWatSpgBou, LenDis;
  // Per-step rates and fluxes, refilled at the start of each Step.
  std::vector<double> RatTraWatLay, RatForWatLay, FlmVol, FlmWatLaySed, FlmWatLay, FlmDraWgt,
      FlmRnfWgt, FlmErsWgt, CntSorSusSolOld;
  std::vector<double> RatTraSed, RatForSed, FlmSed;
  // Buffers behind the spans handed out by the sources. They are members so the spans stay valid
  // after the source returns.
  std::vector<double> CofVolSeg, ConLiqSedTop, CofDifSedCol;
  // The process data the water-layer source hands out (renewed per compound).
  fate::WaterLayerCompound WaterCompound;
  // The process data of the compound the sediment source hands out (renewed per compound).
  fate::SedimentCompound SedCompound;
};

}  // namespace baltest
