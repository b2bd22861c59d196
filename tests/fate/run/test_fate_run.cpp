// Whole runs of the fate model in one process: the normal end, the loops the
// options choose, the start-up texts and the error ends of a bad set-up.
#include <gtest/gtest.h>

#include <fstream>

#include "fate/run/fate_run.h"
#include "fate/run/start_up.h"
#include "fate/run/substance_dispatcher.h"
#include "fate_run_fixture.h"

namespace fate {
namespace {

using testing::FateRunScratch;
using testing::kDitchInput;
using testing::ReplaceLine;

TEST(FateRun, NormalEndWritesTheMarkerAndRemovesTheErrorFile) {
  FateRunScratch scratch(kDitchInput + "Yes print_DepWat\n");
  std::ofstream(scratch.Dir() / "evtfil.tmp") << "x\n";
  EXPECT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  // The files are complete on disk when the run reports its end, while the
  // run itself still exists (read without flushing its streams): the summary
  // ends with its run time.
  const std::string sum = testsupport::ReadText(scratch.Dir() / "run1.sum");
  EXPECT_NE(sum.rfind(" The run time was "), std::string::npos);
  EXPECT_TRUE(!sum.empty() && sum.back() == '\n');
  EXPECT_EQ(scratch.Read("dreska.ok"), "Run succesfully terminated!\n");
  EXPECT_FALSE(scratch.Exists("run1.err"));
  EXPECT_FALSE(scratch.Exists("evtfil.tmp"));
  EXPECT_TRUE(scratch.Exists("run1.out"));
  EXPECT_TRUE(scratch.Exists("run1.sum"));
  EXPECT_TRUE(scratch.Exists("run1.hyd"));  // OptHyd OnLine
  EXPECT_TRUE(scratch.Exists("run1.tem"));  // OptTem OnLine
  const std::string log = scratch.Read("run1.log");
  EXPECT_NE(log.find(" The run time was "), std::string::npos);
  EXPECT_NE(scratch.Read("run1.sum").find("* DRESKA REPORT: Header"), std::string::npos);
  EXPECT_NE(scratch.Console().find("End of program"), std::string::npos);
}

TEST(FateRun, ConstantFlowRowsFollowTheInput) {
  // 432 m/d through 1 m x 0.3 m: 0.005 m/s and 0.0015 m3/s.
  FateRunScratch scratch(kDitchInput + "Yes print_QBou\nYes print_VelWatFlw\n");
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  const auto lines = scratch.Lines("run1.out");
  int q = 0, v = 0;
  for (const auto& l : lines) {
    std::istringstream s(l);
    std::vector<std::string> w;
    for (std::string x; s >> x;) w.push_back(x);
    if (w.size() == 13 && w[2] == "QBou") {
      ++q;
      EXPECT_NEAR(std::stod(w[12]), 0.0015, 1e-9) << l;
    }
    if (w.size() == 13 && w[2] == "VelWatFlw") {
      ++v;
      EXPECT_NEAR(std::stod(w[3]), 432.0, 1e-6) << l;
    }
  }
  EXPECT_EQ(q, 3);  // the start and two print times
  EXPECT_EQ(v, 3);
}

TEST(FateRun, SubStepsOfTheCalculationTimeStep) {
  FateRunScratch scratch(kDitchInput);
  ASSERT_EQ(scratch.Run().Run(), 0);
  EXPECT_EQ(scratch.Run().Dsp().NumSubSteps(), 144);  // daily input: 144 steps of 600 s
}

TEST(FateRun, HydrologyOnlyRunsOneLoop) {
  FateRunScratch scratch(ReplaceLine(kDitchInput, "OnLine                OptHyd", "Only OptHyd") +
                         "Yes print_DepWat\nYes print_ConSysWatLay\n");
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  const std::string out = scratch.Read("run1.out");
  EXPECT_NE(out.find("* Unit for DepWat is (m)"), std::string::npos);
  EXPECT_EQ(out.find("ConSysWatLay"), std::string::npos);  // no substance loop
  EXPECT_EQ(scratch.Run().Dsp().NumSubSteps(), 0);
}

// A later run with OptHyd and OptTem OffLine runs the substance loop only, on
// the hydrology and temperature files of the earlier run, and leaves them as
// they are.
TEST(FateRun, OffLineRunReadsTheFilesOfAnEarlierRun) {
  FateRunScratch first(kDitchInput + "Yes print_ConSysWatLay\n");
  ASSERT_EQ(first.Run().Run(), 0);
  const std::string tem = first.Read("run1.tem");
  const std::string out = first.Read("run1.out");
  std::string input = ReplaceLine(kDitchInput, "OnLine                OptHyd", "OffLine OptHyd");
  input = ReplaceLine(input, "OnLine                OptTem", "OffLine OptTem");
  std::ofstream(first.Dir() / "run1.drq") << input << "Yes print_ConSysWatLay\n";
  std::ostringstream console;
  FateRun second({"dreska_focus_311", "run1"}, mu::RunEnvIO::Captured(console, first.Dir()));
  ASSERT_EQ(second.Run(), 0) << console.str();
  EXPECT_EQ(first.Read("run1.tem"), tem);
  EXPECT_TRUE(first.Exists("run1.hyd"));
  // The same substance rows as the run that computed the files.
  auto rows = [](const std::string& text) {
    std::string r;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);)
      if (l.find("ConSysWatLay_Parent") != std::string::npos) r += l + "\n";
    return r;
  };
  EXPECT_FALSE(rows(out).empty());
  EXPECT_EQ(rows(first.Read("run1.out")), rows(out));
}

