/*
 * Builds the summary report of a run in stages driven by Report(task). The first call sizes the
 * per-compound state, writes the header and substance section and opens the scratch files; tasks 1
 * to 4 run during the simulation and tasks 5 and 6 at its end. While the run goes on, StepStart
 * flags month and year ends, SubStep sums water volumes and tracks the largest lateral fluxes, and
 * MonthEnd and YearEnd turn these sums and the mass-balance terms into rows held in per-compound
 * and water scratch files. At the end, BalanceSections copies each scratch file into the report
 * and deletes it, and ClosingSections adds the exposure and summary sections. ReportScratch ties
 * one scratch file to a unit taken from the run's unit pool and gives the unit back when released.
 */
#include "fate/output/summary_report.h"

#include <array>
#include <cmath>
#include <fstream>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/compounds.h"
#include "fate/core/input_tables.h"
#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/core/warnings.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/loadings_module.h"
#include "fate/output/output_module.h"
#include "fate/substance/substance_inputs.h"
#include "fate/substance/substance_module.h"
#include "fate/watersystem/flow.h"
#include "fate/watersystem/hydrology_driver.h"
#include "fate/watersystem/hydrology_module.h"
#include "lib/format.h"
#include "lib/numeric.h"
#include "lib/text.h"

namespace fate {

namespace {

// Width that ReadBack cuts scratch lines to and that CopyPadded pads them to.
constexpr int kLineLength = 250;

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// A report rule line: Dashes(80) gives "* " followed by 80 dashes, 82 characters in all.
std::string Dashes(int n) { return "* " + std::string(static_cast<std::size_t>(n), '-'); }

// A text as a fixed-length character variable holds it: cut or padded with
// blanks to len characters.
std::string Padded(std::string_view text, std::size_t len) {
  // Example: Padded("abc", 5) gives "abc  " and Padded("abcdefg", 5) gives "abcde".
  std::string s(text.substr(0, std::min(text.size(), len)));
  s.resize(len, ' ');
  return s;
}

// Cumulative day of the year on which each month ends, for common and leap years, so December ends
// on day 365 or 366.
constexpr std::array<int, 12> kMonthEndDay = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr std::array<int, 12> kMonthEndDayLeap = {31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Day of the year on which month m (1..12) ends.
int MonthEndDay(double year, int m) {
  const auto& t = IsLeapYear(year) ? kMonthEndDayLeap : kMonthEndDay;
  // A month outside 1..12 is clamped, so month 0 reads January's 31 and month 13 reads December's
  // end.
  return t[static_cast<std::size_t>(std::clamp(m, 1, 12) - 1)];
}

// Three letters per month, so month m starts at 3*m-3: March (3) is characters 6 to 8, "Mar".
constexpr std::string_view kMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";

// The terms of the water-layer and sediment tables, in column order; the
// first of each is the mass present.
constexpr int kNumWatTerms = 12;
constexpr int kNumSedTerms = 7;

// The order must match the column heads of the monthly and annual water tables: DelAma and AmaIni
// come from the first term, then AmaDrf through AmaVol follow one per term, 13 columns in all.
std::array<CompoundVal*, kNumWatTerms> WaterTerms(MassBalance& b) {
  return {&b.AmaWatLay_,       &b.AmaDrfWatLay_,    &b.AmaAtmDepWatLay_, &b.AmaDraWatLay_,
          &b.AmaRnoWatLay_,    &b.AmaSedInWatLay_,  &b.AmaSedOutWatLay_, &b.AmaDwnWatLay_,
          &b.AmaUpsWatLay_,    &b.AmaTraWatLay_,    &b.AmaForWatLay_,    &b.AmaVolWatLay_};
}
// Gives the eight sediment columns DelAmaSed, AmaIniSed, AmaErs, AmaWatIn, AmaWatOut, AmaDwnSed,
// AmaTra and AmaFor, in the order these terms are listed.
std::array<CompoundVal*, kNumSedTerms> SedimentTerms(MassBalance& b) {
  return {&b.AmaSed_,     &b.AmaErsSed_, &b.AmaWatLayInSed_, &b.AmaWatLayOutSed_,
          &b.AmaDwnSed_,  &b.AmaTraSed_, &b.AmaForSed_};
}

// One row of differences: the mass present minus its copy, the copy, then
// every other term minus its copy; the copies then move to the terms.
template <std::size_t N>
std::vector<double> DifferenceRow(const std::array<CompoundVal*, N>& terms,
                                  std::vector<std::vector<double>>& prv, int k) {
  // prv holds one row per term and one column per compound (k-1). Example: a mass of 5 now against
  // 3 at the last row gives DelAma 2 and AmaIni 3. A drift term of 10 against 7 before gives 3,
  // the amount added since the last row.
  std::vector<double> row;
  row.reserve(N + 1);
  const std::size_t c = static_cast<std::size_t>(k - 1);
  const double mass = terms[0]->Get(k);
  row.push_back(mass - prv[0][c]);
  row.push_back(prv[0][c]);
  for (std::size_t t = 1; t < N; ++t) row.push_back(terms[t]->Get(k) - prv[t][c]);
  // The copies are updated only after the whole row is built, so the next call differences against
  // the values of this one.
  for (std::size_t t = 0; t < N; ++t) prv[t][c] = terms[t]->Get(k);
  return row;
}

// A balance term in the field of Fw.d; a term too large for it (the masses
// of a large water body, or of a high content in its sediment) in ESw.(w-7)
// in the same columns, rather than a field of asterisks.
std::string FittedField(double v, int w, int d) {
  // Example: w 10 and d 4 try format (f10.4); if the value overflows that field, (es10.3) is used,
  // which keeps the same ten columns.
  const std::string wd = std::to_string(w) + "." + std::to_string(d);
  std::string text = mu::Fmt("(f" + wd + ")", {v});
  // The F edit fills a field that is too small with asterisks, so an asterisk in the text marks
  // the overflow.
  if (text.find('*') == std::string::npos) return text;
  return mu::Fmt("(es" + std::to_string(w) + "." + std::to_string(w - 7) + ")", {v});
}

// A row whose values the format takes as texts of w characters (Aw), each
// the value in Fw.d or, when too large for it, in ESw.(w-7).
std::string WriteRow(const mu::Format& f, std::initializer_list<mu::FmtArg> head,
                     const std::vector<double>& values, int w = 10, int d = 4) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  // The head items come first and then one text per value, matching the leading items of the
  // format and its repeated Aw fields.
  for (double v : values) texts.push_back(FittedField(v, w, d));
  std::vector<mu::FmtArg> args(head);
  for (const std::string& t : texts) args.emplace_back(t);
  return f.Write(std::span<const mu::FmtArg>(args));
}

}  // namespace

// ---------------------------------------------------------------------------
// Scratch files.

ReportScratch::~ReportScratch() { Release(); }

// After the unit is handed back the pool pointer and unit are cleared, so a second call does
// nothing; Create and CloseDelete both rely on this.
void ReportScratch::Release() {
  if (units_ && unit_ != 0) units_->Disconnect(unit_);
  units_ = nullptr;
  unit_ = 0;
}

// Any unit held earlier is released first, then a free unit is taken from the pool and connected
// to the file before the file is opened.
void ReportScratch::Create(mu::UnitPool& units, const std::filesystem::path& file) {
  Release();
  unit_ = units.FreeFil();
  units_ = &units;
  units.Connect(unit_, file);
  path_ = file;
  // Any file already at this path is deleted before opening, so each scratch file starts empty.
  mu::DeleteFile(file);
  file_.OpenNew(file);
}

void ReportScratch::WriteLine(std::string_view text) { file_.WriteLine(text); }

// Closing first makes the written lines readable from the path. Carriage returns are dropped and
// lines cut at kLineLength; a file that does not open gives no lines.
std::vector<std::string> ReportScratch::ReadBack() {
  file_.Close();
  std::vector<std::string> lines;
  std::ifstream in(path_);
  std::string line;
  while (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLineLength) line.resize(kLineLength);
    lines.push_back(std::move(line));
  }
  return lines;
}

