// The PRZM postprocessor PRZM_vado: the cases of the hourly split, the
// stream concentration and the percentiles; a hand-written year of PRZM
// output through the whole program (loadings file, summary file, output
// file); the errors of PRZM's files and of the input; a generated 33-year
// run whose loadings file the fate model reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fate/loadings/coupling_file.h"
#include "lib/run_env.h"
#include "lib/sort.h"
#include "post/przm/przm_conversion.h"
#include "post/przm/przm_vado.h"
#include "post/przm/runoff_events.h"
#include "tests/post/przm_series.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;

const fs::path kFixtures = fs::path(DRESKA_SOURCE_DIR) / "tests" / "post" / "fixtures" / "przm";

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

// The fixture files in dir, with text replaced in one of them.
struct Edit {
  std::string file, from, to;
};
void EditFiles(const fs::path& dir, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    std::string text = ReadText(dir / e.file);
    const std::size_t at = text.find(e.from);
    ASSERT_NE(at, std::string::npos) << e.from;
    text.replace(at, e.from.size(), e.to);
    WriteFile(dir / e.file, text);
  }
}
void CopyFixture(const fs::path& dir, const std::vector<Edit>& edits = {}) {
  for (const auto& entry : fs::directory_iterator(kFixtures)) fs::copy_file(entry.path(), dir / entry.path().filename());
  EditFiles(dir, edits);
}

// One run of PRZM_vado in a folder, in-process.
struct PrzmRun {
  explicit PrzmRun(const fs::path& dir)
      : env(mu::Profile::PrzmVado(), {"PRZM_vado", "postproc"}, mu::RunEnvIO::Captured(console, dir)), program(env) {}
  int Run() {
    return env.Run([this](mu::RunEnv&) { program.Run(); });
  }
  const post::PrzmRankResults& Results() { return program.Conversion().Events().Results(); }
  std::ostringstream console;
  mu::RunEnv env;
  post::PrzmVado program;
};

// ---------------------------------------------------------------- cases

struct NumberCase {
  const char* label;
  std::function<double()> compute;
  double expected;
  double tolerance;
};

class PrzmCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PrzmCases, Value) {
  const NumberCase& c = GetParam();
  EXPECT_NEAR(c.compute(), c.expected, c.tolerance);
}

