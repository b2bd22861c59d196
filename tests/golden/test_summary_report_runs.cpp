// The summary report <RunId>.sum of whole runs: a FOCUS ditch drained by a
// field over fourteen months from mid-June, a China pond and a KIV ditch,
// compared with their references in tests/golden/<case>/, and the identities
// between the report's tables checked on the numbers themselves: the months
// of a year add up to the year, a year's mass balance equals its terms, a
// year starts with the mass the year before ended with.
//
// The test writes each run's weather and coupling files from formulas (see
// the writers below), so the folders hold only the input and the references.
// To renew the references after an intended change, run with
// DRESKA_UPDATE_GOLDEN=1, check the tables against the identities (this test)
// and against the inputs (drainage volume = field area x drainage depth), and
// commit them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "lib/format.h"
#include "tests/support/golden_reference.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;
const fs::path kGolden = kSource / "tests" / "golden";

fs::path Scratch(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("dreska_report_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(kGolden / name))
    if (entry.is_regular_file() && entry.path().extension() == ".drq")
      fs::copy_file(entry.path(), dir / entry.path().filename());
  return dir;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// "15-Jun-1980-01:00" of a day number.
std::string DateHour(double t) {
  static const char* kMon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const fate::DateRecord d = fate::DayToDate(t + 1e-7);
  const int hour = static_cast<int>(std::floor((t - std::floor(t + 1e-7)) * 24.0 + 0.5));
  return mu::Fmt("(i2.2,'-',a3,'-',i4,'-',i2.2,':00')",
                 {static_cast<int>(d.Day), kMon[static_cast<int>(d.Month) - 1],
                  static_cast<int>(d.Year), hour});
}

// Daily weather of a station from the day before `from` to two days after
// `to`: a seasonal cycle, rain every third day.
void WriteWeather(const fs::path& file, const std::string& station, double from, double to) {
  std::ofstream out(file, std::ios::binary);
  out << "* Daily weather written by the summary-report test\n"
         "* Station Year Month Day Rad(kJ.m-2.d-1) TemAir(C) HumAir(-) CldCov(-) Wind(m.s-1) "
         "PreAir(kPa) Prc(mm) Evp(mm)\n";
  for (double t = from - 1.0; t <= to + 2.0; t += 1.0) {
    const fate::DateRecord d = fate::DayToDate(t);
    const double s = std::sin(2.0 * M_PI * (d.DayOfYear - 110.0) / 365.25);
    const int k = static_cast<int>(t);
    out << mu::Fmt("(a,1x,i4,1x,i2,1x,i2,1x,f8.1,1x,f5.1,' 0.80 0.60 3.0 101.3 ',f5.1,1x,f4.2)",
                   {station, static_cast<int>(d.Year), static_cast<int>(d.Month),
                    static_cast<int>(d.Day), 11000.0 + 8000.0 * s, 10.0 + 8.0 * s,
                    k % 3 == 0 ? 4.0 : 0.0, 1.5 + s})
        << "\n";
  }
}

// Hourly drainage (mm.h-1) of a field: a base flow from October to March and
// a twelve-hour event every tenth day of it.
double Drainage(double t) {
  const fate::DateRecord d = fate::DayToDate(t);
  const bool winter = d.Month >= 10 || d.Month <= 3;
  if (!winter) return 0.0;
  const double inDay = t - std::floor(t);
  const int day = static_cast<int>(std::floor(t));
  const bool event = day % 10 == 0 && inDay > 0.25 && inDay <= 0.75;
  return 0.02 + (event ? 0.4 * (1.0 - std::fabs(inDay - 0.5) / 0.25) : 0.0);
}

// The MACRO file of the FOCUS case: the drainage above; from the application
// on, the drainage water carries 0.5 mg.L-1 declining with a half-life of 120 d.
void WriteMacroFile(const fs::path& file, double from, double to, double tApp) {
  std::ofstream out(file, std::ios::binary);
  out << "* MACRO drainage written by the summary-report test\n"
         "*   Compound : Parent\n"
         "* Applications: number, date, mass (g.ha-1)\n"
         "# 1\n"
         "# 1 2-Jul-1980 500.0\n"
         "* Date              Drainage(mm.h-1) Flux(mg.m-2.h-1)\n";
  const int hours = static_cast<int>(std::lround((to + 1.0 - from) * 24.0));
  for (int h = 1; h <= hours; ++h) {
    const double t = from + h / 24.0;
    const double q = Drainage(t);
    const double c = t < tApp ? 0.0 : 0.5 * std::exp(-std::log(2.0) * (t - tApp) / 120.0);
    out << DateHour(t) << mu::Fmt("(3x,f8.4,9x,f12.6)", {q, q * c}) << "\n";
  }
}

// The drain-flux file of the China case (one water component, one
// compound): the drainage above in m.d-1; from the application on, 0.5 g.m-3
// (written in kg.m-3) declining with a half-life of 30 d.
void WriteChinaDrainFile(const fs::path& file, double from, double to, double tApp) {
  std::ofstream out(file, std::ios::binary);
  out << "* Drain flux file of the GRULF leaching model, China edition\n"
         "*  Number of substances: 1\n"
         "*  NumApp  1\n"
         "*  Appl.No  Date        Mass(kg.ha-1)  Deposition\n"
         "*  1        25-Jan-1980  1.5           0.0\n"
         "* Drain flux and concentration data for substance Parent\n"
         "* No  Date               q1(m.d-1)  Parent\n";
  const int hours = static_cast<int>(std::lround((to + 1.0 - from) * 24.0));
  for (int h = 1; h <= hours; ++h) {
    const double t = from + h / 24.0;
    const double c = t < tApp ? 0.0 : 0.5e-3 * std::exp(-std::log(2.0) * (t - tApp) / 30.0);
    out << h << "  " << DateHour(t) << mu::Fmt("(2x,f9.6,2x,es12.5)", {Drainage(t) * 0.024, c})
        << "\n";
  }
}

// The SOBEK and greenhouse files of the KIV case: 2 L.s-1 from upstream; the
// basin discharges 0.1 mm.h-1 (per m2 of greenhouse) from 08h00 to 12h00
// every day, from 1 December on with 0.5 g.m-3 of the substance.
void WriteKivFiles(const fs::path& sobek, const fs::path& basin, double from, double to,
                   double tApp) {
  std::ofstream s(sobek, std::ios::binary), k(basin, std::ios::binary);
  s << "* Upstream discharge converted from the SOBEK model\n$ m3.s-1\n";
  k << "* Greenhouse basin discharge of the KIV emission model\n"
       "*  Number of substances: 1\n"
       "*  Substance: Parent\n"
       "* No Date               Discharge(m.h-1)  Parent\n";
  const int hours = static_cast<int>(std::lround((to + 1.0 - from) * 24.0));
  for (int h = 1; h <= hours; ++h) {
    const double t = from + h / 24.0;
    const int hour = h % 24;
    const double q = hour > 8 && hour <= 12 ? 1e-4 : 0.0;
    const double c = t < tApp ? 0.0 : 0.5;
    s << h << "   " << DateHour(t) << "   0.00200\n";
    k << h << "   " << DateHour(t) << mu::Fmt("(3x,f8.5,3x,es12.5)", {q, q * c}) << "\n";
  }
}

// ---------------------------------------------------------------------------
// Reading the tables of the report back.

struct Row {
  int Year = 0;
  std::string Month;  // empty in annual rows
  std::vector<double> V;
};

// The rows of the table that follows the first line containing `title`
// (compound rows of the mass balances, or the water balance), up to the next
// line of dashes after its rows.
std::vector<Row> TableRows(const std::string& sum, const std::string& title, bool monthly,
                           bool identifier) {
  std::vector<Row> rows;
  std::istringstream in(sum);
  std::string line;
  bool inTable = false, seenRow = false;
  while (std::getline(in, line)) {
    if (!inTable) {
      inTable = line.find(title) != std::string::npos;
      continue;
    }
    if (line.rfind("* ---", 0) == 0 && seenRow) break;
    if (line.empty() || line[0] == '*') continue;
    std::istringstream w(line);
    Row r;
    w >> r.Year;
    if (monthly) w >> r.Month;
    if (identifier) {
      std::string id;
      w >> id;
    }
    double v;
    while (w >> v) r.V.push_back(v);
    rows.push_back(r);
    seenRow = true;
  }
  return rows;
}

// Sum of the monthly rows of a year, column by column (column 1, the mass
// at the start, excepted: it is the first month's).
std::vector<double> SumOfMonths(const std::vector<Row>& months, int year, bool withIni) {
  std::vector<double> s;
  bool first = true;
  for (const Row& r : months) {
    if (r.Year != year) continue;
    if (s.empty()) s.assign(r.V.size(), 0.0);
    for (std::size_t c = 0; c < r.V.size(); ++c) {
      if (withIni && c == 1) {
        if (first) s[c] = r.V[c];
      } else {
        s[c] += r.V[c];
      }
    }
    first = false;
  }
  return s;
}

// The identities of the mass-balance tables of one compound: every year's
// change equals the sum of its terms up to the balance error, years follow
// one another, the months of a fully reported year add up to it.
void CheckMassBalanceTables(const std::string& sum, const std::string& monthlyTitle,
                            const std::string& annualTitle, const std::vector<int>& fullYears,
                            double tol) {
  SCOPED_TRACE(annualTitle);
  const auto months = TableRows(sum, monthlyTitle, true, false);
  const auto years = TableRows(sum, annualTitle, false, false);
  ASSERT_FALSE(years.empty());
  ASSERT_FALSE(months.empty());
  EXPECT_EQ(months.front().V[1], 0.0);  // the first month starts from nothing booked
  EXPECT_EQ(years.front().V[1], 0.0);
  for (std::size_t y = 0; y < years.size(); ++y) {
    const auto& v = years[y].V;
    double terms = 0.0;
    for (std::size_t c = 2; c < v.size(); ++c) terms += v[c];
    // The first year's change holds the mass present at the start as well.
    EXPECT_NEAR(v[0], terms, tol) << "year " << years[y].Year;
    if (y > 0) {
      const auto& p = years[y - 1].V;
      EXPECT_NEAR(v[1], p[1] + p[0], tol) << "year " << years[y].Year;
    }
  }
  for (int year : fullYears) {
    const auto s = SumOfMonths(months, year, true);
    const auto it = std::find_if(years.begin(), years.end(), [year](const Row& r) { return r.Year == year; });
    ASSERT_NE(it, years.end());
    ASSERT_EQ(s.size(), it->V.size());
    for (std::size_t c = 0; c < s.size(); ++c)
      EXPECT_NEAR(s[c], it->V[c], tol) << "year " << year << " column " << c;
  }
  for (std::size_t m = 1; m < months.size(); ++m)
    EXPECT_NEAR(months[m].V[1], months[m - 1].V[1] + months[m - 1].V[0], tol);
}

// The monthly and annual water-balance tables: the months of a fully
// reported year add up to it.
void CheckWaterBalanceTables(const std::string& sum, const std::vector<int>& fullYears, double tol) {
  const auto months = TableRows(sum, "* Monthly water balance terms (m3)", true, true);
  const auto years = TableRows(sum, "* Annual water balance terms (m3)", false, true);
  ASSERT_FALSE(months.empty());
  ASSERT_FALSE(years.empty());
  for (int year : fullYears) {
    const auto s = SumOfMonths(months, year, false);
    const auto it = std::find_if(years.begin(), years.end(), [year](const Row& r) { return r.Year == year; });
    ASSERT_NE(it, years.end());
    ASSERT_EQ(s.size(), it->V.size());
    for (std::size_t c = 0; c < s.size(); ++c)
      EXPECT_NEAR(s[c], it->V[c], tol) << "year " << year << " column " << c;
  }
}

int CountLines(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------------------

TEST(SummaryReportRun, FocusDitchOverFourteenMonthsFromMidJune) {
  const fs::path dir = Scratch("report_focus");
  const double from = fate::DayNumberOf(1980, 6, 15), to = fate::DayNumberOf(1981, 8, 14);
  WriteWeather(dir / "Report.met", "Report", from, to);
  WriteMacroFile(dir / "report_focus.m2z", from, to, fate::DayNumberOf(1980, 7, 2));
  std::ostringstream console;
  {
    fate::FateRun run({"dreska_focus_311", "report_focus"}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
  }
  golden::CompareWithReference(kGolden / "report_focus", dir, {"report_focus.sum"},
                               golden::Updating());
  const std::string sum = ReadFile(dir / "report_focus.sum");

  // The first month is the second half of June; August 1981 is not closed.
  const auto months = TableRows(sum, "Monthly mass balance terms (g) in water system", true, false);
  ASSERT_EQ(months.size(), 14u);
  EXPECT_EQ(months.front().Year, 1980);
  EXPECT_EQ(months.front().Month, "Jun");
  EXPECT_EQ(months.back().Month, "Jul");
  EXPECT_EQ(CountLines(sum, "* Last month not complete"), 2);
  const auto years = TableRows(sum, "Annual mass balance terms (g) in water system", false, false);
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(years[1].Year, 1981);

  CheckMassBalanceTables(sum, "Monthly mass balance terms (g) in water system",
                         "Annual mass balance terms (g) in water system", {1980}, 2e-3);
  CheckMassBalanceTables(sum, "Monthly mass balance terms (g) in sediment",
                         "Annual mass balance terms (g) in sediment", {1980}, 2e-3);
  CheckWaterBalanceTables(sum, {1980}, 2e-3);

  // Drainage volume = drained field (100 m x 100 m) x the depth of the file.
  double depth = 0.0;  // m, over the run
  const int hours = static_cast<int>(std::lround((to + 1.0 - from) * 24.0));
  for (int h = 1; h <= hours; ++h) depth += Drainage(from + h / 24.0) / 1000.0;
  const auto wat = TableRows(sum, "* Annual water balance terms (m3)", false, true);
  ASSERT_EQ(wat.size(), 2u);
  EXPECT_NEAR(wat[0].V[2] + wat[1].V[2], 1.0e4 * depth, 1e-3 * 1.0e4 * depth);
  // Every year the change of the volume held is what came in minus what went
  // out, up to the difference between the discharges at the ends of the
  // calculation steps and their means over the steps.
  for (const Row& r : wat) {
    const auto& v = r.V;  // DelSto VolPrc VolDra VolRun VolUps VolDwn
    EXPECT_NEAR(v[0], v[1] + v[2] + v[3] + v[4] - v[5], 2e-3 * (v[2] + v[4] + v[5])) << r.Year;
  }

  // One row of yearly maxima per year: water and the two drainage rows.
  EXPECT_EQ(CountLines(sum, "             Water  "), 2);
  EXPECT_EQ(CountLines(sum, "Drainage  Parent"), 4);
  // No scratch file of the report is left behind but the exposure table,
  // which only the exposure section copies.
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("report_focus_", 0) == 0) {
      EXPECT_EQ(name.rfind("report_focus_PECswAnn", 0), 0u) << name;
    }
  }
}

TEST(SummaryReportRun, ChinaPondOverTheEndOfAFebruaryOfALeapYear) {
  const fs::path dir = Scratch("report_china");
  const double from = fate::DayNumberOf(1980, 1, 20), to = fate::DayNumberOf(1980, 3, 10);
  WriteWeather(dir / "China.met", "China", from, to);
  WriteChinaDrainFile(dir / "report_china_1.e2w", from, to, fate::DayNumberOf(1980, 1, 25));
  std::ostringstream console;
  {
    fate::FateRun run({"dreska_focus_311", "report_china"}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
  }
  golden::CompareWithReference(kGolden / "report_china", dir, {"report_china.sum"},
                               golden::Updating());
  const std::string sum = ReadFile(dir / "report_china.sum");

  // No application scheme, a loadings summary, drainage maxima.
  EXPECT_EQ(sum.find("* Application Scheme"), std::string::npos);
  EXPECT_NE(sum.find("* Lateral entry: drainage       Simulated by: GRULF"), std::string::npos);
  EXPECT_EQ(CountLines(sum, "Drainage  Parent"), 2);
  // The monthly water table has its title but neither a heading nor rows,
  // and there is no annual water table.
  EXPECT_NE(sum.find("* Monthly water balance terms (m3)"), std::string::npos);
  EXPECT_EQ(sum.find("BalWatLay"), std::string::npos);
  EXPECT_EQ(sum.find("* Annual water balance terms"), std::string::npos);
  // January from the 20th and February to the 29th close; March does not.
  const auto months = TableRows(sum, "Monthly mass balance terms (g) in water system", true, false);
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[0].Month, "Jan");
  EXPECT_EQ(months[1].Month, "Feb");
  EXPECT_EQ(CountLines(sum, "* Last month not complete"), 2);
  // The balances close to the rounding of their printed terms (0.0001 g
  // each), with the seepage of the pond through the sediment as well.
  CheckMassBalanceTables(sum, "Monthly mass balance terms (g) in water system",
                         "Annual mass balance terms (g) in water system", {}, 2e-3);
  CheckMassBalanceTables(sum, "Monthly mass balance terms (g) in sediment",
                         "Annual mass balance terms (g) in sediment", {}, 2e-3);
  // What drained in is what the file holds: drained area (the pond's 0.45 ha)
  // x depth (q1 / 24 m in the hour of a record) x concentration (kg.m-3),
  // summed over the records of the run as the file prints them; and the
  // drain water's peak concentration is the file's highest.
  double drained = 0.0;  // g
  double peak = 0.0;     // ug.L-1
  {
    std::istringstream in(ReadFile(dir / "report_china_1.e2w"));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '*') continue;
      std::istringstream w(line);
      std::string no, date;
      double q = 0.0, c = 0.0;
      ASSERT_TRUE(w >> no >> date >> q >> c) << line;
      drained += 4500.0 * (q / 24.0) * c * 1000.0;
      peak = std::max(peak, c * 1.0e6);
    }
  }
  EXPECT_NEAR(drained, 43.9007, 5e-5);  // the reference's value, by this sum
  const auto years = TableRows(sum, "Annual mass balance terms (g) in water system", false, false);
  ASSERT_EQ(years.size(), 1u);
  EXPECT_NEAR(years[0].V[4], drained, 5e-5);  // printed to 0.0001 g
  const std::size_t at = sum.find("Drainage  Parent", sum.find("Drainage  Parent") + 1);
  ASSERT_NE(at, std::string::npos);
  std::istringstream row(sum.substr(at, sum.find('\n', at) - at));
  std::string type, compound, unit;
  double printed = 0.0;
  ASSERT_TRUE(row >> type >> compound >> printed >> unit);
  EXPECT_EQ(unit, "ug.L-1");
  EXPECT_EQ(peak, 500.0);
  EXPECT_NEAR(printed, peak, 0.05);  // printed to 0.1 ug.L-1
}