void ReportScratch::CloseDelete() {
  // An empty path, as after an earlier CloseDelete, makes this a no-op, so closing a file twice
  // deletes it only once.
  if (path_.empty()) return;
  file_.Close();
  mu::DeleteFile(path_);
  path_.clear();
  Release();
}

// The 1e-6 lifts a time that is a rounding error short of a whole day onto that day before the
// floor: 730.9999999 counts as day 731.
int ClosingYear(double t) { return static_cast<int>(YearOfDay(std::floor(t + 1e-6))); }

// Example: stem "balsum" with compound 3 gives "balsum_3.tmp" and with compound 12
// "balsum12_.tmp"; without the underscore, "persum3.tmp" and "persum12.tmp".
std::string ScratchFileName(std::string_view stem, int iCmp, bool underscore) {
  std::string s(stem);
  if (iCmp < 10) {
    if (underscore) s += '_';
    s += mu::Fmt("(i1)", {iCmp});
  } else {
    s += mu::Fmt("(i2)", {iCmp});
    if (underscore) s += '_';
  }
  return s + ".tmp";
}

// ---------------------------------------------------------------------------
// The frame.

SummaryReportFrame::CompoundFiles::CompoundFiles()
    : BalSum(std::make_unique<ReportScratch>()),
      BalSedSum(std::make_unique<ReportScratch>()),
      AnnBalSum(std::make_unique<ReportScratch>()),
      AnnBalSedSum(std::make_unique<ReportScratch>()),
      PerSum(std::make_unique<ReportScratch>()),
      PECswAnn(std::make_unique<ReportScratch>()) {}
SummaryReportFrame::CompoundFiles::CompoundFiles(CompoundFiles&&) noexcept = default;
SummaryReportFrame::CompoundFiles::~CompoundFiles() = default;

SummaryReportFrame::SummaryReportFrame(RunContext& run) : run_(run) {}
SummaryReportFrame::~SummaryReportFrame() = default;

mu::TextFile& SummaryReportFrame::Sum() { return run_.SumFile(); }
void SummaryReportFrame::WriteLine(std::string_view text) { run_.SumFile().WriteLine(text); }

void SummaryReportFrame::WriteWarningNotice() {
  mu::ErrorRecord none;
  run_.Warn().WriteWarning(5, none, &run_.SumFile().Stream());
}

// Trailing blanks are removed from each line. The file is then closed and deleted, so a second
// copy of the same file writes nothing.
void SummaryReportFrame::CopyTrimmed(ReportScratch& file) {
  for (const std::string& l : file.ReadBack()) WriteLine(mu::TrimRight(l));
  file.CloseDelete();
}

// Unlike CopyTrimmed, every line is padded with blanks to kLineLength, so all table rows have the
// same width.
void SummaryReportFrame::CopyPadded(ReportScratch& file) {
  for (const std::string& l : file.ReadBack()) WriteLine(Padded(l, kLineLength));
  file.CloseDelete();
}

// The scratch files of a run carry its name, so that runs never share them.
std::filesystem::path SummaryReportFrame::ScratchPath(std::string_view name) {
  return run_.Env().ScratchFile(name);
}

// Sums the new cross-section area times the length over segments 1..NumSeg; a water body with no
// segments gives 0.
double SummaryReportFrame::WaterVolumeNow() {
  auto& st = run_.Hyd().State();
  double v = 0.0;
  for (int i = 1; i <= run_.Dims().NumSeg; ++i) v += st.AreaCrsNew.Get(i) * run_.Wbd().LenSeg(i);
  return v;
}

void SummaryReportFrame::Report(int task) {
  // FirstCall runs before the first task whatever its number, so an unknown task still sets up the
  // report.
  if (first_call_) FirstCall();
  switch (task) {
    case 1:
      StepStart();
      break;
    case 2:
      SubStep();
      break;
    case 3:
      MonthEnd();
      break;
    case 4:
      YearEnd();
      break;
    case 5:
      BalanceSections();
      break;
    case 6:
      ClosingSections();
      break;
    default:
      break;
  }
}

void SummaryReportFrame::FirstCall() {
  // Every per-compound store is sized to NumCompounds (a negative count gives 0) before the
  // scratch files are made, because CreateScratchFiles and all later rows index files_ and these
  // vectors by compound.
  first_call_ = false;
  const int n = run_.Dims().NumCompounds;
  const std::size_t nc = static_cast<std::size_t>(std::max(0, n));
  const double timWat = run_.TimWat().GetTimWat();
  // A year without lateral water shows the start of the run as the time of
  // its maximum, as the substance maxima do.
  max_flv_lat_ent_ = 0.0;
  tim_max_flv_lat_ent_ = timWat;
  max_flm_lat_ent_.assign(nc, 0.0);
  max_con_lat_ent_.assign(nc, 0.0);
  max_flm_ers_.assign(nc, 0.0);
  tim_max_flm_lat_ent_.assign(nc, timWat);
  tim_max_con_lat_ent_.assign(nc, timWat);
  tim_max_flm_ers_.assign(nc, timWat);
  // One row of earlier values per balance term, water terms first and then sediment terms. All
  // start at 0, so the first month's DelAma is the mass present and its AmaIni is 0.
  ama_prv_month_.assign(kNumWatTerms + kNumSedTerms, std::vector<double>(nc, 0.0));
  ama_prv_year_.assign(kNumWatTerms + kNumSedTerms, std::vector<double>(nc, 0.0));
  files_.clear();
  files_.resize(nc);
  closing_.TargetConc.assign(nc, 0.0);
  closing_.TargetYear.assign(nc, 0);
  WriteHeader();
  WriteSubstanceSection();
  CreateScratchFiles();
  // The start volumes follow the other setup so that month and year water balances both count from
  // the volume at the first call.
  StartVolumes();
}

