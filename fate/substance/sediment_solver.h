// The sediment solver: advances the pore-water concentration of every
// compound in every sediment layer under every water-layer segment over one
// calculation step.
//
// The sediment under a segment is a column of NumLay layers (layer 1 at the
// sediment surface); columns do not exchange with each other, so every pair
// (segment, compound) is a problem of its own. For layer i with the
// pore-water concentration c the discretised mass balance reads
//   lodSed*c'(i-1) + lddSed*c'(i) + lbdSed*c'(i+1)
//     = rodSed*c(i-1) + rddSed*c(i) + rbdSed*c(i+1) + rhsSed
// with c' the new and c the old level. The old level is weighted fully
// (FacWgtTimSed = 1): seepage advection, dispersion, diffusion and
// transformation act on the old concentrations, storage is taken at the new
// level with the sorption capacity of the current iterate. The update is
// therefore explicit per layer, c' = (rod*c(i-1) + rdd*c(i) + rbd*c(i+1) + rhs) / ldd,
// and an iteration per pair resolves the dependence of the capacity on the
// new concentration under Freundlich sorption: Newton steps on each layer's
// row ldd(c') c' = R (NewtonUpdate), which settle in about half the passes of
// the plain fixed-point update c' = R / ldd. The seepage switch of the
// inner boundaries (CalcWgtSpaSed) is decided in the first iteration of a
// pair, from the profile the step starts from, and kept for its later
// iterations, like every other transport term of the old level. With linear
// sorption the capacity does not depend on the concentration either: the
// second iteration would reproduce the first exactly, and the solver accepts
// the first update without repeating it (counting two iterations).
//
// The column sees the water layer only through the concentration at the
// start of the step (ConLiqWatLayPrv): diffusion across the surface and, with
// downward seepage, the seepage water that enters the top layer.
//
// Within a step the columns are independent. Where the transport rows are
// the compound's own (no seepage through the inner boundaries, none upward)
// the solver runs the first two iterations and the closing step over all
// columns of a compound at once, as one array of layers, in vector loops;
// only the few columns that need more iterations go on alone
// (SolveCompound). Elsewhere it solves the columns one after the other
// (SolvePair). Both do the same arithmetic on every layer, so the results
// are the same bit for bit.
//
// The solver's rooms: sediment_solver.cpp, the step (geometry, the values of
// a compound and step, and in SolveConSed the choice of the path);
// sediment_compound_solve.cpp, the fused compound solve;
// sediment_column_solve.cpp, the column solve; sediment_layer_kernels.h and
// .cpp, the layer arithmetic and vector loops both share;
// sediment_factors.cpp, the kept Freundlich factors; sediment_rows.cpp, the
// rows term by term; sediment_solver_faults.h and .cpp, the faults.
//
// The terms and rows live in the water system's SedimentCoefficients; the
// concentrations in the ConcentrationState. What the solver reads of the rest
// of the model comes in two plain views, SedimentSystem and SedimentCompound,
// filled by the substance module. Nothing is allocated after the first call.
#pragma once

#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "fate/core/containers.h"
#include "fate/substance/sorption.h"

namespace fate {

class ConcentrationState;
struct SedimentCoefficients;

// The sediment and its boundaries during one solve. Per-layer arrays are
// indexed by layer (element i is layer i, 0 .. NumLay; element 0 unused),
// per-boundary arrays by boundary (element b is boundary b, 0 .. NumLay, 0
// the sediment surface).
struct SedimentSystem {
  int NumSeg = 0;
  int NumLay = 0;
  double DelTimDrqCalc = 0.0;  // s, the calculation step; 0 before the first choice
  double DelTimDrq = 0.0;      // s, the step of the erosion entry (the same in the substance loop)

  std::span<const double> ThiLay;    // m
  std::span<const double> Z;         // m, node depth (negative below the surface)
  std::span<const double> PerSed;    // m, exchanging perimeter at the node
  std::span<const double> ThetaSat;  // m3.m-3
  std::span<const double> Rho;       // g.m-3
  std::span<const double> CntOm;     // kg.kg-1

  std::span<const double> PerSedBou;     // m
  std::span<const double> FlwWatSpgBou;  // m3.m-2.s-1, positive downward

  // Seepage of the water body; its sign gives the direction of the seepage
  // (upward when negative).
  double FlwWatSpg = 0.0;
  double WidFldDra = 0.0;  // m
  double WidFldErs = 0.0;  // m

