// The substance processes of the fate model over the whole water body:
// sorption and total concentrations, transformation and formation,
// dispersion, volatilisation and sediment diffusion. Each class keeps its
// inputs (read on first use) and its coefficient containers; what it needs of
// the water system comes in a view of spans per call, so the classes do not
// depend on how the water system stores its state.
//
// Index conventions of the views: arrays of the water system are indexed as
// its containers are, element i for segment (or boundary) i = 0 .. NumSeg and
// element i for layer (or layer boundary) i = 0 .. NumLay. Spans of the
// substance containers are one compound's values, element i-1 for segment or
// layer i (see fate/core/containers.h).
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "fate/core/containers.h"
#include "fate/substance/concentration_state.h"
#include "fate/substance/substance_inputs.h"

namespace fate {

class SedimentGrid;
class SedimentSolver;
class WaterLayerSolver;

// The water layer as the substance processes see it during one step.
struct WaterLayerView {
  double ConSus = 0.0;        // g.m-3
  double CntOmSusSol = 0.0;   // kg.kg-1
  double AmaMphWatLay = 0.0;  // g.m-2
  double PerWet = 0.0;        // m
  std::span<const double> AreaCrs;    // m2, 0 .. NumSeg
  std::span<const double> TemWatSeg;  // K, 0 .. NumSeg
};

// The sediment layers (element i is layer i, 0 .. NumLay).
struct SedimentView {
  std::span<const double> ThetaSat;   // m3.m-3
  std::span<const double> Rho;        // g.m-3
  std::span<const double> CntOm;      // kg.kg-1
  std::span<const double> TemSedLay;  // K
};

// ---------------------------------------------------------------- sorption

class Sorption {
 public:
  Sorption(SorptionInputs& in, ConcentrationState& con, const Dimensions& dims);

  double ConLiqLim() const { return ConLiqLimValue; }

  // Freundlich distribution coefficients (m3.g-1) at the current (Old: the
  // start-of-step) dissolved concentration of one cell.
  double CofFreSusSol(int seg, int cmp, double cntOmSusSol);
  double CofFreSusSolOld(int seg, int cmp, double cntOmSusSol);
  double CofFreSed(int lay, int seg, int cmp, double cntOm);
  double CofFreSedOld(int lay, int seg, int cmp, double cntOm);

  // The same for a whole compound column, for the solvers: cof[i] for
  // conLiq[i]; the suspended-solids form over segments, the sediment form
  // over one column's layers with cntOm element i-1 for layer i.
  void CalcCofFreSusSol(int cmp, double cntOmSusSol, std::span<const double> conLiq,
                        std::span<double> cof);
  void CalcCofFreSed(int cmp, std::span<const double> cntOm, std::span<const double> conLiq,
                     std::span<double> cof);

  // Recompute CntSorMph, CntSorSusSol and ConSysWatLay of every segment and
  // compound from ConLiqWatLay. Given the water-layer solver that produced
  // ConLiqWatLay, the sorption coefficients come from the ones it keeps at
  // those concentrations (WaterLayerSolver::CofFreSusSol).
  void CalcConSysWatLay(const WaterLayerView& w, const WaterLayerSolver* solver = nullptr);
  // Recompute CntSorSed and ConSysSed of every layer, segment and compound
  // from ConLiqSed. Given the sediment solver that produced ConLiqSed, the
  // sorption coefficients come from the Freundlich factors it keeps at those
  // concentrations (SedimentSolver::CofFreSed) instead of from the isotherm
  // anew.
  void CalcConSysSed(const SedimentView& s, const SedimentSolver* solver = nullptr);
  // The initial total concentration of the sediment from the initial content
  // of every layer (mg.kg-1, element i is layer i): compound 1 of every
  // segment gets 1e-6 x Rho x content, the metabolites 0. Acts on its first
  // call only.
  void SetConSysSedIni(const SedimentView& s, std::span<const double> cntSysSedIni);
  // Reads the initial content per layer (table CntSysSedIni, "(mg.kg-1)",
  // values >= 0) and sets the initial sediment state with it; first call only.
  void SetConSysSedIni(const SedimentView& s, mu::KeywordFile& input, const SedimentGrid& grid);

  // Pore-water concentrations of every layer from the total concentrations:
  // the sediment solver's start.
  void ConLiqSedFromConSysSed(const SedimentView& s);

  SorptionInputs& Inputs() { return *in_; }

 private:
  SorptionInputs* in_;
  ConcentrationState* con_;
  const Dimensions* dims_;
  bool sed_ini_done_ = false;
  std::vector<double> scratch_;  // one column of coefficients, sized once
};

// ---------------------------------------------------------------- transformation

class Transformation {
 public:
  Transformation(TransformationInputs& in, CompoundRecords& rec, ConcentrationState& con,
                 const Dimensions& dims);

