// The fate-model postprocessor DRESKA_vado: percentiles of annual maxima of
// synthetic series, the summary file and its warning pairs, the 1 January
// rule, the errors of a bad time series, and the chain with the fate model's
// pond run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fate/run/fate_run.h"
#include "lib/run_env.h"
#include "post/fate/dreska_vado.h"
#include "tests/post/dreska_series.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using posttest::SeriesRow;
using testsupport::ReadText;
using testsupport::ScratchDir;

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// The lines of a text without those that hold `part` (grep -v).
std::string WithoutLinesHolding(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find(part) == std::string::npos) kept += line + "\n";
  return kept;
}

// The first `count` lines of a text, then `chars` characters fewer.
std::string FirstLines(const std::string& text, std::size_t count, std::size_t chars = 0) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) at = text.find('\n', at) + 1;
  return text.substr(0, at - chars);
}

// The lines first to last (1-based) given once more after the last.
std::string LinesTwice(const std::string& text, std::size_t first, std::size_t last) {
  const std::string head = FirstLines(text, last);
  const std::string block = head.substr(FirstLines(text, first - 1).size());
  return head + block + text.substr(head.size());
}

// A series beside the fate model's input of its run (from 01-Jan-1903):
// its value rows are the run's print times, one after another, from the
// first to 24h00 of TimEnd, and its header names the run. Three years of
// daily prints (value row k of 02-Jan-1903 + k - 1 on line 17 + 2 k; 1904
// has 366 days, so the last, 01-Jan-1906, is row 1096 on line 2209) with
// annual maxima of 1, 2 and 3 mg.m-3 in mid-year; three days of hourly
// prints of 1 mg.m-3 with 2 mg.m-3 at 02-Jan-1903 12h00.
std::string ThreeYearsDaily() {
  std::vector<double> dissolved(1096, 0.0001);
  for (int year = 0; year < 3; ++year) dissolved[180 + 365 * year] = (year + 1) / 1000.0;
  return posttest::PrintedSeries("373", 1.0, dissolved);
}

std::string HourlyDays(double days) {
  std::vector<double> dissolved(static_cast<std::size_t>(std::lround(days * 24)), 0.001);
  dissolved[35] = 0.002;  // 02-Jan-1903 12h00
  return posttest::PrintedSeries("373", 1.0 / 24.0, dissolved);
}

// Daily prints of `days` days from 01-Jan-1903 of 0.1 mg.m-3, with 3 mg.m-3 on the last.
std::string DailyDays(int days) {
  std::vector<double> dissolved(static_cast<std::size_t>(days), 0.0001);
  dissolved.back() = 0.003;
  return posttest::PrintedSeries("373", 1.0, dissolved);
}

// Prints at the given days after 01-Jan-1903.
std::string PrintsAt(const std::vector<double>& times) {
  const std::vector<double> values(times.size(), 0.001);
  return posttest::SeriesAt("373", times, values, values);
}

// One run of DRESKA_vado in a folder, in-process.
struct DreskaRun {
  explicit DreskaRun(const fs::path& dir, const std::string& argument = "373")
      : env(mu::Profile::DreskaVado(), {"DRESKA_vado", argument}, mu::RunEnvIO::Captured(console, dir)),
        program(env) {}
  int Run() {
    return env.Run([this](mu::RunEnv&) { program.Run(); });
  }
  std::ostringstream console;
  mu::RunEnv env;
  post::DreskaVado program;
};

const std::string kWarn99 =
    "WARNING: There are insufficient runoff events in this simulation to determine a 99th-ile probability of "
    "occurrence (in time)";
const std::string kWarn90 =
    "WARNING: There are insufficient runoff events in this simulation to determine a 90th-ile probability of "
    "occurrence (in time)";

struct PercentileCase {
  const char* label;
  int years;
  double v99, tol99;
  double v90, tol90;
  bool warn99, warn90;
};

class AnnualMaximaPercentiles : public ::testing::TestWithParam<PercentileCase> {};

TEST_P(AnnualMaximaPercentiles, ValuesWarningsAndSummaryLines) {
  const PercentileCase& c = GetParam();
  ScratchDir dir("dreska_vado_");
  WriteFile(dir.Path() / "373.out", posttest::SeriesText(posttest::AnnualMaximaSeries(c.years)));
  DreskaRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0) << run.console.str();

  const post::DreskaResults& r = run.program.Results();
  EXPECT_EQ(r.NumAnnMax, c.years);  // rows of 1 January count for the year before
  // One row a day, 02-Jan-1903 to 01-Jan of the year after the last.
  EXPECT_EQ(r.NumRows, posttest::DaysFrom1903("01-Jan-" + std::to_string(1903 + c.years)));
  EXPECT_NEAR(r.V99, c.v99, c.tol99);
  EXPECT_NEAR(r.V90, c.v90, c.tol90);
  // The totals go with the maxima (maximum + 100), interpolated with the same weights.
  EXPECT_NEAR(r.T99, c.v99 + 100.0, 1e-9);
  EXPECT_NEAR(r.T90, c.v90 + 100.0, 1e-9);
  EXPECT_EQ(r.Warn99, c.warn99);
  EXPECT_EQ(r.Warn90, c.warn90);

  const std::vector<std::string> lines = Lines(dir.Path() / "373_morvel.dreska");
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[0], "* MORVEL-file: " + (dir.Path() / "373.out").string());
  EXPECT_EQ(lines[5].substr(16), " (mg.m-3)");
  EXPECT_NEAR(std::stod(lines[5]), c.v99, 0.0005 * c.v99);
  const std::size_t at90 = c.warn99 ? 12 : 10;
  EXPECT_NEAR(std::stod(lines[at90]), c.v90, 0.0005 * c.v90);
  EXPECT_EQ(lines[6] == kWarn99, c.warn99);
  EXPECT_EQ(lines[at90 + 1] == kWarn90, c.warn90);
  int pairs = 0;
  for (const std::string& line : lines) pairs += line.rfind("WARNING: therefore", 0) == 0;
  EXPECT_EQ(pairs, 2 * (c.warn99 + c.warn90));  // one pair per block of V and of T
  if (c.warn99) {
    EXPECT_EQ(lines[10], "* concentration dissolved in water at the end of the day of the temporary pond of the "
                         "scenarios 373 and");
  }
  EXPECT_TRUE(fs::exists(dir.Path() / "dreska_vado.ok"));
  EXPECT_FALSE(fs::exists(dir.Path() / "373.err"));
}