// ---------------------------------------------------------------------------
// Header block and substance section.

void SummaryReportFrame::WriteHeader() {
  auto& in = run_.Input();
  const auto text = [&in](const char* name) {
    std::string s = in.RdString(name);
    // Input texts are cut to 32 characters before they go into the header and later rows.
    if (s.size() > 32) s.resize(32);
    return s;
  };
  location_ = text("Location");
  meteo_station_ = text("MeteoStation");
  substance_name_ = text("SubstanceName");
  const std::string flow = text("OptFloWat");
  const bool focus = run_.IsFOCUS();
  // The application scheme is read and shown only in FOCUS runs.
  const std::string scheme = focus ? text("ApplicationScheme") : std::string();
  const std::string start = text("TimStart");
  const std::string end = text("TimEnd");

  WriteLine("* Scenario                : " + location_);
  WriteLine("* Meteo Station           : " + meteo_station_);
  WriteLine("* Substance               : " + substance_name_);
  WriteLine("* Flow Type               : " + flow);
  WriteLine("* Water Body Type         : " + std::string(mu::Trim(run_.Wbd().WaterbodyID())));
  if (focus) WriteLine("* Application Scheme      : " + scheme);
  WriteLine("* Simulation Period       : " + start + " to " + end);
  WriteLine(Dashes(80));
  WriteLine("* ");
  // The header lines come first, so the run's header block ends here before the substance section
  // begins.
  WriteLine("* End of DRESKA REPORT: Header");
  WriteLine(Dashes(80));
  WriteLine("");
  WriteLine("");
  WriteLine(Dashes(80));
  WriteLine("* DRESKA REPORT: Substance properties and substance loadings");
  WriteLine("*");
  WriteLine("* Summary for the following substances");
  WriteLine("*");
}

void SummaryReportFrame::WriteSubstanceSection() {
  auto& cmp = run_.Cmp();
  auto& sub = run_.Sub();
  auto& sor = sub.SorptionProperties();
  auto& tra = sub.TransformationProperties();
  auto& vol = sub.VolatilisationProperties();
  const int n = run_.Dims().NumCompounds;
  // Names are padded to 32 and then cut to 6, so a short name fills the a6 field with blanks.
  const auto name6 = [&cmp](int i) { return Padded(cmp.CompoundName(i), 32).substr(0, 6); };
  // Reference temperatures are held in kelvin; the report shows them in degrees Celsius.
  constexpr double kC = 273.15;
  // The formation fractions are held per mass; the report gives them per mole.
  const auto molar = [&cmp](const FormationTable& f, int p, int d) {
    // Example: a mass fraction of 0.5 with parent molar mass 300 and daughter 150 gives 0.5 * 300
    // / 150 = 1.0 per mole.
    return f(p, d) * cmp.MolMas(p) / cmp.MolMas(d);
  };
  for (int i = 1; i <= n; ++i) {
    WriteLine(mu::Fmt("('* Substance ',i2,':  ',a6)", {i, name6(i)}));
    WriteLine(mu::Fmt("('* Molar mass (g.mol-1)           : ',f8.1)", {cmp.MolMas(i)}));
    WriteLine(mu::Fmt("('* Saturated vapour pressure (Pa) : ',e10.3,'  measured at (C) : ',f4.1)",
                      {vol.PreVapRef(i), vol.TemRefVap(i) - kC}));
    WriteLine(mu::Fmt("('* Water solubility (mg.L-1)      : ',e10.3,'  measured at (C) : ',f4.1)",
                      {vol.SlbWatRef(i), vol.TemRefSlb(i) - kC}));
    WriteLine(mu::Fmt("('* Half-life in water (d)         : ',f10.2,'  measured at (C) : ',f4.1)",
                      {tra.DT50WatRef(i), tra.TemRefTraWat(i) - kC}));
    WriteLine(mu::Fmt("('* Half-life in sediment (d)      : ',f10.2,'  measured at (C) : ',f4.1)",
                      {tra.DT50SedRef(i), tra.TemRefTraSed(i) - kC}));
    WriteLine(mu::Fmt(
        "('* Kom susp.solids (coef. for sorption on organic matter) (L.kg-1) : ',f10.2)",
        {sor.KomSusSol(i) * 1e6}));
    WriteLine(mu::Fmt(
        "('* Freundlich exponent (-)                                         : ',f10.2)",
        {sor.ExpFreSusSol(i)}));
    WriteLine(mu::Fmt(
        "('* Kom sediment (coef. for sorption on organic matter)    (L.kg-1) : ',f10.2)",
        {sor.KomSed(i) * 1e6}));
    WriteLine(mu::Fmt(
        "('* Freundlich exponent (-)                                         : ',f10.2)",
        {sor.ExpFreSed(i)}));
    WriteLine(mu::Fmt(
        "('* Kmp (coef. for sorption on macrophytes-dry weight)     (L.kg-1) : ',f10.2)",
        {sor.CofSorMph(i) * 1e6}));
    const FormationTable& fw = sub.FormationWater();
    for (int j = 1; j <= n; ++j) {
      // Formation of a compound from itself is skipped, as is the whole table when it holds fewer
      // compounds than the run.
      if (j == i || fw.NumCompounds() < n) continue;
      const double f = molar(fw, i, j);
      // Only fractions above 1e-20, compared with the run's tolerance, are listed, so zero entries
      // write no line.
      if (mu::FloatGT(f, 1e-20, run_.Tolerance()))
        WriteLine(mu::Fmt("('* Metabolite formed in water: ',a6,' -> ',a6,f6.2)",
                          {name6(i), name6(j), f}));
    }
    const FormationTable& fs = sub.FormationSediment();
    for (int j = 1; j <= n; ++j) {
      if (j == i || fs.NumCompounds() < n) continue;
      const double f = molar(fs, i, j);
      if (mu::FloatGT(f, 1e-20, run_.Tolerance()))
        WriteLine(mu::Fmt("('* Metabolite formed in sediment: ',a6,' -> ',a6,f6.2)",
                          {name6(i), name6(j), f}));
    }
    WriteLine("*");
  }

  // The KIV edition ends the section after the substance properties; WriteLateralEntryMaxima also
  // writes nothing for it, so no loadings table is begun.
  if (Contains(run_.Edition(), "KIV")) return;
  WriteLine("*");
  WriteLine("* Summary for the substance loadings");
  WriteLine("*");
  WriteLine("* Application pattern and deposition by drift on water surface");
  {
    // The event file is copied line by line with carriage returns dropped, each line cut at
    // kLineLength and trailing blanks removed; a missing file adds nothing.
    std::ifstream evt(run_.Loa().EvtFilPath());
    std::string line;
    while (evt && std::getline(evt, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > kLineLength) line.resize(kLineLength);
      WriteLine(mu::TrimRight(line));
    }
  }
  WriteLine("*");
  WriteLine("*");
  const int optLoa = run_.Hyd().OptLoa();
  // Loading options 1 to 5 each name their source; any other value writes no line.
  switch (optLoa) {
    case 1: WriteLine("* No lateral entries"); break;
    case 2: WriteLine("* Lateral entry: drainage       Simulated by: GRULF"); break;
    case 3: WriteLine("* Lateral entry: drainage       Simulated by: MACRO"); break;
    case 4: WriteLine("* Lateral entries: runoff and erosion       Simulated by: PRZM"); break;
    case 5: WriteLine("* No lateral entries; entry from greenhouse basin simulated by: KIV"); break;
    default: break;
  }
  if (optLoa > 1) {
    const auto& rows = run_.Loa().Lat().Rows.CmpSoil;
    // The loop starts at the second entry, so the first entry of CmpSoil is never listed here;
    // entries outside 1..n are skipped.
    for (std::size_t k = 1; k < rows.size(); ++k) {
      if (rows[k] < 1 || rows[k] > n) continue;
      WriteLine(mu::Fmt("('* Soil metabolite: ',a6)", {name6(rows[k])}));
    }
  }
  WriteLine("*");
  WriteLine("*");
  WriteLine("");
  // Only the table head is written here; its rows are added at each year end by
  // WriteLateralEntryMaxima.
  WriteLine("* Maximum hourly fluxes from lateral entries");
  WriteLine("* Year   Type      Water/Substance  Flux                       Date");
}