// Only the temperature loop gives results: it runs in hourly steps, so hourly
// printing meets its loop times even with daily input.
TEST(FateRun, TemperatureOnlyPrintsHourlyWithDailyInput) {
  std::string input = ReplaceLine(kDitchInput, "OnLine                OptTem", "Only OptTem");
  input = ReplaceLine(input, "Day ", "Hour OptDelTimPrn");
  FateRunScratch scratch(input + "Yes print_TemWat\n");
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Read("run1.err");
  const std::string out = scratch.Read("run1.out");
  EXPECT_NE(out.find("01-Jan-1980-00h30"), std::string::npos);
  EXPECT_NE(out.find("02-Jan-1980-23h30"), std::string::npos);
  EXPECT_EQ(out.find("ConSysWatLay"), std::string::npos);  // no substance loop
}

TEST(FateRun, EmptyCompoundsTableRunsTheHydrologyOnly) {
  FateRunScratch scratch(
      ReplaceLine(ReplaceLine(kDitchInput, "Parent", ""), "01-Jan-1980-09h00     Drift", "") +
      "Yes print_ConSysWatLay\n");
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  EXPECT_NE(scratch.Read("run1.log").find(" No compounds in compounds table"), std::string::npos);
  EXPECT_EQ(scratch.Read("run1.out").find("ConSysWatLay"), std::string::npos);
}

// A blank compound name names no compound: with applications in table
// Loadings the run would compute the hydrology only and end as a success.
TEST(FateRun, BlankCompoundNameWithApplicationsIsAnError) {
  for (const char* blank : {"", "   ", "\t"}) {
    SCOPED_TRACE(std::string("name line \"") + blank + "\"");
    FateRunScratch scratch(ReplaceLine(kDitchInput, "Parent", blank) + "Yes print_ConSysWatLay\n");
    EXPECT_NE(scratch.Run().Run(), 0);
    EXPECT_FALSE(scratch.Exists("dreska.ok"));
    const std::string err = scratch.Read("run1.err");
    EXPECT_NE(err.find("No compound in table compounds, but table Loadings applies a substance"),
              std::string::npos) << err;
    EXPECT_NE(err.find("table Loadings has a row in Line "), std::string::npos) << err;
  }
}

TEST(FateRun, DeletedOutputFiles) {
  FateRunScratch scratch(ReplaceLine(kDitchInput, "No                    OptDelOutFiles",
                                     "Yes OptDelOutFiles") +
                         "Yes print_DepWat\n");
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  EXPECT_FALSE(scratch.Exists("run1.out"));
  EXPECT_FALSE(scratch.Exists("run1.log"));
  EXPECT_TRUE(scratch.Exists("dreska.ok"));
}

// The deletion asked for also happens after an error; the error file stays.
TEST(FateRun, DeletedOutputFilesAfterAnError) {
  std::string input = ReplaceLine(kDitchInput, "No                    OptDelOutFiles",
                                  "Yes OptDelOutFiles");
  FateRunScratch scratch(ReplaceLine(input, "100.  10", "100.  0 1.0 0.0 0.3"));
  EXPECT_NE(scratch.Run().Run(), 0);
  EXPECT_FALSE(scratch.Exists("run1.out"));
  EXPECT_FALSE(scratch.Exists("run1.log"));
  EXPECT_TRUE(scratch.Exists("run1.err"));
  EXPECT_FALSE(scratch.Exists("dreska.ok"));
}

