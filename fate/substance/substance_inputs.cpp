/*
 * Reads the substance properties from the keyword file on first use and keeps them in internal
 * units. CompoundRecords builds the per-compound record names and scales each value.
 * LazyCompoundProperty caches one property for all compounds on its first query, and the grouped
 * input classes hold those caches together with the Freundlich isotherms built from them.
 * CheckSubstanceRecords reads every record once, with logging off, so a bad record ends the run
 * early. RdFraPrtDau parses and checks a formation table and logs it in molar and in mass
 * fractions.
 */
#include "fate/substance/substance_inputs.h"

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "fate/substance/process_constants.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"

namespace fate {

// Only a pointer to input is kept, so the keyword file must outlive this object.
CompoundRecords::CompoundRecords(mu::KeywordFile& input, std::vector<std::string> names,
                                 std::vector<double> molMas)
    : input_(&input), names_(std::move(names)), mol_mas_(std::move(molMas)) {}

const std::string& CompoundRecords::CompoundName(int cmp) const {
  // Compounds are numbered from 1; any other number throws out_of_range.
  if (cmp < 1 || cmp > NumCompounds())
    throw std::out_of_range("compound " + std::to_string(cmp) + " outside 1.." +
                            std::to_string(NumCompounds()));
  return names_[static_cast<std::size_t>(cmp - 1)];
}

std::vector<double> CompoundRecords::Read(std::string_view name, std::string_view unit,
                                          std::optional<double> min, std::optional<double> max,
                                          double factor, double offset) {
  std::vector<double> values;
  values.reserve(names_.size());
  for (const std::string& cmp : names_) {
    // With compounds "A" and "B", property KomSed reads KomSed_A, then KomSed_B.
    const std::string record = std::string(name) + "_" + cmp;
    // Scaling and shifting follow the read. TemRefTraWat 20 (C) becomes 20 x 1 + 273.15 = 293.15
    // K, and KomSed 100 (L.kg-1) becomes 100 x 1e-6 = 1e-4 m3.g-1.
    values.push_back(input_->RdFloat(record, unit, min, max) * factor + offset);
  }
  return values;
}

double CompoundRecords::ReadScalar(std::string_view name, std::string_view unit,
                                   std::optional<double> min, std::optional<double> max) {
  return input_->RdFloat(name, unit, min, max);
}

const std::vector<double>& LazyCompoundProperty::All(CompoundRecords& rec) {
  // The records are read once; later calls return the cached vector, whose reference lasts as long
  // as this property.
  if (!values_)
    values_ = rec.Read(spec_.Name, spec_.Unit, spec_.Min, spec_.Max, spec_.Factor, spec_.Offset);
  return *values_;
}

double LazyCompoundProperty::GetFirst(CompoundRecords& rec, int cmp) {
  const std::vector<double>& v = All(rec);
  // Reached on the first query and for a compound outside the list; once the values are read, an
  // outside compound throws with the property's name.
  if (cmp < 1 || static_cast<std::size_t>(cmp) > v.size())
    throw std::out_of_range(std::string(spec_.Name) + ": compound " + std::to_string(cmp) +
                            " outside 1.." + std::to_string(v.size()));
  return v[static_cast<std::size_t>(cmp - 1)];
}

// ---------------------------------------------------------------- sorption

// The initial concentration becomes the dissolved concentration of the
// substance: a cubic metre of water weighs 1e6 g, so no solution holds more.
double SorptionInputs::ConSysWatIni() {
  // Read once and cached; the range test allows 0 to 1e6 g.m-3.
  if (!con_sys_wat_ini_)
    con_sys_wat_ini_ = rec_->ReadScalar("ConSysWatIni", "(g.m-3)", 0.0, 1.0e6);
  return *con_sys_wat_ini_;
}

const FreundlichIsotherm& SorptionInputs::PrepareIsoSusSol(int cmp) {
  // The vector is filled once, for every compound, and never grows after that, so references
  // handed out by IsoSusSol stay valid. With no compounds it stays empty and at() throws.
  if (iso_sus_sol_.empty()) {
    const int n = rec_->NumCompounds();
    // Reading these two properties for all compounds first fixes the order of their records in the
    // log. The Get calls in the loop then find them cached.
    con_liq_ref_sus_sol_.All(*rec_);
    exp_fre_sus_sol_.All(*rec_);
    for (int k = 1; k <= n; ++k)
      iso_sus_sol_.push_back(
          FreundlichIsotherm::Make(KomSusSol(k), ConLiqRefSusSol(k), ExpFreSusSol(k)));
  }
  return iso_sus_sol_.at(static_cast<std::size_t>(cmp - 1));
}

const FreundlichIsotherm& SorptionInputs::PrepareIsoSed(int cmp) {
  // The same preparation as for suspended solids, using the sediment records.
  if (iso_sed_.empty()) {
    const int n = rec_->NumCompounds();
    con_liq_ref_sed_.All(*rec_);
    exp_fre_sed_.All(*rec_);
    for (int k = 1; k <= n; ++k)
      iso_sed_.push_back(FreundlichIsotherm::Make(KomSed(k), ConLiqRefSed(k), ExpFreSed(k)));
  }
  return iso_sed_.at(static_cast<std::size_t>(cmp - 1));
}

// ---------------------------------------------------------------- volatilisation

double VolatilisationInputs::ConAir() {
  // The record gives the air concentration in kg.m-3; the model compares it
  // with dissolved concentrations in g.m-3.
  if (!con_air_) con_air_ = ConAirOfInput(rec_->ReadScalar("ConAir", "(kg.m-3)", 0.0, 1.0e-3));
  return *con_air_;
}

// Each getter reads its property for every compound on its first call; the molar mass is taken
// from the caller, not from the records.
VolatilisationProperties VolatilisationInputs::Properties(int cmp, double molMas) {
  VolatilisationProperties p;
  p.PreVapRef = PreVapRef(cmp);
  p.TemRefVap = TemRefVap(cmp);
  p.MolEntVap = MolEntVap(cmp);
  p.SlbWatRef = SlbWatRef(cmp);
  p.TemRefSlb = TemRefSlb(cmp);
  p.MolEntSlb = MolEntSlb(cmp);
  p.MolMas = molMas;
  return p;
}

// ---------------------------------------------------------------- dispersion

int DispersionInputs::OptDis() {
  // Zero means not read yet; once read, the option is cached.
  if (opt_dis_ == 0) opt_dis_ = rec_->Input().RdOption("OptDis", "Fischer Input");
  return opt_dis_;
}

double DispersionInputs::ReadCofDisPhsInp() {
  // Not cached, so each call reads and echoes the record again; the value stays in m2.d-1.
  return rec_->ReadScalar("CofDisPhsInp", "(m2.d-1)", 0.0, 1e6);
}

// ---------------------------------------------------------------- sediment diffusion

double SedimentDiffusionInputs::ConWatSpg() {
  // Only a lower bound of 0 is tested; there is no upper bound.
  if (!con_wat_spg_) con_wat_spg_ = rec_->ReadScalar("ConWatSpg", "(g.m-3)", 0.0, {});
  return *con_wat_spg_;
}

// ---------------------------------------------------------------- checked ahead

void CheckSubstanceRecords(const mu::KeywordFile& input, const std::vector<std::string>& names) {
  // The check works on a copy with no log, so it writes no echo and leaves the caller's log
  // untouched.
  mu::KeywordFile quiet = input;
  quiet.SetLog(nullptr);
  // Each compound gets a molar mass of 1 here; the MolMas records are read and range-tested on the
  // next line, but their values are discarded.
  CompoundRecords rec(quiet, names, std::vector<double>(names.size(), 1.0));
  rec.Read("MolMas", "(g.mol-1)", 1.0, 10000.0);
  SorptionInputs sor(rec);
  TransformationInputs tra(rec);
  VolatilisationInputs vol(rec);
  DispersionInputs dis(rec);
  SedimentDiffusionInputs dif(rec);
  // Each getter reads every compound's record on its first call, so the pass for compound 1
  // already reads them all; later passes find the cache.
  for (int c = 1; c <= rec.NumCompounds(); ++c) {
    for (double v : {sor.ConLiqRefSusSol(c), sor.ExpFreSusSol(c), sor.KomSusSol(c),
                     sor.CofSorMph(c), sor.ConLiqRefSed(c), sor.ExpFreSed(c), sor.KomSed(c),
                     tra.DT50WatRef(c), tra.TemRefTraWat(c), tra.MolEntTraWat(c),
                     tra.DT50SedRef(c), tra.TemRefTraSed(c), tra.MolEntTraSed(c),
                     dif.CofDifWatRef(c)})
      (void)v;
    (void)vol.Properties(c, 1.0);
  }
  (void)sor.ConSysWatIni();
  (void)vol.ConAir();
  (void)dif.ConWatSpg();
  // CofDisPhsInp is read only under option 2, the only case that needs it.
  if (dis.OptDis() == 2) (void)dis.ReadCofDisPhsInp();
  (void)RdFraPrtDau(rec, "FraPrtDauWat");
  (void)RdFraPrtDau(rec, "FraPrtDauSed");
}

// ---------------------------------------------------------------- formation table

namespace {

void LogText(mu::KeywordFile& input, const std::string& line) {
  // Text is written only when the file has a log, so the quiet copy in CheckSubstanceRecords logs
  // nothing.
  if (std::ostream* log = input.Log()) *log << line << '\n';
}

std::string TrimRight(const std::string& s) {
  // Only trailing blanks are removed; an all-blank string gives an empty string.
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string FractionLine(const std::string& parent, double fra, const std::string& daughter) {
  return mu::Fmt("(a,\" ->\",1x,f6.2,1x,a)", {TrimRight(parent), fra, TrimRight(daughter)});
}

}  // namespace

FormationTable RdFraPrtDau(CompoundRecords& rec, std::string_view tableName) {
  mu::KeywordFile& input = rec.Input();
  const std::string table(tableName);
  const std::string routine = "Rd" + table;
  const int n = rec.NumCompounds();
  FormationTable fra(n);

  LogText(input, std::string(80, '-'));
  mu::KeywordFile::Record head = input.GetRecord(table, 2, "(mol.mol-1)");
  // Rows are counted on a separate cursor, so reading starts again at the first row after the
  // header.
  mu::KeywordFile::Cursor counter = head.After;
  const int numRows = input.CountRecord(counter, table);
  mu::KeywordFile::Cursor cursor = head.After;

  LogText(input, "Transformation fractions on molar basis (mol.mol-1)");
  // Names match with trailing blanks ignored; the first matching compound wins, and 0 means no
  // match.
  auto findCompound = [&](const std::string& word) {
    for (int k = 1; k <= n; ++k)
      if (TrimRight(rec.CompoundName(k)) == TrimRight(word)) return k;
    return 0;
  };
  for (int r = 1; r <= numRows; ++r) {
    const std::string* line = cursor.ReadLine();
    if (line == nullptr)
      mu::FailInFile(input.FileName().string(), routine,
                     "Fatal while LOOKING for compound names in table " + table);
    const std::string where = input.Where(cursor.LineNumber());
    const std::vector<std::string> words = input.GetWords(*line);
    // A row is fraction, parent, arrow and daughter; the third word is not tested.
    if (words.size() != 4)
      mu::FailInFile(input.FileName().string(), routine,
                     "Number of columns should be 4 in table " + table, "Example:",
                     "0.71   C ->  MET-C");
    const int parent = findCompound(words[1]);
    if (parent == 0)
      mu::FailInFile(input.FileName().string(), routine,
                     "Illegal compoundname found for parent in table " + table,
                     mu::Fmt("(\"Row number is \",i2)", {r}));
    const int daughter = findCompound(words[3]);
    if (daughter == 0)
      mu::FailInFile(input.FileName().string(), routine,
                     "Illegal compoundname found for daughter in table " + table,
                     mu::Fmt("(\"Row number is \",i2)", {r}));
    // The fraction comes from the line's leading number; words[0] appears only in the message.
    const std::optional<std::vector<double>> value = mu::ReadLeadingReals(*line, 1);
    if (!value)
      mu::FailInFile(input.FileName().string(), routine,
                     "The fraction in table " + table + " is not a number: " + words[0],
                     mu::Fmt("(\"Row number is \",i2)", {r}), where);
    // A repeated parent-daughter pair overwrites the earlier one. The row is stored and logged
    // before the diagonal test, so a bad diagonal row shows in the log before the run ends.
    fra(parent, daughter) = value->front();
    LogText(input, FractionLine(rec.CompoundName(parent), value->front(),
                                rec.CompoundName(daughter)));
    if (parent == daughter && std::fabs(value->front()) > FateTolerance)
      mu::FailInFile(input.FileName().string(), routine,
                     "Diagonal of transformation table must be zero");
  }

  LogText(input, std::string(80, '-'));
  LogText(input, "Transformation fractions on mass basis (g.g-1)");
  // The table is converted to a mass basis with rec's molar masses; only off-diagonal fractions
  // above FateTolerance are logged afterwards.
  fra.MolarToMass(rec.MolMas());
  for (int p = 1; p <= n; ++p)
    for (int d = 1; d <= n; ++d)
      if (p != d && std::fabs(fra(p, d)) > FateTolerance)
        LogText(input, FractionLine(rec.CompoundName(p), fra(p, d), rec.CompoundName(d)));
  return fra;
}

}  // namespace fate
