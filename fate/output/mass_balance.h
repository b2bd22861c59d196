// Mass balance of the water layer and the sediment.
//
// For every compound the bookkeeping keeps the mass present in the water
// layer and in the sediment, the mass every process moved since the start of
// the run (cumulative terms, which the summary report differences month by
// month and year by year), the initial masses and the balance errors. A term is positive
// when it adds mass to the compartment it belongs to. After every loop step
// the errors are formed and tested; a failed test writes a warning and the run
// goes on.
//
// The terms are booked per calculation step from the process fluxes of the
// step, each evaluated with the concentrations at the start of the step, as
// the explicit schemes of the solvers apply them: so the balances close to
// rounding. The outflow through either end of the water body is the
// discharge times the mobile concentration at the start of the step; the
// loss through the lower boundary of the sediment is the seepage times the
// concentration it carries (the perimeter there is 0, a flux per m2 of it
// would not be a number).
//
// What the bookkeeping reads of the model comes in one plain view per call,
// BalanceInputs, filled by the output module from the run; unit tests fill it
// from their own arrays. Nothing is allocated after the first step.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/containers.h"

namespace mu {
struct ErrorRecord;
}

namespace fate {

// Read-only view of a SegCompoundVal's values (segment 1..NumSeg, compound
// 1..NumCompounds, compound-major). An empty view reads as 0 everywhere: a
// process the run does not have.
struct SegCmpView {
  std::span<const double> V;
  int NumSeg = 0;
  static SegCmpView Of(const SegCompoundVal& c) { return {c.Values(), c.NumSeg()}; }
  bool Empty() const { return V.empty(); }
  double operator()(int seg, int cmp) const {
    if (V.empty()) return 0.0;
    return V[static_cast<std::size_t>(cmp - 1) * static_cast<std::size_t>(NumSeg) +
             static_cast<std::size_t>(seg - 1)];
  }
};

// Read-only view of a LaySegCompoundVal's values (the layers under one
// segment contiguous). An empty view reads as 0.
struct LaySegCmpView {
  std::span<const double> V;
  int NumLay = 0;
  int NumSeg = 0;
  static LaySegCmpView Of(const LaySegCompoundVal& c) {
    return {c.Values(), c.NumLay(), c.NumSeg()};
  }
  bool Empty() const { return V.empty(); }
  double operator()(int lay, int seg, int cmp) const {
    if (V.empty()) return 0.0;
    return V[(static_cast<std::size_t>(cmp - 1) * static_cast<std::size_t>(NumSeg) +
              static_cast<std::size_t>(seg - 1)) *
                 static_cast<std::size_t>(NumLay) +
             static_cast<std::size_t>(lay - 1)];
  }
};

class KeptSorbedContent;

// Everything one call of the bookkeeping reads. Arrays of the water system
// are indexed as its containers: element i is segment (or boundary) i,
// 0..NumSeg; element i is layer (or layer boundary) i, 0..NumLay.
struct BalanceInputs {
  int NumSeg = 0;
  int NumLay = 0;
  int NumCompounds = 0;
  double DelTimDrq = 0.0;  // s, the calculation step
  double TimWat = 0.0;     // day number, for the warning texts

  // Water layer.
  std::span<const double> LenSeg;        // m
  std::span<const double> AreaCrs;       // m2, now
  std::span<const double> AreaCrsWgt;    // m2, time-weighted over the step
  std::span<const double> WidWatSurWgt;  // m, time-weighted
  std::span<const double> QBou;          // m3.s-1, boundaries 0..NumSeg
  std::span<const double> QBouWgt;       // m3.s-1, time-weighted
  double Len = 0.0;                      // m, length of the water body
  double ConSus = 0.0;                   // g.m-3
  double AmaMphWatLay = 0.0;             // g.m-2
  double PerWet = 0.0;                   // m

  // Sediment. ThiLay and PerSed are the run's layer grid and perimeters,
  // which stay as they are: a span over the same storage as in the previous
  // call holds the same values.
  std::span<const double> ThiLay;     // m
  std::span<const double> PerSed;     // m, at the node of the layer
  std::span<const double> PerSedBou;  // m, boundaries 0..NumLay
  std::span<const double> ThetaSat;   // m3.m-3
  std::span<const double> Rho;        // g.m-3
  // Seepage through the lower boundary of the sediment as the sediment scheme
  // applies it (m3.m-2.s-1, positive downward: the seepage of the deepest
  // layer, which takes the one of the boundary above it).
  double FlwWatSpgBot = 0.0;
  double ConWatSpg = 0.0;  // g.m-3, seepage water entering from below

