/*
 * Keeps, per compound, the largest water-layer concentration of each closed year as one summary
 * period; at the end of the run it ranks those periods and picks the concentration at a target
 * percentile. CloseYear runs once per closed year. For China, NL and KIV it adds a column to the
 * period table and restarts the yearly-maxima tracker. For FOCUS it writes one annual-maxima line
 * and restarts the peak monitor. WriteTables must follow the last CloseYear: it sorts each
 * compound's periods in place, fills their plotting positions and only then chooses the target
 * period, so TargetConc and TargetYear mean something only after it.
 */
#include "fate/output/period_maxima.h"

#include <cmath>

#include "fate/core/calendar.h"
#include "fate/core/input_tables.h"
#include "fate/output/exposure_monitors.h"
#include "fate/output/yearly_maxima.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/text.h"
#include "lib/numeric.h"

namespace fate {

namespace {

// Tolerance used when ChooseTargetPeriod compares a truncated plotting position with the target
// percentile.
constexpr double kTol = 1e-9;

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}
// These are the editions whose runs fill the period table and are bounded by CheckSize.
bool UsesTable(std::string_view edition) {
  return Contains(edition, "China") || Contains(edition, "NL") || Contains(edition, "KIV");
}
std::string Dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

// Characters 8 to 11 of "dd-mmm-yyyy": the year.
int YearOfDate(const std::string& date) {
  // Indices 7 to 10 (0-based) must all be digits; a shorter string or any other character gives 0,
  // which TargetYear then reports as no year.
  if (date.size() < 11) return 0;
  int y = 0;
  for (std::size_t i = 7; i < 11; ++i) {
    const char ch = date[i];
    if (ch < '0' || ch > '9') return 0;
    y = y * 10 + (ch - '0');
  }
  return y;
}

}  // namespace

void PeriodMaxima::CheckSize(std::string_view edition, int numCompounds, int numYears) {
  if (!UsesTable(edition)) return;
  if (numCompounds > kMaxCompounds)
    mu::Fail("PeriodMaxima",
             "The run has " + std::to_string(numCompounds) + " compounds in table compounds",
             "The summary periods of the report hold at most " + std::to_string(kMaxCompounds) +
                 " compounds");
  if (numYears > kMaxPeriods)
    mu::Fail("PeriodMaxima",
             "The simulated period TimStart to TimEnd spans " + std::to_string(numYears) +
                 " calendar years",
             "The summary periods of the report hold at most " + std::to_string(kMaxPeriods) +
                 " years");
}

void PeriodMaxima::AddPeriod(int numCompounds) {
  // The check uses the table's limits whatever the edition, and counts the period about to be
  // added, so a 101st period fails before it is stored. The table grows to numCompounds rows but
  // never shrinks.
  CheckSize("China", numCompounds, period_count_ + 1);
  if (table_.size() < static_cast<std::size_t>(numCompounds))
    table_.resize(static_cast<std::size_t>(numCompounds));
  ++period_count_;
}

void PeriodMaxima::CloseYear(const YearClosing& in) {
  // Warm-up years are skipped entirely, so their maxima are neither stored nor reset. With
  // NumYearsWarmUp 5, YearIndex 0 to 4 return here and YearIndex 5 gives period 1.
  if (in.YearIndex < in.NumYearsWarmUp) return;
  const mu::Format china("(2X,I2,5X,A11,9X,F30.3,1X,F30.7)");
  const mu::Format nl("(2X,I2,5X,A11,14X,F30.5)");
  const mu::Format focus("(2X,I4,6X,A20,7X,A17,7X,I6)");

  if (Contains(in.Edition, "China") && in.Maxima) {
    AddPeriod(in.NumCompounds);
    // k is the 0-based column of the period just added; every compound's value goes into this same
    // column.
    const auto k = static_cast<std::size_t>(period_count_ - 1);
    for (int i = 1; i <= in.NumCompounds; ++i) {
      YearlyMaxima& m = *in.Maxima;
      // The China date is taken one day after the stored time of the maximum; the NL/KIV branch
      // below uses its time as it is.
      const std::string date(DayToDateStr(m.TimConLiqWatMax.Get(i) + 1.0).Date());
      const double v = mu::ZeroIfSmall(m.ConLiqWatMax.Get(i) * 1000.0, 1e-32);
      const double w = mu::ZeroIfSmall(m.ConSysWatAtMax.Get(i) * 1000.0, 1e-32);
      auto& row = table_[static_cast<std::size_t>(i - 1)];
      row.Con[k] = v;
      row.Date[k] = date;
      if (in.PercentileReport && in.Persum)
        in.Persum(i, china.Write({period_count_, date, v, w}));
      // Restarting the tracker at zero from the closing time makes the next period's maximum cover
      // only the next year.
      m.ConLiqWatMax.Set(i, 0.0);
      m.TimConLiqWatMax.Set(i, in.TimWat);
    }
  }
  if ((Contains(in.Edition, "NL") || Contains(in.Edition, "KIV")) && in.Maxima) {
    AddPeriod(in.NumCompounds);
    const auto k = static_cast<std::size_t>(period_count_ - 1);
    for (int i = 1; i <= in.NumCompounds; ++i) {
      YearlyMaxima& m = *in.Maxima;
      const std::string date(DayToDateStr(m.TimConLiqWatNLAvgMax.Get(i)).Date());
      const double v = mu::ZeroIfSmall(m.ConLiqWatNLAvgMax.Get(i) * 1000.0, 1e-32);
      auto& row = table_[static_cast<std::size_t>(i - 1)];
      row.Con[k] = v;
      row.Date[k] = date;
      if (in.PercentileReport && in.Persum)
        in.Persum(i, nl.Write({period_count_, date, v}));
      m.ConLiqWatNLAvgMax.Set(i, 0.0);
      m.TimConLiqWatNLAvgMax.Set(i, in.TimWat);
    }
  }
  // FOCUS reads the peak monitor only once it has started; its annual maximum goes to the
  // annual-maxima file, not to the period table.
  if (Contains(in.Edition, "FOCUS") && in.PecSw && in.PecSw->Started()) {
    for (int i = 1; i <= in.NumCompounds; ++i) {
      const double t = in.PecSw->TimAnnMax(i);
      const double v = mu::ZeroIfSmall(in.PecSw->AnnMax(i) * 1000.0, 1e-32);
      std::string text = NumberToTextSig(v);
      // Leading blanks are cut and trailing ones trimmed; an all-blank text becomes empty.
      const auto b = text.find_first_not_of(' ');
      text = b == std::string::npos ? std::string{} : std::string(mu::TrimRight(text.substr(b)));
      const int dayNr = DayOfRun(t, in.TimStart);
      if (in.PecSwAnn)
        in.PecSwAnn(i, focus.Write({in.Year, text, DayToDateStr(t).Str(), dayNr}));
      in.PecSw->RestartAnnMax(i, in.TimWat);
    }
  }
}