// ---------------------------------------------------------------------------
// Scratch files and their headings.

void SummaryReportFrame::CreateScratchFiles() {
  // Creates the per-compound monthly and annual scratch files with their heads, the water-balance
  // files, and, by option and edition, the percentile and annual exposure files.
  auto& units = run_.Env().Units();
  auto& cmp = run_.Cmp();
  const int n = run_.Dims().NumCompounds;
  const double len = run_.Wbd().Len();
  const std::string edition = run_.Edition();
  const auto files = [this](int i) -> CompoundFiles& { return files_[static_cast<std::size_t>(i - 1)]; };

  // Every compound has a monthly water file and a monthly sediment file, but only compound 1's
  // files get the key to the table. Since WriteMassBalanceSections copies them in compound order,
  // the key appears once, before the first table.
  for (int i = 1; i <= n; ++i) {
    files(i).BalSum->Create(units, ScratchPath(ScratchFileName("balsum", i)));
    files(i).BalSedSum->Create(units, ScratchPath(ScratchFileName("balsedsum", i)));
  }
  if (n >= 1) {
    ReportScratch& w = *files(1).BalSum;
    w.WriteLine(mu::Fmt("('* Table: Mass balance of substance in the water system of ',f8.2,' m')", {len}));
    w.WriteLine("* Key to the table");
    w.WriteLine(Dashes(80));
    for (const char* key : {
             "* DelAma                 Change in mass present in water layer system (g)",
             "* AmaIni                 Mass initially present in water layer (g)",
             "* AmaDrf                 Loading of water body by drift (g)",
             "* AmaAtmDep              Loading of water body by atmopheric deposition (g)",
             "* AmaDra                 Loading of water body by drainage (g)",
             "* AmaRnO                 Loading of water body by run-off (g)",
             "* AmaSedIn               Mass penetrated into sediment (g)",
             "* AmaSedOut              Mass transfered out of sediment (g)",
             "* AmaDwn                 Mass flowed across downstream boundary end (g)",
             "* AmaUps                 Mass flowed across upstream boundary end (g)",
             "* AmaTra                 Mass transformed in water layer (g)",
             "* AmaFor                 Mass formed in water layer (g)",
             "* AmaVol                 Mass volatilised from water layer (g)"})
      w.WriteLine(key);
    w.WriteLine("* ");
    w.WriteLine(Dashes(80));

    ReportScratch& s = *files(1).BalSedSum;
    s.WriteLine(mu::Fmt("('* Table: Mass balance of substance in the sediment system of ',f8.2,' m')", {len}));
    s.WriteLine("* Key to the table");
    s.WriteLine(Dashes(80));
    for (const char* key : {
             "* DelAmaSed              Change in mass present in sediment system (g)",
             "* AmaIniSed              Mass initially present in sediment (g)",
             "* AmaErs                 Loading of sediment by erosion (g)",
             "* AmaWaterIn             Mass transfered to water layer (g)",
             "* AmaWaterOut            Mass transfered from water layer (g)",
             "* AmaDwnSed              Mass flowed across boundary to deeper layers (g)",
             "* AmaTraSed              Mass transformed in sediment (g)",
             "* AmaFor                 Mass formed in sediment (g)"})
      s.WriteLine(key);
    s.WriteLine("* ");
    s.WriteLine(Dashes(80));
  }
  // Each compound's monthly table gets its own title and column head. The annual files are created
  // but left empty, because WriteMassBalanceSections writes their heads straight into the report.
  static const mu::Format title("('* ',a,2x,f8.2,a,2x,a15)");
  for (int i = 1; i <= n; ++i) {
    const std::string name15 = Padded(cmp.CompoundName(i), 32).substr(0, 15);
    ReportScratch& w = *files(i).BalSum;
    w.WriteLine("");
    w.WriteLine(Dashes(173));
    w.WriteLine(title.Write({"Monthly mass balance terms (g) in water system of ", len,
                             " m for compound: ", name15}));
    w.WriteLine(
        "* Year   Month    DelAma      AmaIni      AmaDrf   AmaAtmDep      AmaDra      AmaRnO   "
        "AmaSedIn    AmaSedOut      AmaDwn      AmaUps      AmaTra      AmaFor      AmaVol ");
    w.WriteLine(Dashes(173));
    files(i).AnnBalSum->Create(units, ScratchPath(ScratchFileName("annbalsum", i)));

    ReportScratch& s = *files(i).BalSedSum;
    s.WriteLine("");
    s.WriteLine(Dashes(173));
    s.WriteLine(title.Write({"Monthly mass balance terms (g) in sediment of waterbody system of ",
                             len, " m for compound: ", name15}));
    s.WriteLine(
        "* Year   Month    DelAmaSed   AmaIniSed   AmaErs   AmaWatIn    AmaWatOut      "
        "AmaDwnSed      AmaTra      AmaFor");
    s.WriteLine(Dashes(173));
    files(i).AnnBalSedSum->Create(units, ScratchPath(ScratchFileName("annbalsedsum", i)));
  }

  hydsum_.Create(units, ScratchPath("hydsum.tmp"));
  // annhydsum exists only for FOCUS, NL and KIV runs, the same test under which YearEnd writes to
  // it and WriteWaterBalanceSection copies it.
  if (run_.IsFOCUS() || run_.IsNLorKIV()) annhydsum_.Create(units, ScratchPath("annhydsum.tmp"));

  if (run_.Opt().PercentileReport()) {
    // The target percentile is read only when the percentile report is on, and must lie between 0
    // and 100.
    closing_.TargetPercentile = run_.Input().RdFloat("TargetPercentile", "(%)", 0.0, 100.0);
    for (int i = 1; i <= n; ++i)
      files(i).PerSum->Create(units, ScratchPath(ScratchFileName("persum", i, false)));
  }

  if (Contains(edition, "FOCUS")) {
    auto& wbd = run_.Wbd();
    const int numSeg = run_.Dims().NumSeg;
    // The table names the last segment, from boundary NumSeg-1 to NumSeg; a water body with no
    // segments shows 0.00 to 0.00.
    const std::string from = mu::Fmt("(f8.2)", {numSeg >= 1 ? wbd.XBou(numSeg - 1) : 0.0});
    const std::string to = mu::Fmt("(f8.2)", {numSeg >= 1 ? wbd.XBou(numSeg) : 0.0});
    for (int i = 1; i <= n; ++i) {
      ReportScratch& p = *files(i).PECswAnn;
      p.Create(units, ScratchPath(ScratchFileName("PECswAnn", i)));
      p.WriteLine("");
      p.WriteLine("");
      p.WriteLine(mu::Fmt(
          "('* Table: Annual maximum exposure concentrations in water layer of substance: ',a6)",
          {Padded(cmp.CompoundName(i), 32).substr(0, 6)}));
      p.WriteLine("* In segment from " + from + " to " + to + " m in water body");
      p.WriteLine(Dashes(80));
      p.WriteLine("* Year                  Concentration        Date                 Daynr");
      p.WriteLine("*                         \xB5g.L-1");
      p.WriteLine(Dashes(80));
    }
  }
}