  // Field, catchment and pond.
  double WidFldDra = 0.0, WidFldRnf = 0.0, WidFldErs = 0.0;  // m
  double AreaSurPnd = 0.0, AreaErsSurPnd = 0.0;              // m2
  double AreaUpsWatCrs = 0.0;                                // m2
  double RatAreaUpsApp = 0.0;                                // -
  double FraMetForDrfUps = 0.0, FraMetForDraRnfUps = 0.0;    // -

  int OptFloWat = 1;           // 1 Constant, 2 Variable
  int OptWaterSystemType = 2;  // 1 Pond, 2 WaterCourse, 3 Constant
  int OptLoa = 1;              // 1 DriftOnly, 2 GRULF, 3 MACRO, 4 PRZM, 5 KIV
  int OptUpsInp = 2;           // 1 Yes, 2 No
  bool FOCUS = false;          // the edition text equals "FOCUS"
  bool FlgAppNL = false;       // the deposition of an NL application runs
  bool FlgEvtSol = false;      // an event solve is still to come

  // Concentration state at the end of the step.
  SegCmpView ConSysWatLay, ConLiqWatLay, CntSorSusSol, CntSorMph;
  LaySegCmpView ConSysSed, ConLiqSed, CntSorSed;
  // Dissolved concentrations at the start of the step.
  SegCmpView ConLiqWatLayPrv;
  LaySegCmpView ConLiqSedOld;
  // Sorbed content on suspended solids at the start of the step, of the
  // first and the last segment: the outflow through the two ends.
  std::function<double(int seg, int cmp)> CntSorSusSolOld;
  // Where the run keeps them, the contents the previous step ended with at
  // the two ends, and the dissolved concentrations this step starts from: a
  // content kept for the very same concentration is taken as it stands,
  // any other comes from CntSorSusSolOld.
  const KeptSorbedContent* SorbedEnd = nullptr;
  SegCmpView ConLiqWatLayOld;

  // Process rates and flux densities of the step.
  SegCmpView RatTraWatLay, RatForWatLay;  // g.m-3.s-1
  SegCmpView FlmVol;                      // g.m-2.s-1, negative for a loss
  SegCmpView FlmWatLaySed;                // g.m-2.s-1, positive into the water layer
  SegCmpView FlmAtmDep;                   // g.m-2.s-1
  SegCmpView FlmDraWgt, FlmRnfWgt, FlmErsWgt, FlmGrhWgt;  // lateral entries
  LaySegCmpView RatTraSed, RatForSed;     // g.m-3.s-1
  LaySegCmpView FlmSed;                   // g.m-2.s-1; entry 1 the sediment surface
  // Formation fraction (g.g-1) of daughter d from parent p in the water, and
  // the compound of every row of table Soil (element r-1 for row r).
  std::function<double(int p, int d)> FraPrtDauWat;
  std::span<const int> CmpSoil;

  // Drift loading of the last event (g per metre of water body), booked by
  // the next calculation step and then set back to 0.
  std::span<double> LoaDrfSeg;
};

class MassBalance {
 public:
  explicit MassBalance(const Dimensions& dims);
  MassBalance(const MassBalance&) = delete;
  MassBalance& operator=(const MassBalance&) = delete;

  // Receives the balance warnings; without a sink they are dropped.
  void SetWarningSink(std::function<void(const mu::ErrorRecord&)> sink) { warn_ = std::move(sink); }
  // Name of compound k, for the warning texts.
  std::function<std::string(int k)> CompoundName;

  // Task 1: creates every container (zeroed), computes the masses present
  // and takes them as the initial masses: the state the solvers start from.
  // A drift loading that the state already holds is not booked again.
  void Initialise(BalanceInputs& in);
  // Task 2: books one calculation step: the terms of the water layer and of
  // the sediment, then (with masses) the masses present.
  void BookStep(BalanceInputs& in, bool masses = true);
  // The masses present (recomputed from zero); the optional ones only when
  // their container is printed. They depend only on the state, so a caller
  // that reads them only at the end of a loop step forms them there.
  void UpdateMasses(const BalanceInputs& in);
  // Task 8: the errors of both balances and their tests, the consistency of
  // the two sides of the water-sediment exchange.
  void CheckBalance(double timWat);
  // Stops the run (routine "Balance") when a state or a balance term is not
  // a finite number: the message names the quantity, the compound, the
  // segment or layer and the time. Nothing the run wrote may then pass for
  // a result. massesCurrent: the masses present were formed from this
  // state (UpdateMasses), so that finite masses show finite concentrations.
  void CheckFinite(const BalanceInputs& in, bool massesCurrent = false);

