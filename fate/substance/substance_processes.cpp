#include "fate/substance/substance_processes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "fate/substance/dispersion.h"
#include "fate/substance/process_constants.h"
#include "fate/substance/sediment_diffusion.h"
#include "fate/substance/sediment_solver.h"
#include "fate/substance/sorption.h"
#include "fate/substance/transformation.h"
#include "fate/substance/volatilisation.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/substance/vector_kernel.h"
#include "fate/watersystem/sediment_grid.h"
#include "fate/watersystem/sediment_properties.h"
#include "lib/keyword_file.h"

namespace fate {

namespace {

// rat[c] = cof[c] x con[c] for the n cells of a compound's block.
VECTOR_KERNEL void ScaleCells(
    const double* __restrict cof, const double* __restrict con, double* __restrict rat,
    std::size_t n) {
  for (std::size_t c = 0; c < n; ++c) rat[c] = cof[c] * con[c];
}

// The exchange across the sediment surface of n segments of one compound:
// the flux density into the top of each column (flmTop) and, given flmWat,
// the exchange as the water layer sees it, from the water-layer
// concentrations cw and the pore water of the top layers c1 (element i for
// segment i+1 in every array). Inline in the vector kernel below and in the
// path of a single segment, whose column top needs no gathering.
[[gnu::always_inline]] inline void SurfaceFluxesOf(
    std::size_t n, const double* __restrict cw, const double* __restrict c1, double widFldDra,
    double perSur, double q0, double width, double theta1, double cofDif1, double thi1, bool china,
    double* __restrict flmTop, double* __restrict flmWat) {
  for (std::size_t s = 0; s < n; ++s)
    flmTop[s] = FlmSedSurface(widFldDra, perSur, q0, cw[s], c1[s], theta1, cofDif1, thi1, china);
  if (flmWat == nullptr) return;
  for (std::size_t s = 0; s < n; ++s)
    flmWat[s] = FlmWatLaySedOf(width, q0, cw[s], c1[s], theta1, cofDif1, thi1, china);
}

VECTOR_KERNEL void SurfaceFluxes(
    std::size_t n, const double* __restrict cw, const double* __restrict c1, double widFldDra,
    double perSur, double q0, double width, double theta1, double cofDif1, double thi1, bool china,
    double* __restrict flmTop, double* __restrict flmWat) {
  SurfaceFluxesOf(n, cw, c1, widFldDra, perSur, q0, width, theta1, cofDif1, thi1, china, flmTop,
                  flmWat);
}

// Layers 1 .. n of an array indexed by layer (element i is layer i).
std::span<const double> Layers(std::span<const double> byIndex, int n) {
  assert(byIndex.size() >= static_cast<std::size_t>(n) + 1);
  return byIndex.subspan(1, static_cast<std::size_t>(n));
}

// The rate coefficient kRef x FacArrhenius(molEnt, T, temRef) at every
// temperature T of tem into cof, one exponential per run of equal
// temperatures.
void ArrheniusCoefficients(std::span<const double> tem, double kRef, double molEnt, double temRef,
                           double* cof) {
  for (std::size_t i = 0; i < tem.size(); ++i)
    cof[i] = (i > 0 && tem[i] == tem[i - 1]) ? cof[i - 1]
                                             : FacArrhenius(molEnt, tem[i], temRef) * kRef;
}

// Whether a holds bit for bit the values of b: then whatever was formed from
// b holds for a as well.
bool SameBits(std::span<const double> a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

// ================================================================ sorption

Sorption::Sorption(SorptionInputs& in, ConcentrationState& con, const Dimensions& dims)
    : in_(&in), con_(&con), dims_(&dims) {}

double Sorption::CofFreSusSol(int seg, int cmp, double cntOmSusSol) {
  in_->IsoSusSol(1);  // the isotherms of all compounds are prepared together
  return in_->IsoSusSol(cmp).Cof(cntOmSusSol, con_->ConLiqWatLay(seg, cmp));
}

double Sorption::CofFreSusSolOld(int seg, int cmp, double cntOmSusSol) {
  in_->IsoSusSol(1);
  return in_->IsoSusSol(cmp).Cof(cntOmSusSol, con_->ConLiqWatLayOld(seg, cmp));
}

double Sorption::CofFreSed(int lay, int seg, int cmp, double cntOm) {
  in_->IsoSed(1);
  return in_->IsoSed(cmp).Cof(cntOm, con_->ConLiqSed(lay, seg, cmp));
}

double Sorption::CofFreSedOld(int lay, int seg, int cmp, double cntOm) {
  in_->IsoSed(1);
  return in_->IsoSed(cmp).Cof(cntOm, con_->ConLiqSedOld(lay, seg, cmp));
}

void Sorption::CalcCofFreSusSol(int cmp, double cntOmSusSol, std::span<const double> conLiq,
                                std::span<double> cof) {
  CalcCofFre(in_->IsoSusSol(cmp), cntOmSusSol, conLiq, cof);
}

void Sorption::CalcCofFreSed(int cmp, std::span<const double> cntOm,
                             std::span<const double> conLiq, std::span<double> cof) {
  CalcCofFreCol(in_->IsoSed(cmp), cntOm, conLiq, cof);
}

void Sorption::CalcConSysWatLay(const WaterLayerView& w, const WaterLayerSolver* solver) {
  const int numSeg = dims_->NumSeg;
  const int numCmp = dims_->NumCompounds;
  if (numSeg <= 0 || numCmp <= 0) return;
  // The macrophyte coefficients are read before the isotherms, as the
  // sorbed contents are formed in that order.
  in_->CofSorMph(1);
  in_->IsoSusSol(1);
  scratch_.resize(std::max(scratch_.size(), static_cast<std::size_t>(numSeg)));
  const std::span<double> cof(scratch_.data(), static_cast<std::size_t>(numSeg));
  const std::span<const double> area = w.AreaCrs.subspan(1, static_cast<std::size_t>(numSeg));
  for (int j = 1; j <= numCmp; ++j) {
    const std::span<const double> conLiq = con_->ConLiqWatLay_.Segments(j);
    if (solver != nullptr)
      solver->CofFreSusSol(in_->IsoSusSol(j), w.CntOmSusSol, j, conLiq, cof);
    else
      fate::CalcCofFre(in_->IsoSusSol(j), w.CntOmSusSol, conLiq, cof);
    fate::CalcConSysWatLay(in_->CofSorMph(j), w.AmaMphWatLay * w.PerWet, w.ConSus, conLiq, cof, area,
                     con_->CntSorMph_.Segments(j), con_->CntSorSusSol_.Segments(j),
                     con_->ConSysWatLay_.Segments(j));
  }
}

void Sorption::CalcConSysSed(const SedimentView& s, const SedimentSolver* solver) {
  const int numSeg = dims_->NumSeg;
  const int numLay = dims_->NumLay;
  const int numCmp = dims_->NumCompounds;
  if (numSeg <= 0 || numLay <= 0 || numCmp <= 0) return;
  in_->IsoSed(1);
  scratch_.resize(std::max(scratch_.size(), static_cast<std::size_t>(numLay)));
  const std::span<double> cof(scratch_.data(), static_cast<std::size_t>(numLay));
  const auto theta = Layers(s.ThetaSat, numLay);
  const auto rho = Layers(s.Rho, numLay);
  const auto cntOm = Layers(s.CntOm, numLay);
  // The compounds' blocks of columns lie one after the other in every
  // container.
  for (LaySegCompoundVal* c : {&con_->ConLiqSed_, &con_->CntSorSed_, &con_->ConSysSed_})
    if (!c->Initialised()) c->Alloc();
  const std::size_t block = static_cast<std::size_t>(numSeg) * static_cast<std::size_t>(numLay);
  for (int j = 1; j <= numCmp; ++j) {
    const FreundlichIsotherm& iso = in_->IsoSed(j);
    // After a solve the solver's kept factors serve every layer of the
    // compound's columns at once.
    const double* kept = nullptr;
    if (solver != nullptr) {
      const std::size_t at = static_cast<std::size_t>(j - 1) * block;
      const std::span<const double> all(con_->ConLiqSed_.Values().data() + at, block);
      kept = solver->KeptFactors(iso, j, all);
      if (kept != nullptr) {
        CalcConSysSedCols(numSeg, numLay, theta.data(), rho.data(), cntOm.data(), iso.Kom, kept,
                          all.data(), con_->CntSorSed_.Values().data() + at,
                          con_->ConSysSed_.Values().data() + at);
        continue;
      }
    }
    for (int seg = 1; seg <= numSeg; ++seg) {
      const std::span<const double> conLiq = con_->ConLiqSed_.Layers(seg, j);
      if (solver != nullptr)
        solver->CofFreSed(iso, seg, j, cntOm, conLiq, cof);
      else
        CalcCofFreCol(iso, cntOm, conLiq, cof);
      fate::CalcConSysSed(theta, rho, conLiq, cof, con_->CntSorSed_.Layers(seg, j),
                          con_->ConSysSed_.Layers(seg, j));
    }
  }
}

void Sorption::SetConSysSedIni(const SedimentView& s, std::span<const double> cntSysSedIni) {
  if (sed_ini_done_) return;
  sed_ini_done_ = true;
  const int numSeg = dims_->NumSeg;
  const int numLay = dims_->NumLay;
  LaySegCompoundVal& sys = con_->ConSysSed_;
  sys.Alloc();  // all compounds 0
  if (dims_->NumCompounds < 1) return;
  for (int seg = 1; seg <= numSeg; ++seg) {
    const std::span<double> col = sys.Layers(seg, 1);
    for (int lay = 1; lay <= numLay; ++lay)
      col[static_cast<std::size_t>(lay - 1)] =
          ConSysSedIniOfLayer(s.Rho[static_cast<std::size_t>(lay)],
                              cntSysSedIni[static_cast<std::size_t>(lay)]);
  }
}

void Sorption::SetConSysSedIni(const SedimentView& s, mu::KeywordFile& input,
                               const SedimentGrid& grid) {
  if (sed_ini_done_) return;
  LayVal cnt(*dims_);
  cnt.Alloc();
  RdSedimentProperty(input, grid, cnt, "CntSysSedIni", std::string_view("(mg.kg-1)"),
                     PropertyLimits{{}, {}, 0.0, 1.0e6});
  SetConSysSedIni(s, cnt.Values());
}

void Sorption::ConLiqSedFromConSysSed(const SedimentView& s) {
  const int numSeg = dims_->NumSeg;
  const int numLay = dims_->NumLay;
  for (int j = 1; j <= dims_->NumCompounds; ++j) {
    const FreundlichIsotherm& iso = in_->IsoSed(j);
    for (int seg = 1; seg <= numSeg; ++seg) {
      const std::span<const double> sys = con_->ConSysSed_.Layers(seg, j);
      const std::span<double> liq = con_->ConLiqSed_.Layers(seg, j);
      for (int lay = 1; lay <= numLay; ++lay) {
        const auto l = static_cast<std::size_t>(lay);
        liq[l - 1] = ConLiqFromConSysSed(sys[l - 1], s.ThetaSat[l], s.Rho[l], s.CntOm[l], iso);
      }
    }
  }
}

// ================================================================ transformation

Transformation::Transformation(TransformationInputs& in, CompoundRecords& rec,
                               ConcentrationState& con, const Dimensions& dims)
    : RatTraWatLay_(dims),
      RatForWatLay_(dims),
      RatTraSed_(dims),
      RatForSed_(dims),
      CofRatTraWat_(dims),
      CofRatTraSed_(dims),
      in_(&in),
      rec_(&rec),
      con_(&con),
      dims_(&dims) {}

void Transformation::CalcRatTraWatLay(std::span<const double> temWatSeg) {
  const int numCmp = dims_->NumCompounds;
  if (tra_wat_first_) {
    tra_wat_first_ = false;
    in_->DT50WatRef(1);
    in_->TemRefTraWat(1);
    k_ref_wat_.assign(static_cast<std::size_t>(numCmp), 0.0);
    for (int j = 1; j <= numCmp; ++j)
      k_ref_wat_[static_cast<std::size_t>(j - 1)] = CofRatTraRef(in_->DT50WatRef(j));
    RatTraWatLay_.Alloc();
    CofRatTraWat_.Alloc();
    in_->MolEntTraWat(1);
    return;  // the rates start with the next call
  }
  const int numSeg = dims_->NumSeg;
  if (numSeg <= 0) return;
  const auto nn = static_cast<std::size_t>(numSeg);
  const std::span<const double> tem = temWatSeg.subspan(1, nn);
  // The rate coefficients depend on the temperatures alone, which change
  // between loop steps: they are formed when the temperatures have changed
  // (one exponential per compound and run of equal temperatures) and kept
  // for the calculation steps.
  if (!(cof_wat_valid_ && std::equal(tem.begin(), tem.end(), tem_wat_.begin(), tem_wat_.end()))) {
    cof_wat_.assign(static_cast<std::size_t>(numCmp) * nn, 0.0);
    for (int j = 1; j <= numCmp; ++j) {
      const double molEnt = in_->MolEntTraWat(j), temRef = in_->TemRefTraWat(j);
      double* cof = cof_wat_.data() + static_cast<std::size_t>(j - 1) * nn;
      ArrheniusCoefficients(tem, k_ref_wat_[static_cast<std::size_t>(j - 1)], molEnt, temRef, cof);
      CofRatTraWat_.Set(j, cof[nn - 1]);
    }
    tem_wat_.assign(tem.begin(), tem.end());
    cof_wat_valid_ = true;
  }
  // The segments of the compounds lie one after the other in the
  // coefficients and in both containers: one pass over all of them.
  if (!con_->ConSysWatLay_.Initialised()) con_->ConSysWatLay_.Alloc();
  const double* cof = cof_wat_.data();
  const double* sys = con_->ConSysWatLay_.Values().data();
  double* rat = RatTraWatLay_.Values().data();
  for (std::size_t i = 0; i < cof_wat_.size(); ++i) rat[i] = cof[i] * sys[i];
}

void Transformation::CalcRatTraSed(const SedimentView& s, bool china) {
  if (china) return;  // no transformation in the sediment of the China edition
  const int numCmp = dims_->NumCompounds;
  if (tra_sed_first_) {
    tra_sed_first_ = false;
    in_->DT50SedRef(1);
    in_->TemRefTraSed(1);
    k_ref_sed_.assign(static_cast<std::size_t>(numCmp), 0.0);
    for (int j = 1; j <= numCmp; ++j)
      k_ref_sed_[static_cast<std::size_t>(j - 1)] = CofRatTraRef(in_->DT50SedRef(j));
    RatTraSed_.Alloc();
    in_->MolEntTraSed(1);
    CofRatTraSed_.Alloc();
    return;
  }
  const int numSeg = dims_->NumSeg;
  const int numLay = dims_->NumLay;
  if (numSeg <= 0 || numLay <= 0) return;
  const auto nl = static_cast<std::size_t>(numLay);
  const std::span<const double> tem = Layers(s.TemSedLay, numLay);
  // The coefficient of every layer and compound (one exponential for the one
  // temperature of the column), formed when the temperatures have changed
  // and kept for the calculation steps; then the rates of every column.
  if (!(cof_sed_valid_ && SameBits(tem, tem_col_))) {
    cof_sed_.assign(static_cast<std::size_t>(numCmp) * nl, 0.0);
    for (int j = 1; j <= numCmp; ++j) {
      const double molEnt = in_->MolEntTraSed(j), temRef = in_->TemRefTraSed(j);
      double* cofLay = cof_sed_.data() + static_cast<std::size_t>(j - 1) * nl;
      ArrheniusCoefficients(tem, k_ref_sed_[static_cast<std::size_t>(j - 1)], molEnt, temRef, cofLay);
      CofRatTraSed_.Set(j, cofLay[nl - 1]);
    }
    tem_col_.assign(tem.begin(), tem.end());
    cof_sed_valid_ = true;
    ++cof_sed_version_;
  }
  // The columns of a compound lie one after the other in both containers:
  // one pass over its block with the coefficients repeated per column.
  const std::size_t block = static_cast<std::size_t>(numSeg) * nl;
  if (cof_sed_cells_.size() != static_cast<std::size_t>(numCmp) * block ||
      cof_sed_cells_for_ != cof_sed_version_) {
    cof_sed_cells_.resize(static_cast<std::size_t>(numCmp) * block);
    for (int j = 1; j <= numCmp; ++j) {
      const double* cofLay = cof_sed_.data() + static_cast<std::size_t>(j - 1) * nl;
      double* cells = cof_sed_cells_.data() + static_cast<std::size_t>(j - 1) * block;
      for (int seg = 0; seg < numSeg; ++seg, cells += nl) std::copy(cofLay, cofLay + nl, cells);
    }
    cof_sed_cells_for_ = cof_sed_version_;
  }
  // The compounds' blocks lie one after the other too: one pass over all.
  if (!con_->ConSysSed_.Initialised()) con_->ConSysSed_.Alloc();
  ScaleCells(cof_sed_cells_.data(), con_->ConSysSed_.Values().data(), RatTraSed_.Values().data(),
             cof_sed_cells_.size());
}

void Transformation::CalcRatForWatLay(std::span<const double> temWatSeg) {
  if (for_wat_first_) {
    for_wat_first_ = false;
    RatForWatLay_.Alloc();
    fra_wat_ = RdFraPrtDau(*rec_, "FraPrtDauWat");
    forms_wat_ = FormsAny(fra_wat_);
  }
  CalcRatTraWatLay(temWatSeg);
  const int numSeg = dims_->NumSeg;
  if (numSeg <= 0 || !forms_wat_) return;
  for (int d = 1; d <= dims_->NumCompounds; ++d)
    CalcRatFor(fra_wat_, d, [this](int p) { return std::span<const double>(RatTraWatLay_.Segments(p)); },
               RatForWatLay_.Segments(d));
}

void Transformation::CalcRatForSed(const SedimentView& s, bool china) {
  if (for_sed_first_) {
    for_sed_first_ = false;
    RatForSed_.Alloc();
    fra_sed_ = RdFraPrtDau(*rec_, "FraPrtDauSed");
    forms_sed_ = FormsAny(fra_sed_);
  }
  CalcRatTraSed(s, china);
  if (china) return;  // the formation rates stay 0 with the transformation rates
  const int numSeg = dims_->NumSeg;
  if (numSeg <= 0 || dims_->NumLay <= 0 || !forms_sed_) return;
  for (int seg = 1; seg <= numSeg; ++seg)
    for (int d = 1; d <= dims_->NumCompounds; ++d)
      CalcRatFor(fra_sed_, d,
                 [this, seg](int p) { return std::span<const double>(RatTraSed_.Layers(seg, p)); },
                 RatForSed_.Layers(seg, d));
}

// ================================================================ dispersion

void Dispersion::Calc(const DispersionHydraulics& h, const std::string& callingProgram,
                      SegVal& cof, double& cofDisFis, SegVal& velShr, bool& first) {
  const bool input = OptDis() == 2;
  if (first) {
    first = false;
    cof.Alloc();
    if (input) {
      const double k = CofDisPhsOfInput(in_->ReadCofDisPhsInp());
      for (int i = 1; i <= cof.NumSeg(); ++i) cof.Set(i, k);
      return;
    }
    cofDisFis = CofDisFisOfEdition(callingProgram);
  }
  if (input) return;
  if (!velShr.Initialised()) velShr.Alloc();
  CalcCofDisPhsFischer(cofDisFis, h.QBou, h.AreaCrs, h.AreaCrsBou, h.WidWatSur, h.DepWat,
                       velShr.Values(), cof.Values());
}

void Dispersion::CalcCofDisPhs(const DispersionHydraulics& h, const std::string& callingProgram,
                               SegVal& cofDisPhs, double& cofDisFis) {
  Calc(h, callingProgram, cofDisPhs, cofDisFis, VelShr_, first_);
}

void Dispersion::CalcCofDisPhsOld(const DispersionHydraulics& hOld,
                                  const std::string& callingProgram, SegVal& cofDisPhsOld,
                                  double& cofDisFis) {
  Calc(hOld, callingProgram, cofDisPhsOld, cofDisFis, VelShrOld_, first_old_);
}

// ================================================================ volatilisation

Volatilisation::Volatilisation(VolatilisationInputs& in, CompoundRecords& rec,
                               ConcentrationState& con, const Dimensions& dims)
    : CofHen_(dims), CofVol_(dims), FlmVol_(dims), in_(&in), rec_(&rec), con_(&con) {}

void Volatilisation::Prepare() {
  if (!props_.empty()) return;
  const int n = rec_->NumCompounds();
  for (int j = 1; j <= n; ++j) {
    props_.push_back(in_->Properties(j, rec_->MolMas(j)));
    liq_.push_back(CofExcLiqOfMolMas(rec_->MolMas(j)));
    gas_.push_back(CofExcGasOfMolMas(rec_->MolMas(j)));
  }
}

double Volatilisation::CofExcLiq(int cmp) {
  Prepare();
  return liq_.at(static_cast<std::size_t>(cmp - 1));
}

double Volatilisation::CofExcGas(int cmp) {
  Prepare();
  return gas_.at(static_cast<std::size_t>(cmp - 1));
}

void Volatilisation::CalcCofHen(std::span<const double> temWatSeg) {
  Prepare();
  if (!CofHen_.Initialised()) CofHen_.Alloc();
  const int numSeg = CofHen_.NumSeg();
  if (numSeg <= 0) return;
  // The coefficients of the previous call still hold when the temperatures
  // have not changed.
  if (HenryKept(temWatSeg)) return;
  const std::span<const double> tem = temWatSeg.subspan(1, static_cast<std::size_t>(numSeg));
  for (int j = 1; j <= CofHen_.NumCompounds(); ++j)
    fate::CalcCofHen(props_[static_cast<std::size_t>(j - 1)], tem, CofHen_.Segments(j));
  tem_hen_.assign(tem.begin(), tem.end());
  hen_valid_ = true;
}

void Volatilisation::CalcCofVol(std::span<const double> temWatSeg) {
  CalcCofHen(temWatSeg);
  if (!CofVol_.Initialised()) CofVol_.Alloc();
  for (int j = 1; j <= CofVol_.NumCompounds(); ++j) {
    const auto k = static_cast<std::size_t>(j - 1);
    fate::CalcCofVol(liq_[k], gas_[k], CofHen_.Segments(j), CofVol_.Segments(j));
  }
}

void Volatilisation::CalcFlmVol(std::span<const double> temWatSeg) {
  // At the calculation steps of a loop step the temperatures stand: the
  // Henry coefficients of the previous step hold.
  if (!FlmVol_.Initialised()) FlmVol_.Alloc();
  const std::size_t numSeg = static_cast<std::size_t>(FlmVol_.NumSeg());
  if (!HenryKept(temWatSeg)) CalcCofHen(temWatSeg);
  if (!CofVol_.Initialised()) CofVol_.Alloc();  // before the first loop step: 0
  // The air concentration is read by the first compound that volatilises.
  if (!con_air_known_) {
    bool anyVap = false;
    for (const VolatilisationProperties& p : props_) anyVap = anyVap || p.PreVapRef != 0.0;
    con_air_ = anyVap ? in_->ConAir() : 0.0;
    con_air_known_ = true;
  }
  const double conAir = con_air_;
  if (props_.empty()) return;
  // The segments of the compounds lie one after the other in every
  // container: the pointers walk through all of them.
  const double* vol = CofVol_.Values().data();
  const double* liq = con_->ConLiqWatLay_.Segments(1).data();
  const double* hen = CofHen_.Values().data();
  double* flm = FlmVol_.Values().data();
  for (const VolatilisationProperties& p : props_) {
    fate::CalcFlmVol(p.PreVapRef == 0.0, conAir, {vol, numSeg}, {liq, numSeg}, {hen, numSeg},
                     {flm, numSeg});
    vol += numSeg, liq += numSeg, hen += numSeg, flm += numSeg;
  }
}

// ================================================================ sediment diffusion

SedimentDiffusion::SedimentDiffusion(SedimentDiffusionInputs& in, ConcentrationState& con,
                                     const Dimensions& dims)
    : CofDifSed_(dims), FlmSed_(dims), in_(&in), con_(&con), len_dis_sed_liq_(dims) {}

void SedimentDiffusion::CalcCofDifSed(std::span<const double> cofDifRel) {
  if (!CofDifSed_.Initialised()) CofDifSed_.Alloc();
  const int numLay = CofDifSed_.NumLay();
  if (numLay <= 0) return;
  const auto rel = Layers(cofDifRel, numLay);
  for (int j = 1; j <= CofDifSed_.NumCompounds(); ++j)
    CalcCofDifSedCol(in_->CofDifWatRef(j), rel, CofDifSed_.Layers(j));
}

void SedimentDiffusion::CalcFlmSed(const SedimentBoundaryView& b, bool china,
                                   SegCompoundVal* flmWatLaySed) {
  if (!FlmSed_.Initialised()) FlmSed_.Alloc();
  const int numLay = FlmSed_.NumLay();
  const int numSeg = FlmSed_.NumSeg();
  if (numLay <= 0) return;
  const auto n = static_cast<std::size_t>(numLay);
  const double q0 = b.FlwWatSpgBou[0];
  // The deepest layer passes the seepage of the boundary above it.
  const double qN = b.FlwWatSpgBou[n > 1 ? n - 1 : n];
  const bool upwardAtBottom = qN < 0.0;
  const double conWatSpg = upwardAtBottom ? in_->ConWatSpg() : 0.0;
  // The flux through the lower boundary is W x qN x c per metre of water
  // body, as the mass balance books it; per m2 it is taken over the
  // boundary's perimeter, or the deepest layer's where the boundary has none.
  const double perBot = b.PerSedBou[n] > 0.0 ? b.PerSedBou[n] : n < b.PerSed.size() ? b.PerSed[n] : 0.0;
  const double widFldDra = b.WidFldDra, perSur = b.PerSedBou[0];
  const double theta1 = b.ThetaSat[1], thi1 = b.ThiLay[1];
  const double width = perSur > 0.0 ? widFldDra / perSur : 0.0;
  if (FlmSed_.NumCompounds() < 1) return;
  // The segments and the columns (layer 1 first) of the compounds lie one
  // after the other: the pointers walk through all of them. The surface
  // fluxes of a compound's segments are formed in one pass over the top
  // layers gathered side by side.
  const auto ns = static_cast<std::size_t>(numSeg);
  if (top_.size() != 2 * ns) top_.assign(2 * ns, 0.0);
  double* c1 = top_.data();
  double* flmTop = c1 + ns;
  const double* cw = con_->ConLiqWatLay_.Segments(1).data();
  const double* c = con_->ConLiqSed_.Layers(1, 1).data();
  double* flm = FlmSed_.Layers(1, 1).data();
  double* flmWat = flmWatLaySed != nullptr ? flmWatLaySed->Segments(1).data() : nullptr;
  for (int j = 1; j <= FlmSed_.NumCompounds(); ++j, cw += ns, c += ns * n, flm += ns * n) {
    const double cofDif1 = CofDifSed_.Get(1, j);
    if (ns == 1) {
      SurfaceFluxesOf(1, cw, c, widFldDra, perSur, q0, width, theta1, cofDif1, thi1, china, flm,
                      flmWat);
    } else {
      for (std::size_t seg = 0; seg < ns; ++seg) c1[seg] = c[seg * n];
      SurfaceFluxes(ns, cw, c1, widFldDra, perSur, q0, width, theta1, cofDif1, thi1, china, flmTop,
                    flmWat);
      for (std::size_t seg = 0; seg < ns; ++seg) flm[seg * n] = flmTop[seg];
    }
    // With a single layer, entry 1 is both boundaries: it keeps the surface
    // flux.
    if (numLay > 1)
      for (std::size_t seg = 0; seg < ns; ++seg)
        flm[seg * n + n - 1] = FlmSedBottom(widFldDra, perBot, qN, c[seg * n + n - 1], conWatSpg);
    if (flmWat != nullptr) flmWat += ns;
  }
}

std::span<const double> SedimentDiffusion::LenDisSedLiq(mu::KeywordFile& input,
                                                        const SedimentGrid& grid) {
  if (!len_dis_read_) {
    len_dis_read_ = true;
    len_dis_sed_liq_.Alloc();
    RdSedimentProperties(input, grid, len_dis_sed_liq_, "DispersionLength", "LenDisSedLiq",
                         std::string_view("(m)"), 1, PropertyLimits{{}, {}, 0.01, 1.0});
  }
  return len_dis_sed_liq_.Values();
}

}  // namespace fate