INSTANTIATE_TEST_SUITE_P(
    Dreska, AnnualMaximaPercentiles,
    ::testing::Values(PercentileCase{"years33", 33, 31.99999999999, 1e-11, 27.99999999999, 1e-11, false, false},
                      PercentileCase{"years11", 11, 10.999999999995, 1e-12, 9.6666666667, 1e-10, false, false},
                      PercentileCase{"years10", 10, 10.0, 0.0, 8.8333333333, 1e-10, true, false},
                      PercentileCase{"years1", 1, 1.0, 0.0, 1.0, 0.0, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DreskaVado, Percentiles33YearsStayBelowTheLargestMaxima) {
  ScratchDir dir("dreska_vado_");
  WriteFile(dir.Path() / "373.out", posttest::SeriesText(posttest::AnnualMaximaSeries(33)));
  DreskaRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0);
  EXPECT_LT(run.program.Results().V99, 32.0);
  EXPECT_LT(run.program.Results().V90, 28.0);
}

TEST(DreskaVado, TablesOfTheSummaryFile) {
  ScratchDir dir("dreska_vado_");
  // Five days from 29-Dec-1903: 1903 has two equal maxima, the second in
  // the row stamped 00h00 on 1 January 1904 (the end of 31 December), which
  // belongs to 1903: the earlier one counts.
  const std::vector<SeriesRow> rows = {{"30-Dec-1903", 0.002, 0.010},
                                       {"31-Dec-1903", 0.005, 0.020},
                                       {"01-Jan-1904", 0.005, 0.030},
                                       {"02-Jan-1904", 0.001, 0.040},
                                       {"03-Jan-1904", 0.003, 0.050}};
  WriteFile(dir.Path() / "373.out", posttest::SeriesText(rows, "29-Dec-1903"));
  // The fate model's log of the run, which the postprocessor writes after.
  const std::string fateLog = "* echo of the input\n ###### Warning ###\n exceeds solubility\n ##########\n";
  WriteFile(dir.Path() / "373.log", fateLog);
  DreskaRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0) << run.console.str();
  EXPECT_EQ(run.program.Results().NumAnnMax, 2);

  const std::string text = ReadText(dir.Path() / "373_morvel.dreska");
  // Annual maxima, largest first, with their plotting positions.
  EXPECT_NE(text.find("*  dd-mmm-yyyy-hh:mm          (d)            (%)       (mg.m-3)       (mg.m-3)\n"
                      "   31-Dec-1903-00:00        2.000           75.0   0.500000E+01   0.200000E+02\n"
                      "   03-Jan-1904-00:00        5.000           25.0   0.300000E+01   0.500000E+02\n*\n"),
            std::string::npos)
      << text;
  // All values from large to small: of equal values the later row first.
  EXPECT_NE(text.find("   01-Jan-1904-00:00        3.000   0.500000E+01   0.300000E+02\n"
                      "   31-Dec-1903-00:00        2.000   0.500000E+01   0.200000E+02\n"
                      "   03-Jan-1904-00:00        5.000   0.300000E+01   0.500000E+02\n"
                      "   30-Dec-1903-00:00        1.000   0.200000E+01   0.100000E+02\n"),
            std::string::npos);
  // The chronological table ends the file.
  const std::string tail = "   30-Dec-1903-00:00        1.000   0.200000E+01   0.100000E+02\n"
                           "   31-Dec-1903-00:00        2.000   0.500000E+01   0.200000E+02\n"
                           "   01-Jan-1904-00:00        3.000   0.500000E+01   0.300000E+02\n"
                           "   02-Jan-1904-00:00        4.000   0.100000E+01   0.400000E+02\n"
                           "   03-Jan-1904-00:00        5.000   0.300000E+01   0.500000E+02\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  const std::string log = ReadText(dir.Path() / "373.log");
  EXPECT_EQ(log.rfind(fateLog + "* DRESKA-postprocessor: " + (dir.Path() / "373.out").string() + "\n", 0), 0u) << log;
  EXPECT_NE(log.find("*  The run time was "), std::string::npos);
}

struct BadSeriesCase {
  const char* label;
  std::string text;
  std::string message1;
  std::string message2;
};

// A daily print of a compound and its metabolite: per print time the
// ConSysWatLay rows of both, then their ConLiqWatLayCur rows.
std::string TwoCompounds() {
  std::string text = FirstLines(posttest::SeriesText({}), 16);
  for (const char* compound : {"Parent", "Metab"})
    text += posttest::SeriesLine(0.0, "01-Jan-1903", std::string("ConLiqWatLayCur_") + compound, 0.0) + "\n";
  for (const char* name : {"ConSysWatLay_", "ConLiqWatLayCur_"})
    for (const char* compound : {"Parent", "Metab"})
      text += posttest::SeriesLine(name[3] == 'S' ? 0.5 : 1.0, name[3] == 'S' ? "01-Jan-1903-12h00" : "02-Jan-1903",
                                   name + std::string(compound), 0.001) + "\n";
  return text;
}

class BadSeries : public ::testing::TestWithParam<BadSeriesCase> {};

