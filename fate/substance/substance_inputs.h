// The substance properties of the compounds, read from the keyword input file
// on first use and kept in internal units.
//
// A per-compound property is one record per compound, named
// "<Name>_<compound name>", its value first and its unit in parentheses;
// reading one property reads the records of every compound, in compound
// order, unit and range tested and echoed to the run's log. A scalar property
// is one record of its own name. Units are converted right after reading:
// L.kg-1 to m3.g-1, C to K, kJ.mol-1 to J.mol-1, m2.d-1 to m2.s-1 (where the
// accessor says so), kg.m-3 to g.m-3.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fate/substance/sorption.h"
#include "fate/substance/transformation.h"
#include "fate/substance/volatilisation.h"

namespace mu {
class KeywordFile;
}

namespace fate {

// Reads per-compound and scalar records of the input file.
class CompoundRecords {
 public:
  // names: the compound names in compound order (compound 1 first); molMas
  // their molar masses (g.mol-1), when known.
  CompoundRecords(mu::KeywordFile& input, std::vector<std::string> names,
                  std::vector<double> molMas = {});

  int NumCompounds() const { return static_cast<int>(names_.size()); }
  const std::string& CompoundName(int cmp) const;
  // Molar masses, element k-1 is compound k (empty when not given).
  const std::vector<double>& MolMas() const { return mol_mas_; }
  double MolMas(int cmp) const { return mol_mas_.at(static_cast<std::size_t>(cmp - 1)); }
  mu::KeywordFile& Input() { return *input_; }

  // The records "<name>_<compound>" of every compound (element k-1 is
  // compound k), each scaled by factor and shifted by offset after the
  // range test on the input value.
  std::vector<double> Read(std::string_view name, std::string_view unit, std::optional<double> min,
                           std::optional<double> max, double factor = 1.0,
                           double offset = 0.0);
  // The scalar record name.
  double ReadScalar(std::string_view name, std::string_view unit, std::optional<double> min,
                    std::optional<double> max);

 private:
  mu::KeywordFile* input_;
  std::vector<std::string> names_;
  std::vector<double> mol_mas_;
};

// A per-compound property, read by its first query.
class LazyCompoundProperty {
 public:
  struct Spec {
    const char* Name;
    const char* Unit;
    std::optional<double> Min, Max;
    double Factor = 1.0;  // internal = input x Factor + Offset
    double Offset = 0.0;
  };
  explicit LazyCompoundProperty(Spec spec) : spec_(spec) {}
  double Get(CompoundRecords& rec, int cmp) {
    if (values_ && cmp >= 1 && static_cast<std::size_t>(cmp) <= values_->size()) [[likely]]
      return (*values_)[static_cast<std::size_t>(cmp - 1)];
    return GetFirst(rec, cmp);
  }
  const std::vector<double>& All(CompoundRecords& rec);
  bool Read() const { return values_.has_value(); }

 private:
  // The first query (it reads the records) and a compound outside the list.
  double GetFirst(CompoundRecords& rec, int cmp);
  Spec spec_;
  std::optional<std::vector<double>> values_;
};

// Sorption to suspended solids, macrophytes and sediment.
class SorptionInputs {
 public:
  explicit SorptionInputs(CompoundRecords& rec) : rec_(&rec) {}
  double ConLiqRefSusSol(int cmp) { return con_liq_ref_sus_sol_.Get(*rec_, cmp); }  // g.m-3
  double ExpFreSusSol(int cmp) { return exp_fre_sus_sol_.Get(*rec_, cmp); }         // -
  double KomSusSol(int cmp) { return kom_sus_sol_.Get(*rec_, cmp); }                // m3.g-1
  double CofSorMph(int cmp) { return cof_sor_mph_.Get(*rec_, cmp); }                // m3.g-1
  double ConLiqRefSed(int cmp) { return con_liq_ref_sed_.Get(*rec_, cmp); }         // g.m-3
  double ExpFreSed(int cmp) { return exp_fre_sed_.Get(*rec_, cmp); }                // -
  double KomSed(int cmp) { return kom_sed_.Get(*rec_, cmp); }                       // m3.g-1
  double ConSysWatIni();                                                            // g.m-3

