// The water-layer solver: advances the dissolved concentration of every
// compound in every water-layer segment over one calculation step (a normal
// solve), or adds the spray-drift loading of an application event to the
// water layer without advancing time (an event solve).
//
// The mass balance of segment i per metre of water body is discretised with
// the old time level weighted fully (FacWgtTim = 1): transport,
// transformation, volatilisation and exchange with the sediment act on the
// old concentrations, storage is taken at the new level. Each row reads
//   lod*c(i-1) + ldd*c(i) + lbd*c(i+1) = rod*c°(i-1) + rdd*c°(i) + rbd*c°(i+1) + rhs
// and, with every new-level transport term zero, the update is explicit per
// segment: c(i) = (rod*c°(i-1) + rdd*c°(i) + rbd*c°(i+1) + rhs) / ldd.
// Freundlich sorption to suspended solids makes the storage depend on the new
// concentration; a Picard iteration per compound resolves it (with linear
// sorption one pass gives the converged result).
//
// With the old level weighted fully the new level holds the storage alone,
// and every other term acts on the old concentrations: the rows of the old
// level are formed once per step and compound, a later Freundlich iteration
// renews only the storage. The solver keeps its rows in work arrays of its
// own; the concentrations live in the ConcentrationState.
// What the solver reads of the rest of the model comes in two plain views,
// WaterLayerSystem (hydrology, exchange surfaces, options) and
// WaterLayerCompound (the process data of one compound), which the substance
// module fills from the run. Nothing is allocated after the first call.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "fate/core/containers.h"
#include "fate/substance/sorption.h"

namespace mu {
struct ErrorRecord;
}

namespace fate {

class ConcentrationState;
struct WaterLayerCoefficients;

// The water system during one solve. Arrays are indexed as the water
// system's containers: element i is segment i (or boundary i), 0 .. NumSeg.
struct WaterLayerSystem {
  int NumSeg = 0;
  double DelTimDrq = 0.0;  // calculation step (s)
  double TimWat = 0.0;     // water-module time (day number), for messages

  std::span<const double> LenSeg;     // m
  std::span<const double> DelX;       // m, distance between centres of i and i+1
  std::span<const double> FacWgtBou;  // -, space weight at boundary i
  std::span<const double> AreaCrs, AreaCrsOld, AreaCrsWgt;           // m2, segments
  std::span<const double> AreaCrsBou, AreaCrsBouOld, AreaCrsBouWgt;  // m2, boundaries
  std::span<const double> QBou, QBouOld, QBouWgt;                    // m3.s-1, boundaries
  std::span<const double> WidWatSur, WidWatSurWgt;                   // m
  std::span<const double> CofDisPhs, CofDisPhsOld;                   // m2.s-1, boundaries
  std::span<const double> TemWatSeg;                                 // K
  std::span<const double> LoaDrfSeg;  // g.m-1, drift loading of the event

  double PerWet = 0.0;        // m, wetted perimeter (one value)
  double ConSus = 0.0;        // g.m-3
  double CntOmSusSol = 0.0;   // kg.kg-1
  double AmaMphWatLay = 0.0;  // g.m-2
  double ConAir = 0.0;        // g.m-3

  // Exchange with the first sediment layer.
  double FlwWatSpgSur = 0.0;   // m3.m-2.s-1, seepage at the sediment surface (boundary 0)
  double FlwWatSpgLay1 = 0.0;  // m3.m-2.s-1, seepage below the first layer (boundary 1)
  double PerSedBouSur = 0.0;   // m, exchanging perimeter at the sediment surface
  double ThetaSatTop = 0.0;    // m3.m-3 of the first layer
  double ThiLayTop = 0.0;      // m, thickness of the first layer

  // Field, catchment and pond.
  double WidFldDra = 0.0, WidFldRnf = 0.0;  // m
  double AreaSurPnd = 0.0;                  // m2
  double Len = 0.0;                         // m, length of the water body
  double AreaUpsWatCrs = 0.0;               // m2
  double RatAreaUpsApp = 0.0, FraMetForDrfUps = 0.0;  // -