TEST_P(BadSeries, StopsWithTheErrorFileAndNoSummary) {
  const BadSeriesCase& c = GetParam();
  ScratchDir dir("dreska_vado_");
  WriteFile(dir.Path() / "373.out", c.text);
  WriteFile(dir.Path() / "dreska_vado.ok", "an earlier run\n");
  WriteFile(dir.Path() / "373_morvel.dreska", "an earlier summary\n");
  DreskaRun run(dir.Path());
  EXPECT_NE(run.Run(), 0);
  const std::string name = (dir.Path() / "373.out").string();
  const std::vector<std::string> err = Lines(dir.Path() / "373.err");
  ASSERT_GE(err.size(), 2u);
  EXPECT_EQ(err[0], c.message1 + name);
  EXPECT_EQ(err[1].substr(0, c.message2.size()), c.message2);
  // Nothing of this run that a reader could take for its result: the
  // earlier summary stays as it was, no half-written one beside it.
  EXPECT_EQ(ReadText(dir.Path() / "373_morvel.dreska"), "an earlier summary\n");
  for (const auto& f : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(f.path().filename().string().find(".part"), std::string::npos) << f.path();
  EXPECT_FALSE(fs::exists(dir.Path() / "dreska_vado.ok"));
  EXPECT_NE(run.console.str().find("An error occurred - program stopped"), std::string::npos);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// A series of two days cut short `chars` characters before its end.
std::string CutShort(std::size_t chars) {
  const std::string text = posttest::SeriesText({{"02-Jan-1903", 0.25, 0.5}, {"03-Jan-1903", 0.5, 0.75}});
  return text.substr(0, text.size() - chars);
}

INSTANTIATE_TEST_SUITE_P(
    Dreska, BadSeries,
    ::testing::Values(
        BadSeriesCase{"shortHeader", "* one\n* two\n* three\n* four\n* five\n", "Error while reading file ",
                      "Error reading line 6"},
        BadSeriesCase{"twoCompounds", TwoCompounds(), "Error while reading file ",
                      "Error expected record with ConSysWatLay"},
        // The 17th line is a header line: no row of the run's start.
        BadSeriesCase{"noStartRow",
                      Replace(posttest::SeriesText({{"02-Jan-1903", 0.25, 0.5}}),
                              posttest::SeriesLine(0.0, "01-Jan-1903", "ConLiqWatLayCur_Parent", 0.0),
                              "* header line 17"),
                      "Error while reading file ",
                      "Line 17: expected the ConLiqWatLayCur row of the run's start (time column 0.000) by this "
                      "line"},
        BadSeriesCase{"noValueRows", posttest::SeriesText({}) + "* end of run\n", "Error while reading file ",
                      "The file holds no value rows (ConLiqWatLayCur)"},
        BadSeriesCase{"valueNotANumber",
                      Replace(posttest::SeriesText({{"02-Jan-1903", 0.25, 0.5}}), "2.500000000000E-01", "n/a"),
                      "Error while reading file ", "Line 19: expected the dissolved concentration as word 4"},
        BadSeriesCase{"badDateText",
                      Replace(posttest::SeriesText({{"02-Jan-1903", 0.25, 0.5}}), "        02-Jan-1903 ",
                              "        2-Jan-1903 "),
                      "Error while reading file ",
                      "Line 19: expected as word 2 a date text dd-mmm-yyyy, or dd-mmm-yyyy-hhhmm within a day, of a "
                      "date that exists"},
        // Cut inside the last row, and just before it: the last day has no dissolved concentration.
        BadSeriesCase{"cutInsideLastRow", CutShort(20), "Error while reading file ",
                      "Line 21: the last line is cut short (it has no end of line)"},
        BadSeriesCase{"cutInsideLastNumber", CutShort(3), "Error while reading file ",
                      "Line 21: the last line is cut short (it has no end of line)"},
        // Rows out of time order, in a series without its .drq.
        BadSeriesCase{"dateTwice",
                      posttest::SeriesText({{"02-Jan-1903", 0.25, 0.5},
                                            {"03-Jan-1903", 0.5, 0.75},
                                            {"03-Jan-1903", 0.5, 0.75}}),
                      "Error while reading file ",
                      "Line 23: the time series gives 03-Jan-1903 a second time (line 21 gave it before)"},
        BadSeriesCase{"goesBack",
                      posttest::SeriesText({{"02-Jan-1903", 0.25, 0.5},
                                            {"03-Jan-1903", 0.5, 0.75},
                                            {"04-Jan-1903", 0.5, 0.75},
                                            {"03-Jan-1903", 0.5, 0.75}}),
                      "Error while reading file ",
                      "Line 25: the time series goes back to 03-Jan-1903 after 04-Jan-1903 (line 23)"},
        // No end of a day: printed daily from noon, or hourly up to 06h00.
        BadSeriesCase{"noEndOfADay", posttest::SeriesAt("373", {1.0, 2.0}, {0.001, 0.002}, {0.001, 0.002}, 0.5),
                      "Error while reading file ",
                      "Line 17: the time series starts at 01-Jan-1903-12h00, not at 00h00: its print times are not "
                      "the ends of its days"},
        // Without its .drq a series' day ends follow one another day by
        // day: printed every month, year or two days (as OptDelTimPrn Month,
        // Year, Other 2 print), or with a day or an hour left out, it is
        // refused naming the line.
        BadSeriesCase{"monthly", PrintsAt({31, 59, 90}), "Error while reading file ",
                      "Line 19: the time series is printed every 31 days (from 01-Jan-1903, line 17, to "
                      "01-Feb-1903), not at the end of every day"},
        BadSeriesCase{"yearly", PrintsAt({365, 730, 1096}), "Error while reading file ",
                      "Line 19: the time series is printed every 365 days (from 01-Jan-1903, line 17, to "
                      "01-Jan-1904), not at the end of every day"},
        BadSeriesCase{"everyTwoDays", PrintsAt({2, 4, 6}), "Error while reading file ",
                      "Line 19: the time series is printed every 2 days (from 01-Jan-1903, line 17, to "
                      "03-Jan-1903), not at the end of every day"},
        BadSeriesCase{"dayLeftOut", PrintsAt({1, 2, 4, 5}), "Error while reading file ",
                      "Line 23: the time series skips from 03-Jan-1903 (line 21) to 05-Jan-1903, past the print "
                      "time 04-Jan-1903"},
        BadSeriesCase{"dailyThenMonthly", PrintsAt({1, 2, 3, 31, 59}), "Error while reading file ",
                      "Line 25: the time series skips from 04-Jan-1903 (line 23) to 01-Feb-1903, past the print "
                      "time 05-Jan-1903"},
        BadSeriesCase{"hourLeftOut", WithoutLinesHolding(HourlyDays(2), "01-Jan-1903-05h"),
                      "Error while reading file ",
                      "Line 27: the time series skips from 01-Jan-1903-04h00 (line 25) to 01-Jan-1903-06h00, past "
                      "the print time 01-Jan-1903-05h00"},
        BadSeriesCase{"endsWithinADay", posttest::PrintedSeries("373", 1.0 / 24.0, std::vector<double>(30, 0.001)),
                      "Error while reading file ",
                      "Line 77: the time series ends at 02-Jan-1903-06h00, within a day: the row of the end of that "
                      "day (00h00) is missing"},
        BadSeriesCase{"cutBeforeLastRow", CutShort(posttest::SeriesLine(2.0, "03-Jan-1903", "ConLiqWatLayCur_Parent", 0.5).size() + 1),
                      "Error while reading file ",
                      "Line 20: the file ends on a ConSysWatLay row without its ConLiqWatLayCur row"}),
    [](const auto& info) { return std::string(info.param.label); });

struct RunPeriodCase {
  const char* label;
  std::string series;
  const char* option;   // OptDelTimPrn of the run
  const char* timEnd;
  std::string message2;  // empty: a normal end
  int rows = 0;          // value rows read, in a normal end
  double v99 = 0.0;      // mg.m-3, in a normal end
  const char* runId = "373";  // the program's argument, and the name of its files
};
void PrintTo(const RunPeriodCase& c, std::ostream* os) { *os << c.label; }

class SeriesOfItsRun : public ::testing::TestWithParam<RunPeriodCase> {};

TEST_P(SeriesOfItsRun, ReachesTheEndOfTheRun) {
  const RunPeriodCase& c = GetParam();
  ScratchDir dir("dreska_vado_");
  const std::string id = c.runId;
  WriteFile(dir.Path() / (id + ".out"), c.series);
  WriteFile(dir.Path() / (id + ".drq"), std::string("* input of the fate model's run\n01-Jan-1903           TimStart\n") +
                                            c.timEnd + "           TimEnd\n" + c.option +
                                            "                   OptDelTimPrn\n");
  WriteFile(dir.Path() / "dreska_vado.ok", "an earlier run\n");
  WriteFile(dir.Path() / (id + "_morvel.dreska"), "an earlier summary\n");
  DreskaRun run(dir.Path(), id);
  const int status = run.Run();
  if (c.message2.empty()) {
    ASSERT_EQ(status, 0) << run.console.str() << ReadText(dir.Path() / (id + ".err"));
    EXPECT_EQ(run.program.Results().NumRows, c.rows);
    // Fewer than 11 years: the 95.45th percentile is the largest annual maximum.
    EXPECT_DOUBLE_EQ(run.program.Results().V99, c.v99);
    EXPECT_EQ(ReadText(dir.Path() / "dreska_vado.ok"), "DRESKA-postprocessor run succesfully terminated!\n");
    return;
  }
  EXPECT_EQ(status, 1);
  const std::vector<std::string> err = Lines(dir.Path() / (id + ".err"));
  ASSERT_GE(err.size(), 2u) << run.console.str();
  EXPECT_EQ(err[0], "Error while reading file " + (dir.Path() / (id + ".out")).string());
  std::string message2 = c.message2;
  const std::size_t drq = message2.find("<drq>");
  if (drq != std::string::npos) message2.replace(drq, 5, (dir.Path() / (id + ".drq")).string());
  EXPECT_EQ(err[1], message2);
  EXPECT_FALSE(fs::exists(dir.Path() / "dreska_vado.ok"));
  EXPECT_EQ(ReadText(dir.Path() / (id + "_morvel.dreska")), "an earlier summary\n");
  for (const auto& f : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(f.path().filename().string().find(".part"), std::string::npos) << f.path();
}

const std::string kDaily = " of the run of <drq> (TimStart 01-Jan-1903, OptDelTimPrn Day)";

INSTANTIATE_TEST_SUITE_P(
    Dreska, SeriesOfItsRun,
    ::testing::Values(
        RunPeriodCase{"whole", ThreeYearsDaily(), "Day", "31-Dec-1905", "", 1096, 3.0},
        // Hourly: the rows of 00h00 are the ends of the three days; the peak
        // within 2 January is no day's end.
        RunPeriodCase{"hourlyDayEnds", HourlyDays(3), "Hour", "03-Jan-1903", "", 3, 1.0},
        // Cut to its first year, or without its last day.
        RunPeriodCase{"cutToAYear", FirstLines(ThreeYearsDaily(), 747), "Day", "31-Dec-1905",
                      "Line 747: the time series ends at 01-Jan-1904, before the end of the run of <drq> "
                      "(24h00 of TimEnd 31-Dec-1905)"},
        RunPeriodCase{"lastDayMissing", FirstLines(ThreeYearsDaily(), 2207), "Day", "31-Dec-1905",
                      "Line 2207: the time series ends at 31-Dec-1905, before the end of the run of <drq> "
                      "(24h00 of TimEnd 31-Dec-1905)"},
        RunPeriodCase{"cutInTheLastLine", FirstLines(ThreeYearsDaily(), 2209, 40), "Day", "31-Dec-1905",
                      "Line 2209: the last line is cut short (it has no end of line)"},
        // Hourly prints: half a day missing at the end, or six hours more.
        RunPeriodCase{"hourlyCutByLessThanADay", HourlyDays(2.5), "Hour", "03-Jan-1903",
                      "Line 137: the time series ends at 03-Jan-1903-12h00, before the end of the run of <drq> "
                      "(24h00 of TimEnd 03-Jan-1903)"},
        RunPeriodCase{"longerByLessThanADay", HourlyDays(3.25), "Hour", "03-Jan-1903",
                      "Line 173: the time series ends at 04-Jan-1903-06h00, after the end of the run of <drq> "
                      "(24h00 of TimEnd 03-Jan-1903)"},
        // The input asks for a year more than the series holds, or a year less.
        RunPeriodCase{"runGoesOn", ThreeYearsDaily(), "Day", "31-Dec-1906",
                      "Line 2209: the time series ends at 01-Jan-1906, before the end of the run of <drq> "
                      "(24h00 of TimEnd 31-Dec-1906)"},
        RunPeriodCase{"runEndedBefore", ThreeYearsDaily(), "Day", "31-Dec-1904",
                      "Line 2209: the time series ends at 01-Jan-1906, after the end of the run of <drq> "
                      "(24h00 of TimEnd 31-Dec-1904)"},
        // Years taken out or given twice: the rows are not the run's print times.
        RunPeriodCase{"firstYearMissing", WithoutLinesHolding(ThreeYearsDaily(), "-1903"), "Day", "31-Dec-1905",
                      "Line 17: the time series starts at 01-Jan-1904, not at TimStart 01-Jan-1903 of <drq>"},
        RunPeriodCase{"middleYearMissing", WithoutLinesHolding(ThreeYearsDaily(), "-1904"), "Day", "31-Dec-1905",
                      "Line 747: the time series skips from 31-Dec-1903 (line 745) to 01-Jan-1905, past the print "
                      "time 01-Jan-1904" + kDaily},
        RunPeriodCase{"yearTwice", LinesTwice(ThreeYearsDaily(), 748, 1479), "Day", "31-Dec-1905",
                      "Line 1481: the time series goes back to 02-Jan-1904 after 01-Jan-1905 (line 1479)"},
        // The series of run 373 under the name of run 999.
        RunPeriodCase{"anotherRunsId", ThreeYearsDaily(), "Day", "31-Dec-1905",
                      "Line 8: the time series is of run 373, not of run 999 that the program was started for", 0,
                      0.0, "999"}),
    [](const auto& info) { return std::string(info.param.label); });

// The series of a run of ten days from 01-Jan-1903 printed daily, with its
// .drq: value row k (the end of day k) on line 17 + 2 k, its partner on the
// line before. Word `word` of line `line` (1-based) replaced by `by`.
std::string TenDaysWith(std::size_t line, std::size_t word, const std::string& by) {
  std::vector<double> dissolved(10);
  for (std::size_t k = 0; k < dissolved.size(); ++k) dissolved[k] = 0.001 * static_cast<double>(k + 1);
  std::istringstream in(posttest::PrintedSeries("373", 1.0, dissolved));
  std::string text;
  std::size_t n = 0;
  for (std::string l; std::getline(in, l);) {
    if (++n == line) {
      std::size_t at = l.find_first_not_of(' ');
      for (std::size_t w = 1; w < word; ++w) at = l.find_first_not_of(' ', l.find(' ', at));
      const std::size_t end = std::min(l.find(' ', at), l.size());
      l.replace(at, end - at, by);
    }
    text += l + "\n";
  }
  return text;
}

// A row that the fate model does not write: a negative concentration, a
// time column that is not the days since the start to the row's date, a
// partner of another time or compound than its value row. Each is refused
// naming its line; a concentration of 0 is read.
struct DamagedRowCase {
  const char* label;
  std::size_t line, word;
  const char* by;
  std::string message2;  // empty: a normal end
  std::string message3 = {};  // empty: "Found: " and the damaged line
};
void PrintTo(const DamagedRowCase& c, std::ostream* os) { *os << c.label; }

class DamagedRows : public ::testing::TestWithParam<DamagedRowCase> {};

TEST_P(DamagedRows, RefusedNamingTheLine) {
  const DamagedRowCase& c = GetParam();
  ScratchDir dir("dreska_vado_");
  const std::string series = TenDaysWith(c.line, c.word, c.by);
  WriteFile(dir.Path() / "373.out", series);
  WriteFile(dir.Path() / "373.drq", "01-Jan-1903  TimStart\n10-Jan-1903  TimEnd\nDay  OptDelTimPrn\n");
  DreskaRun run(dir.Path());
  const int status = run.Run();
  if (c.message2.empty()) {
    ASSERT_EQ(status, 0) << run.console.str() << ReadText(dir.Path() / "373.err");
    EXPECT_EQ(run.program.Results().NumRows, 10);
    EXPECT_DOUBLE_EQ(run.program.Results().V99, 10.0);  // 10 mg.m-3 at the end of the last day
    EXPECT_TRUE(fs::exists(dir.Path() / "dreska_vado.ok"));
    return;
  }
  EXPECT_EQ(status, 1);
  const std::vector<std::string> err = Lines(dir.Path() / "373.err");
  ASSERT_GE(err.size(), 3u) << run.console.str();
  EXPECT_EQ(err[0], "Error while reading file " + (dir.Path() / "373.out").string());
  EXPECT_EQ(err[1], c.message2);
  std::string damaged = FirstLines(series, c.line).substr(FirstLines(series, c.line - 1).size());
  damaged.pop_back();
  EXPECT_EQ(err[2], c.message3.empty() ? "Found: " + damaged : c.message3);
  // No marker, no summary, nothing half-written.
  for (const auto& f : fs::directory_iterator(dir.Path())) {
    const std::string name = f.path().filename().string();
    EXPECT_TRUE(name == "373.out" || name == "373.drq" || name == "373.err" || name == "373.log") << name;
  }
}

const std::string kDayEnd4 =
    "the middle of the print interval from 03-Jan-1903 to 04-Jan-1903 that the ConLiqWatLayCur row of line 23 ends";

INSTANTIATE_TEST_SUITE_P(
    Dreska, DamagedRows,
    ::testing::Values(
        // The sound series, and concentrations of exactly 0 on both rows.
        DamagedRowCase{"sound", 0, 1, "", ""},
        DamagedRowCase{"zeroDissolved", 23, 4, "0.0000", ""},
        DamagedRowCase{"zeroTotal", 22, 4, "0.0000", ""},
        DamagedRowCase{"negativeDissolved", 23, 4, "-0.5E-03",
                       "Line 23: expected the dissolved concentration, 0 or more, as word 4: it is negative"},
        DamagedRowCase{"negativeTotal", 22, 4, "-0.5E-03",
                       "Line 22: expected the total concentration, 0 or more, as word 4: it is negative"},
        // No water holds more than a kilogram per litre.
        DamagedRowCase{"aKilogramPerLitreTotal", 22, 4, "1.0E+06", ""},
        DamagedRowCase{"aboveAKilogramPerLitreDissolved", 23, 4, "0.66862E+99",
                       "Line 23: expected the dissolved concentration, at most 1.0E+06 g.m-3 (a kilogram per litre), "
                       "as word 4"},
        DamagedRowCase{"aboveAKilogramPerLitreTotal", 22, 4, "1.1E+06",
                       "Line 22: expected the total concentration, at most 1.0E+06 g.m-3 (a kilogram per litre), as "
                       "word 4"},
        // The time column: the days since the start, to its three decimals.
        DamagedRowCase{"timeColumnFarOff", 23, 1, "99999.000",
                       "Line 23: expected the time column 3.000, the days from the start 01-Jan-1903 to 04-Jan-1903 "
                       "(DateFormat DaysFromSta)"},
        DamagedRowCase{"timeColumnAQuarterOff", 19, 1, "1.250",
                       "Line 19: expected the time column 1.000, the days from the start 01-Jan-1903 to 02-Jan-1903 "
                       "(DateFormat DaysFromSta)"},
        DamagedRowCase{"timeColumnADigitOff", 19, 1, "1.001",
                       "Line 19: expected the time column 1.000, the days from the start 01-Jan-1903 to 02-Jan-1903 "
                       "(DateFormat DaysFromSta)"},
        DamagedRowCase{"partnersTimeColumn", 22, 1, "99999.000",
                       "Line 22: expected the time column 2.500, the days from the start 01-Jan-1903 to "
                       "03-Jan-1903-12h00 (DateFormat DaysFromSta)"},
        DamagedRowCase{"startsTimeColumn", 17, 1, "1.250",
                       "Line 17: expected the time column 0.000 at the run's start 01-Jan-1903: the time column "
                       "gives the days since the start (DateFormat DaysFromSta)"},
        // The partner: the same compound, stamped at the middle of the
        // print interval that its value row ends.
        DamagedRowCase{"partnerOfAnotherDate", 22, 2, "01-Jan-2090",
                       "Line 22: expected the ConSysWatLay row stamped 03-Jan-1903-12h00, " + kDayEnd4},
        DamagedRowCase{"partnerOfAnotherHour", 22, 2, "03-Jan-1903-13h00",
                       "Line 22: expected the ConSysWatLay row stamped 03-Jan-1903-12h00, " + kDayEnd4},
        DamagedRowCase{"partnerOnNoDate", 22, 2, "31-Feb-1905",
                       "Line 22: expected as word 2 a date text dd-mmm-yyyy, or dd-mmm-yyyy-hhhmm within a day, of a "
                       "date that exists"},
        // 24h00 is the next day's 00h00, which the fate model writes as such.
        DamagedRowCase{"hourTwentyFour", 23, 2, "03-Jan-1903-24h00",
                       "Line 23: expected as word 2 a date text dd-mmm-yyyy, or dd-mmm-yyyy-hhhmm within a day, of a "
                       "date that exists"},
        DamagedRowCase{"partnerOfAnotherCompound", 22, 3, "ConSysWatLay_Metab",
                       "Error expected record with ConSysWatLay of compound Parent",
                       "Line 22 (the line before the ConLiqWatLayCur row of line 23) is of compound Metab"}),
    [](const auto& info) { return std::string(info.param.label); });

// A compound's name of more than 8 characters keeps its first 8 in the
// value rows and its first 11 in their partners (row names in 24 columns):
// the rows of "Chlorpyrifos" are one compound's.
TEST(DreskaVado, LongCompoundNameCutInItsRowsIsOneCompound) {
  ScratchDir dir("dreska_vado_");
  std::string series = DailyDays(3);
  using Names = std::pair<std::string, std::string>;
  for (const auto& [from, to] : {Names{"ConLiqWatLayCur_Parent", "ConLiqWatLayCur_Chlorpyr"},
                                 Names{"ConSysWatLay_Parent", "ConSysWatLay_Chlorpyrifo"}})
    for (std::size_t at = series.find(from); at != std::string::npos; at = series.find(from, at))
      series.replace(at, from.size(), to);
  WriteFile(dir.Path() / "373.out", series);
  DreskaRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0) << run.console.str() << ReadText(dir.Path() / "373.err");
  EXPECT_EQ(run.program.Results().NumRows, 3);
  EXPECT_DOUBLE_EQ(run.program.Results().V99, 3.0);
}

// One run of 366 days from 01-Jan-1903 printed hourly and daily. The
// dissolved concentration is 1 mg.m-3 at every hour but three: 7 at
// 01-Jan-1903 03h00 and 9 at 01-Jan-1904 06h00 (hours within a day), 4 at
// 00h00 of 01-Jul-1903 (the end of 30 June). An hour's total is 1.5 times the
// dissolved concentration at its end; the daily print holds the rows of 00h00
// with the day's mean of the hourly totals.
struct HourlyAndDaily {
  std::string hourly, daily;
};

HourlyAndDaily YearPrintedHourlyAndDaily() {
  constexpr int kDays = 366;
  std::vector<double> dissolved(kDays * 24, 0.001);  // value row k (from 1) at k hours
  dissolved[3 - 1] = 0.007;
  dissolved[365 * 24 + 6 - 1] = 0.009;
  dissolved[181 * 24 - 1] = 0.004;  // 01-Jul-1903 is 181 days after 01-Jan-1903
  std::vector<double> times, dayEnd, dayTotal;
  for (int d = 1; d <= kDays; ++d) {
    double sum = 0.0;
    for (int h = 0; h < 24; ++h) sum += 1.5 * dissolved[static_cast<std::size_t>((d - 1) * 24 + h)];
    times.push_back(d);
    dayEnd.push_back(dissolved[static_cast<std::size_t>(d * 24 - 1)]);
    dayTotal.push_back(sum / 24.0);
  }
  return {posttest::PrintedSeries("373", 1.0 / 24.0, dissolved), posttest::SeriesAt("373", times, dayEnd, dayTotal)};
}

// An hourly series is read at the end of each day: the rows of 00h00, the
// one of 1 January holding the end of 31 December. It gives the numbers of
// the same run printed daily, with or without its .drq beside it.
TEST(DreskaVado, HourlySeriesGivesTheNumbersOfTheDailyPrint) {
  const HourlyAndDaily series = YearPrintedHourlyAndDaily();
  for (const bool withDrq : {true, false}) {
    SCOPED_TRACE(withDrq ? "with its .drq" : "without its .drq");
    std::vector<std::string> summaries;
    std::vector<post::DreskaResults> results;
    for (const auto& [interval, text] : {std::pair{"Hour", series.hourly}, std::pair{"Day", series.daily}}) {
      SCOPED_TRACE(interval);
      ScratchDir dir("dreska_vado_");
      WriteFile(dir.Path() / "373.out", text);
      if (withDrq)
        WriteFile(dir.Path() / "373.drq", std::string("01-Jan-1903  TimStart\n01-Jan-1904  TimEnd\n") + interval +
                                              "  OptDelTimPrn\n");
      DreskaRun run(dir.Path());
      ASSERT_EQ(run.Run(), 0) << run.console.str() << ReadText(dir.Path() / "373.err");
      const post::DreskaResults& r = run.program.Results();
      // 02-Jan-1903 to 01-Jan-1904 (00h00) make 1903, 02-Jan-1904 makes 1904.
      EXPECT_EQ(r.NumRows, 366);
      EXPECT_EQ(r.NumAnnMax, 2);
      // The maxima 4 (1903) and 1 (1904): both percentiles lie above the
      // highest plotting position of two years (75), so they are the larger
      // maximum, with the total of 30 June: 1.5 (23 x 1 + 4) / 24.
      EXPECT_DOUBLE_EQ(r.V99, 4.0);
      EXPECT_DOUBLE_EQ(r.V90, 4.0);
      EXPECT_NEAR(r.T99, 1.6875, 1e-12);
      EXPECT_NEAR(r.T90, 1.6875, 1e-12);
      // 1904's maximum goes with the total of 1 January 1904: 1.5 (23 x 1 + 9) / 24.
      const mu::Table& annual = run.program.AnnualMaxTable();
      ASSERT_EQ(annual.x.size(), 2u);
      EXPECT_DOUBLE_EQ(annual.x[0], 1.0);
      EXPECT_EQ(annual.Label[0], "02-Jan-1904");
      EXPECT_NEAR(annual.Y(0, 1), 2.0, 1e-12);
      EXPECT_EQ(annual.Label[1], "01-Jul-1903");
      results.push_back(r);
      std::vector<std::string> lines = Lines(dir.Path() / "373_morvel.dreska");
      lines.erase(lines.begin());  // the name of the series read
      std::string joined;
      for (const std::string& line : lines) joined += line + "\n";
      summaries.push_back(joined);
    }
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0], summaries[1]);
  }
}