  // Erosion entry (variable flow with PRZM coupling only).
  double Len = 0.0;            // m, length of the water body
  double AreaErsSurPnd = 0.0;  // m2, pond surroundings that contribute erosion
  double AreaSedErs = 0.0;     // m2, cross-section of the layers that receive eroded mass
  int ThiLayErs = 0;           // deepest layer that receives eroded mass

  int OptFloWat = 1;           // 1 Constant, 2 Variable
  int OptLoa = 1;              // 1 DriftOnly, 2 GRULF, 3 MACRO, 4 PRZM, 5 KIV
  int OptWaterSystemType = 2;  // 1 Pond, 2 WaterCourse, 3 Constant
  bool China = false;          // the edition text contains "China"
};

// The process data of one compound.
struct SedimentCompound {
  FreundlichIsotherm IsoSed;   // sorption to the sediment
  double CofRatTraSed = 0.0;   // s-1
  double ConWatSpg = 0.0;      // g.m-3, seepage water entering from below
  std::span<const double> CofDifSed;     // m2.s-1, element i-1 is layer i
  std::span<const double> LenDisSedLiq;  // m, element i is layer i (0 .. NumLay)
  // Formation rates (g.m-3.s-1) of the compound's columns, one after the
  // other: element (s-1)*NumLay + i-1 is layer i under segment s. Empty: 0.
  std::span<const double> RatForSed;
  // Time-weighted erosion flux (g.m-2.s-1 per m2 of field), element s-1 for
  // segment s. Empty: no erosion.
  std::span<const double> FlmErsWgt;
};

// Whether eroded mass enters the sediment (variable flow with PRZM coupling,
// an erosion flux and layers that receive it).
inline bool HasErosionEntry(const SedimentSystem& sys, const SedimentCompound& c) {
  return sys.OptFloWat == 2 && sys.OptLoa == 4 && !c.FlmErsWgt.empty() && sys.AreaSedErs > 0.0;
}

// The erosion term of the right-hand side of every layer under segment seg
// that receives eroded mass; 0 without an erosion entry.
inline double ErosionEntry(const SedimentSystem& sys, const SedimentCompound& c, int seg) {
  if (!HasErosionEntry(sys, c)) return 0.0;
  const double flm = c.FlmErsWgt[static_cast<std::size_t>(seg - 1)];
  if (sys.OptWaterSystemType == 1)
    return flm * (sys.AreaErsSurPnd / sys.Len) / sys.AreaSedErs * sys.DelTimDrq;
  if (sys.OptWaterSystemType == 2) return flm * sys.WidFldErs * sys.DelTimDrq / sys.AreaSedErs;
  return 0.0;
}

// The process data of compound cmp for one solve, held by the supplier (valid
// until it is asked again).
using SedimentCompoundSource = std::function<const SedimentCompound&(int cmp)>;

class SedimentSolver {
 public:
  static constexpr int MaxItr = 50;
  static constexpr double TolItr = 1.0e-5;

  // dims, con and coef must outlive the solver.
  SedimentSolver(const Dimensions& dims, ConcentrationState& con, SedimentCoefficients& coef);

  // True after the first call of CalcConLiqSed.
  bool Started() const { return started_; }

  // The sediment step. The first call allocates the concentration containers
  // and converts the initial total concentrations (ConSysSed) into pore-water
  // concentrations; every call then solves every pair over one step.
  void CalcConLiqSed(const SedimentSystem& sys, const SedimentCompoundSource& source);

  // The iteration over all pairs on ConLiqSed in place.
  void SolveConSed(const SedimentSystem& sys, const SedimentCompoundSource& source);

  // The three steps of one iteration for one pair (public for tests and the
  // benchmark). CoefficientsSed fills the term arrays (and, on its first
  // call, the geometry kept for the run); SedMatrixElements forms and tests
  // the rows; TridiagonalSed writes the fixed-point update into ConLiqSedNew
  // (which the solve then turns into the Newton step).
  void CoefficientsSed(const SedimentSystem& sys, const SedimentCompound& c, int seg, int cmp);
  void SedMatrixElements(const SedimentSystem& sys, int seg, int cmp);
  void TridiagonalSed(int seg, int cmp);
  // The seepage switch of the inner boundaries at the current iterate.
  void CalcWgtSpaSed(const SedimentSystem& sys, const SedimentCompound& c, int cmp, int seg);