  int OptFloWat = 1;           // 1 Constant, 2 Variable
  int OptLoa = 1;              // 1 DriftOnly, 2 GRULF, 3 MACRO, 4 PRZM, 5 KIV
  int OptWaterSystemType = 2;  // 1 Pond, 2 WaterCourse, 3 Constant
  int OptUpsInp = 2;           // 1 Yes, 2 No
  bool FOCUS = false;          // the edition text equals "FOCUS"
  bool China = false;          // the edition text contains "China"
  bool FlgAppNL = false;       // atmospheric deposition of an NL application runs
};

// The process data of one compound. Arrays are over segments, element i-1 is
// segment i; an empty array reads as zeros (a process or entry the run does
// not have).
struct WaterLayerCompound {
  std::string_view Name;
  FreundlichIsotherm IsoSusSol;  // sorption to suspended solids
  double CofSorMph = 0.0;        // m3.g-1, macrophytes
  double CofRatTraWat = 0.0;     // s-1
  double CofDifSedTop = 0.0;     // m2.s-1, pore-water diffusion in the first layer
  double PreVapRef = 0.0;        // Pa
  double SlbWatRef = 0.0;        // g.m-3
  double TemRefSlb = 293.15;     // K
  double MolEntSlb = 0.0;        // J.mol-1
  double FraPrtDauWatFirst = 0.0;  // formation fraction from compound 1 (g.g-1)

  std::span<const double> CofVol;        // m.s-1
  std::span<const double> CofHen;        // -
  std::span<const double> RatForWatLay;  // g.m-3.s-1
  std::span<const double> ConLiqSedTop;  // g.m-3, pore water of the first layer
  std::span<const double> FlmDraWgt;     // g.m-2.s-1 per m2 of field
  std::span<const double> FlmRnfWgt;     // g.m-2.s-1 per m2 of field
  std::span<const double> FlmAtmDep;     // g.m-2.s-1 (compound 1 of an NL application)
  // Entries into segment 1 from outside the water body: the greenhouse basin
  // (KIV, g.s-1) and the upstream catchment (drainage and runoff per m2 of
  // treated catchment, formation of this compound from its parents included,
  // g.m-2.s-1; see UpstreamEntryFlux).
  double FlmGrhWgtFirst = 0.0;
  double FlmDraUps = 0.0;
  double FlmRnfUps = 0.0;
};

// Flux density of a compound entering with the drainage (or runoff) of the
// upstream catchment: its own flux in segment 1 plus, for every row k of
// table Soil whose compound p = cmpSoil[k-1] forms the compound
// (fra(p, cmp) > 0), fra(p, cmp) x fraMetForDraRnfUps x the flux of p.
// flmFirst(p) is the flux of compound p in segment 1.
double UpstreamEntryFlux(int cmp, double ownFlux, std::span<const int> cmpSoil,
                         const std::function<double(int parent, int daughter)>& fra,
                         double fraMetForDraRnfUps, const std::function<double(int p)>& flmFirst);

// Supplies the process data of compound cmp for one solve; the data stay
// valid until the source is asked for the next compound.
using WaterLayerCompoundSource = std::function<const WaterLayerCompound&(int cmp)>;

class WaterLayerSolver {
 public:
  static constexpr int MaxItr = 50;
  static constexpr double TolItr = 1.0e-5;
  // The tolerance factor of a normal solve, the single-precision 0.1.
  static constexpr double FacTolNormal = static_cast<double>(0.1f);

  // dims and con must outlive the solver. The water system's coefficient
  // arrays (coef) are not needed by the solver, which forms its rows itself.
  WaterLayerSolver(const Dimensions& dims, ConcentrationState& con, WaterLayerCoefficients& coef);

  // Receives the solubility warning (ErrFlag 1); without a sink the warning
  // is dropped.
  void SetWarningSink(std::function<void(const mu::ErrorRecord&)> sink) { warn_ = std::move(sink); }

  // True after the first call of CalcConLiqWatLay.
  bool Started() const { return started_; }