TEST(FateRun, PlainModeShowsNoMessages) {
  FateRunScratch scratch("* IOMode_StdOut\n" + kDitchInput);
  ASSERT_EQ(scratch.Run().Run(), 0);
  EXPECT_EQ(scratch.Console().find("Working directory"), std::string::npos);
  EXPECT_EQ(scratch.Console().find("run ID"), std::string::npos);
  EXPECT_NE(scratch.Read("run1.log").find(" The run time was "), std::string::npos);
}

TEST(FateRun, ScreenModeShowsTheRunIdentifier) {
  FateRunScratch scratch(kDitchInput);
  ASSERT_EQ(scratch.Run().Run(), 0);
  EXPECT_NE(scratch.Console().find(" Working directory: "), std::string::npos);
  EXPECT_NE(scratch.Console().find(" The run ID is: run1"), std::string::npos);
  // The output is no terminal: the progress at the end of the run.
  EXPECT_NE(scratch.Console().find(" Mass balance simulated: 03-Jan-1980"), std::string::npos);
}

TEST(FateRun, ArgumentWithFolderAndExtension) {
  FateRunScratch scratch(kDitchInput, "run1", "some/where/run1.drq");
  EXPECT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  EXPECT_TRUE(scratch.Exists("run1.out"));
}

// Two run contexts alive in one process, run one after the other, write the
// same files (apart from their folder and run time).
TEST(FateRun, TwoRunsInOneProcess) {
  FateRunScratch a(kDitchInput + "Yes print_DepWat\nYes print_ConSysWatLay\n");
  FateRunScratch b(kDitchInput + "Yes print_DepWat\nYes print_ConSysWatLay\n");
  ASSERT_EQ(a.Run().Run(), 0);
  ASSERT_EQ(b.Run().Run(), 0);
  for (const char* name : {"run1.out", "run1.log", "run1.sum", "run1.tem"}) {
    SCOPED_TRACE(name);
    auto la = a.Lines(name), lb = b.Lines(name);
    ASSERT_EQ(la.size(), lb.size());
    for (std::size_t i = 0; i < la.size(); ++i)
      if (la[i].find("Working directory") == std::string::npos &&
          la[i].find("The run time was") == std::string::npos) {
        EXPECT_EQ(la[i], lb[i]);
      }
  }
}

// --- bad set-up ---

TEST(FateRunErrors, MissingInputFileWritesNoFile) {
  FateRunScratch scratch("", "absent");
  std::ofstream(scratch.Dir() / "dreska.ok") << "Run succesfully terminated!\n";
  EXPECT_NE(scratch.Run().Run(), 0);
  EXPECT_NE(scratch.Console().find("Cannot open the input file absent.drq"), std::string::npos);
  // Only the inputs of the scratch folder are there.
  for (const auto& e : std::filesystem::directory_iterator(scratch.Dir()))
    EXPECT_EQ(e.path().filename(), "Ditch.met");
}

TEST(FateRunErrors, ForbiddenCharacterInRunIdentifier) {
  FateRunScratch scratch(kDitchInput, "run-1");
  std::ofstream(scratch.Dir() / "dreska.ok") << "Run succesfully terminated!\n";
  EXPECT_NE(scratch.Run().Run(), 0);
  EXPECT_NE(scratch.Console().find("Invalid character in run name"), std::string::npos);
  EXPECT_FALSE(scratch.Exists("dreska.ok"));  // the marker of an earlier run is gone
  EXPECT_FALSE(scratch.Exists("run-1.err"));
  EXPECT_FALSE(scratch.Exists("run-1.out"));
}

TEST(FateRunErrors, RunIdentifierWithBlankPasses) {
  FateRunScratch scratch(kDitchInput, "run 1");
  EXPECT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  EXPECT_TRUE(scratch.Exists("run 1.out"));
}

struct BadSetUp {
  const char* name;
  std::string input;
  std::string errorLine;  // the start of the first line of <RunId>.err
};

void PrintTo(const BadSetUp& c, std::ostream* os) { *os << c.name; }

class BadSetUpTest : public ::testing::TestWithParam<BadSetUp> {};