  // Dispersion coefficient (m2.s-1) and seepage-transport factor (1 or 0) of
  // inner boundary b (1 .. NumLay-1), as left by the latest CoefficientsSed.
  double CofDisSedBou(int b) const { return cof_dis_sed_bou_[static_cast<std::size_t>(b)]; }
  double FacSpgBouSed(int b) const { return fac_spg_bou_sed_[static_cast<std::size_t>(b)]; }
  // Weight of layer b+1 at boundary b.
  double FacWgtBouSed(int b) const;
  // K (m3.g-1) of every layer of column (seg, cmp) at conLiq (element i-1 is
  // layer i) for the organic-matter contents cntOm (element i-1 is layer i).
  // The solver keeps the Freundlich factor of every layer at the
  // concentration it last evaluated it at, which after a solve is the
  // accepted concentration: where conLiq is exactly that concentration and
  // iso the column's isotherm, the kept factor serves, else the isotherm's
  // own. The total concentrations that follow a solve, and the step choice
  // at the start of the next one, thus need no power of their own.
  void CofFreSed(const FreundlichIsotherm& iso, int seg, int cmp, std::span<const double> cntOm,
                 std::span<const double> conLiq, std::span<double> cof) const;

  // The kept factors of all columns of compound cmp (element
  // (seg-1) x NumLay + i-1 is layer i under segment seg) when iso is their
  // isotherm and conLiq (the compound's concentrations, in the same order)
  // is exactly where they were evaluated, as after a solve; else null.
  const double* KeptFactors(const FreundlichIsotherm& iso, int cmp,
                            std::span<const double> conLiq) const;

  // Iterations made for the latest pair solved, and in total since the
  // counter was last cleared.
  int Iterations() const { return itr_; }
  long long TotalIterations() const { return itr_total_; }
  void ClearTotalIterations() { itr_total_ = 0; }

 private:
  void Prepare(const SedimentSystem& sys);
  void PrepareCompound(const SedimentSystem& sys, const SedimentCompound& c);
  void SolvePair(const SedimentSystem& sys, const SedimentCompound& c, int seg, int cmp);
  // The first iteration of a pair of two or more layers in one pass: the
  // rows of the old level (as CoefficientsSed and SedMatrixElements form
  // them), their sums R, the update and the Newton step.
  // Then the update with the Newton step and the test of every layer: true
  // when some layer has not settled.
  bool FirstIteration(const SedimentSystem& sys, const SedimentCompound& c, int seg, int cmp);
  // A later iteration: only the storage of the new level changes.
  bool LaterIteration(const SedimentSystem& sys, const SedimentCompound& c, int seg, int cmp);
  void EffectiveDispersion(const SedimentSystem& sys);
  void TransportRows(const SedimentSystem& sys);
  void SedDiagonal(const SedimentSystem& sys);
  void CofFreAt(const SedimentSystem& sys, const FreundlichIsotherm& iso, int seg, int cmp,
                std::span<const double> conLiq);
  // The kept Freundlich factors of column col (Freundlich sorption) brought
  // to the concentrations x (element i-1 is layer i); see CofFreAt.
  // numCol columns from col on at once (x holds their layers one column
  // after the other). likelySame: x is likely what the factors were last
  // evaluated at (the start of a step), which is then looked at first.
  void FactorsAt(const FreundlichIsotherm& iso, std::size_t col, const double* x, int numCol = 1,
                 bool likelySame = false);
  // Whether compound cmp may take the fused compound solve (SolveCompound)
  // in this step.
  bool FusedPathFits(const SedimentSystem& sys, const SedimentCompound& c, int cmp) const;
  // The solve of all columns of compound cmp together, for a compound that
  // FusedPathFits; false when the compound's columns are to be solved one by
  // one (SolvePair) after all.
  bool SolveCompound(const SedimentSystem& sys, const SedimentCompound& c, int cmp);
  // Its body, for a compound of one column (One: the loops over the columns
  // and their flags are gone at compile time) or of any number.
  template <bool One>
  bool SolveColumns(const SedimentSystem& sys, const SedimentCompound& c, int cmp);
  std::size_t ColumnIndex(int seg, int cmp) const {
    return static_cast<std::size_t>(cmp - 1) * static_cast<std::size_t>(dims_->NumSeg) +
           static_cast<std::size_t>(seg - 1);
  }
  void NewtonUpdate(const SedimentSystem& sys, const SedimentCompound& c, int seg, int cmp);
  // The Newton step that closes the rows of an accepted Freundlich solution
  // (see SolvePair).
  void CloseRows(const SedimentSystem& sys, const SedimentCompound& c, int seg, int cmp);