  // The isotherms, prepared on first use: reference concentrations and
  // exponents of every compound first (the factor at the lower limit), then
  // the coefficients. (Asked many times per calculation step.)
  const FreundlichIsotherm& IsoSusSol(int cmp) {
    const auto j = static_cast<std::size_t>(cmp - 1);
    return j < iso_sus_sol_.size() ? iso_sus_sol_[j] : PrepareIsoSusSol(cmp);
  }
  const FreundlichIsotherm& IsoSed(int cmp) {
    const auto j = static_cast<std::size_t>(cmp - 1);
    return j < iso_sed_.size() ? iso_sed_[j] : PrepareIsoSed(cmp);
  }

 private:
  const FreundlichIsotherm& PrepareIsoSusSol(int cmp);
  const FreundlichIsotherm& PrepareIsoSed(int cmp);
  CompoundRecords* rec_;
  LazyCompoundProperty con_liq_ref_sus_sol_{{"ConLiqRefSusSol", "(mg.L-1)", 1e-6, 100.0}};
  LazyCompoundProperty exp_fre_sus_sol_{{"ExpFreSusSol", "(-)", 0.1, 1.5}};
  LazyCompoundProperty kom_sus_sol_{{"KomSusSol", "(L.kg-1)", 0.0, 1e7, 1e-6}};
  LazyCompoundProperty cof_sor_mph_{{"CofSorMph", "(L.kg-1)", 0.0, 1e7, 1e-6}};
  LazyCompoundProperty con_liq_ref_sed_{{"ConLiqRefSed", "(mg.L-1)", 1e-6, 100.0}};
  LazyCompoundProperty exp_fre_sed_{{"ExpFreSed", "(-)", 0.1, 1.5}};
  LazyCompoundProperty kom_sed_{{"KomSed", "(L.kg-1)", 0.0, 1e7, 1e-6}};
  std::optional<double> con_sys_wat_ini_;
  std::vector<FreundlichIsotherm> iso_sus_sol_, iso_sed_;
};

// First-order transformation in water layer and sediment.
class TransformationInputs {
 public:
  explicit TransformationInputs(CompoundRecords& rec) : rec_(&rec) {}
  double DT50WatRef(int cmp) { return dt50_wat_ref_.Get(*rec_, cmp); }        // d
  double TemRefTraWat(int cmp) { return tem_ref_tra_wat_.Get(*rec_, cmp); }   // K
  double MolEntTraWat(int cmp) { return mol_ent_tra_wat_.Get(*rec_, cmp); }   // J.mol-1
  double DT50SedRef(int cmp) { return dt50_sed_ref_.Get(*rec_, cmp); }        // d
  double TemRefTraSed(int cmp) { return tem_ref_tra_sed_.Get(*rec_, cmp); }   // K
  double MolEntTraSed(int cmp) { return mol_ent_tra_sed_.Get(*rec_, cmp); }   // J.mol-1

