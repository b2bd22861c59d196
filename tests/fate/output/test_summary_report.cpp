// The summary report <RunId>.sum in whole runs of a small ditch: the header
// and substance sections per edition, the scratch files (names, folder,
// stale files, options that ask for them), daily loop steps, input errors.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/output/output_module.h"
#include "fate/output/summary_report.h"
#include "fate/run/fate_run.h"
#include "lib/format.h"
#include "tests/fate/run/fate_run_fixture.h"
#include "tests/support/scratch.h"

namespace fate {
namespace {

namespace fs = std::filesystem;
using testing::FateRunScratch;
using testing::kDitchInput;
using testing::ReplaceLine;

TEST(SummaryReportPieces, UnderscoreMovesBehindTwoDigitNumbers) {
  struct Case {
    const char* Stem;
    int Cmp;
    bool Underscore;
    const char* Name;
  };
  for (const Case& c : {Case{"balsum", 3, true, "balsum_3.tmp"},
                        Case{"balsum", 12, true, "balsum12_.tmp"},
                        Case{"annbalsedsum", 10, true, "annbalsedsum10_.tmp"},
                        Case{"PECswAnn", 10, true, "PECswAnn10_.tmp"},
                        Case{"persum", 3, false, "persum3.tmp"},
                        Case{"persum", 10, false, "persum10.tmp"}})
    EXPECT_EQ(ScratchFileName(c.Stem, c.Cmp, c.Underscore), c.Name);
}

std::vector<std::string> LinesBetween(const std::vector<std::string>& lines, const std::string& first,
                                      const std::string& last) {
  std::vector<std::string> out;
  bool in = false;
  for (const auto& l : lines) {
    if (l.rfind(first, 0) == 0) in = true;
    if (in) out.push_back(l);
    if (in && l.rfind(last, 0) == 0) break;
  }
  return out;
}

struct EditionCase {
  const char* CallingProgram;
  bool ApplicationScheme;  // the header names the scheme (and reads it)
  bool Loadings;           // the loadings summary and the maxima table
  bool MonthlyHeading;     // the column heading of the monthly water table
  bool Annual;             // the annual water table
  bool PECswAnn;           // the scratch file of the annual exposure maxima
};

class SummaryReportEdition : public ::testing::TestWithParam<EditionCase> {};

// The ditch runs two days in daily steps: no month closes, and the end of
// the run closes the one year.
TEST_P(SummaryReportEdition, SectionsOfTheEdition) {
  const EditionCase& e = GetParam();
  std::string input = ReplaceLine(kDitchInput, "FOCUSDRESKA", std::string(e.CallingProgram) +
                                                                  "           CallingProgram");
  // Only the FOCUS edition reads the scheme.
  if (!e.ApplicationScheme) input = ReplaceLine(input, "D1_ditch", "");
  FateRunScratch s(input);
  ASSERT_EQ(s.Run().Run(), 0) << s.Console();
  const auto lines = s.Lines("run1.sum");

  const auto header = LinesBetween(lines, "* Scenario", "* Simulation Period");
  ASSERT_EQ(header.size(), e.ApplicationScheme ? 7u : 6u);
  EXPECT_EQ(header[0], "* Scenario                : Example");
  EXPECT_EQ(header[2], "* Substance               : Product");
  EXPECT_EQ(header[3], "* Flow Type               : Constant");
  EXPECT_EQ(header.back(), "* Simulation Period       : 01-Jan-1980 to 02-Jan-1980");
  if (e.ApplicationScheme) {
    EXPECT_EQ(header[5], "* Application Scheme      : D1_ditch");
  }

  const std::string sum = s.Read("run1.sum");
  EXPECT_NE(sum.find("* Substance  1:  Parent\n* Molar mass (g.mol-1)           :    300.0\n"
                     "* Saturated vapour pressure (Pa) :  0.100E-04  measured at (C) : 20.0\n"),
            std::string::npos);
  EXPECT_EQ(sum.find("* Summary for the substance loadings") != std::string::npos, e.Loadings);
  EXPECT_EQ(sum.find("* Maximum hourly fluxes from lateral entries") != std::string::npos, e.Loadings);
  if (e.Loadings) {
    // Drift only: one water row for the year, dated at the start, no
    // substance rows.
    EXPECT_NE(sum.find("* No lateral entries\n*\n*\n\n* Maximum hourly fluxes from lateral "
                       "entries\n* Year   Type      Water/Substance  Flux                       "
                       "Date\n  1980             Water        < 1e-6        mm.m-2.hr-1      "
                       "01-Jan-1980      \n\n\n* End of DRESKA REPORT: Substance properties"),
              std::string::npos)
        << sum;
  }
  EXPECT_EQ(sum.find("* Year Month Identifier") != std::string::npos, e.MonthlyHeading);
  EXPECT_EQ(sum.find("* Annual water balance terms (m3)") != std::string::npos, e.Annual);
  // No month closed; the one year closed at the end of the run.
  EXPECT_EQ(sum.find("BalWatLay") != std::string::npos, e.Annual);
  EXPECT_NE(sum.find("\n  1980      0.0"), std::string::npos);
  EXPECT_EQ(sum.find("   Jan   "), std::string::npos);

  // No scratch file is left, whether the exposure section copied it or not.
  EXPECT_FALSE(s.Exists("run1_PECswAnn_1.tmp"));
  for (const char* gone : {"run1_balsum_1.tmp", "run1_balsedsum_1.tmp", "run1_annbalsum_1.tmp",
                           "run1_annbalsedsum_1.tmp", "run1_hydsum.tmp", "run1_annhydsum.tmp"})
    EXPECT_FALSE(s.Exists(gone)) << gone;
  EXPECT_FALSE(s.Exists("run1_persum1.tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Editions, SummaryReportEdition,
    ::testing::Values(EditionCase{"FOCUSDRESKA", true, true, true, true, true},
                      EditionCase{"CHINADRESKA", false, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.CallingProgram); });

// The year a closing carries: the day that ended at the water time, also
// when the summed calculation steps stop just short of midnight.
TEST(SummaryReportPieces, ClosingYearIsTheYearOfTheDayJustEnded) {
  const double newYear2000 = DayNumberOf(2000, 1, 1);
  EXPECT_EQ(ClosingYear(newYear2000), 1999);
  EXPECT_EQ(ClosingYear(newYear2000 - 1e-9), 1999);
  EXPECT_EQ(ClosingYear(newYear2000 + 1.0), 2000);          // the end of 1 January
  EXPECT_EQ(ClosingYear(newYear2000 + 1.0 - 1e-9), 2000);   // just short of it
  EXPECT_EQ(ClosingYear(DayNumberOf(1980, 3, 1) - 1e-9), 1980);
}

// Hourly steps over a year end: 31 December closes 1979 (with its month),
// the end of the run closes 1980, the year of the last simulated day,
// although the water time then lies a little before that day's end.
TEST(SummaryReport, YearsClosedAtTheYearEndAndAtTheEndOfTheRun) {
  std::string input = ReplaceLine(kDitchInput, "01-Jan-1980           TimStart",
                                  "31-Dec-1979           TimStart");
  input = ReplaceLine(input, "02-Jan-1980           TimEnd", "01-Jan-1980           TimEnd");
  input = ReplaceLine(input, "Daily                 OptInp", "Hourly                OptInp");
  FateRunScratch s(input);
  ASSERT_EQ(s.Run().Run(), 0) << s.Console();
  std::vector<std::string> years;
  for (const auto& l : s.Lines("run1.sum"))
    if (l.find("BalWatLay") != std::string::npos) years.push_back(l.substr(0, 11));
  EXPECT_EQ(years, (std::vector<std::string>{"  1979 Dec ", "  1979   Ba", "  1980   Ba"}));
}

// A balance term too large for its F10.4 field is written in ES10.3 in the
// same ten columns: four significant digits, not asterisks. The ditch starts
// with 10000 g.m-3 in its 30 m3 of water, 300000 g, most of which flows out
// across the downstream end; the water layer's balance over the one year of
// the run gives that outflow from the other terms, and the wide field shows
// it to its last digit.
TEST(SummaryReport, ATermTooLargeForItsFieldKeepsFourDigitsInItsColumns) {
  const std::string input = ReplaceLine(kDitchInput, "0.                    ConSysWatIni",
                                        "10000.                ConSysWatIni           (g.m-3)");
  FateRunScratch s(input);
  ASSERT_EQ(s.Run().Run(), 0) << s.Console();
  const std::vector<std::string> lines = s.Lines("run1.sum");
  std::size_t at = 0;
  while (at < lines.size() && lines[at].find("* Annual mass balance terms (g) in water system") != 0)
    ++at;
  ASSERT_LT(at + 3, lines.size()) << "no annual balance of the water layer";
  const std::string row = lines[at + 3];
  ASSERT_EQ(testing::Col(row, 3, 6), "1980") << row;
  // The thirteen fields of ten columns each, two blanks before each.
  std::vector<double> v;
  for (std::size_t k = 0; k < 13; ++k) {
    const std::string field = testing::Col(row, 9 + 12 * k, 18 + 12 * k);
    const std::size_t first = field.find_first_not_of(' ');
    ASSERT_NE(first, std::string::npos) << row;
    double x = 0.0;
    const auto [end, ec] = std::from_chars(field.data() + first, field.data() + field.size(), x);
    ASSERT_TRUE(ec == std::errc() && end == field.data() + field.size()) << "field " << k << ": " << field;
    v.push_back(x);
  }
  // AmaDwn, field 9: the wide form, -d.dddE+dd, fills its ten columns.
  const std::string dwn = testing::Col(row, 105, 114);
  const auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(dwn[i])) != 0; };
  EXPECT_TRUE(dwn[0] == '-' && digit(1) && dwn[2] == '.' && digit(3) && digit(4) && digit(5) &&
              dwn.substr(6, 2) == "E+" && digit(8) && digit(9))
      << dwn;
  // Mass conserved: the mass at the end (DelAma: the first year's AmaIni is
  // 0) is the initial mass plus the terms of the year.
  const double initial = 10000.0 * 100.0 * 1.0 * 0.3;
  double others = 0.0;
  for (std::size_t k : {2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 11u, 12u}) others += v[k];
  EXPECT_EQ(v[1], 0.0);
  const double outflow = v[0] - initial - others;
  EXPECT_LT(outflow, -1e5);
  // Within half a unit of the last printed digit (100 g).
  EXPECT_NEAR(v[8], outflow, 50.0) << row;
}

// The PECswAnn file of a FOCUS run starts with its heading; the exposure
// rows follow it at every year end.
TEST(SummaryReport, AnnualExposureFileHasItsHeading) {
  FateRunScratch s(ReplaceLine(kDitchInput, "No                    ExposureReport",
                               "Yes                   ExposureReport"));
  ASSERT_EQ(s.Run().Run(), 0) << s.Console();
  // The exposure section copies the file: heading and the row of the year.
  const std::string text = s.Read("run1.sum");
  EXPECT_NE(text.find(
            "\n\n* Table: Annual maximum exposure concentrations in water layer of substance: "
            "Parent\n* In segment from    90.00 to   100.00 m in water body\n* " +
                std::string(80, '-') +
                "\n* Year                  Concentration        Date                 Daynr\n"
                "*                         \xB5g.L-1\n* " +
                std::string(80, '-') +
                "\n"
                // The year closed at the end of the run: the drift peak at the
                // end of the first daily step.
                "  1980                     1.666       02-Jan-1980-00h00            2\n"),
            std::string::npos)
      << text;
}

// With PercentileReport the target percentile is read and every compound
// gets its period file; a value outside 0..100 stops the run.
TEST(SummaryReport, PercentileReportReadsTheTargetAndMakesThePeriodFiles) {
  const std::string input =
      ReplaceLine(kDitchInput, "No                    PercentileReport",
                  "Yes                   PercentileReport\n90.                   TargetPercentile (%)");
  {
    FateRunScratch s(input);
    ASSERT_EQ(s.Run().Run(), 0) << s.Console();
    EXPECT_NE(s.Read("run1.log").find("TargetPercentile"), std::string::npos);
    EXPECT_FALSE(s.Exists("run1_persum1.tmp"));  // made for the run, gone after it
    EXPECT_DOUBLE_EQ(s.Run().Outp().Report().Closing().TargetPercentile, 90.0);
  }
  {
    FateRunScratch s(ReplaceLine(input, "90.                   TargetPercentile",
                                 "150.                  TargetPercentile (%)"));
    EXPECT_NE(s.Run().Run(), 0);
    EXPECT_NE(s.Read("run1.err").find("TargetPercentile"), std::string::npos);
  }
  {
    FateRunScratch s(kDitchInput);
    ASSERT_EQ(s.Run().Run(), 0) << s.Console();
    EXPECT_EQ(s.Read("run1.log").find("TargetPercentile"), std::string::npos);
  }
}

// The descriptive records are required: a missing one stops the run with a
// message naming it.
TEST(SummaryReport, MissingScenarioRecordIsAnError) {
  FateRunScratch s(ReplaceLine(kDitchInput, "Example               Location", ""));
  EXPECT_NE(s.Run().Run(), 0);
  EXPECT_NE(s.Read("run1.err").find("Location"), std::string::npos);
}

// A scratch file left by an earlier run of the same name is replaced, and
// the files of a run in a sibling folder are never touched.
TEST(SummaryReport, ScratchFilesBelongToTheRunAndItsFolder) {
  FateRunScratch a(kDitchInput);
  FateRunScratch b(kDitchInput);
  const std::string stale = "rows of an earlier run\n";
  std::ofstream(a.Dir() / "run1_balsum_1.tmp") << stale;
  std::ofstream(b.Dir() / "run1_balsum_1.tmp") << stale;
  std::ofstream(a.Dir() / "other_balsum_1.tmp") << stale;
  ASSERT_EQ(a.Run().Run(), 0) << a.Console();
  // Run a replaced its own stale file and removed it at the end; b's
  // file and the file of another run in a's folder are as they were.
  EXPECT_FALSE(a.Exists("run1_balsum_1.tmp"));
  EXPECT_EQ(a.Read("run1.sum").find("rows of an earlier run"), std::string::npos);
  EXPECT_EQ(testsupport::ReadText(b.Dir() / "run1_balsum_1.tmp"), stale);
  EXPECT_EQ(testsupport::ReadText(a.Dir() / "other_balsum_1.tmp"), stale);
  ASSERT_EQ(b.Run().Run(), 0) << b.Console();
  EXPECT_FALSE(b.Exists("run1_balsum_1.tmp"));
  // Both reports are the same apart from the folder.
  auto withoutFolder = [](std::string text) {
    std::string out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      if (l.find("Working directory") == std::string::npos && l.find("run time") == std::string::npos)
        out += l + "\n";
    return out;
  };
  EXPECT_EQ(withoutFolder(a.Read("run1.sum")), withoutFolder(b.Read("run1.sum")));
}

// The drainage example turned into a runoff run (PRZM file): runoff of
// 0.5 mm.h-1 from 12h00 to 18h00 on 3 January carrying 0.01 mg.m-2.h-1, and
// 0.002 mg.m-2.h-1 with the eroded soil. The year's maxima give one water
// row and per compound two runoff rows and an erosion row.
TEST(SummaryReport, RunoffRunListsWaterRunoffAndErosionMaxima) {
  const fs::path example = fs::path(DRESKA_SOURCE_DIR) / "examples" / "drainage_ditch";
  std::string drq = testsupport::ReadText(example / "drainage_ditch.drq");
  const auto replace = [&drq](const std::string& from, const std::string& to) {
    const std::size_t p = drq.find(from);
    ASSERT_NE(p, std::string::npos) << from;
    drq.replace(p, from.size(), to);
  };
  replace("MACRO                 OptLoa", "PRZM                  OptLoa");
  replace("table Soil\ndrainage_ditch.m2z", "table Soil\nrunoff.p2q");
  replace("100.                  WidFldDra       (m)",
          "100.                  WidFldRnf       (m)\n100.                  WidFldErs       (m)\n"
          "0.                    RatInfDir       (-)\n0.0025                ThiLayErs       (m)");
  testsupport::ScratchDir dir("dreska_sumrunoff_");
  fs::copy_file(example / "Ditch.met", dir.Path() / "Ditch.met");
  std::ofstream(dir.Path() / "runoff.drq", std::ios::binary) << drq;
  {
    std::ofstream p2q(dir.Path() / "runoff.p2q", std::ios::binary);
    p2q << "* PRZM runoff for the fate model\n*  Chemical: Parent\n* Applications\n# 1\n"
           "# 1 02-Jan-1980-09:00 500.0\n* Date Runoff RunoffFlux - ErosionFlux Infiltration\n";
    for (int h = 1; h <= 240; ++h) {
      const bool event = h >= 60 && h <= 66;  // 03-Jan-1980 12h00 .. 18h00
      p2q << mu::Fmt("(i2.2,'-Jan-1980-',i2.2,':00 ',a,' 0.0 ',a,' 0.0')",
                     {1 + h / 24, h % 24, event ? "0.5 0.01" : "0.0 0.0", event ? "0.002" : "0.0"})
          << "\n";
    }
  }
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "runoff"}, mu::RunEnvIO::Captured(console, dir.Path()));
  ASSERT_EQ(run.Run(), 0) << console.str();
  const std::string sum = testsupport::ReadText(dir.Path() / "runoff.sum");
  EXPECT_NE(sum.find("* Lateral entries: runoff and erosion       Simulated by: PRZM\n"),
            std::string::npos);
  std::vector<std::string> rows, water;
  std::istringstream in(sum);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("  1980   ", 0) == 0 && l.find("Parent") != std::string::npos) rows.push_back(l);
    if (l.rfind("  1980             Water", 0) == 0) rows.push_back(l);
    if (l.rfind("  1980   BalWatLay", 0) == 0) water.push_back(l);
  }
  ASSERT_EQ(rows.size(), 4u) << sum;
  const auto value = [](const std::string& row) { return std::stod(row.substr(32, 12)); };
  // The runoff water of 0.5 mm.h-1 is the largest lateral water flux; it
  // carries 0.01 mg.m-2.h-1, so 0.02 mg.L-1; the soil 0.002 mg.m-2.h-1.
  EXPECT_EQ(rows[0].substr(0, 24), "  1980             Water");
  EXPECT_NEAR(value(rows[0]), 0.5, 1e-9) << rows[0];
  EXPECT_EQ(rows[1].substr(9, 16), "Runoff    Parent");
  EXPECT_EQ(rows[1].substr(46, 11), "mg.m-2.hr-1");
  EXPECT_NEAR(value(rows[1]), 0.01, 1e-9) << rows[1];
  EXPECT_EQ(rows[2].substr(9, 16), "Runoff    Parent");
  EXPECT_EQ(rows[2].substr(46, 11), "     ug.L-1");
  EXPECT_NEAR(value(rows[2]), 20.0, 1e-9) << rows[2];
  EXPECT_EQ(rows[3].substr(9, 16), "Erosion   Parent");
  EXPECT_NEAR(value(rows[3]), 0.002, 1e-9) << rows[3];
  // The runoff volume of the year: 7 h x 0.5 mm.h-1 over the field of 1 ha.
  ASSERT_EQ(water.size(), 1u);
  EXPECT_NEAR(std::stod(water[0].substr(64, 12)), 35.0, 1e-4) << water[0];
  // The maxima were reached during the event of 3 January.
  for (const auto& r : rows) EXPECT_EQ(r.substr(63, 11), "03-Jan-1980") << r;
}

}  // namespace
}  // namespace fate