// The print interval of the run's .drq: an hour or a day from 00h00 gives
// the end of every day and is read; longer ones are refused naming the
// interval; settings the fate model itself refuses are errors of the .drq.
struct IntervalCase {
  const char* label;
  const char* timStart;
  std::string timEnd;
  const char* option;
  const char* delTimPrn;  // the record DelTimPrn, or none
  std::string series;
  const char* errorIn;    // "out" or "drq": the file the error's first line names; nullptr: a normal end
  std::string message2;   // <drq> stands for the .drq's path
  int rows = 0;           // in a normal end
  int years = 0;
  double v99 = 0.0;       // mg.m-3
};
void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.label; }

class PrintIntervals : public ::testing::TestWithParam<IntervalCase> {};

const std::string kNotDaily =
    "The postprocessor takes the concentration at the end of every day: print the time series with OptDelTimPrn "
    "Day or Hour";

TEST_P(PrintIntervals, ReadAtTheEndOfEveryDayOrRefused) {
  const IntervalCase& c = GetParam();
  ScratchDir dir("dreska_vado_");
  WriteFile(dir.Path() / "373.out", c.series);
  std::string drq = std::string("* input of the fate model's run\n") + c.timStart + "  TimStart\n" + c.timEnd +
                    "  TimEnd\n" + c.option + "  OptDelTimPrn\n";
  if (c.delTimPrn) drq += std::string(c.delTimPrn) + "  DelTimPrn  (d)\n";
  WriteFile(dir.Path() / "373.drq", drq);
  DreskaRun run(dir.Path());
  const int status = run.Run();
  if (!c.errorIn) {
    ASSERT_EQ(status, 0) << run.console.str() << ReadText(dir.Path() / "373.err");
    EXPECT_EQ(run.program.Results().NumRows, c.rows);
    EXPECT_EQ(run.program.Results().NumAnnMax, c.years);
    EXPECT_DOUBLE_EQ(run.program.Results().V99, c.v99);
    EXPECT_TRUE(fs::exists(dir.Path() / "dreska_vado.ok"));
    return;
  }
  EXPECT_EQ(status, 1);
  const std::vector<std::string> err = Lines(dir.Path() / "373.err");
  ASSERT_GE(err.size(), 2u) << run.console.str();
  EXPECT_EQ(err[0], "Error while reading file " + (dir.Path() / ("373." + std::string(c.errorIn))).string());
  std::string message2 = c.message2;
  const std::size_t at = message2.find("<drq>");
  if (at != std::string::npos) message2.replace(at, 5, (dir.Path() / "373.drq").string());
  EXPECT_EQ(err[1], message2);
  if (message2.ends_with("not at the end of every day")) {
    ASSERT_GE(err.size(), 3u);
    EXPECT_EQ(err[2], kNotDaily);
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "dreska_vado.ok"));
  EXPECT_FALSE(fs::exists(dir.Path() / "373_morvel.dreska"));
}