std::vector<double> OneToN(int n) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Przm, PrzmCases,
    ::testing::Values(
        // Runoff hours: nint(P / PrecRepInt) within 1 ... 24, 12 when runoff exceeds precipitation.
        NumberCase{"hoursR3P20", [] { return post::RunoffHours(3.0, 20.0, 4.0); }, 5, 0},
        NumberCase{"hoursHalfRoundsUp", [] { return post::RunoffHours(1.0, 10.0, 4.0); }, 3, 0},
        NumberCase{"hoursAtLeastOne", [] { return post::RunoffHours(0.1, 1.6, 4.0); }, 1, 0},
        NumberCase{"hoursAtMost24", [] { return post::RunoffHours(1.0, 120.0, 4.0); }, 24, 0},
        NumberCase{"hoursSnowmelt", [] { return post::RunoffHours(4.0, 0.0, 4.0); }, 12, 0},
        NumberCase{"hoursNoRunoff", [] { return post::RunoffHours(0.0, 20.0, 4.0); }, 0, 0},
        // Stream concentration (mg.m-3).
        NumberCase{"streamConcentration",
                   [] { return post::StreamConcentration(0.1, 0.6, 2.0 / 24.0, 100.0, 0.2, 0.5, 36.0); }, 29.5130,
                   5e-5},
        // Percentiles of 33 annual maxima 1 ... 33.
        NumberCase{"percentile95_45", [] { return mu::Percentile(95.45, OneToN(33)); }, 31.9985, 5e-5},
        NumberCase{"percentile83_33", [] { return mu::Percentile(83.33, OneToN(33)); }, 27.9989, 5e-5},
        NumberCase{"percentile99", [] { return mu::Percentile(99.0, OneToN(33)); }, 33.0, 0},
        // Applied mass of columns 19-24 (kg.ha-1): four implied decimals without a point.
        NumberCase{"massImpliedDecimals", [] { double v = -1; post::ReadImpliedDecimals("     1", v); return v; },
                   0.0001, 1e-15},
        NumberCase{"massWithPoint", [] { double v = -1; post::ReadImpliedDecimals("   1.0", v); return v; }, 1.0,
                   0},
        NumberCase{"massBlank", [] { double v = -1; post::ReadImpliedDecimals("      ", v); return v; }, 0.0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PrzmVado, ZeroStreamFlowIsAnInputError) {
  const mu::ErrorRecord e = testsupport::ErrorOf([] { post::StreamConcentration(0.1, 0.6, 0.0, 0.0, 0.2, 0.5, 0.0); });
  EXPECT_EQ(e.Message1, "The water flow in the stream is zero: no stream concentration");
  double v = 0;
  EXPECT_FALSE(post::ReadImpliedDecimals("  1x00", v));
}

// ---------------------------------------------------------------- a year by hand

class PrzmYear : public ::testing::Test {
 protected:
  void SetUp() override {
    CopyFixture(dir.Path());
    WriteFile(dir.Path() / "postproc.morvel", "an earlier summary\n");
    status = run.Run();
    ASSERT_EQ(status, 0) << run.console.str() << ReadText(dir.Path() / "postproc.err");
    p2q = Lines(dir.Path() / "postproc.p2q");
    ASSERT_EQ(p2q.size(), 28u + 366u * 24u);
  }
  // The hourly line of a day of 1980 (dd-Mmm) and hour 1 ... 24.
  const std::string& Hour(const std::string& day, int hour) {
    const std::string key = day + "-1980-" + (hour < 10 ? "0" : "") + std::to_string(hour) + ":00";
    for (const std::string& line : p2q)
      if (line.rfind(key, 0) == 0) return line;
    ADD_FAILURE() << "no line " << key;
    static const std::string none;
    return none;
  }

  ScratchDir dir{"przm_vado_"};
  PrzmRun run{dir.Path()};
  int status = -1;
  std::vector<std::string> p2q;
};

TEST_F(PrzmYear, LoadingsFileHeaderAndApplications) {
  EXPECT_EQ(p2q[0], "*  PRZM3 output file / DRESKA input file");
  EXPECT_EQ(p2q[2], "*  Filename:    " + (dir.Path() / "postproc.p2q").string());
  EXPECT_EQ(p2q[4], "*  Generated by: PRZM-postprocessor v1.02 21-May-2013");
  EXPECT_EQ(p2q[5].substr(0, 15), "*  Created:    ");
  EXPECT_EQ(p2q[8], "*  Chem file: PRZM.INP");
  EXPECT_EQ(p2q[9], "*  Met file:  weather.met");
  EXPECT_EQ(p2q[12], "*  Chemical:  Parent   parent substance of the product");
  EXPECT_EQ(p2q[13], "*  Crop:        Winter cereals");
  EXPECT_EQ(p2q[14], "*  Scenario:    R1 Silt loam");
  EXPECT_EQ(p2q[15], "*  Description: ");
  // The application of February 1981 lies outside the period.
  EXPECT_EQ(p2q[18], "#    2");
  EXPECT_EQ(p2q[21], "#    1            02-Jan-1980-09:00      1000.0000");
  EXPECT_EQ(p2q[22], "#    2            20-Jan-1980-09:00       100.0000");
  EXPECT_EQ(p2q[27], "* Time                   (mm/h)         (mg as/m2/h)   (kg/h)         (mg as/m2/h)   (mm/h)      ");
  EXPECT_EQ(p2q[28], "01-Jan-1980-01:00        0.0000E+00     0.0000E+00     0.0000E+00     0.0000E+00     0.8333E-01");
  EXPECT_EQ(p2q.back(), "31-Dec-1980-24:00        0.0000E+00     0.0000E+00     0.0000E+00     0.0000E+00     0.6250E-01");
}

TEST_F(PrzmYear, HourlySplitOfTheDays) {
  // 2 Jan: 3 mm runoff, 20 mm rain, PrecRepInt 4: five hours of 0.6 mm.
  EXPECT_EQ(Hour("02-Jan", 1), "02-Jan-1980-01:00        0.6000E+00     0.1000E+00     0.1000E+00     0.4000E-03     0.8333E-01");
  EXPECT_EQ(Hour("02-Jan", 5), std::string(Hour("02-Jan", 1)).replace(12, 2, "05"));
  EXPECT_EQ(Hour("02-Jan", 6), "02-Jan-1980-06:00        0.0000E+00     0.0000E+00     0.0000E+00     0.0000E+00     0.8333E-01");
  // The 24th hour stands on its own day.
  EXPECT_EQ(Hour("02-Jan", 24), "02-Jan-1980-24:00        0.0000E+00     0.0000E+00     0.0000E+00     0.0000E+00     0.8333E-01");
  // 5 Jan: more runoff than rain (snowmelt), twelve hours.
  EXPECT_EQ(Hour("05-Jan", 12).substr(20, 30), "     0.3333E+00     0.3333E-03");
  EXPECT_EQ(Hour("05-Jan", 13).substr(20, 15), "     0.0000E+00");
  // 10 Jan: erosion and substance but no runoff volume: nothing enters.
  EXPECT_EQ(Hour("10-Jan", 1), "10-Jan-1980-01:00        0.0000E+00     0.0000E+00     0.0000E+00     0.0000E+00     0.8333E-01");
  // 20 Jan: 1.23456 mm reaches the conversion as 1.235 (four digits), over three hours.
  EXPECT_EQ(Hour("20-Jan", 3).substr(20, 15), "     0.4117E+00");
  EXPECT_EQ(Hour("20-Jan", 4).substr(20, 15), "     0.0000E+00");
  // The monthly mean infiltration on every day of the month (March: 1.5 mm.d-1), also
  // before the day that raises it: February 1980 has 29 days, the last with 30.5 mm, so
  // its mean is (28 x 1.5 + 30.5) / 29 = 2.5 mm.d-1.
  EXPECT_EQ(Hour("15-Mar", 7).substr(80), "     0.6250E-01");
  EXPECT_EQ(Hour("01-Feb", 1).substr(80), "     0.1042E+00");
  EXPECT_EQ(Hour("29-Feb", 24).substr(80), "     0.1042E+00");
  // A 13-word day line with the year as "1" and "980" (6 January) is read as 1980.
  EXPECT_EQ(Hour("06-Jan", 1).substr(80), "     0.8333E-01");
}

TEST_F(PrzmYear, SummaryFileOfTheEvents) {
  const std::vector<std::string> m = Lines(dir.Path() / "postproc.morvel");
  ASSERT_EQ(m.size(), 38u);
  EXPECT_EQ(m[0], "* MORVEL-file: " + (dir.Path() / "postproc.inp").string());
  EXPECT_EQ(m[2], "* Aimed overall 99th percentile (temporal  95.45th percentile) of the annual maximum incoming");
  // One year: both percentiles are its maximum, each with its warning pair.
  EXPECT_EQ(m[5], "      0.2951E+02 (mg.m-3)");
  EXPECT_EQ(m[6], "WARNING: There are insufficient runoff events in this simulation to determine a 99th-ile probability "
                  "of occurrence (in time)");
  EXPECT_EQ(m[7], "WARNING: therefore the highest probability that can be calculated is displayed (     0.5000E+02th-ile)");
  EXPECT_EQ(m[12], "      0.2951E+02 (mg.m-3)");
  EXPECT_EQ(m[19], "02-01-1980                   1         1     0.5000E+02     0.2951E+02     0.3000E+01         5     "
                   "0.2000E+02               0.6000E+00     0.1667E+03     0.4167E-01");
  // Events from large to small, then in time order.
  EXPECT_EQ(m[25].substr(0, 47), "02-01-1980                   1         1     0.");
  EXPECT_EQ(m[26].substr(0, 47), "10-06-1980                 161         4     0.");
  EXPECT_EQ(m[28].substr(0, 62), "05-01-1980                   4         2     0.1622E+00     0.");
  EXPECT_EQ(m[35].substr(0, 30), "05-01-1980                   4");
  EXPECT_EQ(m[37].substr(0, 30), "10-06-1980                 161");
  const post::PrzmRankResults& r = run.Results();
  EXPECT_EQ(r.NumEvents, 4);
  EXPECT_EQ(r.NumYears, 1);
  EXPECT_DOUBLE_EQ(r.DriWat, 29.51);
}

TEST_F(PrzmYear, OutputFileAndScratchFiles) {
  const std::string out = ReadText(dir.Path() / "postproc.out");
  EXPECT_NE(out.find("* Unit for FlvRunOff is (mm.d-1)\n    1.000  02-Jan-1980                  FlvRunOff   3.0000"),
            std::string::npos);
  EXPECT_NE(out.find("FlvInf   2.0000"), std::string::npos);
  EXPECT_EQ(out.find("FlvPrc"), std::string::npos);
  for (const char* name : {"postproc_zts_day.tmp", "postproc_zts_month.tmp", "postproc_p2q.tmp",
                           "postproc_EvtIn.tmp", "postproc.err", "postproc.p2q.part",
                           "postproc.morvel.part", "postproc.out.part"})
    EXPECT_FALSE(fs::exists(dir.Path() / name)) << name;
  EXPECT_EQ(ReadText(dir.Path() / "przm_vado.ok"), "PRZM-postprocessor run succesfully terminated!\n");
  EXPECT_NE(ReadText(dir.Path() / "postproc.log").find("The run time was "), std::string::npos);
}

TEST(PrzmVado, WithoutRankingNoSummaryFileAndNoStreamRecords) {
  ScratchDir dir("przm_vado_");
  CopyFixture(dir.Path(), {{"postproc.inp", "Yes                   RankConc", "No                    RankConc"},
                           {"postproc.inp", "36.0                  QBasWatCrsInp", "* no base flow"}});
  PrzmRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0) << ReadText(dir.Path() / "postproc.err");
  EXPECT_FALSE(fs::exists(dir.Path() / "postproc.morvel"));
  EXPECT_FALSE(fs::exists(dir.Path() / "postproc_EvtIn.tmp"));
  EXPECT_EQ(Lines(dir.Path() / "postproc.p2q").size(), 28u + 366u * 24u);
}