void SummaryReportFrame::StartVolumes() {
  auto& st = run_.Hyd().State();
  auto& wbd = run_.Wbd();
  // The start volume uses the old depths and a trapezoid cross-section: (h*width + h*h*slope)
  // times the segment length. Example: h 1 m, width 2 m, slope 1 and length 100 m give (2 + 1) *
  // 100 = 300 m3.
  const double wid = wbd.WidWatSys(), slo = wbd.SloSidWatSys();
  vol_wat_ini_ = 0.0;
  for (int i = 1; i <= run_.Dims().NumSeg; ++i) {
    const double h = st.DepWatOld.Get(i);
    vol_wat_ini_ += (h * wid + h * h * slo) * wbd.LenSeg(i);
  }
  vol_wat_month_start_ = vol_wat_ini_;
  vol_wat_year_start_ = vol_wat_ini_;
}

// ---------------------------------------------------------------------------
// Calendar flags and step accumulation.

void SummaryReportFrame::StepStart() {
  auto& clk = run_.Clk();
  // Months and years end with the loop step that ends a day: the last hour
  // of the day, or the day itself with daily loop steps. The month of the
  // date is read only by the month-end rows that this call flags.
  const bool daily = clk.GetDelTim() >= 1.0 - 1e-9;
  // With sub-daily steps only hour 23 can raise a flag; other hours leave the flags as they are.
  if (!daily && clk.HourCount() != 23) return;
  const double t = run_.TimWat().GetTimWat();
  const double year = YearOfDay(std::trunc(t) + 1.0);
  const int month = MonthOfDay(std::trunc(t + 1.0));
  const DateRecord date = DayToDate(t);
  date_cur_month_ = static_cast<int>(date.Month);
  const double tol = run_.Tolerance();
  // The flags are only raised here; MonthEnd and YearEnd lower them, so a flag stays set until its
  // row is written.
  if (mu::FloatEQ(date.DayOfYear, MonthEndDay(year, month), tol)) flg_month_end_ = true;
  if (mu::FloatEQ(date.DayOfYear, MonthEndDay(year, 12), tol)) flg_year_end_ = true;
}