INSTANTIATE_TEST_SUITE_P(
    Dreska, PrintIntervals,
    ::testing::Values(
        IntervalCase{"hour", "01-Jan-1903", "03-Jan-1903", "Hour", nullptr, HourlyDays(3), nullptr, "", 3, 1, 1.0},
        IntervalCase{"day", "01-Jan-1903", "03-Jan-1903", "Day", nullptr, DailyDays(3), nullptr, "", 3, 1, 3.0},
        // Every 10, 11 or 8 days; every month; every year.
        IntervalCase{"decade", "01-Jan-1903", "31-Mar-1903", "Decade", nullptr,
                     PrintsAt({10, 20, 31, 41, 51, 59, 69, 79, 90}), "out",
                     "Line 4 of <drq>: OptDelTimPrn Decade prints the time series once a decade, not at the end of "
                     "every day"},
        IntervalCase{"month", "01-Jan-1903", "31-Mar-1903", "Month", nullptr, PrintsAt({31, 59, 90}), "out",
                     "Line 4 of <drq>: OptDelTimPrn Month prints the time series once a month, not at the end of "
                     "every day"},
        IntervalCase{"year", "01-Jan-1903", "31-Dec-1905", "Year", nullptr, PrintsAt({365, 730, 1096}), "out",
                     "Line 4 of <drq>: OptDelTimPrn Year prints the time series once a year, not at the end of "
                     "every day"},
        // A period not starting a month is the fate model's own error.
        IntervalCase{"monthFromTheMiddle", "15-Jan-1903", "31-Mar-1903", "Month", nullptr, DailyDays(3), "drq",
                     "Line 4: the print interval OptDelTimPrn Month takes a TimStart (15-Jan-1903) at the start of "
                     "a month"},
        // Automatic: a thousandth of the period in whole days, at least one:
        // 1 day for 3 and for 1999 days, 2 days for 2000.
        IntervalCase{"automaticShort", "01-Jan-1903", "03-Jan-1903", "Automatic", nullptr, DailyDays(3), nullptr, "",
                     3, 1, 3.0},
        IntervalCase{"automatic1999Days", "01-Jan-1903", posttest::DateText(1999.0), "Automatic", nullptr,
                     DailyDays(2000), nullptr, "", 2000, 6, 3.0},
        IntervalCase{"automatic2000Days", "01-Jan-1903", posttest::DateText(2000.0), "Automatic", nullptr,
                     posttest::PrintedSeries("373", 2.0, std::vector<double>(1000, 0.001)), "out",
                     "Line 4 of <drq>: OptDelTimPrn Automatic prints the time series every 2 days (a thousandth of "
                     "the run's period of 2000 days, in whole days), not at the end of every day"},
        // Other: DelTimPrn whole days, 1 or more.
        IntervalCase{"otherOneDay", "01-Jan-1903", "03-Jan-1903", "Other", "1.", DailyDays(3), nullptr, "", 3, 1,
                     3.0},
        IntervalCase{"otherTwoDays", "01-Jan-1903", "10-Jan-1903", "Other", "2.", PrintsAt({2, 4, 6, 8, 10}), "out",
                     "Line 5 of <drq>: OptDelTimPrn Other prints the time series every 2 days (DelTimPrn 2.), not "
                     "at the end of every day"},
        IntervalCase{"otherDayAndAHalf", "01-Jan-1903", "03-Jan-1903", "Other", "1.5", DailyDays(3), "drq",
                     "Line 5: the print interval DelTimPrn must be a whole number of days, 1 or more"},
        IntervalCase{"otherZero", "01-Jan-1903", "03-Jan-1903", "Other", "0", DailyDays(3), "drq",
                     "Line 5: the print interval DelTimPrn must be a whole number of days, 1 or more"},
        // Daily from noon: no print time is the end of a day.
        IntervalCase{"dayFromNoon", "01-Jan-1903-12h00", "03-Jan-1903", "Day", nullptr,
                     PrintsAt({1.5, 2.5, 3.5}), "out",
                     "Line 2 of <drq>: TimStart 01-Jan-1903-12h00 is not at 00h00: the run's print times are not the "
                     "ends of its days"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DreskaVado, MissingTimeSeriesCreatesNoFiles) {
  ScratchDir dir("dreska_vado_");
  DreskaRun run(dir.Path());
  EXPECT_NE(run.Run(), 0);
  EXPECT_NE(run.console.str().find("Illegal run id - no error file generated"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(DreskaVado, CommandLineWithFolderAndExtension) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "DRESKA_vado";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("dreska_vado_");
  fs::create_directories(dir.Path() / "pond");
  WriteFile(dir.Path() / "pond" / "373.out",
            posttest::SeriesText(posttest::AnnualMaximaSeries(33)) + "* IOMode_StdOut\n");
  const std::string command = "cd \"" + dir.Path().string() + "\" && \"" + program.string() +
                              "\" pond/373.out > console.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir.Path() / "console.txt");
  const std::vector<std::string> lines = Lines(dir.Path() / "pond" / "373_morvel.dreska");
  ASSERT_GT(lines.size(), 11u);
  EXPECT_EQ(lines[5], "      0.3200E+02 (mg.m-3)");
  EXPECT_EQ(lines[10], "      0.2800E+02 (mg.m-3)");
  EXPECT_TRUE(fs::exists(dir.Path() / "pond" / "dreska_vado.ok"));
  // No screen output besides the end text.
  EXPECT_EQ(ReadText(dir.Path() / "console.txt").find("DRESKA postprocessing"), std::string::npos);
}

// A pond run of the fate model, `pond` in `dir`: the drift-into-pond
// example (ten days of May 1980), or over the turn of the year (30-Dec-1979
// to 02-Jan-1980, the drift at 03h00 on 1 January, winter weather), or two
// years (1980 and 1981, drifts on 2 May 1980 and 15 June 1981, the same
// weather every day); its series printed at `interval` (OptDelTimPrn) with
// the concentrations the postprocessor reads.
enum class Pond { May, NewYear, TwoYears };

void RunPond(const fs::path& dir, const std::string& interval, Pond pond = Pond::May) {
  const fs::path example = fs::path(DRESKA_SOURCE_DIR) / "examples" / "drift_pond";
  if (pond == Pond::May) {
    fs::copy_file(example / "Drift.met", dir / "Drift.met");
  } else if (pond == Pond::TwoYears) {
    std::ofstream met(dir / "Drift.met");
    met << "* Weather of two years, the same every day (synthetic)\n"
           "* Station Year Month Day Rad(kJ.m-2.d-1) TemAir(C) HumAir(-) CldCov(-) Wind(m.s-1) PreAir(kPa) "
           "Prc(mm) Evp(mm)\n";
    using std::chrono::sys_days;
    for (sys_days d = sys_days{std::chrono::year{1979} / 12 / 28}; d <= sys_days{std::chrono::year{1982} / 1 / 4};
         d += std::chrono::days{1}) {
      const std::chrono::year_month_day ymd{d};
      met << "Drift " << static_cast<int>(ymd.year()) << ' ' << static_cast<unsigned>(ymd.month()) << ' '
          << static_cast<unsigned>(ymd.day()) << "  9000.0  10.0 0.80 0.70 3.5 101.3  1.0 1.00\n";
    }
  } else {
    std::ofstream met(dir / "Drift.met");
    met << "* Weather around the turn of the year (synthetic)\n"
           "* Station Year Month Day Rad(kJ.m-2.d-1) TemAir(C) HumAir(-) CldCov(-) Wind(m.s-1) PreAir(kPa) "
           "Prc(mm) Evp(mm)\n";
    for (const char* day : {"1979 12 28", "1979 12 29", "1979 12 30", "1979 12 31", "1980  1  1", "1980  1  2",
                            "1980  1  3", "1980  1  4"})
      met << "Drift " << day << "  2500.0   3.5 0.88 0.80 4.5 101.3  1.0 0.30\n";
  }
  {
    std::ifstream in(example / "drift_pond.drq");
    std::ofstream out(dir / "pond.drq");
    bool loadings = false;
    for (std::string line; std::getline(in, line);) {
      if (line.find("OptDelTimPrn") != std::string::npos) line = interval + "   OptDelTimPrn";
      if (line.find("print_ConLiqWatLay") != std::string::npos) line = "Yes                   print_ConLiqWatLayCur";
      if (line.find("print_AmaWatLay") != std::string::npos) continue;
      if (pond == Pond::NewYear) {
        if (line.find("TimStart") != std::string::npos) line = "30-Dec-1979           TimStart";
        if (line.find("TimEnd") != std::string::npos) line = "02-Jan-1980           TimEnd";
        if (loadings && line.find("Drift") != std::string::npos) line = "01-Jan-1980-03:00  Drift  0.5   0.   30.";
        loadings = line.rfind("table Loadings", 0) == 0 || (loadings && line.find("end_table") == std::string::npos);
      }
      if (pond == Pond::TwoYears) {
        if (line.find("TimStart") != std::string::npos) line = "01-Jan-1980           TimStart";
        if (line.find("TimEnd") != std::string::npos) line = "31-Dec-1981           TimEnd";
        if (loadings && line.find("Drift") != std::string::npos)
          line = "02-May-1980-09:00  Drift  0.5   0.   30.\n15-Jun-1981-09:00  Drift  0.3   0.   30.";
        loadings = line.rfind("table Loadings", 0) == 0 || (loadings && line.find("end_table") == std::string::npos);
      }
      out << line << '\n';
    }
  }
  std::ostringstream fateConsole;
  fate::FateRun run({"dreska_focus_311", "pond.drq"}, mu::RunEnvIO::Captured(fateConsole, dir));
  ASSERT_EQ(run.Run(), 0) << fateConsole.str();
}

// The chain: the fate model's drift-into-pond example, printed daily as the
// chain's set-up asks, then the postprocessor on its time series.
TEST(DreskaVado, AfterTheFateModelsPondRun) {
  ScratchDir dir("dreska_chain_");
  ASSERT_NO_FATAL_FAILURE(RunPond(dir.Path(), "Day"));
  // The largest dissolved concentration at a print time, and the total of the row before it.
  double largest = -1.0, totalBefore = 0.0, total = 0.0;
  for (const std::string& line : Lines(dir.Path() / "pond.out")) {
    std::istringstream words(line);
    std::string time, date, name;
    double value = 0.0;
    if (!(words >> time >> date >> name >> value)) continue;
    if (name == "ConSysWatLay_Parent") total = value;
    if (name == "ConLiqWatLayCur_Parent" && value > largest) {
      largest = value;
      totalBefore = total;
    }
  }

  DreskaRun run(dir.Path(), "pond");
  ASSERT_EQ(run.Run(), 0) << run.console.str();
  const post::DreskaResults& r = run.program.Results();
  // Ten days of May 1980: one year, the drift peak is its maximum.
  EXPECT_EQ(r.NumAnnMax, 1);
  EXPECT_EQ(r.NumRows, 10);
  EXPECT_DOUBLE_EQ(r.V99, largest * 1000.0);
  EXPECT_DOUBLE_EQ(r.V90, largest * 1000.0);
  EXPECT_DOUBLE_EQ(r.T99, totalBefore * 1000.0);
  // Drift of 0.5 mg.m-2 on a pond 1 m deep gives at most 0.5 mg.m-3, part of it sorbed.
  EXPECT_GT(r.V99, 0.4);
  EXPECT_LT(r.V99, 0.5);
  EXPECT_TRUE(fs::exists(dir.Path() / "dreska_vado.ok"));
  EXPECT_EQ(Lines(dir.Path() / "pond_morvel.dreska").size(), 76u);  // four warning pairs, ten rows per table
}

// The fate model's pond run printed hourly gives, read at the end of each
// day, the numbers of the same run printed daily: the dissolved
// concentrations exactly (the same states at the same times), the totals
// averaged over each day as the mean of its 24 hourly averages (to the
// precision of the printed g12.5 values). Over the turn of the year, the
// drift at 03h00 on 1 January 1980 belongs to 1980: 1979 ends with the
// pond still clean.
TEST(DreskaVado, HourlyPondRunGivesTheNumbersOfItsDailyPrint) {
  for (const Pond pond : {Pond::May, Pond::NewYear}) {
    SCOPED_TRACE(pond == Pond::May ? "May" : "turn of the year");
    ScratchDir daily("dreska_chain_");
    ScratchDir hourly("dreska_chain_");
    ASSERT_NO_FATAL_FAILURE(RunPond(daily.Path(), "Day", pond));
    ASSERT_NO_FATAL_FAILURE(RunPond(hourly.Path(), "Hour", pond));
    DreskaRun byDay(daily.Path(), "pond");
    ASSERT_EQ(byDay.Run(), 0) << byDay.console.str();
    DreskaRun byHour(hourly.Path(), "pond");
    ASSERT_EQ(byHour.Run(), 0) << byHour.console.str() << ReadText(hourly.Path() / "pond.err");
    const post::DreskaResults& d = byDay.program.Results();
    const post::DreskaResults& h = byHour.program.Results();
    EXPECT_EQ(h.NumRows, pond == Pond::May ? 10 : 4);
    EXPECT_EQ(h.NumAnnMax, pond == Pond::May ? 1 : 2);
    EXPECT_EQ(h.NumRows, d.NumRows);
    EXPECT_EQ(h.NumAnnMax, d.NumAnnMax);
    EXPECT_EQ(h.V99, d.V99);
    EXPECT_EQ(h.V90, d.V90);
    EXPECT_NEAR(h.T99, d.T99, 2e-5 * d.T99);
    EXPECT_NEAR(h.T90, d.T90, 2e-5 * d.T90);
    // Drift of 0.5 mg.m-2 on a pond 1 m deep gives at most 0.5 mg.m-3, part of it sorbed.
    EXPECT_GT(h.V99, 0.4);
    EXPECT_LT(h.V99, 0.5);
    const mu::Table& dc = byDay.program.ConcTable();
    const mu::Table& hc = byHour.program.ConcTable();
    ASSERT_EQ(hc.x.size(), dc.x.size());
    for (std::size_t i = 0; i < dc.x.size(); ++i) {
      EXPECT_EQ(hc.Label[i], dc.Label[i]);
      EXPECT_EQ(hc.x[i], dc.x[i]) << dc.Label[i];
      EXPECT_NEAR(hc.Y(i, 1), dc.Y(i, 1), 2e-5 * std::abs(dc.Y(i, 1))) << dc.Label[i];
    }
    if (pond == Pond::NewYear) {
      const mu::Table& annual = byHour.program.AnnualMaxTable();
      ASSERT_EQ(annual.x.size(), 2u);
      EXPECT_EQ(annual.x[0], 0.0);  // 1979: 31 December and 1 January 1980 at 00h00
      EXPECT_EQ(annual.Label[1], "02-Jan-1980");
    }
  }
}

// The fate model's pond run of two years read without its .drq (moved
// away after the run, as a series copied on its own is): printed daily or
// hourly it gives the numbers of the daily print read with its .drq;
// printed monthly or yearly its day ends do not follow one another day by
// day, and it is refused naming its first value row, with no summary and
// no success marker.
TEST(DreskaVado, PondRunWithoutItsDrqGivesTheDailyNumbersOrIsRefused) {
  ScratchDir reference("dreska_chain_");
  ASSERT_NO_FATAL_FAILURE(RunPond(reference.Path(), "Day", Pond::TwoYears));
  DreskaRun withDrq(reference.Path(), "pond");
  ASSERT_EQ(withDrq.Run(), 0) << withDrq.console.str();
  const post::DreskaResults& d = withDrq.program.Results();
  // 02-Jan-1980 to 01-Jan-1982 (00h00): 1980 (a leap year) and 1981.
  EXPECT_EQ(d.NumRows, 731);
  EXPECT_EQ(d.NumAnnMax, 2);
  // Two years: both percentiles lie above the highest plotting position
  // (75), so they are the larger maximum, that of the drift of 0.5 mg.m-2
  // on the pond 1 m deep in 1980 (at most 0.5 mg.m-3, part of it sorbed).
  EXPECT_GT(d.V99, 0.4);
  EXPECT_LT(d.V99, 0.5);
  EXPECT_EQ(d.V90, d.V99);
  // The maximum of 1981, from 0.3 mg.m-2, is smaller.
  EXPECT_LT(withDrq.program.AnnualMaxTable().x[0], 0.3);

  for (const char* interval : {"Day", "Hour", "Month", "Year"}) {
    SCOPED_TRACE(interval);
    ScratchDir dir("dreska_chain_");
    ASSERT_NO_FATAL_FAILURE(RunPond(dir.Path(), interval, Pond::TwoYears));
    fs::rename(dir.Path() / "pond.drq", dir.Path() / "pond.drq.away");
    DreskaRun run(dir.Path(), "pond");
    const int status = run.Run();
    const std::string interval_ = interval;
    if (interval_ == "Day" || interval_ == "Hour") {
      ASSERT_EQ(status, 0) << run.console.str() << ReadText(dir.Path() / "pond.err");
      const post::DreskaResults& r = run.program.Results();
      EXPECT_EQ(r.NumRows, d.NumRows);
      EXPECT_EQ(r.NumAnnMax, d.NumAnnMax);
      EXPECT_EQ(r.V99, d.V99);
      EXPECT_EQ(r.V90, d.V90);
      // The day's total as the mean of its 24 hourly averages, to the
      // precision of the printed g12.5 values.
      EXPECT_NEAR(r.T99, d.T99, 2e-5 * d.T99);
      EXPECT_NEAR(r.T90, d.T90, 2e-5 * d.T90);
      EXPECT_TRUE(fs::exists(dir.Path() / "dreska_vado.ok"));
      continue;
    }
    EXPECT_EQ(status, 1);
    const std::vector<std::string> err = Lines(dir.Path() / "pond.err");
    ASSERT_GE(err.size(), 3u) << run.console.str();
    EXPECT_EQ(err[0], "Error while reading file " + (dir.Path() / "pond.out").string());
    EXPECT_EQ(err[1], interval_ == "Month" ? "Line 19: the time series is printed every 31 days (from 01-Jan-1980, "
                                             "line 17, to 01-Feb-1980), not at the end of every day"
                                           : "Line 19: the time series is printed every 366 days (from 01-Jan-1980, "
                                             "line 17, to 01-Jan-1981), not at the end of every day");
    EXPECT_EQ(err[2], "The postprocessor takes the concentration at the end of every day, one day after another: "
                      "print the time series with OptDelTimPrn Day or Hour");
    EXPECT_FALSE(fs::exists(dir.Path() / "dreska_vado.ok"));
    EXPECT_FALSE(fs::exists(dir.Path() / "pond_morvel.dreska"));
  }
}

// A success only over complete files: the summary or the log on a full disk
// (a write through a stream whose device is /dev/full fails as there), or a
// folder where the success marker goes, end the run with an error that
// names the file, and without a summary or a marker.
struct EndCase {
  const char* label;
  const char* file;      // the file that cannot be written
  bool folder;           // a folder in its place, else /dev/full
  const char* message1;  // the start of the error file's first line
};

class DreskaVadoEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(DreskaVadoEnd, FailsWithoutSummaryOrMarker) {
  const EndCase& c = GetParam();
  if (!c.folder && !std::ofstream("/dev/full").is_open())
    GTEST_SKIP() << "no /dev/full to stand for a full disk";
  ScratchDir dir("dreska_vado_");
  WriteFile(dir.Path() / "373.out",
            posttest::SeriesText({{"02-Jan-1903", 0.002, 0.010}, {"03-Jan-1903", 0.005, 0.020}}));
  const fs::path file = dir.Path() / c.file;
  DreskaRun run(dir.Path());
  // The run's lock first: a run of the id removes what a killed run left
  // under a temporary name, and the full disk stands in that place.
  run.env.ClaimRun();
  if (c.folder) {
    fs::create_directory(file);
  } else {
    fs::create_symlink("/dev/full", file);
  }
  EXPECT_EQ(run.Run(), 1) << run.console.str();
  const std::string err = ReadText(dir.Path() / "373.err");
  EXPECT_EQ(err.rfind(std::string(c.message1) + file.string(), 0), 0u) << err;
  EXPECT_NE(run.console.str().find("An error occurred - program stopped"), std::string::npos);
  EXPECT_EQ(fs::is_directory(dir.Path() / "dreska_vado.ok"), c.folder);
  EXPECT_FALSE(fs::is_regular_file(dir.Path() / "dreska_vado.ok"));
  for (const auto& f : fs::directory_iterator(dir.Path())) {
    const std::string name = f.path().filename().string();
    EXPECT_EQ(name.find("_morvel.dreska"), std::string::npos) << name;
    EXPECT_FALSE(name.ends_with(".part") || name.ends_with(".lock")) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dreska, DreskaVadoEnd,
    ::testing::Values(EndCase{"fullSummary", "373_morvel.dreska.part", false, "Cannot write to file "},
                      EndCase{"fullLog", "373.log", false, "Cannot write to file "},
                      EndCase{"markerIsAFolder", "dreska_vado.ok", true,
                              "Cannot write the success marker "}),
    [](const auto& info) { return std::string(info.param.label); });

// The same run in one folder twice: the second is refused at once and
// touches none of the first one's files.
TEST(DreskaVado, TheSameRunIdTwiceInOneFolderIsRefused) {
  ScratchDir dir("dreska_vado_");
  WriteFile(dir.Path() / "373.out", posttest::SeriesText({{"02-Jan-1903", 0.002, 0.010}}));
  WriteFile(dir.Path() / "373.err", "of the running run\n");
  DreskaRun first(dir.Path());
  first.env.ClaimRun();
  DreskaRun second(dir.Path());
  EXPECT_EQ(second.Run(), 1);
  EXPECT_NE(second.console.str().find("Run 373 is already running in " + dir.Path().string()),
            std::string::npos)
      << second.console.str();
  EXPECT_EQ(ReadText(dir.Path() / "373.err"), "of the running run\n");
  EXPECT_FALSE(fs::exists(dir.Path() / "373.log"));
}

}  // namespace