int PeriodMaxima::ChooseTargetPeriod(const std::vector<double>& pct, double target) {
  // The scan runs from the last period down. With pct 12.5, 37.5, 62.5, 87.5 and target 50, it
  // skips 87 and 62 and returns 2. With target 37, trunc(37.5) = 37 still qualifies, so it also
  // returns 2. With target 10, nothing qualifies and the fall-through gives 1.
  for (int k = static_cast<int>(pct.size()); k >= 1; --k)
    if (mu::FloatLE(std::trunc(pct[static_cast<std::size_t>(k - 1)]), target, kTol)) return k;
  return 1;
}

double PeriodMaxima::InterpolateChina(const std::vector<double>& con,
                                      const std::vector<double>& pct, int t, double target) {
  const auto i = static_cast<std::size_t>(t - 1);
  // The chosen position is truncated before it is compared, so the target
  // may lie below it (or below the first position, where period 1 is
  // chosen): the value then comes from the positions around the target, and
  // below the first one it is the smallest maximum. A percentile never lies
  // outside the values it is taken from.
  std::size_t lo = i;
  // The con values are sorted ascending by WriteTables, with pct as above and con 1, 2, 3, 4.
  // Target 50 gives t = 2, not below 37.5, so lo = 1: 2 + (3 - 2) x 12.5 / 25 = 2.5. Target 37
  // gives t = 2, below 37.5, so lo = 0: 1 + 24.5 / 25 = 1.98.
  if (target < pct[i]) {
    if (i == 0) return con[0] < 1e-25 ? 0.0 : con[0];
    lo = i - 1;
  } else if (static_cast<std::size_t>(t) >= con.size()) {
    return con[i];
  }
  const double v =
      con[lo] + (con[lo + 1] - con[lo]) * (target - pct[lo]) / (pct[lo + 1] - pct[lo]);
  return v < 1e-25 ? 0.0 : v;
}

double PeriodMaxima::TargetConc(int cmp) const {
  const auto i = static_cast<std::size_t>(cmp - 1);
  // A cmp of 0 or less wraps to a huge index, so it too gives 0, as does any call before
  // WriteTables.
  return i < target_conc_.size() ? target_conc_[i] : 0.0;
}

int PeriodMaxima::TargetYear(int cmp) const {
  const auto i = static_cast<std::size_t>(cmp - 1);
  return i < target_year_.size() ? target_year_[i] : 0;
}