 private:
  CompoundRecords* rec_;
  LazyCompoundProperty dt50_wat_ref_{{"DT50WatRef", "(d)", 0.01, 1e6}};
  LazyCompoundProperty tem_ref_tra_wat_{{"TemRefTraWat", "(C)", 5.0, 30.0, 1.0, 273.15}};
  LazyCompoundProperty mol_ent_tra_wat_{{"MolEntTraWat", "(kJ.mol-1)", 0.0, 200.0, 1000.0}};
  LazyCompoundProperty dt50_sed_ref_{{"DT50SedRef", "(d)", 0.01, 1e6}};
  LazyCompoundProperty tem_ref_tra_sed_{{"TemRefTraSed", "(C)", 5.0, 30.0, 1.0, 273.15}};
  LazyCompoundProperty mol_ent_tra_sed_{{"MolEntTraSed", "(kJ.mol-1)", 0.0, 200.0, 1000.0}};
};

// Vapour pressure, solubility and the air concentration.
class VolatilisationInputs {
 public:
  explicit VolatilisationInputs(CompoundRecords& rec) : rec_(&rec) {}
  double PreVapRef(int cmp) { return pre_vap_ref_.Get(*rec_, cmp); }  // Pa
  double TemRefVap(int cmp) { return tem_ref_vap_.Get(*rec_, cmp); }  // K
  double MolEntVap(int cmp) { return mol_ent_vap_.Get(*rec_, cmp); }  // J.mol-1
  double SlbWatRef(int cmp) { return slb_wat_ref_.Get(*rec_, cmp); }  // g.m-3
  double TemRefSlb(int cmp) { return tem_ref_slb_.Get(*rec_, cmp); }  // K
  double MolEntSlb(int cmp) { return mol_ent_slb_.Get(*rec_, cmp); }  // J.mol-1
  // Air concentration, record ConAir in "(kg.m-3)", held in g.m-3.
  double ConAir();
  // All properties of one compound, with its molar mass (g.mol-1).
  VolatilisationProperties Properties(int cmp, double molMas);

 private:
  CompoundRecords* rec_;
  LazyCompoundProperty pre_vap_ref_{{"PreVapRef", "(Pa)", 0.0, 200000.0}};
  LazyCompoundProperty tem_ref_vap_{{"TemRefVap", "(C)", 0.0, 40.0, 1.0, 273.15}};
  LazyCompoundProperty mol_ent_vap_{{"MolEntVap", "(kJ.mol-1)", -1000.0, 1000.0, 1000.0}};
  LazyCompoundProperty slb_wat_ref_{{"SlbWatRef", "(mg.L-1)", 1e-9, 2e9}};
  LazyCompoundProperty tem_ref_slb_{{"TemRefSlb", "(C)", 0.0, 40.0, 1.0, 273.15}};
  LazyCompoundProperty mol_ent_slb_{{"MolEntSlb", "(kJ.mol-1)", -1000.0, 1000.0, 1000.0}};
  std::optional<double> con_air_;
};

// Dispersion in the water layer: the mode and the input coefficient.
class DispersionInputs {
 public:
  explicit DispersionInputs(CompoundRecords& rec) : rec_(&rec) {}
  // Option OptDis, "Fischer Input": 1 or 2.
  int OptDis();
  // CofDisPhsInp in m2.d-1, read (and echoed) at every call, as each of the
  // two dispersion routines reads it once.
  double ReadCofDisPhsInp();

 private:
  CompoundRecords* rec_;
  int opt_dis_ = 0;
};

// Diffusion and seepage inputs of the sediment.
class SedimentDiffusionInputs {
 public:
  explicit SedimentDiffusionInputs(CompoundRecords& rec) : rec_(&rec) {}
  double CofDifWatRef(int cmp) { return cof_dif_wat_ref_.Get(*rec_, cmp); }  // m2.d-1
  double ConWatSpg();                                                        // g.m-3

 private:
  CompoundRecords* rec_;
  LazyCompoundProperty cof_dif_wat_ref_{{"CofDifWatRef", "(m2.d-1)", 0.0, 0.002}};
  std::optional<double> con_wat_spg_;
};

// Reads, without echo, every substance record the substance loop will read
// for the compounds `names`: the properties per compound, the scalar
// records, the dispersion option and the formation tables. A missing or
// wrong record ends the run with the reader's message, before any loop.
void CheckSubstanceRecords(const mu::KeywordFile& input, const std::vector<std::string>& names);

// Reads the formation table tableName ("FraPrtDauWat" or "FraPrtDauSed",
// unit "(mol.mol-1)") of rows "fraction parent -> daughter", logs it, and
// returns the fractions on a mass basis (with the molar masses of rec).
// Errors name the routine "Rd" + tableName.
FormationTable RdFraPrtDau(CompoundRecords& rec, std::string_view tableName);

}  // namespace fate