void SummaryReportFrame::SubStep() {
  auto& hyd = run_.Hyd();
  auto& st = hyd.State();
  auto& flow = hyd.Flow();
  auto& wbd = run_.Wbd();
  const int numSeg = run_.Dims().NumSeg;
  const int n = run_.Dims().NumCompounds;
  const double dt = run_.TimWat().DelTimDrq();
  const double timWat = run_.TimWat().GetTimWat();
  // The options and the edition do not change within the substance loop.
  if (!loop_.Known) {
    loop_.Known = true;
    loop_.Sys = hyd.OptWaterSystemType();
    loop_.OptFlo = hyd.OptFloWat();
    loop_.Przm = hyd.OptLoa() == OptLoaPRZM;
    loop_.NLorKIV = run_.IsNLorKIV();
  }
  const int sys = loop_.Sys;
  const int optFlo = loop_.OptFlo;
  const bool pond = sys == OptWaterSystemTypePond;
  const FlowStorage& fs = flow;
  auto& flw = hyd.Driver().Flw();

  // Drainage and runoff entering from the fields (pond: from its surface).
  const double vvrDra1 = hyd.VvrLiqDra(1), vvrRnf1 = hyd.VvrLiqRnf(1);
  // A pond takes the first segment's drainage and runoff fluxes over its surface area; other water
  // bodies sum each segment's flux times the field width and segment length.
  double dra = 0.0, rnf = 0.0;
  if (pond) {
    dra = dt * flw.AreaSurPnd() * vvrDra1;
    rnf = dt * flw.AreaSurPnd() * vvrRnf1;
  } else {
    for (int i = 1; i <= numSeg; ++i) {
      dra += dt * fs.WidFldDra * hyd.VvrLiqDra(i) * wbd.LenSeg(i);
      rnf += dt * fs.WidFldRnf * hyd.VvrLiqRnf(i) * wbd.LenSeg(i);
    }
  }
  // Each volume goes into a month sum and a year sum: MonthEnd clears the month sums and YearEnd
  // the year sums.
  vol_dra_month_ += dra;
  vol_dra_ += dra;
  vol_run_month_ += rnf;
  vol_run_ += rnf;

  double ups = 0.0;
  // Water systems and flow options not matched below give no upstream volume.
  if (optFlo == OptFloWatConstant) {
    // Constant flow carries one discharge through every boundary; the
    // hydrology keeps it from the first segment on (boundary 0 holds no
    // cross-section of its own).
    ups = dt * st.QBou.Get(numSeg);
  } else if (optFlo == OptFloWatVariable && pond) {
    ups = dt * flw.QBasPnd();
  } else if (optFlo == OptFloWatVariable && sys == OptWaterSystemTypeWaterCourse) {
    // The weir ponds of the NL and KIV editions take their upstream inflow
    // (base flow, SOBEK, greenhouse basin) as QBouUpsWatCrs; the other
    // watercourses carry the base flow and the catchment's drainage and
    // runoff in the discharge of the upstream end.
    if (loop_.NLorKIV)
      ups = dt * (flw.AreaUpsWatCrs() * hyd.VvrLiqDra(1) + flw.QBouUpsWatCrs());
    else
      ups = dt * st.QBou.Get(0);
  }
  vol_ups_month_ += ups;
  vol_ups_ += ups;
  // Outflow is always read at the downstream boundary NumSeg, whatever the flow option.
  const double dwn = dt * st.QBou.Get(numSeg);
  vol_dwn_month_ += dwn;
  vol_dwn_ += dwn;

  // Precipitation on the water surface, as the hydrology takes it in (only
  // the China pond has any).
  double prc = 0.0;
  if (flow.FlvLiqPrcSeg.Initialised()) {
    const double wid = wbd.WidWatSys(), slo = wbd.SloSidWatSys();
    for (int i = 1; i <= numSeg; ++i) {
      const double p = flow.FlvLiqPrcSeg.Get(i);
      // Segments without precipitation are skipped, which also skips computing their mean surface
      // width.
      if (p == 0.0) continue;
      prc += dt * p * WidWatSurMean(wid, slo, st.DepWatOld.Get(i), st.DepWat.Get(i)) * wbd.LenSeg(i);
    }
  }
  vol_prc_month_ += prc;
  vol_prc_ += prc;

  // The lateral water flux is taken from the first segment only, and its largest value is kept
  // together with the time it occurred.
  const double w = vvrDra1 + vvrRnf1;
  if (w > max_flv_lat_ent_) {
    max_flv_lat_ent_ = w;
    tim_max_flv_lat_ent_ = timWat;
  }

  auto& lat = run_.Loa().Lat();
  const auto& rows = lat.Rows.CmpSoil;
  // Without soil rows no substance maxima are tracked, so they keep their start values of 0 and
  // the run's start time.
  if (rows.empty()) return;
  const SegCmpView dra_w = SegCmpView::Of(lat.Dra.Wgt);
  const SegCmpView rnf_w = SegCmpView::Of(lat.Rnf.Wgt);
  const SegCmpView ers_w = SegCmpView::Of(lat.Ers.Wgt);
  const bool przm = loop_.Przm;
  // The maxima of each compound that the fields deliver (a row of table Soil
  // names it); a compound named twice finds the same maxima again.
  for (int k : rows) {
    if (k < 1 || k > n) continue;
    const std::size_t c = static_cast<std::size_t>(k - 1);
    for (int s = 1; s <= numSeg; ++s) {
      const double f = dra_w(s, k) + rnf_w(s, k);
      if (f > max_flm_lat_ent_[c]) {
        max_flm_lat_ent_[c] = f;
        tim_max_flm_lat_ent_[c] = timWat;
      }
      // Example: a substance flux of 2e-6 with a water flux of 1e-6 gives a concentration of 2.
      // With no water flux there is no concentration, so a dry step never sets the maximum.
      const double con = w > 0.0 ? f / w : 0.0;
      if (w > 0.0 && con > max_con_lat_ent_[c]) {
        max_con_lat_ent_[c] = con;
        tim_max_con_lat_ent_[c] = timWat;
      }
    }
    // Erosion maxima are tracked only when PRZM delivers the lateral entries.
    if (przm) {
      for (int s = 1; s <= numSeg; ++s) {
        const double e = ers_w(s, k);
        if (e > max_flm_ers_[c]) {
          max_flm_ers_[c] = e;
          tim_max_flm_ers_[c] = timWat;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Month-end rows.

void SummaryReportFrame::MonthEnd() {
  // Writes rows only in the call after StepStart flagged a month end, then lowers the flag.
  if (!flg_month_end_) return;
  flg_month_end_ = false;
  const double timWat = run_.TimWat().GetTimWat();
  year_cur_ = ClosingYear(timWat);
  month_cur_ = std::clamp(date_cur_month_, 1, 12);
  // Example: month 3 takes characters 6 to 8 of kMonthNames, "Mar".
  const std::string month(kMonthNames.substr(static_cast<std::size_t>(3 * month_cur_ - 3), 3));
  const double volEnd = WaterVolumeNow();

  // The China edition writes no monthly water rows, so its hydsum file stays empty.
  if (!Contains(run_.Edition(), "China")) {
    static const mu::Format row("(2x,i4,1x,a3,3x,a15,18(1x,a10))");
    // The volume change counts from the volume at the last month end, or from the start volume for
    // the first month.
    hydsum_.WriteLine(WriteRow(row, {year_cur_, month, "BalWatLay      "},
                               {volEnd - vol_wat_month_start_, vol_prc_month_, vol_dra_month_,
                                vol_run_month_, vol_ups_month_, vol_dwn_month_}));
  }

  static const mu::Format row("(2x,i4,3x,a3,14(2x,a10))");
  auto& bal = run_.Outp().Mass();
  const int n = run_.Dims().NumCompounds;
  const auto wat = WaterTerms(bal);
  // The water part of the earlier values is copied out, updated compound by compound in
  // DifferenceRow, and copied back. The sediment part is handled the same way below.
  std::vector<std::vector<double>> prvWat(ama_prv_month_.begin(), ama_prv_month_.begin() + kNumWatTerms);
  for (int i = 1; i <= n; ++i)
    files_[static_cast<std::size_t>(i - 1)].BalSum->WriteLine(
        WriteRow(row, {year_cur_, month}, DifferenceRow(wat, prvWat, i)));
  std::copy(prvWat.begin(), prvWat.end(), ama_prv_month_.begin());

  const auto sed = SedimentTerms(bal);
  std::vector<std::vector<double>> prvSed(ama_prv_month_.begin() + kNumWatTerms, ama_prv_month_.end());
  for (int i = 1; i <= n; ++i)
    files_[static_cast<std::size_t>(i - 1)].BalSedSum->WriteLine(
        WriteRow(row, {year_cur_, month}, DifferenceRow(sed, prvSed, i)));
  std::copy(prvSed.begin(), prvSed.end(), ama_prv_month_.begin() + kNumWatTerms);

  // The month sums start again from 0, and the volume now becomes the next month's start volume.
  vol_prc_month_ = vol_dra_month_ = vol_run_month_ = vol_ups_month_ = vol_dwn_month_ = 0.0;
  vol_wat_month_start_ = volEnd;
}

// ---------------------------------------------------------------------------
// Year closing.

// The water time reaches the end of the simulation only in the last loop
// step: the steps before it end at least one loop step earlier, far more
// than the rounding of the summed calculation steps.
bool SummaryReportFrame::LastLoopStep() {
  return run_.TimWat().GetTimWat() >= run_.Clk().GetTimEnd() - 1e-6;
}

double SummaryReportFrame::ClosingTime() {
  // One second is 1/86400 of a day, so this rounds the time to whole seconds: a summed time of
  // 365.0000000001 reads as 365.
  return std::round(run_.TimWat().GetTimWat() * 86400.0) / 86400.0;
}

void SummaryReportFrame::YearEnd() {
  // Runs on a flagged year end or in the last loop step. Once the last step has closed a year, any
  // further call returns, so the final year is never written twice.
  if (!flg_year_end_ && !LastLoopStep()) return;
  if (year_closed_at_end_) return;
  if (LastLoopStep()) year_closed_at_end_ = true;
  const double timWat = ClosingTime();
  year_cur_ = ClosingYear(timWat);
  // The year closed here, whether flagged on 31 December or closed by the
  // end of the run inside a year (and with daily loop steps, which raise no
  // flag), counts from the start year.
  year_index_ = year_cur_ - static_cast<int>(YearOfDay(run_.Clk().GetTimStart() + 1.0));
  flg_year_end_ = false;
  const double volEnd = WaterVolumeNow();
  // The annual water row is written only when annhydsum was created, that is, in FOCUS, NL and KIV
  // runs.
  if (run_.IsFOCUS() || run_.IsNLorKIV()) {
    static const mu::Format row("(2x,i4,3x,a15,18(1x,a12))");
    annhydsum_.WriteLine(WriteRow(row, {year_cur_, "BalWatLay      "},
                                  {volEnd - vol_wat_year_start_, vol_prc_, vol_dra_, vol_run_,
                                   vol_ups_, vol_dwn_},
                                  12, 4));
  }
  // The year sums start again from 0, and the volume now becomes the next year's start volume.
  vol_prc_ = vol_dra_ = vol_run_ = vol_ups_ = vol_dwn_ = 0.0;
  vol_wat_year_start_ = volEnd;
  // The lateral-entry maxima go to the report now, then the annual mass rows go to their scratch
  // files, then CloseYearPeriodMaxima runs.
  WriteLateralEntryMaxima();
  WriteAnnualMassBalance();
  CloseYearPeriodMaxima(*this);
}

void SummaryReportFrame::WriteLateralEntryMaxima() {
  if (Contains(run_.Edition(), "KIV")) return;
  const double timWat = ClosingTime();
  auto& cmp = run_.Cmp();
  // Each value is written with NumberToTextSig and padded to the a12 field.
  const auto value = [](double v) { return Padded(NumberToTextSig(v), 12); };
  static const mu::Format water("(2x,i4,3x,8x,2x,a5,8x,a12,2x,a11,6x,a17)");
  static const mu::Format subst("(2x,i4,3x,a8,2x,a6,7x,a12,2x,a11,6x,a17)");
  // The factor 3.6e6 is 3600 times 1000: seconds to hours together with a thousandfold unit step.
  WriteLine(water.Write({year_cur_, "Water", value(max_flv_lat_ent_ * 3.6e6), "mm.m-2.hr-1",
                         DayToDateStr(tim_max_flv_lat_ent_).View()}));
  max_flv_lat_ent_ = 0.0;
  // The maximum restarts at 0, timed at the closing time, so a year without lateral water shows
  // the year's start as its time.
  tim_max_flv_lat_ent_ = timWat;

  const int optLoa = run_.Hyd().OptLoa();
  const auto& rows = run_.Loa().Lat().Rows.CmpSoil;
  for (int i = 1; i <= run_.Dims().NumCompounds; ++i) {
    const std::size_t c = static_cast<std::size_t>(i - 1);
    const std::string name = Padded(cmp.CompoundName(i), 32).substr(0, 6);
    for (int k : rows) {
      if (k != i) continue;
      const auto put = [&](const char* type, double v, const char* unit, double t) {
        WriteLine(subst.Write({year_cur_, type, name, value(v), unit, DayToDateStr(t).View()}));
      };
      // GRULF and MACRO give drainage rows, PRZM gives runoff and erosion rows. Any other option
      // writes no substance rows but still resets the maxima below.
      if (optLoa == OptLoaGRULF || optLoa == OptLoaMACRO) {
        put("Drainage", max_flm_lat_ent_[c] * 3.6e6, "mg.m-2.hr-1", tim_max_flm_lat_ent_[c]);
        // The concentration is scaled by 1000 for the ug.L-1 of its label.
        put("Drainage", max_con_lat_ent_[c] * 1000.0, "ug.L-1", tim_max_con_lat_ent_[c]);
      } else if (optLoa == OptLoaPRZM) {
        put("Runoff  ", max_flm_lat_ent_[c] * 3.6e6, "mg.m-2.hr-1", tim_max_flm_lat_ent_[c]);
        put("Runoff  ", max_con_lat_ent_[c] * 1000.0, "ug.L-1", tim_max_con_lat_ent_[c]);
        put("Erosion ", max_flm_ers_[c] * 3.6e6, "mg.m-2.hr-1", tim_max_flm_ers_[c]);
        max_flm_ers_[c] = 0.0;
        tim_max_flm_ers_[c] = timWat;
      }
      max_flm_lat_ent_[c] = 0.0;
      tim_max_flm_lat_ent_[c] = timWat;
      max_con_lat_ent_[c] = 0.0;
      tim_max_con_lat_ent_[c] = timWat;
    }
  }
}

void SummaryReportFrame::WriteAnnualMassBalance() {
  // Works like the monthly rows but with the yearly copies of earlier values and the year as the
  // only head item.
  static const mu::Format row("(2x,i4,14(2x,a10))");
  auto& bal = run_.Outp().Mass();
  const int n = run_.Dims().NumCompounds;
  const auto wat = WaterTerms(bal);
  std::vector<std::vector<double>> prvWat(ama_prv_year_.begin(), ama_prv_year_.begin() + kNumWatTerms);
  for (int i = 1; i <= n; ++i)
    files_[static_cast<std::size_t>(i - 1)].AnnBalSum->WriteLine(
        WriteRow(row, {year_cur_}, DifferenceRow(wat, prvWat, i)));
  std::copy(prvWat.begin(), prvWat.end(), ama_prv_year_.begin());

  const auto sed = SedimentTerms(bal);
  std::vector<std::vector<double>> prvSed(ama_prv_year_.begin() + kNumWatTerms, ama_prv_year_.end());
  for (int i = 1; i <= n; ++i)
    files_[static_cast<std::size_t>(i - 1)].AnnBalSedSum->WriteLine(
        WriteRow(row, {year_cur_}, DifferenceRow(sed, prvSed, i)));
  std::copy(prvSed.begin(), prvSed.end(), ama_prv_year_.begin() + kNumWatTerms);
}

// ---------------------------------------------------------------------------
// End of the run: balance sections.

void SummaryReportFrame::BalanceSections() {
  // The water balance comes first because it ends the substance section; the percentile tables
  // follow only when more than one period was closed, otherwise a notice is written.
  WriteWaterBalanceSection();
  WriteMassBalanceSections();
  if (!run_.Opt().PercentileReport()) return;
  if (closing_.PeriodCount > 1) {
    WritePercentileSections(*this);
  } else {
    WritePercentileNotice(*this);
  }
}

void SummaryReportFrame::WriteWaterBalanceSection() {
  const double len = run_.Wbd().Len();
  const bool annual = run_.IsFOCUS() || run_.IsNLorKIV();
  WriteLine("");
  WriteLine("");
  // Closes the substance section that WriteSubstanceSection opened on the first call.
  WriteLine("* End of DRESKA REPORT: Substance properties and substance loadings");
  WriteLine("*" + std::string(80, '-'));
  WriteLine("");
  WriteLine("");
  WriteLine("* Table: Water balance of the waterbody");
  WriteLine("* Key to the table");
  WriteLine(Dashes(80));
  WriteLine("* DelSto                 Change in volume present in water layer (m3)");
  WriteLine("* VolPrc                 Volume entered in water body by precipitaton (m3)");
  WriteLine("* VolDra                 Volume entered in water body by drainage (m3)");
  WriteLine("* VolRun                 Volume entered in water body by runoff (m3)");
  WriteLine("* VolUps                 Volume flowed into water body across upstream boundary (m3)");
  WriteLine("* VolDwn                 Volume flowed out of water body across downstream boundary (m3)");
  WriteLine("* ");
  WriteLine(Dashes(80));
  WriteLine("");
  WriteLine(mu::Fmt("('* Monthly water balance terms (m3) in water system of ',f8.2,' m')", {len}));
  WriteLine(Dashes(92));
  // Column heads are written only in editions that have annual rows; the monthly rows follow
  // either way.
  if (annual) {
    WriteLine(mu::Fmt("('* ',a4,1x,a5,1x,a10,5x,6(3x,a8))",
                      {"Year", "Month", "Identifier", "DelSto", "VolPrc", "VolDra", "VolRun",
                       "VolUps", "VolDwn"}));
    WriteLine(Dashes(92));
  }
  // The copy deletes hydsum, so this section can be written only once per run.
  CopyTrimmed(hydsum_);
  WriteLine(Dashes(92));
  if (annual) {
    WriteLine("");
    WriteLine(mu::Fmt("('* Annual water balance terms (m3) in water system of ',f8.2,' m')", {len}));
    WriteLine(Dashes(100));
    WriteLine(mu::Fmt("('* ',a4,3x,a10,5x,6(5x,a8))",
                      {"Year", "Identifier", "DelSto", "VolPrc", "VolDra", "VolRun", "VolUps",
                       "VolDwn"}));
    WriteLine(Dashes(100));
    CopyTrimmed(annhydsum_);
    WriteLine(Dashes(100));
    WriteLine("");
    WriteLine("");
  }
}

// The message of a run whose last day does not end its month.
void SummaryReportFrame::WriteLastMonthMessage() {
  // GetTimEnd() - 1 is the last simulated day. If that day does not end its month, no month-end
  // flag was raised for it, so the month the run ends in has no monthly row.
  const DateRecord last = DayToDate(run_.Clk().GetTimEnd() - 1.0);
  const int month = static_cast<int>(last.Month);
  if (!mu::FloatEQ(last.DayOfYear, MonthEndDay(last.Year, month), run_.Tolerance()))
    WriteLine("* Last month not complete");
  WriteLine("");
  WriteLine(Dashes(173));
}

void SummaryReportFrame::WriteMassBalanceSections() {
  auto& cmp = run_.Cmp();
  const int n = run_.Dims().NumCompounds;
  const double len = run_.Wbd().Len();
  static const mu::Format title("('* ',a,2x,f8.2,a,2x,a15)");
  const auto files = [this](int i) -> CompoundFiles& { return files_[static_cast<std::size_t>(i - 1)]; };
  const auto name15 = [&cmp](int i) { return Padded(cmp.CompoundName(i), 32).substr(0, 15); };

  // The monthly tables of all compounds come first, then each compound's annual table; each copy
  // deletes its scratch file.
  for (int i = 1; i <= n; ++i) CopyPadded(*files(i).BalSum);
  WriteLastMonthMessage();
  for (int i = 1; i <= n; ++i) {
    WriteLine("");
    WriteLine(Dashes(173));
    WriteLine(title.Write({"Annual mass balance terms (g) in water system of ", len,
                           " m for compound: ", name15(i)}));
    WriteLine(
        "* Year      DelAma      AmaIni      AmaDrf   AmaAtmDep      AmaDra      AmaRnO    "
        "AmaSedIn   AmaSedOut      AmaDwn      AmaUps      AmaTra      AmaFor      AmaVol ");
    WriteLine(Dashes(173));
    CopyPadded(*files(i).AnnBalSum);
  }
  WriteLine("");
  WriteLine(Dashes(173));
  WriteLine("");
  WriteLine("");

  // The sediment tables follow the same order as the water tables above: all monthly tables, then
  // the annual table of each compound.
  for (int i = 1; i <= n; ++i) CopyPadded(*files(i).BalSedSum);
  WriteLastMonthMessage();
  WriteLine("");
  WriteLine("");
  for (int i = 1; i <= n; ++i) {
    WriteLine("");
    WriteLine(Dashes(173));
    WriteLine(title.Write({"Annual mass balance terms (g) in sediment system of ", len,
                           " m for compound: ", name15(i)}));
    WriteLine(
        "* Year      DelAmaSed   AmaIniSed   AmaErs    AmaWatIn   AmaWatOut      AmaDwnSed   "
        "AmaTraSed   AmaForSed");
    WriteLine(Dashes(173));
    CopyPadded(*files(i).AnnBalSedSum);
  }
  WriteLine("");
  WriteLine(Dashes(173));
}

// ---------------------------------------------------------------------------
// End of the run: closing sections.

void SummaryReportFrame::ClosingSections() {
  auto& opt = run_.Opt();
  // The exposure section is written for FOCUS runs and the TWA section for NL and KIV runs, each
  // only when the exposure report is on.
  if (opt.ExposureReport() && run_.IsFOCUS()) WriteExposureSection(*this);
  if (opt.ExposureReport() && run_.IsNLorKIV()) WriteTwaSection(*this);
  if (opt.PercentileReport() && closing_.PeriodCount > 1) WriteProjectSummarySection(*this);
}

}  // namespace fate