  const Dimensions* dims_;
  ConcentrationState* con_;
  SedimentCoefficients* coef_;
  bool started_ = false;
  bool prepared_ = false;
  int num_lay_ = 0;
  int itr_ = 0;
  long long itr_total_ = 0;
  // Set after the first iteration of a pair: the capacities of the old
  // level and the seepage switches are those of the first iteration.
  bool keep_first_itr_ = false;
  // Set while the solve goes over the segments of a compound whose values of
  // the step (PrepareCompound) are formed.
  bool compound_prepared_ = false;

  // Geometry kept for the run (element b is boundary b, i is layer i).
  std::vector<double> fac_wgt_bou_, theta_bou_, g_bot_, g_top_;
  std::vector<double> dis_num_fac_, dis_num_spa_, dis_num_tim_;
  // Per call and compound.
  std::vector<double> cof_dif_bou_, cof_dis_base_, adv_bot_, adv_top_;
  // The transport part of the old level's rows (TransportRows): per compound
  // and step without seepage through the inner boundaries, else per column.
  std::vector<double> tra_rdd_, tra_rod_, tra_rbd_;
  // The sums R of the rows of the old level of the pair being solved.
  std::vector<double> row_sum_;
  bool inner_seepage_ = false;
  // What the compound's values of the step were formed from (PrepareCompound),
  // and whether they still hold: false after anything else wrote the
  // seepage switches or the transport rows.
  std::vector<double> prep_key_;
  const void* prep_geometry_[6] = {};
  bool prep_valid_ = false;
  // Counts the formations of om_kom_ and of the compound's transport rows
  // (Prepare, PrepareCompound); b_serial_ is the formation SolveCompound's
  // arrays over all columns repeat (0: none). The column path writes the
  // transport rows too without counting, but it also clears prep_valid_,
  // so the next PrepareCompound forms them afresh and counts: the repeated
  // arrays never outlive the rows they copy.
  unsigned long long prep_serial_ = 0, b_serial_ = 0;
  double rhs_spg_top_ = 0.0, rhs_dif_top_ = 0.0, rdd_dis_top_ = 0.0;
  // Per pair and iteration.
  std::vector<double> cof_fre_, cap_, cap_old_, cof_dis_sed_bou_, fac_spg_bou_sed_, fac_spg_prev_;
  std::vector<double> dis_eff_;
  // The Freundlich factor of every layer of every column at the
  // concentration it was last evaluated at (fac_con_), with the number of
  // factors in a row derived from a nearby one (fac_der_, a whole number),
  // NumLay values per column (element col x NumLay + i-1 is layer i), and
  // the isotherm of every column (see CofFreAt). Plain arrays, so that the
  // factors of a column are brought up to date in one vector loop.
  static constexpr int MaxDerived = 32;
  struct ColumnIsotherm {
    double ExpFre = 0.0;
    double ConLiqRef = 0.0;
  };
  std::vector<double> fac_con_, fac_val_, fac_der_;
  std::vector<ColumnIsotherm> column_iso_;
  // Layers whose factor needs the isotherm's power (1) in the latest update.
  std::vector<double> fac_need_;
  // CntOm x Kom of every layer for the compound being solved (element i-1 is
  // layer i), and the seepage direction of the step.
  std::vector<double> om_kom_;
  // SolveCompound's arrays over the layers of all columns of a compound, one
  // column after the other: the per-layer values repeated for every column,
  // the transport rows of the compound, and the rows, capacities and sums of
  // the columns; per column whether it has settled and its iterations.
  std::vector<double> b_theta_, b_rho_, b_omkom_, b_trd_, b_tro_, b_trb_;
  std::vector<double> b_rdd_, b_rhs_, b_R_, b_cap_, b_tra_, b_ldd_, b_row_, b_f1_, b_d1_;
  std::vector<unsigned char> b_moving_, b_negative_;
  std::vector<int> b_itr_;
  // R = ldd x p of every layer at the latest iterate (Freundlich sorption).
  std::vector<double> row_old_;
  // Factor of the storage in the new level's diagonal, 1 + k (1 - FacWgtTimSed) dt.
  double fac_sto_new_ = 1.0;
  // Inflow factor of seepage water entering the deepest layer from below.
  double rhs_spg_bot_ = 0.0;
};

}  // namespace fate