  // The masses present (recomputed from zero).
  void UpdateAmaWatLay(const BalanceInputs& in);
  void UpdateAmaSed(const BalanceInputs& in);
  void UpdateAmaLiqWatLay(const BalanceInputs& in);
  void UpdateAmaSorSusSol(const BalanceInputs& in);
  void UpdateAmaSorMph(const BalanceInputs& in);
  void UpdateAmaLiqSed(const BalanceInputs& in);
  void UpdateAmaSorSed(const BalanceInputs& in);

  // Accessors, per compound (g).
  double AmaWatLay(int k) { return AmaWatLay_.Get(k); }
  double AmaSed(int k) { return AmaSed_.Get(k); }
  double AmaIniWatLay(int k) { return AmaIniWatLay_.Get(k); }
  double AmaIniSed(int k) { return AmaIniSed_.Get(k); }
  double AmaErrWatLay(int k) { return AmaErrWatLay_.Get(k); }
  double AmaErrSed(int k) { return AmaErrSed_.Get(k); }
  // The relative errors of the last check: the error over the mass present
  // plus everything that entered (0 for an empty compartment).
  double RelErrWatLay(int k) const;
  double RelErrSed(int k) const;
  // The largest magnitude of the relative errors over every check of the run
  // and every compound, and of the relative difference between the two sides
  // of the water-sediment exchange.
  double MaxRelErrWatLay() const { return max_rel_err_wat_lay_; }
  double MaxRelErrSed() const { return max_rel_err_sed_; }
  double MaxRelDifExchange() const { return max_rel_dif_exc_; }

  // Masses present.
  CompoundVal AmaWatLay_, AmaSed_, AmaLiqWatLay_, AmaSorSusSol_, AmaSorMph_, AmaLiqSed_, AmaSorSed_;
  // Initial masses and errors.
  CompoundVal AmaIniWatLay_, AmaIniSed_, AmaErrWatLay_, AmaErrSed_;
  // Cumulative terms of the water layer.
  CompoundVal AmaTraWatLay_, AmaForWatLay_, AmaVolWatLay_, AmaDrfWatLay_, AmaAtmDepWatLay_,
      AmaDraWatLay_, AmaRnoWatLay_, AmaSedInWatLay_, AmaSedOutWatLay_, AmaDwnWatLay_,
      AmaUpsWatLay_;
  // Cumulative terms of the sediment.
  CompoundVal AmaTraSed_, AmaForSed_, AmaWatLayInSed_, AmaWatLayOutSed_, AmaDwnSed_, AmaErsSed_;

 private:
  // Adds inc to a term (allocated by Initialise).
  static void Add(CompoundVal& term, int k, double inc) {
    term.Values()[static_cast<std::size_t>(k - 1)] += inc;
  }
  // Every container of the balance, for what is done to all of them.
  std::array<CompoundVal*, 28> Containers();
  void BookWaterLayer(BalanceInputs& in);
  void BookSediment(const BalanceInputs& in);
  // Mass (g) of compound k that the lateral entries (drainage, runoff) add
  // to the water body in one step, as the water-layer scheme adds it.
  void BookLateralEntries(const BalanceInputs& in, int k);
  static double DriftOf(const BalanceInputs& in, int k);
  double UpstreamEntry(const BalanceInputs& in, int k) const;
  // Content sorbed on suspended solids at the start of the step.
  static double SorOld(const BalanceInputs& in, int seg, int k);
  void Warn(int flag, std::string m1, std::string m2, std::string m3);
  // The warnings of CheckBalance, formed only when one is due: a relative
  // error r of compound k (first line by format), and a difference d
  // between the two sides of the water-sediment exchange, at timWat.
  std::string PaddedName(int k) const;
  [[gnu::cold]] void WarnRelErr(int k, double r, std::string_view format, double timWat);
  [[gnu::cold]] void WarnExchange(double d, double timWat);