// A run with RankConc Yes, then one with RankConc No. The second writes no
// summary; when it succeeds, no earlier summary stands beside its results
// (the workbench would read it as this run's). When it does not succeed,
// by an error during the run or at its end once its results have their
// names (a folder in place of its record that the end is sure), every
// output of the first run is back as it was, the summary too. Nothing is
// left aside.
struct SecondRunCase {
  const char* label;
  std::vector<Edit> edits;
  bool recordBlocked;  // a folder has the name of the record of a sure end
  bool succeeds;
};
void PrintTo(const SecondRunCase& c, std::ostream* os) { *os << c.label; }

class RankConcYesThenNo : public ::testing::TestWithParam<SecondRunCase> {};

TEST_P(RankConcYesThenNo, LeavesNoSummaryOfTheFirstRunBesideTheSecondsResults) {
  const SecondRunCase& c = GetParam();
  ScratchDir dir("przm_vado_");
  CopyFixture(dir.Path());
  {
    PrzmRun first(dir.Path());
    ASSERT_EQ(first.Run(), 0) << ReadText(dir.Path() / "postproc.err");
  }
  std::map<std::string, std::string> firstRun;
  for (const char* name : {"postproc.morvel", "postproc.p2q", "postproc.out"}) {
    ASSERT_TRUE(fs::exists(dir.Path() / name)) << name;
    firstRun[name] = ReadText(dir.Path() / name);
  }

  EditFiles(dir.Path(), {{"postproc.inp", "Yes                   RankConc", "No                    RankConc"}});
  EditFiles(dir.Path(), c.edits);
  if (c.recordBlocked) fs::create_directory(dir.Path() / "postproc.PRZM_vado.done");
  PrzmRun second(dir.Path());
  ASSERT_EQ(second.Run(), c.succeeds ? 0 : 1) << second.console.str();

  EXPECT_EQ(fs::exists(dir.Path() / "przm_vado.ok"), c.succeeds);
  if (c.succeeds) {
    EXPECT_FALSE(fs::exists(dir.Path() / "postproc.morvel"));
    EXPECT_NE(ReadText(dir.Path() / "postproc.p2q"), "");
  } else {
    for (const auto& [name, text] : firstRun) EXPECT_EQ(ReadText(dir.Path() / name), text) << name;
  }
  for (const auto& f : fs::directory_iterator(dir.Path())) {
    const std::string ext = f.path().extension().string();
    EXPECT_TRUE(ext != ".part" && ext != ".prev" && ext != ".noprev" && (ext != ".done" || c.recordBlocked))
        << f.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Przm, RankConcYesThenNo,
    ::testing::Values(SecondRunCase{"succeeds", {}, false, true},
                      SecondRunCase{"failsInItsRun",
                                    {{"postproc.inp", "4.0                   PrecRepInt", "0.0  PrecRepInt"}}, false,
                                    false},
                      SecondRunCase{"failsAtItsEnd", {}, true, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PrzmVado, ScratchFilesHoldTheDaysOfThePeriodRounded) {
  // A run stopped on its first runoff day (2 January), looked at before its
  // program end removes the scratch files of the reader.
  ScratchDir dir("przm_vado_");
  CopyFixture(dir.Path(), {{"postproc.inp", "4.0                   PrecRepInt", "0.0  PrecRepInt"}});
  PrzmRun run(dir.Path());
  EXPECT_THROW(run.program.Run(), mu::ModelError);
  const std::vector<std::string> days = Lines(dir.Path() / "postproc_zts_day.tmp");
  ASSERT_EQ(days.size(), 366u);  // 31 Dec 1979 and 1 Jan 1981 left out
  EXPECT_EQ(days[0], "1980 01 01      0.0000E+00     0.0000E+00     0.0000E+00     0.0000E+00     0.0000E+00");
  EXPECT_EQ(days[19], "1980 01 20      0.1235E+01     0.0000E+00     0.1000E+02     0.1235E-01     0.0000E+00");
  EXPECT_EQ(days[365].substr(0, 10), "1980 12 31");
  const std::vector<std::string> months = Lines(dir.Path() / "postproc_zts_month.tmp");
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months[0], "1980 01         2.0000");
  EXPECT_EQ(months[1], "1980 02         2.5000");
  EXPECT_EQ(months[11], "1980 12         1.5000");
}

// ---------------------------------------------------------------- errors

struct ErrorCase {
  const char* label;
  std::vector<Edit> edits;
  std::vector<const char*> remove;  // fixture files removed
  std::string message1;             // "<dir>" stands for the run's folder
  std::string message2;
};

class PrzmErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PrzmErrors, StopWithTheErrorFile) {
  const ErrorCase& c = GetParam();
  ScratchDir dir("przm_vado_");
  CopyFixture(dir.Path(), c.edits);
  for (const char* name : c.remove) fs::remove(dir.Path() / name);
  WriteFile(dir.Path() / "postproc.morvel", "an earlier summary\n");
  WriteFile(dir.Path() / "przm_vado.ok", "an earlier run\n");
  PrzmRun run(dir.Path());
  EXPECT_NE(run.Run(), 0);
  auto expand = [&](std::string s) {
    const std::size_t at = s.find("<dir>");
    if (at != std::string::npos) s.replace(at, 5, dir.Path().string());
    return s;
  };
  const std::vector<std::string> err = Lines(dir.Path() / "postproc.err");
  ASSERT_GE(err.size(), 1u) << run.console.str();
  EXPECT_EQ(err[0].substr(0, expand(c.message1).size()), expand(c.message1));
  if (!c.message2.empty()) {
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err[1].substr(0, expand(c.message2).size()), expand(c.message2));
  }
  // None of this run's outputs, and none of its scratch files, is left: the
  // earlier summary stays as it was.
  EXPECT_EQ(ReadText(dir.Path() / "postproc.morvel"), "an earlier summary\n");
  for (const char* name : {"postproc.p2q", "postproc.out", "postproc.p2q.part", "postproc.morvel.part",
                           "postproc.out.part", "postproc_zts_day.tmp", "postproc_zts_month.tmp",
                           "postproc_p2q.tmp", "postproc_EvtIn.tmp"})
    EXPECT_FALSE(fs::exists(dir.Path() / name)) << name;
  EXPECT_FALSE(fs::exists(dir.Path() / "przm_vado.ok"));
  EXPECT_NE(run.console.str().find("An error occurred - program stopped"), std::string::npos);
}