  // The water-layer step. The first call allocates the concentration
  // containers and the work arrays and sets the dissolved concentration of
  // compound 1 to conSysWatIni in every segment (other compounds 0); every
  // call then solves. With flgEvtSol set on entry the call is an event solve
  // (flgEvtSol is cleared); a normal solve clears flgEvtCof.
  // Inline: a call at every calculation step, nearly always straight to the
  // solve.
  void CalcConLiqWatLay(const WaterLayerSystem& sys, const WaterLayerCompoundSource& source,
                        double conSysWatIni, bool& flgEvtSol, bool& flgEvtCof) {
    if (!started_) Start(sys, conSysWatIni);
    SolveConWatLay(sys, source, flgEvtSol, flgEvtCof);
  }

  // The iteration over all compounds on the concentrations in place.
  void SolveConWatLay(const WaterLayerSystem& sys, const WaterLayerCompoundSource& source,
                      bool& flgEvtSol, bool& flgEvtCof);

  // Time-weighted effective dispersion coefficient at boundary bou
  // (1 .. NumSeg-1) for compound cmp (m2.s-1).
  double CofDisEff(int bou, int cmp) { return CofDisEff_.Get(bou, cmp); }
  // Iterations made for the latest compound solved.
  int Iterations() const { return itr_; }

  // The Freundlich distribution coefficients (m3.g-1, as CalcCofFre) of
  // compound cmp at the dissolved concentrations conLiq (element i-1 is
  // segment i). The solver keeps them at the concentrations its latest solve
  // of the compound ended with; a segment whose concentration is still that
  // one takes the kept coefficient, bit for bit the one CalcCofFre forms.
  // Inline: it is asked three times a calculation step (the solve, the
  // sorbed contents and the time-step limit), nearly always for kept values.
  void CofFreSusSol(const FreundlichIsotherm& iso, double cntOm, int cmp,
                    std::span<const double> conLiq, std::span<double> cof) const {
    const std::size_t n = conLiq.size();
    const std::ptrdiff_t at = kept_end_.Find(iso, cntOm, cmp, n);
    if (at < 0) {
      CalcCofFre(iso, cntOm, conLiq, cof);
      return;
    }
    const double* kc = kept_end_.Con.data() + at;
    const double* kf = kept_end_.Cof.data() + at;
    const double kLin = cntOm * iso.Kom;
    for (std::size_t i = 0; i < n; ++i)
      cof[i] = conLiq[i] == kc[i] ? kf[i] : kLin * iso.Factor(conLiq[i]);
  }

 private:
  // Sizes the work arrays for numSeg segments and the run's compounds.
  void Prepare(int numSeg) {
    if (prepared_seg_ != numSeg || prepared_cmp_ != dims_->NumCompounds) Size(numSeg);
  }
  void Size(int numSeg);
  // The first call's allocations and initial concentrations (see
  // CalcConLiqWatLay).
  [[gnu::cold, gnu::noinline]] void Start(const WaterLayerSystem& sys, double conSysWatIni);
  // The iteration of compound j (see SolveConWatLay); true when converged.
  // Made part of SolveConWatLay, which calls it once per step and compound.
  template <int kSeg>
  [[gnu::always_inline]] inline bool SolveCompound(const WaterLayerSystem& sys,
                                                   const WaterLayerCompound& c, int j, bool evtSol,
                                                   double f, bool flgEvtCof);
  // The first iteration of a normal solve, one segment at a time: from the
  // coefficients of the start of the step (cof_fre_) the sorption factors,
  // the storage of the new level, the rows of the old level with their
  // positivity conditions, the numerator of the segment's update and the
  // update (nw) from the concentrations old; true when the iteration has
  // converged.
  // It, the lateral entries and the solubility test are made part of the
  // solve (each is called once per step and compound).
  template <int kSeg>
  [[gnu::always_inline]] inline bool OldLevel(const WaterLayerSystem& sys,
                                              const WaterLayerCompound& c, int cmp, bool linear,
                                              double f, const double* old, double* nw);
  // The rows of an event solve: storage at the current cross-section on
  // both levels, and the drift; the update follows with FirstUpdate.
  void EventLevel(const WaterLayerSystem& sys, const WaterLayerCompound& c, int cmp,
                  bool flgEvtCof);
  // The elements of a compound's per-segment array; zeros for an absent one.
  const double* OrZeros(std::span<const double> a) const {
    return a.empty() ? zeros_.data() : a.data();
  }
  // The update of the first iteration; a later iteration (the storage of
  // the new level at the iterate's factors and the update); both true when
  // the iteration has converged.
  bool FirstUpdate(std::size_t nn, bool linear, double f, const double* old, double* nw);
  template <int kSeg>
  bool LaterIteration(const WaterLayerSystem& sys, const FreundlichIsotherm& iso, bool linear,
                      double f, const double* old, double* cur, double* nw);
  // The closing Newton step of Freundlich sorption and the kept coefficients.
  template <int kSeg>
  void CloseFreundlich(const WaterLayerSystem& sys, const FreundlichIsotherm& iso, int cmp,
                       const double* nw, double* cur);
  // The lateral entries of a normal solve with variable flow (g.m-1 over the step).
  template <int kSeg>
  [[gnu::always_inline]] inline void LateralEntries(const WaterLayerSystem& sys,
                                                    const WaterLayerCompound& c, double dt);
  // The solubility test of compound cmp at its concentrations cur.
  [[gnu::always_inline]] inline void CheckSolubility(const WaterLayerSystem& sys,
                                                     const WaterLayerCompound& c, int cmp,
                                                     std::span<const double> cur);
  // The warning itself, given once per run.
  [[gnu::cold, gnu::noinline]] void WarnSolubility(const WaterLayerSystem& sys,
                                                   const WaterLayerCompound& c, int seg,
                                                   double tem, double slb);