  // First call: reads the table FraPrtDauWat. Every call: the transformation
  // rates of the water layer (none at the first call, when the inputs are
  // read), then the formation rates.
  void CalcRatForWatLay(std::span<const double> temWatSeg);
  // The same for the sediment with FraPrtDauSed; in the China edition the
  // sediment does not transform (its inputs are not read) but the table is.
  void CalcRatForSed(const SedimentView& s, bool china);

  double RatTraWatLay(int seg, int cmp) { return RatTraWatLay_.Get(seg, cmp); }
  double RatForWatLay(int seg, int cmp) { return RatForWatLay_.Get(seg, cmp); }
  double RatTraSed(int lay, int seg, int cmp) { return RatTraSed_.Get(lay, seg, cmp); }
  double RatForSed(int lay, int seg, int cmp) { return RatForSed_.Get(lay, seg, cmp); }
  double CofRatTraWat(int cmp) { return CofRatTraWat_.Get(cmp); }
  double CofRatTraSed(int cmp) { return CofRatTraSed_.Get(cmp); }
  const FormationTable& FraPrtDauWat() const { return fra_wat_; }
  const FormationTable& FraPrtDauSed() const { return fra_sed_; }

  SegCompoundVal RatTraWatLay_, RatForWatLay_;
  LaySegCompoundVal RatTraSed_, RatForSed_;
  CompoundVal CofRatTraWat_, CofRatTraSed_;

 private:
  void CalcRatTraWatLay(std::span<const double> temWatSeg);
  void CalcRatTraSed(const SedimentView& s, bool china);

  TransformationInputs* in_;
  CompoundRecords* rec_;
  ConcentrationState* con_;
  const Dimensions* dims_;
  bool for_wat_first_ = true, for_sed_first_ = true;
  // Whether a formation table names any parent: without one the formation
  // rates stay 0 and are not formed step by step.
  bool forms_wat_ = false, forms_sed_ = false;
  bool tra_wat_first_ = true, tra_sed_first_ = true;
  std::vector<double> k_ref_wat_, k_ref_sed_;
  FormationTable fra_wat_, fra_sed_;
  // The rate coefficients of every compound (compound-major, element
  // (j-1) x n + i-1 for cell i) at the temperatures they were formed at.
  std::vector<double> cof_wat_, tem_wat_, cof_sed_, tem_col_;
  bool cof_wat_valid_ = false, cof_sed_valid_ = false;
  // The sediment coefficients repeated for every cell of a compound's block
  // (element (j-1) x NumSeg x NumLay + (seg-1) x NumLay + lay-1), renewed
  // with the coefficients.
  std::vector<double> cof_sed_cells_;
  long long cof_sed_version_ = 0, cof_sed_cells_for_ = -1;
};

// ---------------------------------------------------------------- dispersion

// The hydraulics of one time level (element i is segment or boundary i).
struct DispersionHydraulics {
  std::span<const double> QBou, AreaCrs, AreaCrsBou, WidWatSur, DepWat;
};

class Dispersion {
 public:
  Dispersion(DispersionInputs& in, const Dimensions& dims) : in_(&in), VelShr_(dims), VelShrOld_(dims) {}

  // Fills cofDisPhs (m2.s-1 per boundary) with the current hydraulics; the
  // first call sets cofDisFis from the edition (Fischer mode) or the
  // constant input coefficient (Input mode, which is not recomputed).
  void CalcCofDisPhs(const DispersionHydraulics& h, const std::string& callingProgram,
                     SegVal& cofDisPhs, double& cofDisFis);
  // The same with the start-of-step hydraulics.
  void CalcCofDisPhsOld(const DispersionHydraulics& hOld, const std::string& callingProgram,
                        SegVal& cofDisPhsOld, double& cofDisFis);

  double VelShr(int seg) { return VelShr_.Get(seg); }
  double VelShrOld(int seg) { return VelShrOld_.Get(seg); }
  // The option as read by its first query, kept (it is asked at every step).
  int OptDis() { return opt_dis_ != 0 ? opt_dis_ : (opt_dis_ = in_->OptDis()); }
  // False once the coefficients of the level (Old: the start of the step)
  // hold for the rest of the run: the one input coefficient is set.
  bool Recalculates(bool old) { return (old ? first_old_ : first_) || OptDis() != 2; }

 private:
  void Calc(const DispersionHydraulics& h, const std::string& callingProgram, SegVal& cof,
            double& cofDisFis, SegVal& velShr, bool& first);
  DispersionInputs* in_;
  SegVal VelShr_, VelShrOld_;
  bool first_ = true, first_old_ = true;
  int opt_dis_ = 0;
};

// ---------------------------------------------------------------- volatilisation

class Volatilisation {
 public:
  Volatilisation(VolatilisationInputs& in, CompoundRecords& rec, ConcentrationState& con,
                 const Dimensions& dims);