const std::string kZts = "Error while reading file <dir>/PRZM.ZTS";

INSTANTIATE_TEST_SUITE_P(
    Przm, PrzmErrors,
    ::testing::Values(
        ErrorCase{"noRunFile", {}, {"PRZM.RUN"}, "Cannot find file <dir>/PRZM.RUN with status old", ""},
        ErrorCase{"noTimeSeriesLine", {{"PRZM.RUN", "TIME SERIES", "TIME"}}, {},
                  "Error can not find filename of ZTS-file", "Error check TIME SERIES in file <dir>/PRZM.RUN"},
        ErrorCase{"noTimeSeries", {}, {"PRZM.ZTS"}, "Cannot find file <dir>/PRZM.ZTS with status old", ""},
        ErrorCase{"seriesStartsLate", {{"PRZM.ZTS", "  1  0  1980  1  1  ", "  1  0  1980  1  7  "}}, {}, kZts,
                  "Check format file"},
        ErrorCase{"seriesEndsEarly", {{"postproc.inp", "31-Dec-1980           TimEnd", "31-Jan-1981  TimEnd"}}, {},
                  "Error end of simulation period not in file <dir>/PRZM.ZTS", ""},
        ErrorCase{"elevenWords", {{"PRZM.ZTS", "  1  0  1980  1  4  0.0  0.0  0.0  2.0  0.0  0.0  0", "  1  1980  1  4  0.0  0.0  0.0  2.0  0.0  0.0  0"}}, {},
                  kZts, "Check format file"},
        ErrorCase{"missingDay", {{"PRZM.ZTS", "  1  0  1980  1  4  0.0  0.0  0.0  2.0  0.0  0.0  0\n", ""}}, {}, kZts,
                  "Check format file"},
        ErrorCase{"noMeteorology", {{"PRZM.RUN", "METEOROLOGY", "WEATHER"}}, {},
                  "Error can not find filename of Meteo-file", "Error check METEOROLOGY in file <dir>/PRZM.RUN"},
        ErrorCase{"noPrzmInput", {{"PRZM.RUN", "PRZM INPUT", "CHEMISTRY"}}, {},
                  "Error can not find filename of Chemical-file", "Error check PRZM INPUT in file <dir>/PRZM.RUN"},
        ErrorCase{"noCrop", {{"PRZM.INP", "Crop:", "Plant"}}, {}, "Error can not find name of crop",
                  "Error check Crop in file <dir>/PRZM.INP"},
        ErrorCase{"noScenario", {{"PRZM.INP", "Soil Series:", "Soil"}}, {}, "Error can not find name of scenario",
                  "Error check Soil Series in file <dir>/PRZM.INP"},
        ErrorCase{"noChemical", {{"PRZM.INP", "Chemical Input Data:", "Chemical"}}, {},
                  "Error can not find name of chemical", "Error check Chemical Input Data in file <dir>/PRZM.INP"},
        ErrorCase{"applicationDateDoesNotExist", {{"PRZM.INP", "  20 180", "  32 180"}}, {},
                  "Error while reading file <dir>/PRZM.INP", "Line 9: the application date does not exist"},
        ErrorCase{"precRepIntZero", {{"postproc.inp", "4.0                   PrecRepInt", "0.0  PrecRepInt"}}, {},
                  "PrecRepInt must be above 0 (mm.h-1)", ""},
        ErrorCase{"noStreamFlow",
                  {{"postproc.inp", "36.0                  QBasWatCrsInp", "0.0  QBasWatCrsInp"},
                   {"postproc.inp", "100.0                 AreaUpsWatCrsInp", "0.0  AreaUpsWatCrsInp"}},
                  {}, "The water flow in the stream is zero: no stream concentration", ""},
        ErrorCase{"ratioAboveOne", {{"postproc.inp", "0.2                   RatAreaUpsApp", "1.5  RatAreaUpsApp"}}, {},
                  "FATAL: value > maximum", ""},
        ErrorCase{"noAnnualMaxima", {{"postproc.inp", "31-Dec-1980           TimEnd", "30-Jun-1980  TimEnd"}}, {},
                  "No annual maxima to rank", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PrzmVado, MissingInputFileCreatesNoFiles) {
  ScratchDir dir("przm_vado_");
  PrzmRun run(dir.Path());
  EXPECT_NE(run.Run(), 0);
  EXPECT_NE(run.console.str().find("Illegal run id - no error file generated"), std::string::npos);
  // The console names the file that was looked for.
  EXPECT_NE(run.console.str().find("Cannot find file " + (dir.Path() / "postproc.inp").string()), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// ---------------------------------------------------------------- generated runs

TEST(PrzmVado, ThirtyThreeYearsTheFateModelReadsBack) {
  ScratchDir dir("przm_vado_");
  posttest::WritePrzmScenario(dir.Path(), {});
  PrzmRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0) << ReadText(dir.Path() / "postproc.err");

  // 12053 days of 1903 to 1935, 24 hours each, after the header.
  fate::CouplingFile p2q;
  p2q.Open(dir.Path() / "postproc.p2q", "postproc.p2q", "test");
  ASSERT_TRUE(p2q.FindHeaderLine("*  Chemical:"));
  EXPECT_EQ(p2q.Line(), "*  Chemical:  Parent");
  p2q.Rewind();
  p2q.SkipHeader();
  EXPECT_EQ(p2q.LineNumber(), 27);  // the header with its one application
  std::array<double, 5> values{};
  long records = 0;
  double runoff = 0.0, flux = 0.0;
  fate::RecordStatus status;
  std::string first, last;
  while ((status = p2q.ReadRecord(false, values)) == fate::RecordStatus::Ok) {
    if (records == 0) first = p2q.DateWord();
    last = p2q.DateWord();
    ++records;
    runoff += values[0];
    flux += values[1];
  }
  EXPECT_EQ(status, fate::RecordStatus::EndOfFile) << p2q.Line();
  EXPECT_EQ(records, 289272);
  EXPECT_EQ(first, "01-Jan-1903-01:00");
  EXPECT_EQ(last, "31-Dec-1935-24:00");
  // Mass kept: 34 wet days of 1 mm in every year, one hour each.
  EXPECT_NEAR(runoff, 33 * 2.0, 1e-9);
  // The substance fluxes of the generated maxima (1 ... 33)/1000 and the small events.
  EXPECT_NEAR(flux, (33.0 * 34.0 / 2.0) / 1000.0 + 33 * 0.0005, 1e-9);

  const post::PrzmRankResults& r = run.Results();
  EXPECT_EQ(r.NumYears, 33);
  EXPECT_EQ(r.NumEvents, 66);
  EXPECT_NEAR(r.DriWat, 31.9985, 5e-5);
  EXPECT_NEAR(r.AquEco, 27.9989, 5e-5);
  const std::vector<std::string> m = Lines(dir.Path() / "postproc.morvel");
  EXPECT_EQ(m[5], "      0.3200E+02 (mg.m-3)");
  EXPECT_EQ(m[10], "      0.2800E+02 (mg.m-3)");
}

TEST(PrzmVado, PercentileBeyondTheHighestPositionWarns) {
  ScratchDir dir("przm_vado_");
  posttest::PrzmScenario s;
  s.PrcDriWat = 99.0;
  posttest::WritePrzmScenario(dir.Path(), s);
  PrzmRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0) << ReadText(dir.Path() / "postproc.err");
  EXPECT_DOUBLE_EQ(run.Results().DriWat, 33.0);
  const std::vector<std::string> m = Lines(dir.Path() / "postproc.morvel");
  EXPECT_EQ(m[5], "      0.3300E+02 (mg.m-3)");
  EXPECT_EQ(m[7], "WARNING: therefore the highest probability that can be calculated is displayed (     0.9848E+02th-ile)");
  EXPECT_EQ(m[12], "      0.2800E+02 (mg.m-3)");  // the aquatic value moves to line 13
}

// A year without a runoff event enters the ranking with a maximum of 0, not
// with a mark: 33 years, of which the first `EventYears` have events. Year j
// peaks at ((7 j) mod 33) + 1 mg.m-3 (its 0.5 mg.m-3 event of 1 March is
// smaller), so that every year's maximum is one of 1 ... 33 once. The k-th
// percentile of n sorted maxima lies at the position n k / 100 + 0.5,
// between the two maxima around it:
// - no event: 33 maxima of 0, both percentiles 0;
// - events in two years: 31 zeros, then 1 (year 0) and 8 (year 1); 95.45 lies
//   at 31.9985, 0.9985 of the way from the 31st (0) to the 32nd (1):
//   0.9985 mg.m-3; 83.33 lies at 27.9989, between two zeros: 0;
// - events every year: 1 ... 33, so 31.9985 and 27.9989 mg.m-3.
// A period without any event gives 0 on lines 6 and 11 and says so in the
// log.
struct EventYearsCase {
  const char* Name;
  int EventYears;
  double DriWat;  // mg.m-3, the 95.45th percentile
  double AquEco;  // mg.m-3, the 83.33rd percentile
  const char* Line6;
  const char* Line11;
};

class YearsWithoutEvents : public ::testing::TestWithParam<EventYearsCase> {};

TEST_P(YearsWithoutEvents, CountAsZero) {
  const EventYearsCase c = GetParam();
  ScratchDir dir("przm_vado_");
  posttest::PrzmScenario s;
  s.EventYears = c.EventYears;
  posttest::WritePrzmScenario(dir.Path(), s);
  PrzmRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0) << ReadText(dir.Path() / "postproc.err");
  const mu::Table& annual = run.program.Conversion().Events().AnnualMaxTable();
  ASSERT_EQ(annual.NumRows, 33);
  int noEvent = 0;
  for (std::size_t k = 0; k < 33; ++k) {
    EXPECT_GE(annual.x[k], 0.0);
    if (annual.Label[k] == "no event") {
      ++noEvent;
      EXPECT_EQ(annual.x[k], 0.0);
    }
  }
  EXPECT_EQ(noEvent, 33 - c.EventYears);
  const auto& r = run.Results();
  EXPECT_NEAR(r.DriWat, c.DriWat, 5e-5);
  EXPECT_NEAR(r.AquEco, c.AquEco, 5e-5);
  const std::vector<std::string> m = Lines(dir.Path() / "postproc.morvel");
  ASSERT_GT(m.size(), 10u);
  EXPECT_EQ(m[5], c.Line6);
  EXPECT_EQ(m[10], c.Line11);
  EXPECT_EQ(ReadText(dir.Path() / "postproc.log").find("No runoff event in the simulated period") !=
                std::string::npos,
            c.EventYears == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Periods, YearsWithoutEvents,
    ::testing::Values(EventYearsCase{"NoEventAtAll", 0, 0.0, 0.0, "      0.0000E+00 (mg.m-3)",
                                     "      0.0000E+00 (mg.m-3)"},
                      EventYearsCase{"EventsInTwoYears", 2, 0.9985, 0.0, "      0.9985E+00 (mg.m-3)",
                                     "      0.0000E+00 (mg.m-3)"},
                      EventYearsCase{"EventsEveryYear", 33, 31.9985, 27.9989,
                                     "      0.3200E+02 (mg.m-3)", "      0.2800E+02 (mg.m-3)"}),
    [](const ::testing::TestParamInfo<EventYearsCase>& info) { return std::string(info.param.Name); });

TEST(PrzmVado, PeriodEndingInJuneRanksOnlyItsWholeYears) {
  ScratchDir dir("przm_vado_");
  posttest::PrzmScenario s;
  s.FirstYear = 1903;
  s.LastYear = 1905;
  s.TimStart = "01-Feb-1903";
  s.TimEnd = "31-Mar-1905";
  posttest::WritePrzmScenario(dir.Path(), s);
  PrzmRun run(dir.Path());
  ASSERT_EQ(run.Run(), 0) << ReadText(dir.Path() / "postproc.err");
  // n = 1905 - 1903 = 2 rows; 1903, 1904 and 1905 hold events: 1905's stay out of the maxima
  // but among all events.
  EXPECT_EQ(run.Results().NumYears, 2);
  const mu::Table& annual = run.program.Conversion().Events().AnnualMaxTable();
  ASSERT_EQ(annual.NumRows, 2);
  for (const std::string& label : annual.Label) EXPECT_NE(label.substr(6), "1905");
  EXPECT_EQ(Lines(dir.Path() / "postproc.p2q").size(), 27u + 790u * 24u);
  EXPECT_EQ(run.Results().NumEvents, 5);
}

TEST(PrzmVado, ThroughTheProgramWithoutScreenOutput) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "PRZM_vado";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("przm_vado_");
  CopyFixture(dir.Path(), {{"postproc.inp", "* Input file", "* IOMode_StdOut: input file"}});
  const std::string command = "cd \"" + dir.Path().string() + "\" && \"" + program.string() +
                              "\" postproc.inp > console.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir.Path() / "console.txt");
  EXPECT_EQ(ReadText(dir.Path() / "console.txt").find("PRZM postprocessing"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.Path() / "przm_vado.ok"));
  EXPECT_EQ(Lines(dir.Path() / "postproc.morvel")[5], "      0.2951E+02 (mg.m-3)");
  EXPECT_NE(ReadText(dir.Path() / "postproc.log").find("The run time was "), std::string::npos);
}

#ifdef DRESKA_FULL_DISK_PRELOAD
// A disk that is full from the summary file's last byte on: only the last
// flush, when the file closes, meets it. The run ends with the reason in its
// error file, no success marker and no summary of this run.
TEST(PrzmVado, SummaryFileWhoseLastByteFindsTheDiskFull) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "PRZM_vado";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("przm_vado_");
  CopyFixture(dir.Path(), {{"postproc.inp", "* Input file", "* IOMode_StdOut: input file"}});
  const std::string run = "cd \"" + dir.Path().string() + "\" && \"" + program.string() +
                          "\" postproc.inp > console.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(run.c_str()), 0) << ReadText(dir.Path() / "console.txt");
  const std::uintmax_t size = fs::file_size(dir.Path() / "postproc.morvel");
  fs::remove(dir.Path() / "przm_vado.ok");
  WriteFile(dir.Path() / "postproc.morvel", "an earlier summary\n");

  const std::string full = "cd \"" + dir.Path().string() + "\" && LD_PRELOAD=\"" DRESKA_FULL_DISK_PRELOAD "\"" +
                           " ASAN_OPTIONS=verify_asan_link_order=0 DRESKA_FULL_FILE=postproc.morvel.part" +
                           " DRESKA_FULL_AFTER=" + std::to_string(size - 1) + " \"" + program.string() +
                           "\" postproc.inp > console.txt 2>&1 < /dev/null";
  EXPECT_NE(std::system(full.c_str()), 0);
  const std::string err = ReadText(dir.Path() / "postproc.err");
  EXPECT_NE(err.find("postproc.morvel"), std::string::npos) << err;
  EXPECT_NE(err.find("the disk is full"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.Path() / "przm_vado.ok"));
  EXPECT_EQ(ReadText(dir.Path() / "postproc.morvel"), "an earlier summary\n");
  for (const auto& f : fs::directory_iterator(dir.Path()))
    EXPECT_FALSE(f.path().filename().string().ends_with(".part")) << f.path();
}
#endif

}  // namespace