  const Dimensions* dims_;
  ConcentrationState* con_;
  std::function<void(const mu::ErrorRecord&)> warn_;
  bool started_ = false;
  int prepared_seg_ = -1, prepared_cmp_ = -1;  // what Prepare sized for
  bool warn_slb_ = true;  // the solubility warning is given once per run
  int itr_ = 0;
  SegCompoundVal CofDisEff_;
  // Work arrays over segments (element i is segment i), sized once: the
  // sorption factors, the new-level diagonal (of an event solve), the
  // numerator of the update and the lateral entries.
  std::vector<double> fac_sus_sol_, fac_mph_, cof_fre_;
  std::vector<double> ldd_, row_;
  std::vector<double> zeros_;  // over segments (element i-1 is segment i)
  std::vector<double> lat_dra_, lat_dra_ups_, lat_rnf_, lat_rnf_ups_;
  // The solubility of every compound at the temperature it was last formed
  // at (for the warning).
  struct SolubilityAt {
    bool Valid = false;
    double Tem = 0.0, SlbWatRef = 0.0, MolEntSlb = 0.0, TemRefSlb = 0.0;
    double Slb = 0.0;
  };
  std::vector<SolubilityAt> slb_;
  // Coefficients kept per compound (compound-major, element (cmp-1) x
  // NumSeg + i-1) with the concentrations, the isotherm and the
  // organic-matter content they were formed with.
  struct KeptIsotherm {
    bool Valid = false;
    double Kom = 0.0, ConLiqRef = 0.0, ExpFre = 0.0, CntOm = 0.0;
  };
  struct KeptCoefficients {
    std::vector<KeptIsotherm> Iso;
    std::vector<double> Con, Cof;
    void Size(int numCmp, std::size_t numSeg);
    // Marks compound cmp's n values as formed with iso and cntOm and gives
    // their offset, for the caller to fill; none (-1) when not sized for them.
    std::ptrdiff_t Renew(const FreundlichIsotherm& iso, double cntOm, int cmp, std::size_t n);
    // The offset of compound cmp's n values when they were formed with iso
    // and cntOm; none (-1) otherwise.
    std::ptrdiff_t Find(const FreundlichIsotherm& iso, double cntOm, int cmp, std::size_t n) const {
      const std::size_t k = static_cast<std::size_t>(cmp - 1);
      if (iso.Linear || k >= Iso.size() || Con.size() < (k + 1) * n) return -1;
      const KeptIsotherm& kept = Iso[k];
      if (!kept.Valid || kept.Kom != iso.Kom || kept.ConLiqRef != iso.ConLiqRef ||
          kept.ExpFre != iso.ExpFre || kept.CntOm != cntOm)
        return -1;
      return static_cast<std::ptrdiff_t>(k * n);
    }
  };
  // At the end of every compound's latest solve.
  KeptCoefficients kept_end_;
};

}  // namespace fate