TEST_P(BadSetUpTest, EndsWithTheErrorFileAndNoResult) {
  FateRunScratch scratch(GetParam().input);
  // A marker of an earlier run must not survive.
  std::ofstream(scratch.Dir() / "Dreska.ok") << "Run succesfully terminated!\n";
  EXPECT_NE(scratch.Run().Run(), 0);
  EXPECT_NE(scratch.Console().find("An error occurred - program stopped"), std::string::npos);
  const std::string err = scratch.Read("run1.err");
  EXPECT_EQ(err.substr(0, GetParam().errorLine.size()), GetParam().errorLine) << err;
  EXPECT_FALSE(scratch.Exists("dreska.ok"));
  EXPECT_FALSE(scratch.Exists("Dreska.ok"));
  EXPECT_FALSE(scratch.Exists("run1.out"));
  EXPECT_FALSE(scratch.Exists("run1.sum"));
  EXPECT_FALSE(scratch.Exists("run1.hyd"));
  EXPECT_FALSE(scratch.Exists("run1.tem"));
  EXPECT_TRUE(scratch.Exists("run1.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSetUpTest,
    ::testing::Values(
        BadSetUp{"UnknownEdition", ReplaceLine(kDitchInput, "FOCUSDRESKA", "MYDRESKA CallingProgram"),
                 "Unknown edition in record CallingProgram: MYDRESKA"},
        // The rows of the table are left outside any table.
        BadSetUp{"MissingWaterBody", ReplaceLine(kDitchInput, "table WaterBody", "* no table"),
                 "A row of numbers outside any table: 100.  10"},
        BadSetUp{"MissingCallingProgram", ReplaceLine(kDitchInput, "FOCUSDRESKA", ""),
                 "Cannot find record CallingProgram (column 02, unit 020)"},
        BadSetUp{"HourPrintingWithDailyInput",
                 ReplaceLine(kDitchInput, "Day ",
                             "Hour OptDelTimPrn"),
                 "The print times never meet the times of the simulation loop"},
        BadSetUp{"PrintIntervalLongerThanThePeriod",
                 ReplaceLine(kDitchInput, "Day ", "Other OptDelTimPrn\n5. DelTimPrn (d)"),
                 "The first print time lies after the end of the simulation"},
        // The target layer's thickness is a required record of every run
        // with a substance in a sediment.
        BadSetUp{"MissingThiLayTgt", ReplaceLine(kDitchInput, "0.01                  ThiLayTgt", ""),
                 "Cannot find record ThiLayTgt (column 02, unit 020)"},
        BadSetUp{"NumSegZero", ReplaceLine(kDitchInput, "100.  10", "100.  0 1.0 0.0 0.3"),
                 "NumSeg in table WaterBody must be at least 1"},
        // A failure inside the substance loop, after the hydrology and
        // temperature loops wrote their files.
        BadSetUp{"FailureInTheSubstanceLoop",
                 ReplaceLine(kDitchInput, "2500.", "10. CofDisPhsInp (m2.d-1)"),
                 "Positivity condition"},
        // Wrong input never ends as a success: each edit stops the run with
        // a message that names what is wrong.
        BadSetUp{"HugeWidth", ReplaceLine(kDitchInput, "100.  10", "100.  10 9.9e307 0.0 0.3"),
                 "WidWatSys in table WaterBody is outside its range"},
        BadSetUp{"HugeInitialSedimentContent", ReplaceLine(kDitchInput, "1    0.", "1    9.9e307"),
                 "FATAL: value > maximum"},
        BadSetUp{"DecimalCommaInATable",
                 ReplaceLine(kDitchInput, "1    800.", "1    800,5     0.09"),
                 "Error while reading table SedimentProperties"},
        BadSetUp{"LatitudeBeyondThePole",
                 ReplaceLine(kDitchInput, "52.0", "95.0                  LocLat          (Degrees)"),
                 "FATAL: value > maximum"},
        BadSetUp{"StartWithAnHour",
                 ReplaceLine(kDitchInput, "01-Jan-1980           TimStart", "01-Jan-1980-12h00 TimStart"),
                 "TimStart must be a date without an hour: 01-Jan-1980-12h00"},
        BadSetUp{"MisspeltPrintRecord", kDitchInput + "Yes print_DepWatX\n",
                 "Unknown output variable in record print_DepWatX"},
        BadSetUp{"RowOutsideItsTable",
                 ReplaceLine(kDitchInput, "table HorizontalProfiles",
                             "0.5  0.3\ntable HorizontalProfiles"),
                 "A row of numbers outside any table: 0.5  0.3"},
        BadSetUp{"CompoundListedTwice", ReplaceLine(kDitchInput, "Parent", "Parent\nParent"),
                 "Compound Parent is listed twice in table compounds"}),
    [](const ::testing::TestParamInfo<BadSetUp>& info) { return std::string(info.param.name); });

// --- start-up texts ---

TEST(StartUp, EditionMapping) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c : {Case{"FOCUSDRESKA", "FOCUS"}, Case{"CHINADRESKA", "China"},
                       Case{"NLDRESKA", "NL"}, Case{"KIVDRESKA", "KIV"}, Case{"FOCUS", "FOCUS"},
                       Case{"myFOCUSDRESKA_x", "FOCUS"}, Case{"Other", "Other"}})
    EXPECT_EQ(MapEdition(c.in), c.out) << c.in;
}