void PeriodMaxima::WriteTables(std::ostream& out, const Tables& in) {
  const int numCmp = static_cast<int>(in.CompoundNames.size());
  // These are zeroed on every call, also when nothing is written, so the getters never return
  // values from an earlier call.
  target_conc_.assign(static_cast<std::size_t>(numCmp), 0.0);
  target_year_.assign(static_cast<std::size_t>(numCmp), 0);
  if (!in.PercentileReport || period_count_ <= 1) return;
  const int n = period_count_;
  const auto un = static_cast<std::size_t>(n);

  out << "\n* Concentration summary per summary period:\n";
  out << "* " << Dashes(80) << '\n';
  // An exchange sort puts the first n periods into ascending order and moves each date with its
  // value. Every row of the table is sorted, not only the first numCmp.
  for (auto& row : table_) {
    for (std::size_t k = 0; k + 1 < un; ++k)
      for (std::size_t j = k + 1; j < un; ++j)
        if (row.Con[k] > row.Con[j]) {
          std::swap(row.Con[k], row.Con[j]);
          std::swap(row.Date[k], row.Date[j]);
        }
  }
  const mu::Format head("(\"* \",A4,13X,A10,2X,A7,1X,A15,1X,A4)");
  const mu::Format units("(\"* \",A4,29X,A3,10X,A6)");
  const mu::Format rowE("(2X,I4,1X,A22,1X,F8.2,1X,E15.5,1X,A4)");
  const mu::Format rowF("(2X,I4,1X,A22,1X,F8.2,1X,F15.2,1X,A4)");
  for (int i = 1; i <= numCmp && static_cast<std::size_t>(i) <= table_.size(); ++i) {
    auto& row = table_[static_cast<std::size_t>(i - 1)];
    out << '\n' << head.Write({"Rank", "Identifier", "Percent", "ConLiqWatLayTgt", "Year"}) << '\n';
    out << units.Write({"(-)", "(%)", "(ug/L)"}) << '\n';
    out << "*     \n";
    std::string id = "ConWatLay_" + in.CompoundNames[static_cast<std::size_t>(i - 1)];
    // The identifier is cut to 15 characters; with the 10-character prefix only five characters of
    // the compound name remain.
    id = std::string(mu::TrimRight(id.substr(0, std::min<std::size_t>(15, id.size()))));
    for (std::size_t k = 0; k < un; ++k) {
      // A 0-based k gives (k + 0.5) / n x 100; n = 4 gives 12.5, 37.5, 62.5 and 87.5. These Pct
      // values are stored here and read by the percentile block below, so this table must be
      // written first.
      row.Pct[k] = (static_cast<double>(k) + 0.5) / n * 100.0;
      const std::string year = row.Date[k].size() >= 11 ? row.Date[k].substr(7, 4) : "";
      const int rank = static_cast<int>(k + 1);
      // Values below 1e-25 are printed as 0 in fixed notation rather than in exponent form.
      if (row.Con[k] >= 1e-25) {
        out << rowE.Write({rank, id, row.Pct[k], row.Con[k], year}) << '\n';
      } else {
        out << rowF.Write({rank, id, row.Pct[k], 0.0, year}) << '\n';
      }
    }
  }
  out << "\n* " << Dashes(80) << '\n';

  out << "* DRESKA REPORT: Target percentiles water layer\n";
  out << "* Start date      :   " << DayToDateStr(in.TimStart).Date() << '\n';
  out << "* End date        :   " << DayToDateStr(in.TimEnd - 1.0).Date() << '\n';
  const mu::Format h1("(\"* \",A6,5X,A7,31X,A17)");
  const mu::Format h2("(\"* \",A6,4X,A8,31X,A22)");
  const mu::Format h3("(\"* \",49X,A6)");
  const mu::Format result("(\"* The \",I2,\" percentile peak concentration of \",A,"
                          "\" in the ditch is \",F13.6,\" ug/L \")");
  for (int i = 1; i <= numCmp; ++i) {
    const std::string name(mu::TrimRight(in.CompoundNames[static_cast<std::size_t>(i - 1)]));
    out << "\n* Percentile summary for substance " << name << '\n';
    out << "* " << Dashes(80) << '\n';
    out << h1.Write({"Period", "Date of", "Maximum substance"}) << '\n';
    out << h2.Write({"number", " maximum ", "concentration in water"}) << '\n';
    out << h3.Write({"(ug/L)"}) << '\n';
    out << "* " << Dashes(80) << '\n';
    // The compound's persum lines are copied in before its result line.
    if (in.CopyPersum) in.CopyPersum(i, out);
    if (static_cast<std::size_t>(i) <= table_.size()) {
      const auto& row = table_[static_cast<std::size_t>(i - 1)];
      const std::vector<double> con(row.Con.begin(), row.Con.begin() + n);
      const std::vector<double> pct(row.Pct.begin(), row.Pct.begin() + n);
      const int t = ChooseTargetPeriod(pct, in.TargetPercentile);
      // The year comes from the chosen period, even where China interpolates toward a neighbouring
      // one.
      target_year_[static_cast<std::size_t>(i - 1)] = YearOfDate(row.Date[static_cast<std::size_t>(t - 1)]);
      double& c = target_conc_[static_cast<std::size_t>(i - 1)];
      if (Contains(in.Edition, "China")) {
        c = InterpolateChina(con, pct, t, in.TargetPercentile);
      } else if (Contains(in.Edition, "NL") || Contains(in.Edition, "KIV")) {
        // Editions other than China, NL and KIV keep the zero set at the top of the method.
        c = con[static_cast<std::size_t>(t - 1)];
      }
    }
    // The percentile is printed truncated to a whole number.
    out << result.Write({static_cast<int>(in.TargetPercentile), name,
                         target_conc_[static_cast<std::size_t>(i - 1)]})
        << '\n';
  }
  out << "\n* End of DRESKA REPORT: Target percentiles water layer\n";
  out << "* " << Dashes(80) << "\n\n";
}

}  // namespace fate