  double CofExcLiq(int cmp);  // m.s-1
  double CofExcGas(int cmp);  // m.s-1

  // Henry coefficients at the segments' temperatures (element i is segment i).
  void CalcCofHen(std::span<const double> temWatSeg);
  // CalcCofHen, then the exchange coefficients; once per loop step.
  void CalcCofVol(std::span<const double> temWatSeg);
  // CalcCofHen, then the flux densities with the CofVol of the loop step.
  void CalcFlmVol(std::span<const double> temWatSeg);

  double CofHen(int seg, int cmp) { return CofHen_.Get(seg, cmp); }
  double CofVol(int seg, int cmp) { return CofVol_.Get(seg, cmp); }
  double FlmVol(int seg, int cmp) { return FlmVol_.Get(seg, cmp); }

  SegCompoundVal CofHen_, CofVol_, FlmVol_;

 private:
  void Prepare();
  VolatilisationInputs* in_;
  CompoundRecords* rec_;
  ConcentrationState* con_;
  std::vector<VolatilisationProperties> props_;
  std::vector<double> liq_, gas_;
  std::vector<double> tem_hen_;  // temperatures of the kept Henry coefficients
  bool hen_valid_ = false;
  // Whether the kept Henry coefficients are those of the temperatures of
  // the segments in temWatSeg (element i is segment i): the temperatures
  // change only between loop steps.
  bool HenryKept(std::span<const double> temWatSeg) const {
    return hen_valid_ && temWatSeg.size() > tem_hen_.size() &&
           std::equal(tem_hen_.begin(), tem_hen_.end(), temWatSeg.begin() + 1);
  }
  // The air concentration the fluxes take (0 when no compound volatilises),
  // read at the first flux.
  bool con_air_known_ = false;
  double con_air_ = 0.0;
};

// ---------------------------------------------------------------- sediment diffusion

// The sediment boundaries for the boundary fluxes (element b is boundary b,
// 0 .. NumLay; layer arrays element i is layer i).
struct SedimentBoundaryView {
  double WidFldDra = 0.0;                // m
  std::span<const double> FlwWatSpgBou;  // m3.m-2.s-1, positive downward
  std::span<const double> PerSedBou;     // m
  std::span<const double> ThetaSat;      // m3.m-3, per layer
  std::span<const double> ThiLay;        // m, per layer
  // m, perimeter at the node of every layer: the lower boundary's flux is
  // given per m2 of the deepest layer's perimeter where the lower boundary
  // has none (PerSedBou(NumLay) is not computed and stays 0).
  std::span<const double> PerSed;
};

class SedimentDiffusion {
 public:
  SedimentDiffusion(SedimentDiffusionInputs& in, ConcentrationState& con, const Dimensions& dims);

  // The diffusion coefficient of every layer and compound from the relative
  // diffusion coefficients (element i is layer i).
  void CalcCofDifSed(std::span<const double> cofDifRel);
  // The flux densities across the sediment surface (entry 1) and the lower
  // boundary (entry NumLay) for every segment and compound; given
  // flmWatLaySed, in the same pass the exchange across the surface as the
  // water layer sees it (FlmWatLaySedOf) for every segment and compound.
  void CalcFlmSed(const SedimentBoundaryView& b, bool china, SegCompoundVal* flmWatLaySed = nullptr);

  double CofDifSed(int lay, int cmp) { return CofDifSed_.Get(lay, cmp); }
  double FlmSed(int lay, int seg, int cmp) { return FlmSed_.Get(lay, seg, cmp); }
  double CofDifWatRef(int cmp) { return in_->CofDifWatRef(cmp); }  // m2.d-1
  double ConWatSpg() { return in_->ConWatSpg(); }                  // g.m-3
  // Dispersion length of the pore water per layer (m), from the table
  // DispersionLength on first use (element i is layer i).
  std::span<const double> LenDisSedLiq(mu::KeywordFile& input, const SedimentGrid& grid);
  double LenDisSedLiq(int lay, mu::KeywordFile& input, const SedimentGrid& grid) {
    return LenDisSedLiq(input, grid)[static_cast<std::size_t>(lay)];
  }

  LayCompoundVal CofDifSed_;
  LaySegCompoundVal FlmSed_;

 private:
  SedimentDiffusionInputs* in_;
  ConcentrationState* con_;
  LayVal len_dis_sed_liq_;
  bool len_dis_read_ = false;
  // The top layers' pore water and surface fluxes of a compound's segments
  // side by side (element i for segment i+1; the fluxes after the
  // concentrations), sized once.
  std::vector<double> top_;
};

}  // namespace fate