// Percentiles asked for over a run of less than two summary periods: the
// report says why it has no percentile section.
TEST(SummaryReportRun, PercentilesAskedOverOnePeriodSayWhyTheyAreMissing) {
  const fs::path dir = Scratch("report_china");
  {
    std::string drq = ReadFile(dir / "report_china.drq");
    const std::string from = "No                    PercentileReport";
    ASSERT_NE(drq.find(from), std::string::npos);
    drq.replace(drq.find(from), from.size(),
                "Yes                   PercentileReport\n90.                   TargetPercentile (%)");
    std::ofstream(dir / "report_china.drq") << drq;
  }
  const double from = fate::DayNumberOf(1980, 1, 20), to = fate::DayNumberOf(1980, 3, 10);
  WriteWeather(dir / "China.met", "China", from, to);
  WriteChinaDrainFile(dir / "report_china_1.e2w", from, to, fate::DayNumberOf(1980, 1, 25));
  std::ostringstream console;
  {
    fate::FateRun run({"dreska_focus_311", "report_china"}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
  }
  const std::string sum = ReadFile(dir / "report_china.sum");
  EXPECT_EQ(sum.find("* Concentration summary per summary period:"), std::string::npos);
  EXPECT_NE(sum.find("* DRESKA REPORT: Target percentiles water layer\n"
                     "* Not written: the run holds 1 summary period (years after the warm-up); a "
                     "percentile of the annual maxima needs at least 2\n"),
            std::string::npos)
      << sum;
}

TEST(SummaryReportRun, KivDitchOverAYearEnd) {
  const fs::path dir = Scratch("report_kiv");
  const double from = fate::DayNumberOf(1980, 11, 15), to = fate::DayNumberOf(1981, 1, 20);
  WriteWeather(dir / "Kiv.met", "Kiv", from, to);
  WriteKivFiles(dir / "upstream.s2r", dir / "report_kiv.k2r", from, to,
                fate::DayNumberOf(1980, 12, 1));
  std::ostringstream console;
  {
    fate::FateRun run({"dreska_focus_311", "report_kiv"}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
  }
  golden::CompareWithReference(kGolden / "report_kiv", dir, {"report_kiv.sum"},
                               golden::Updating());
  const std::string sum = ReadFile(dir / "report_kiv.sum");

  // The substance section goes straight from the properties to the end line:
  // no loadings summary and no maxima of lateral entries.
  EXPECT_EQ(sum.find("* Summary for the substance loadings"), std::string::npos);
  EXPECT_EQ(sum.find("* Maximum hourly fluxes"), std::string::npos);
  // November from the 15th and December close, with the year 1980.
  const auto months = TableRows(sum, "Monthly mass balance terms (g) in water system", true, false);
  ASSERT_EQ(months.size(), 2u);
  EXPECT_EQ(months[1].Month, "Dec");
  const auto years = TableRows(sum, "Annual mass balance terms (g) in water system", false, false);
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(years[0].Year, 1980);
  EXPECT_EQ(years[1].Year, 1981);
  CheckMassBalanceTables(sum, "Monthly mass balance terms (g) in water system",
                         "Annual mass balance terms (g) in water system", {1980}, 2e-3);
  CheckMassBalanceTables(sum, "Monthly mass balance terms (g) in sediment",
                         "Annual mass balance terms (g) in sediment", {1980}, 2e-3);
  CheckWaterBalanceTables(sum, {1980}, 2e-3);
  // Over the whole run the greenhouse basin brought 20 ha x 0.1 mm x 4 h a day
  // of 0.5 g.m-3 from 1 December: the drainage column holds nothing, the
  // substance came in across the upstream end.
  const double days = to + 1.0 - fate::DayNumberOf(1980, 12, 1);
  const double mass = 2.0e4 * 4e-4 * days * 0.5;
  EXPECT_NEAR(years[0].V[9] + years[1].V[9], mass, 0.02 * mass);
}

// The same KIV ditch with the exposure and percentile reports: two summary
// periods (1980, 1981) ranked, the period at the 50th percentile chosen, its
// year's rows in the exposure table, and the TWA block and project summary
// of the report.
TEST(SummaryReportRun, KivDitchExposureAndPercentiles) {
  const fs::path dir = Scratch("report_kiv");
  {
    std::string drq = ReadFile(dir / "report_kiv.drq");
    const auto set = [&drq](const std::string& from, const std::string& to) {
      const auto at = drq.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      drq.replace(at, from.size(), to);
    };
    set("No                    ExposureReport", "Yes                   ExposureReport");
    set("No                    PercentileReport",
        "Yes                   PercentileReport\n50.                   TargetPercentile (%)");
    std::ofstream(dir / "report_kiv.drq") << drq;
  }
  const double from = fate::DayNumberOf(1980, 11, 15), to = fate::DayNumberOf(1981, 1, 20);
  WriteWeather(dir / "Kiv.met", "Kiv", from, to);
  WriteKivFiles(dir / "upstream.s2r", dir / "report_kiv.k2r", from, to,
                fate::DayNumberOf(1980, 12, 1));
  std::ostringstream console;
  double target = 0.0;
  int targetYear = 0;
  {
    fate::FateRun run({"dreska_focus_311", "report_kiv"}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
    auto& c = run.Outp().Report().Closing();
    EXPECT_EQ(c.PeriodCount, 2);
    target = c.TargetConc[0];
    targetYear = c.TargetYear[0];
  }
  const std::string sum = ReadFile(dir / "report_kiv.sum");
  // Ranks 1 and 2 at 25 % and 75 %: the 50th percentile is rank 1, the lower
  // of the two year maxima, with its year.
  const auto summary = sum.find("* Concentration summary per summary period:");
  ASSERT_NE(summary, std::string::npos);
  std::istringstream rows(sum.substr(sum.find("*     \n", summary) + 7));
  int rank = 0, year = 0;
  std::string id;
  double pct = 0.0, c1 = 0.0;
  rows >> rank >> id >> pct >> c1 >> year;
  EXPECT_EQ(rank, 1);
  EXPECT_DOUBLE_EQ(pct, 25.0);
  EXPECT_NEAR(target, c1, 1e-5 * c1);
  EXPECT_EQ(targetYear, year);
  EXPECT_GT(target, 0.0);
  EXPECT_NE(sum.find(mu::Fmt("('* The 50 percentile peak concentration of Parent in the ditch is ',"
                             "f13.6,' ug/L')", {target})),
            std::string::npos);
  EXPECT_NE(sum.find("* Result_Parent      " + mu::Fmt("(f13.6)", {target}) + "  ug/L"),
            std::string::npos);
  EXPECT_NE(sum.find("* Results for substance: Parent"), std::string::npos);
  for (const char* f : {"twa.tmp", "tgtfil.tmp", "expcon1.tmp", "report_kiv_persum1.tmp"})
    EXPECT_FALSE(fs::exists(dir / f)) << f;

  // The exposure table holds the rows of the target year; the largest
  // stretch mean among them is the year's maximum of the summary (ug/L).
  std::ifstream xpo(dir / "report_kiv_1.xpo");
  double largest = 0.0;
  int count = 0;
  for (std::string l; std::getline(xpo, l);) {
    if (l.empty() || l[0] == '*') continue;
    std::istringstream w(l);
    double t = 0.0, con = 0.0;
    std::string date;
    w >> t >> date >> con;
    EXPECT_EQ(date.substr(7, 4), std::to_string(targetYear)) << l;
    largest = std::max(largest, con);
    ++count;
  }
  EXPECT_GT(count, 24);
  EXPECT_NEAR(largest, target, 1e-3 * target);
}

}  // namespace