// The edition tests follow the edition word set last: the whole word
// (trailing blanks ignored) for FOCUS, NL and KIV, containment for China.
TEST(StartUp, EditionTestsFollowTheEditionSet) {
  FateRunScratch scratch(kDitchInput);
  FateRun& run = scratch.Run();
  struct Case {
    const char* word;
    bool focus, nl, kiv, china;
  };
  for (const Case c :
       {Case{"FOCUS", true, false, false, false}, Case{"NL  ", false, true, false, false},
        Case{"KIV", false, false, true, false}, Case{"China", false, false, false, true},
        Case{"FOCUSChina", false, false, false, true}, Case{"Other", false, false, false, false},
        Case{"FOCUS ", true, false, false, false}}) {
    run.SetEdition(c.word);
    EXPECT_EQ(run.Edition(), c.word);
    EXPECT_EQ(run.IsFOCUS(), c.focus) << c.word;
    EXPECT_EQ(run.IsNL(), c.nl) << c.word;
    EXPECT_EQ(run.IsKIV(), c.kiv) << c.word;
    EXPECT_EQ(run.IsNLorKIV(), c.nl || c.kiv) << c.word;
    EXPECT_EQ(run.ContainsChina(), c.china) << c.word;
    EXPECT_EQ(run.EditionIs(c.word), std::string_view(c.word).find(' ') == std::string_view::npos)
        << c.word;
  }
}

TEST(StartUp, VersionBlockByLetters) {
  using V = std::vector<std::string>;
  const std::string m = "* DRESKA model version    : 3.3.1";
  EXPECT_EQ(VersionBlock("FOCUS", " 1.0", "3.3.1"), (V{"* FOCUS  DRESKA version   : 1.0", m}));
  EXPECT_EQ(VersionBlock("China", "2", "3.3.1"), (V{"* China DRESKA version    : 2", m}));
  EXPECT_EQ(VersionBlock("NL", "2", "3.3.1"), (V{"* NL beta DRESKA version : 2", m}));
  EXPECT_EQ(VersionBlock("KIV", "2", "3.3.1"), (V{m + "-R"}));
  EXPECT_EQ(VersionBlock("xAy", "2", "3.3.1"), (V{m + "-A"}));
}

TEST(StartUp, RunTime) {
  EXPECT_EQ(RunTimeText(100, 225), " The run time was   2 minutes and  5 seconds");
  // Past midnight: 86400 - start + end.
  EXPECT_EQ(RunTimeText(86390, 20), " The run time was   0 minutes and 30 seconds");
}

TEST(StartUp, HeaderOfTheOutputFile) {
  FateRunScratch scratch(kDitchInput);
  scratch.StartRun();
  const auto lines = scratch.Lines("run1.out");
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[1].substr(0, 2), "* ");
  EXPECT_EQ(lines[4], "* DRESKA created on       : 25-Apr-2013");
  EXPECT_EQ(lines[6].substr(0, 28), "* Working directory       : ");
  EXPECT_EQ(lines[8].substr(0, 28), "* Input file generated on : ");
  EXPECT_EQ(lines[8].size(), 38u);
  const auto sum = scratch.Lines("run1.sum");
  ASSERT_EQ(sum.size(), 12u);
  EXPECT_EQ(sum[1], "* DRESKA REPORT: Header");
}

}  // namespace
}  // namespace fate