  const Dimensions* dims_;
  std::function<void(const mu::ErrorRecord&)> warn_;
  bool initialised_ = false;
  std::vector<double> lay_vol_;  // layer volumes per metre of perimeter, sized once
  // Where the layer volumes were formed from: PerSed and ThiLay.
  struct LayerStorage {
    const double* Per = nullptr;
    std::size_t PerSize = 0;
    const double* Thi = nullptr;
    std::size_t ThiSize = 0;
    bool operator==(const LayerStorage&) const = default;
  };
  LayerStorage lay_vol_of_;
  std::vector<double> col_tra_, col_for_;  // per segment: sums over its column
  std::vector<double> zeros_;  // what an absent view or array reads, per segment or layer
  // The values of view v for compound k, element s - 1 for segment s; zeros
  // when the view is empty.
  const double* Segments(const SegCmpView& v, int k);
  // The elements of a (element s for segment or boundary s); zeros when a
  // is empty.
  const double* Elements(std::span<const double> a);
  // One layer of a compound in every column: At(s) is the value of segment
  // s; zeros for an empty view.
  struct Layer {
    const double* First;
    std::size_t Stride;
    double At(int s) const { return First[static_cast<std::size_t>(s - 1) * Stride]; }
  };
  Layer LayerOf(const LaySegCmpView& v, int lay, int k);
  // Sizes the zeros for the segments and layers of the run (BookStep, for
  // the two that read them).
  void SizeZeros(const BalanceInputs& in);
  double max_rel_err_wat_lay_ = 0.0, max_rel_err_sed_ = 0.0, max_rel_dif_exc_ = 0.0;
};

// The content sorbed on suspended solids (g.g-1) at the end of a step, kept
// per compound for the two ends of the water body (the first and the last
// segment, through which the substance flows out) with the dissolved
// concentration it was formed from. The content is a function of that
// concentration alone, so a step that starts from the same concentration
// (to the bit) takes it as it stands instead of forming it through the
// isotherm again.
class KeptSorbedContent {
 public:
  // Keeps con and cnt of the first and the last segment of compounds
  // 1..numCmp: cnt the content formed from the concentration con. Nothing
  // is kept from an empty view.
  void Keep(const SegCmpView& con, const SegCmpView& cnt, int numCmp) {
    if (con.Empty() || cnt.Empty() || con.NumSeg < 1 || cnt.NumSeg != con.NumSeg) return;
    const std::size_t size =
        std::min(static_cast<std::size_t>(std::max(numCmp, 0)),
                 std::min(con.V.size(), cnt.V.size()) / static_cast<std::size_t>(con.NumSeg));
    if (kept_.size() != size) kept_.assign(size, Ends{});
    num_seg_ = con.NumSeg;
    const std::size_t last = static_cast<std::size_t>(num_seg_ - 1);
    for (std::size_t k = 0; k < size; ++k) {
      const std::size_t row = k * static_cast<std::size_t>(num_seg_);
      kept_[k] = {true, con.V[row], cnt.V[row], con.V[row + last], cnt.V[row + last]};
    }
  }
  // The content of (seg, k) at the concentration conLiq: the kept one when
  // it was formed from conLiq, otherwise form().
  template <class Form>
  double Of(int seg, int k, double conLiq, Form form) const {
    if (k >= 1 && static_cast<std::size_t>(k) <= kept_.size()) {
      const Ends& e = kept_[static_cast<std::size_t>(k - 1)];
      const auto same = [conLiq](double con) {
        return std::bit_cast<std::uint64_t>(con) == std::bit_cast<std::uint64_t>(conLiq);
      };
      if (e.Valid && seg == num_seg_ && same(e.ConLast)) return e.CntLast;
      if (e.Valid && seg == 1 && same(e.ConFirst)) return e.CntFirst;
    }
    return form();
  }

 private:
  struct Ends {
    bool Valid = false;
    double ConFirst = 0.0, CntFirst = 0.0, ConLast = 0.0, CntLast = 0.0;
  };
  int num_seg_ = 0;
  std::vector<Ends> kept_;
};

// The water-volume balance of one interval: the inflow across the upstream
// end, the outflow across the downstream end, the lateral inflow, the
// precipitation, the evaporation and the seepage (m3) against the change of
// the volume held.
struct WaterVolumeBalance {
  // Volume (m3) of the trapezoidal channel of bottom width wid and side
  // slope slo at the depths dep (element i segment i, 1..NumSeg).
  static double Volume(std::span<const double> dep, std::span<const double> lenSeg, int numSeg,
                       double wid, double slo);
  // VolErrWatLay = ups - dwn + lat + prc - evp - spg - (vol - volPrv).
  static double Error(double ups, double dwn, double lat, double vol, double volPrv,
                      double prc = 0.0, double evp = 0.0, double spg = 0.0) {
    return ups - dwn + lat + prc - evp - spg - (vol - volPrv);
  }
  // The error relative to the water that was there or came in; 0 when
  // there was none.
  static double RelError(double err, double ups, double lat, double volPrv, double prc) {
    const double scale = std::abs(ups) + std::abs(lat) + std::abs(volPrv) + std::abs(prc);
    return scale > 0.0 ? std::abs(err) / scale : 0.0;
  }
};

}  // namespace fate
