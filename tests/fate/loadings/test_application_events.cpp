// The event table and the loadings step: application times from table
// Loadings or from the headers of the coupling files, the checks of the
// rows, evtfil.tmp and the events applied when they are due.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "fate/loadings/application_events.h"
#include "fate/loadings/drift.h"
#include "fate/loadings/grulf_file.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/watersystem/hydrology_state.h"
#include "loadings_test_support.h"

namespace {

using loadtest::Day;
using loadtest::ErrorOf;
using loadtest::Harness;
using loadtest::Input;

// Opens the header file of the coupling files of the harness's loading option.
std::function<void(fate::CouplingFile&)> HeaderOf(Harness& h, const std::string& name) {
  // The returned callable holds the harness by reference, so it must not outlive h. For GRULF it
  // first calls OpenGRULFFile(13) through a LateralEntries made only for that call, then opens the
  // named header file from the harness directory.
  return [&h, name](fate::CouplingFile& f) {
    if (h.optLoa == fate::OptLoaGRULF) {
      fate::LateralEntries lat(h.ctx);
      fate::GrulfFiles(h.ctx, lat).OpenGRULFFile(13);
    }
    f.Open(h.dir / name, name, "test");
  };
}

// Any request for a header fails the test. Tests that pass this callable check that only table
// Loadings and HorizontalProfiles are read.
std::function<void(fate::CouplingFile&)> NoHeader() {
  return [](fate::CouplingFile&) { FAIL() << "no header expected"; };
}

// Two rows of table Loadings and one row of HorizontalProfiles give three rows. NumApp counts the
// two applications and NumHor counts the one profile date.
TEST(EventTable, SprayDriftRowsAndProfileDates) {
  Harness h(Input("", "02-Jan-1990 x 1.0 0.0 100.0\n03-Jan-1990-12:00 x 2.5 25.0 50.0\n",
                  "05-Jan-1990\n"));
  fate::EventTable t;
  t.GetEvtTable(h.ctx, NoHeader());
  ASSERT_EQ(t.Rows.size(), 3u);
  EXPECT_EQ(t.NumApp, 2);
  EXPECT_EQ(t.NumHor, 1);
  EXPECT_DOUBLE_EQ(t.Rows[0].Tim, Day(1990, 1, 2));
  EXPECT_DOUBLE_EQ(t.Rows[1].Tim, Day(1990, 1, 3, 12));
  // The first three columns are loading, start and end distance as written. The fourth is 1 for a
  // row of table Loadings here and 4 for the profile row below. The last two stay zero without a
  // header.
  EXPECT_EQ(t.Rows[1].Col, (std::array<double, 6>{2.5, 25.0, 50.0, 1, 0, 0}));
  EXPECT_EQ(t.Rows[2].Col, (std::array<double, 6>{0, 0, 0, 4, 0, 0}));
  EXPECT_DOUBLE_EQ(t.Rows[2].Tim, Day(1990, 1, 5));
  // The stream is flushed so that h.Read sees what GetEvtTable wrote to evtfil.tmp.
  t.EvtFil().Stream().flush();
  // Only the two applications are listed, numbered in order, with hours shown as "12h00". Without
  // a coupling-file header the mass is "not known".
  EXPECT_EQ(h.Read("evtfil.tmp"),
            "* Appl.No  Date/Hour              Mass (g ai.ha-1)    Areic mean deposition (mg.m-2)\n"
            "    1   02-Jan-1990                 not known              1.0000\n"
            "    2   03-Jan-1990-12h00           not known              2.5000\n");
  const std::string log = h.log.str();
  EXPECT_NE(log.find("Event table :"), std::string::npos);
  EXPECT_NE(log.find("* Loading on the waterbody at 02-Jan-1990; loading =     1.0000 mg.m-2"),
            std::string::npos);
  // The profile row appears in the log with its four first columns in exponent form.
  EXPECT_NE(log.find("05-Jan-1990      0.0000E+00      0.0000E+00      0.0000E+00      4.0000E+00"),
            std::string::npos)
      << log;
}

// With both tables empty there are no rows, no flags and no current event, and TimEvt(1) still
// returns 0.
TEST(EventTable, EmptyTablesGiveNoEvents) {
  Harness h(Input("", ""));
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumRows(), 0);
  EXPECT_EQ(ev.NumEvtCur(), 0);
  EXPECT_FALSE(ev.FlgEvtCof || ev.FlgEvtSol || ev.FlgPrnProfiles || ev.FlgAppNL);
  EXPECT_DOUBLE_EQ(ev.TimEvt(1), 0.0);
}

// The PRZM header gives each application its date and hour. The first row's midnight date is
// replaced by 02:00.
TEST(EventTable, PrzmHeaderGivesTheTimesWithTheirHour) {
  Harness h(Input("parent.p2q\n", "01-Jan-1990 x 1.0 0.0 100.0\n05-Jan-1990 x 2.0 50.0 100.0\n"));
  h.optLoa = fate::OptLoaPRZM;
  h.CopyFixture("parent.p2q");
  fate::EventTable t;
  t.GetEvtTable(h.ctx, HeaderOf(h, "parent.p2q"));
  ASSERT_EQ(t.Rows.size(), 2u);
  EXPECT_DOUBLE_EQ(t.Rows[0].Tim, Day(1990, 1, 1, 2));
  EXPECT_DOUBLE_EQ(t.Rows[1].Tim, Day(1990, 1, 5, 9));  // 5-Jan-1990-09:00
  // The fourth column is 3 for rows whose times come from the PRZM header.
  EXPECT_EQ(t.Rows[1].Col, (std::array<double, 6>{2.0, 50.0, 100.0, 3, 0, 0}));
  t.EvtFil().Stream().flush();
  // The header's mass, 50.0, replaces "not known" in evtfil.tmp, next to the row's loading of 2.0.
  EXPECT_NE(h.Read("evtfil.tmp").find("    2   05-Jan-1990-09h00             50.0000              2.0000"),
            std::string::npos)
      << h.Read("evtfil.tmp");
}

// MACRO and drain-flux headers give dates without an hour, and each is taken at 09:00.
TEST(EventTable, MacroAndDrainFluxHeadersApplyAtNine) {
  {
    Harness h(Input("parent.m2z\n", "01-Jan-1990 x 1.0 0.0 100.0\n03-Jan-1990 x 2.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaMACRO;
    h.CopyFixture("parent.m2z");
    fate::EventTable t;
    t.GetEvtTable(h.ctx, HeaderOf(h, "parent.m2z"));
    EXPECT_DOUBLE_EQ(t.Rows[0].Tim, Day(1990, 1, 1, 9));  // 1-Jan-1990
    EXPECT_DOUBLE_EQ(t.Rows[1].Tim, Day(1990, 1, 3, 9));
    // The fourth column is 2 for rows timed by the MACRO header.
    EXPECT_EQ(t.Rows[0].Col[3], 2);
  }
  {
    // For GRULF the input names no coupling file. Both e2w fixtures are copied, and the header of
    // run1_1.e2w gives the date.
    Harness h(Input("", "01-Jan-1990 x 1.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaGRULF;
    h.CopyFixture("run1_1.e2w");
    h.CopyFixture("run1_2.e2w");
    fate::EventTable t;
    t.GetEvtTable(h.ctx, HeaderOf(h, "run1_1.e2w"));
    ASSERT_EQ(t.Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(t.Rows[0].Tim, Day(1990, 1, 1, 9));
    // The drain-flux header adds two columns, 1.5 and 0.2, and the fourth column is 5.
    EXPECT_EQ(t.Rows[0].Col, (std::array<double, 6>{1.0, 0.0, 100.0, 5, 1.5, 0.2}));
    t.EvtFil().Stream().flush();
    // The mass 1.5 in the fifth column is printed as 1500.0000 in evtfil.tmp, i.e. multiplied by
    // 1000.
    EXPECT_NE(h.Read("evtfil.tmp").find("01-Jan-1990-09h00           1500.0000"), std::string::npos);
  }
}

// The header of a coupling file gives the application dates: it replaces
// the date of a row of table Loadings, which must still be a date.
TEST(EventTable, HeaderDateReplacesTheRowDate) {
  {
    Harness h(Input("parent.m2z\n", "01-Jan-1990 x 1.0 0.0 100.0\n04-Jan-1990 x 2.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaMACRO;
    h.CopyFixture("parent.m2z");
    fate::EventTable t;
    t.GetEvtTable(h.ctx, HeaderOf(h, "parent.m2z"));
    EXPECT_DOUBLE_EQ(t.Rows[1].Tim, Day(1990, 1, 3, 9));  // the header's 03-Jan-1990
    EXPECT_EQ(t.Rows[1].Col[0], 2.0);                     // the row's loading
  }
  {
    // Even though the header supplies the dates, 31-Feb-1990 in the row is checked and refused as
    // an illegal date.
    Harness h(Input("parent.m2z\n", "01-Jan-1990 x 1.0 0.0 100.0\n31-Feb-1990 x 2.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaMACRO;
    h.CopyFixture("parent.m2z");
    fate::EventTable t;
    const mu::ErrorRecord e = ErrorOf([&] { t.GetEvtTable(h.ctx, HeaderOf(h, "parent.m2z")); });
    EXPECT_EQ(e.Message1, "The following date is illegal:");
    EXPECT_NE(loadtest::AllLines(e).find("31-Feb-1990"), std::string::npos) << loadtest::AllLines(e);
  }
}

// A loading or an application mass beyond any real application would end
// the run as a success with numbers no field can show: they are refused,
// the largest ones allowed are read.
TEST(EventTable, LoadingsAndApplicationMassesHaveRanges) {
  // Each case spoils the second row's loading and the second header mass. An empty message1 means
  // the table must be read without error.
  const struct {
    const char* what;
    std::string loading;  // of the second row of table Loadings (mg.m-2)
    std::string mass;     // of the second application of the m2z header (g.ha-1)
    std::string message1;  // empty: read
  } cases[] = {
      {"largest loading and mass", "10000.", "99999.", ""},
      {"no loading, no mass", "0.", "0.", ""},
      {"loading of 1e30 mg.m-2", "1e30", "125.0",
       "Loading in table Loadings is outside its range:  0.10000E+31 mg.m-2"},
      {"negative loading", "-1.", "125.0",
       "Loading in table Loadings is outside its range:  -1.0000     mg.m-2"},
      {"mass of 1e308 g.ha-1", "2.0", "1e308",
       "Mass of application  2 in the header of parent.m2z is outside its range: 1e308 g.ha-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(Input("parent.m2z\n",
                    "01-Jan-1990 x 1.0 0.0 100.0\n03-Jan-1990 x " + c.loading + " 0.0 100.0\n"));
    h.optLoa = fate::OptLoaMACRO;
    h.CopyFixture("parent.m2z");
    std::string m2z = h.Read("parent.m2z");
    // The first "125.0" in the fixture is taken as the second application's mass, going by the
    // expected message of the last case.
    m2z.replace(m2z.find("125.0"), 5, c.mass);
    h.Write("parent.m2z", m2z);
    fate::EventTable t;
    // The accepted cases only check that nothing is thrown. Their values are not compared.
    if (c.message1.empty()) {
      EXPECT_NO_THROW(t.GetEvtTable(h.ctx, HeaderOf(h, "parent.m2z")));
      continue;
    }
    const mu::ErrorRecord e = ErrorOf([&] { t.GetEvtTable(h.ctx, HeaderOf(h, "parent.m2z")); });
    EXPECT_EQ(e.Message1, c.message1) << loadtest::AllLines(e);
  }
}

// A bad row of table Loadings or HorizontalProfiles, with the first line of the error it must
// raise.
struct BadTable {
  const char* name;
  std::string loadings;
  std::string profiles;
  std::string message1;
};

class EventTableErrors : public ::testing::TestWithParam<BadTable> {};

// The first call of UpdateEvtLoa reads the tables, so every row error surfaces from it.
TEST_P(EventTableErrors, StopTheRun) {
  Harness h(Input("", GetParam().loadings, GetParam().profiles));
  fate::ApplicationEvents ev(h.ctx);
  const mu::ErrorRecord e = ErrorOf([&] { ev.UpdateEvtLoa(NoHeader()); });
  EXPECT_EQ(e.Message1, GetParam().message1) << loadtest::AllLines(e);
}

// A Loadings row has five words (date, x, loading, start, end). Four or six words, or a
// non-number, give the format message, while a single word is an illegal event. 10-Jan-1990-15:00
// is accepted elsewhere, but 11-Jan-1990-01:00 is outside the period. An end of 100.0 passes but
// 100.5 exceeds the water body.
INSTANTIATE_TEST_SUITE_P(
    Rows, EventTableErrors,
    ::testing::Values(
        BadTable{"FourWords", "02-Jan-1990 x 1.0 0.0\n", "",
                 "Spray  drift loading chosen - format must be: Date Loading Dosage Startdis Enddis"},
        BadTable{"SixWords", "02-Jan-1990 x 1.0 0.0 1.0 2.0\n", "",
                 "Spray  drift loading chosen - format must be: Date Loading Dosage Startdis Enddis"},
        BadTable{"OneWord", "02-Jan-1990\n", "", "Illegal event found in row  1"},
        BadTable{"NotANumber", "02-Jan-1990 x 1.0 zero 100.0\n", "",
                 "Spray  drift loading chosen - format must be: Date Loading Dosage Startdis Enddis"},
        BadTable{"BeforeStart", "31-Dec-1989 x 1.0 0.0 100.0\n", "",
                 "Date of loading is not in simulation period"},
        BadTable{"AfterEnd", "11-Jan-1990-01:00 x 1.0 0.0 100.0\n", "",
                 "Date of loading is not in simulation period"},
        BadTable{"NegativeLoading", "02-Jan-1990 x -1.0 0.0 100.0\n", "",
                 "Loading in table Loadings is outside its range:  -1.0000     mg.m-2"},
        BadTable{"NegativeStart", "02-Jan-1990 x 1.0 -1.0 100.0\n", "",
                 "Distance to stretch of loadings in table Events < 0"},
        BadTable{"EndBeforeStart", "02-Jan-1990 x 1.0 50.0 25.0\n", "",
                 "Distance to end of stretch of loadings in table Events < 50.00"},
        BadTable{"BeyondTheWaterBody", "02-Jan-1990 x 1.0 0.0 100.5\n", "",
                 "End of stretch of loadings in table Events  100.50 m  > length of waterbody"},
        BadTable{"TwoWordProfile", "", "05-Jan-1990 x\n",
                 "Number of words in HorizontalProfiles table must be one"}),
    [](const auto& info) { return std::string(info.param.name); });

// A date word that is not a date, in a table of the input file or in the
// application list of a coupling-file header: the error names the file and
// the line of the word.
struct BadDate {
  // A date word spoilt in a table row or in a coupling-file header, with the place the error must
  // name.
  const char* name;
  // Selects which coupling-file header, if any, supplies the application dates.
  int optLoa;
  std::string loadings, profiles;
  const char* file;         // coupling file to spoil ("" for none)
  std::string from, to;     // the spoilt text
  std::string where;        // expected in the last message line
};

class EventTableDateErrors : public ::testing::TestWithParam<BadDate> {};

TEST_P(EventTableDateErrors, NameTheFileAndTheLine) {
  const BadDate& c = GetParam();
  // GRULF puts no file name in the input. Other options put the file name on the first line, which
  // for drift-only is an empty line.
  Harness h(Input(c.optLoa == fate::OptLoaGRULF ? "" : std::string(c.file) + "\n", c.loadings,
                  c.profiles));
  h.optLoa = c.optLoa;
  std::string file = c.file;
  // The second e2w file is copied unspoilt. The first is written below from its spoilt fixture
  // text.
  if (c.optLoa == fate::OptLoaGRULF) h.CopyFixture("run1_2.e2w");
  if (!file.empty()) {
    std::string text = loadtest::FixtureText(file);
    // Asserting first stops the case before replace would be given npos for a text the fixture
    // lacks.
    ASSERT_NE(text.find(c.from), std::string::npos);
    text.replace(text.find(c.from), c.from.size(), c.to);
    h.Write(file, text);
  }
  fate::EventTable t;
  const mu::ErrorRecord e = ErrorOf([&] {
    t.GetEvtTable(h.ctx, file.empty() ? NoHeader() : HeaderOf(h, file));
  });
  const std::string all = loadtest::AllLines(e);
  // The place is looked for in the last message line: Message3 when it is set, otherwise Message2.
  EXPECT_NE(e.Message3.empty() ? e.Message2.find(c.where) : e.Message3.find(c.where),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("is not a date"), std::string::npos) << all;
  // The message lines must not contain ", and" followed by a line break.
  EXPECT_EQ(all.find(", and\n"), std::string::npos) << all;
}

// Two rows dated 01-Jan-1990, for headers that replace both dates. Each row is 28 characters with
// its newline, so substr(0, 28) keeps the first row only.
const std::string kRow2 = "01-Jan-1990 x 1.0 0.0 100.0\n01-Jan-1990 x 1.0 0.0 100.0\n";

INSTANTIATE_TEST_SUITE_P(
    Words, EventTableDateErrors,
    ::testing::Values(
        // Table rows: line 6 of the input is the first row of table Loadings.
        BadDate{"LoadingsMonth", fate::OptLoaDriftOnly, "02-Jxn-1990 x 1.0 0.0 100.0\n", "", "", "", "",
                "Line 6 of file run1.drq"},
        BadDate{"LoadingsForm", fate::OptLoaDriftOnly, "01-Jan-1990 x 1.0 0.0 100.0\ntomorrow x 1.0 0.0 100.0\n",
                "", "", "", "", "Line 7 of file run1.drq"},
        BadDate{"ProfileDay", fate::OptLoaDriftOnly, "", "31-Feb-1990\n", "", "", "",
                "Line 8 of file run1.drq"},
        // Application lists of the coupling-file headers.
        BadDate{"PrzmHeader", fate::OptLoaPRZM, kRow2, "", "parent.p2q", "5-Jan-1990-09:00",
                "5-Jqn-1990-09:00", "File parent.p2q, line 7"},
        BadDate{"MacroHeader", fate::OptLoaMACRO, kRow2, "", "parent.m2z", "1-Jan-1990",
                "1-Jan-199O", "File parent.m2z, line 5"},
        BadDate{"DrainFluxHeader", fate::OptLoaGRULF, kRow2.substr(0, 28), "", "run1_1.e2w",
                "1        01-Jan-1990", "1        01-Jan-19x0", "File run1_1.e2w, line 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// With daily steps, header times keep their hours. TimEvt is indexed from 1.
TEST(EventTable, DailyStepsKeepTheHourOfAHeaderDate) {
  Harness h(Input("parent.p2q\n", "01-Jan-1990 x 1.0 0.0 100.0\n05-Jan-1990 x 1.0 0.0 100.0\n"));
  h.optLoa = fate::OptLoaPRZM;
  h.delTim = 1.0;
  h.CopyFixture("parent.p2q");
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(HeaderOf(h, "parent.p2q"));
  // 01-Jan-1990-02:00 and 5-Jan-1990-09:00: hours, not hours times the step.
  EXPECT_DOUBLE_EQ(ev.TimEvt(1), Day(1990, 1, 1, 2));
  EXPECT_DOUBLE_EQ(ev.TimEvt(2), Day(1990, 1, 5, 9));
  // Each is applied at the end of its day.
  for (int day = 2; day <= 6; ++day) {
    // The flags are cleared by the test before each call, so each check sees only what that call
    // set.
    ev.FlgEvtCof = ev.FlgEvtSol = false;
    h.timWat = Day(1990, 1, day);
    ev.UpdateEvtLoa(HeaderOf(h, "parent.p2q"));
    // 01-Jan-02:00 is applied in the step ending 02-Jan and 05-Jan-09:00 in the step ending
    // 06-Jan. Steps ending 03, 04 and 05-Jan apply nothing.
    EXPECT_EQ(ev.FlgEvtCof, day == 2 || day == 6) << day;
  }
  EXPECT_EQ(ev.NumEvtCur(), 2);
}

TEST(EventTable, LastSimulatedDayAfterMidnightIsAccepted) {
  // Rows need not be in date order. The row on the last simulated day, after midnight, is
  // accepted.
  Harness h(Input("", "10-Jan-1990-15:00 x 1.0 0.0 100.0\n01-Jan-1990 x 1.0 0.0 100.0\n"));
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumRows(), 2);
  // The application at the start is due at the first call.
  EXPECT_EQ(ev.NumEvtCur(), 2);
  EXPECT_TRUE(ev.FlgEvtCof);
}

// The p2q fixture's header lists two applications, so one row in table Loadings is too few.
TEST(EventTable, HeaderErrors) {
  {  // more applications in the header than rows in table Loadings
    Harness h(Input("parent.p2q\n", "01-Jan-1990 x 1.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaPRZM;
    h.CopyFixture("parent.p2q");
    fate::EventTable t;
    const mu::ErrorRecord e = ErrorOf([&] { t.GetEvtTable(h.ctx, HeaderOf(h, "parent.p2q")); });
    EXPECT_EQ(e.Message1, "Number of applications in drq and lateral entry file must be equal");
  }
  {  // dates out of order
    Harness h(Input("parent.p2q\n", "01-Jan-1990 x 1.0 0.0 100.0\n01-Jan-1990 x 1.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaPRZM;
    std::string text = loadtest::FixtureText("parent.p2q");
    text.replace(text.find("5-Jan-1990-09:00"), 16, "1-Jan-1990-01:00");
    h.Write("parent.p2q", text);
    fate::EventTable t;
    const mu::ErrorRecord e = ErrorOf([&] { t.GetEvtTable(h.ctx, HeaderOf(h, "parent.p2q")); });
    EXPECT_EQ(e.Message1, "Loading dates must be sequential");
    EXPECT_EQ(e.Message2, "Last row read is  2 (in header of *.p2q file)");
    EXPECT_NE(e.Message3.find("parent.p2q, line 7"), std::string::npos) << e.Message3;
  }
  {  // fewer application lines than the count
    Harness h(Input("parent.p2q\n", "01-Jan-1990 x 1.0 0.0 100.0\n01-Jan-1990 x 1.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaPRZM;
    std::string text = loadtest::FixtureText("parent.p2q");
    text.erase(text.find("# 2 5-Jan-1990-09:00 50.0\n"), 26);
    h.Write("parent.p2q", text);
    fate::EventTable t;
    const mu::ErrorRecord e = ErrorOf([&] { t.GetEvtTable(h.ctx, HeaderOf(h, "parent.p2q")); });
    EXPECT_EQ(e.Message1, "Fatal while reading application  2 in the header of parent.p2q");
    EXPECT_NE(e.Message3.find("File parent.p2q, line 7: expected"), std::string::npos)
        << loadtest::AllLines(e);
  }
  {  // a header without its count line
    Harness h(Input("parent.p2q\n", "01-Jan-1990 x 1.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaPRZM;
    h.Write("parent.p2q", "*  Chemical: Parent\n01-Jan-1990-01:00 0 0 0 0 0\n");
    fate::EventTable t;
    const mu::ErrorRecord e = ErrorOf([&] { t.GetEvtTable(h.ctx, HeaderOf(h, "parent.p2q")); });
    EXPECT_NE(e.Message1.find("number of applications in parent.p2q"), std::string::npos);
    EXPECT_NE(e.Message2.find("File parent.p2q, line 2"), std::string::npos) << loadtest::AllLines(e);
  }
}

// ---------------------------------------------------------------- the loadings step

TEST(LoadingsStep, EventsAreAppliedAtTheEndOfTheirLoopStep) {
  // h.wid lists widths from index 0, and only the values from index 1 (1 to 4) enter the averages
  // checked below.
  Harness h(Input("", "02-Jan-1990 x 1.0 0.0 100.0\n03-Jan-1990-12:00 x 2.0 25.0 50.0\n"));
  h.wid = {0.0, 1.0, 2.0, 3.0, 4.0};
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  // The first call at the start of the run applies nothing, because the first row is dated
  // 02-Jan-1990.
  EXPECT_EQ(ev.NumEvtCur(), 0);
  EXPECT_FALSE(ev.FlgEvtCof);

  h.timWat = Day(1990, 1, 2);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 1);
  EXPECT_TRUE(ev.FlgEvtCof && ev.FlgEvtSol);
  // A stretch of 0 to 100 m covers all segments, giving an average width of (1 + 2 + 3 + 4) / 4 =
  // 2.5. The same value is written to the harness's widAvg.
  EXPECT_DOUBLE_EQ(ev.WidWatSurAvgLoa(), 2.5);
  EXPECT_DOUBLE_EQ(h.widAvg, 2.5);
  // The loading in mg.m-2 times 0.001 times the average width: 1.0 × 0.001 × 2.5 = 0.0025.
  EXPECT_DOUBLE_EQ(ev.AmaLoaDrfWatLay(), 0.001 * 2.5);
  EXPECT_NE(h.log.str().find("Loading on the waterbody at 02-Jan-1990\n"), std::string::npos);
  EXPECT_NE(h.log.str().find("Cumulative substance input from spray drift is 1.000 mg/m2"),
            std::string::npos);

  ev.FlgEvtCof = ev.FlgEvtSol = false;
  h.timWat = Day(1990, 1, 3, 12);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 2);
  EXPECT_DOUBLE_EQ(ev.StaDstLoa(), 25.0);
  // The stretch 25 to 50 m covers only segment 2 of the harness's water body, so its width, 2.0,
  // is the average.
  EXPECT_DOUBLE_EQ(ev.WidWatSurAvgLoa(), 2.0);  // segment 2 only
  // AmaLoaDrfWatLay accumulates: 0.0025 from the first event plus 2.0 × 0.001 × 2.0.
  EXPECT_DOUBLE_EQ(ev.AmaLoaDrfWatLay(), 0.0025 + 0.002 * 2.0);

  // An hour after the last event nothing is applied and the flag stays cleared.
  ev.FlgEvtCof = false;
  h.timWat = Day(1990, 1, 3, 13);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_FALSE(ev.FlgEvtCof);
}

TEST(LoadingsStep, DailyStepsApplyAnEventOfTheDayAtItsEnd) {
  // With daily steps, an event at 09:00 on 01-Jan is not applied at the start. It is applied in
  // the step ending 02-Jan-1990.
  Harness h(Input("", "01-Jan-1990-09:00 x 1.0 0.0 100.0\n"));
  h.delTim = 1.0;
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 0);
  h.timWat = Day(1990, 1, 2);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 1);
  ev.FlgEvtCof = false;
  h.timWat = Day(1990, 1, 3);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_FALSE(ev.FlgEvtCof);
}

// Both rows dated 02-Jan-1990 are applied in one call. NumEvtCur then stands at 2 and EndDstLoa is
// that of the second row.
TEST(LoadingsStep, TwoRowsAtOneTimeBothLoad) {
  Harness h(Input("", "02-Jan-1990 x 1.0 0.0 100.0\n02-Jan-1990 x 3.0 0.0 25.0\n"));
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  h.timWat = Day(1990, 1, 2);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 2);
  EXPECT_DOUBLE_EQ(ev.EndDstLoa(), 25.0);
  // The expectation is both loadings together, 4.0 mg.m-2 × 0.001, times 1.5. The log's cumulative
  // input likewise reads 4.000.
  EXPECT_DOUBLE_EQ(ev.AmaLoaDrfWatLay(), 0.004 * 1.5);
  EXPECT_NE(h.log.str().find("spray drift is 4.000 mg/m2"), std::string::npos);
}

// A long table listed latest first, with print dates among the
// applications: stepping hour by hour, every application loads once, in the
// step that ends at its time (its start distance tells which), and every
// print date raises the profile flag while it is the next print time.
TEST(LoadingsStep, ManyRowsInAnyOrderEachLoadInTheStepOfTheirTime) {
  // 110 applications, app k on day of year k + 1, so the last falls on day 111.
  constexpr int kApps = 110;  // one a day, from 02-Jan-1990 on
  // Turns a day of 1990, from January to April, into a date word. For example, day 111 minus 31,
  // 28 and 31 gives 21-Apr-1990.
  const auto dateText = [](int dayOfYear, int hour) {
    static constexpr std::array<int, 4> kLength = {31, 28, 31, 30};
    static constexpr std::array<const char*, 4> kName = {"Jan", "Feb", "Mar", "Apr"};
    std::size_t m = 0;
    while (dayOfYear > kLength[m]) dayOfYear -= kLength[m++];
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%s-1990-%02d:00", dayOfYear, kName[m], hour);
    return std::string(buf);
  };
  // Spreads the hours over the day, e.g. app 5 at (7 × 5) % 24 = 11.
  const auto hourOf = [](int app) { return (7 * app) % 24; };
  std::string loadings;
  // Rows are written latest first. The start distance 0.5 × app tells afterwards which application
  // loaded.
  for (int app = kApps; app >= 1; --app)
    loadings += dateText(app + 1, hourOf(app)) + " x 1.0 " + std::to_string(0.5 * app) + " 100.0\n";
  Harness h(Input("", loadings, "10-Jan-1990\n20-Feb-1990\n30-Mar-1990\n"));
  h.timEnd = Day(1990, 5, 1);
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  // 110 application rows plus the three print dates.
  ASSERT_EQ(ev.NumRows(), kApps + 3);

  std::vector<std::pair<int, double>> loaded;  // (step, start distance)
  int profileSteps = 0;
  // Hourly steps up to 112 days after 01-Jan, past the last application on day 111.
  for (int step = 1; step <= 24 * (kApps + 2); ++step) {
    ev.FlgEvtCof = ev.FlgPrnProfiles = false;
    h.timWat = Day(1990, 1, 1) + step / 24.0;
    // Integer division makes timPrn the next whole day. Steps 192 to 215 have timPrn at 10-Jan, so
    // each print date is next for 24 steps, giving 3 × 24 in all.
    h.timPrn = Day(1990, 1, 1) + (step / 24 + 1);
    ev.UpdateEvtLoa(NoHeader());
    if (ev.FlgEvtCof) loaded.emplace_back(step, ev.StaDstLoa());
    if (ev.FlgPrnProfiles) ++profileSteps;
  }
  ASSERT_EQ(loaded.size(), static_cast<std::size_t>(kApps));
  for (int app = 1; app <= kApps; ++app) {
    // Application `app` at its hour of day app + 1 (01-Jan-1990 is day 1).
    const std::pair<int, double> expected{24 * app + hourOf(app), 0.5 * app};
    EXPECT_EQ(loaded[static_cast<std::size_t>(app - 1)], expected) << app;
  }
  EXPECT_EQ(profileSteps, 3 * 24);
  // 110 loadings of 1.0 mg.m-2 each, times 0.001 and a width of 1.5.
  EXPECT_DOUBLE_EQ(ev.AmaLoaDrfWatLay(), 0.001 * kApps * 1.5);
}

// The profile flag rises when the print time reaches the profile date. No loading is applied, yet
// NumEvtCur moves to the profile row.
TEST(LoadingsStep, ProfileDatesFollowTheNextPrintTime) {
  Harness h(Input("", "", "03-Jan-1990\n"));
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_FALSE(ev.FlgPrnProfiles);
  h.timPrn = Day(1990, 1, 3);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_TRUE(ev.FlgPrnProfiles);
  EXPECT_FALSE(ev.FlgEvtCof);
  EXPECT_EQ(ev.NumEvtCur(), 1);
  EXPECT_DOUBLE_EQ(ev.AmaLoaDrfWatLay(), 0.0);
}

// With h.nl set, FlgAppNL stays up through 23:00 of the application day.
TEST(LoadingsStep, NlApplicationsRunTheirDepositionFor24Hours) {
  Harness h(Input("", "02-Jan-1990 x 1.0 0.0 100.0\n03-Jan-1990 x 1.0 0.0 100.0\n"
                      "03-Jan-1990-20:00 x 1.0 0.0 100.0\n"));
  h.nl = true;
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  h.timWat = Day(1990, 1, 2);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_TRUE(ev.FlgAppNL);
  h.timWat = Day(1990, 1, 2, 23);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_TRUE(ev.FlgAppNL);
  // An application exactly 24 hours after the previous one is accepted and becomes TimAppPrev.
  h.timWat = Day(1990, 1, 3);  // the next application, 24 hours later
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_TRUE(ev.FlgAppNL);
  EXPECT_DOUBLE_EQ(ev.TimAppPrev(), Day(1990, 1, 3));
  // 03-Jan-20:00 is only 20 hours after 03-Jan-00:00, so row 3 stops the run.
  h.timWat = Day(1990, 1, 3, 20);
  const mu::ErrorRecord e = ErrorOf([&] { ev.UpdateEvtLoa(NoHeader()); });
  EXPECT_EQ(e.Message1, "Time interval between applications < 24 h");
  EXPECT_EQ(e.Message2, "Event number (row) =  3");
}

// The deposition that follows an NL application, with the dose and the
// deposition of the drain-flux header: whether the loop step is an hour or a
// day, the flux runs for one day after the application, so the water
// surface receives the class's share of the dose (0.221 % at 1 m from the
// field for a vapour pressure from 1e-4 to 0.005 Pa).
double DepositionAfterNlApplication(double delTim, int& stepsWithDeposition) {
  // Runs four days in steps of delTim days. It returns the deposition summed over the steps while
  // FlgAppNL is up, and counts those steps.
  Harness h(Input("", "01-Jan-1990 x 1.0 0.0 100.0\n"));
  h.optLoa = fate::OptLoaGRULF;
  h.nl = true;
  h.delTim = delTim;
  h.CopyFixture("run1_1.e2w");
  h.CopyFixture("run1_2.e2w");
  fate::ApplicationEvents ev(h.ctx);
  fate::AtmosphericDeposition atm(h.dims);
  ev.UpdateEvtLoa(HeaderOf(h, "run1_1.e2w"));
  double deposited = 0.0;  // g.m-2
  stepsWithDeposition = 0;
  // 96 steps when the step is an hour, 4 when it is a day.
  const int steps = static_cast<int>(std::lround(4.0 / delTim));
  for (int k = 1; k <= steps; ++k) {
    // The flux is computed from the dose and deposition of the last application before time moves
    // on. The step that ends at the time is then the step that received it.
    if (ev.FlgAppNL) {
      atm.CalcFlmAtmDep(*h.kw, 1e-3, 0.0, 293.15, ev.DosApp(), ev.DepApp(), 1.0);
      // Every segment gets the flux of segment 1 for compound 1, and compound 2 gets none.
      for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(atm.FlmAtmDep.Get(j, 1), atm.FlmAtmDep.Get(1, 1));
      EXPECT_DOUBLE_EQ(atm.FlmAtmDep.Get(1, 2), 0.0);
      // The flux times the step in seconds (delTim in days × 86400) adds its g.m-2 for the step.
      deposited += atm.FlmAtmDep.Get(1, 1) * delTim * 86400.0;
      ++stepsWithDeposition;
    }
    h.timWat = h.timStart + k * delTim;
    ev.UpdateEvtLoa(HeaderOf(h, "run1_1.e2w"));
  }
  // 1.5 kg.ha-1 and 0.2 from the header.
  EXPECT_DOUBLE_EQ(ev.DosApp(), 0.15);
  EXPECT_DOUBLE_EQ(ev.DepApp(), 0.2);
  EXPECT_FALSE(ev.FlgAppNL);
  return deposited;
}

TEST(LoadingsStep, NlApplicationDepositsItsShareOfTheDoseInOneDay) {
  int hourly = 0, daily = 0;
  // 0.15 × 0.00221 = 3.315e-4 g.m-2, whether reached in 24 hourly steps or in one daily step.
  EXPECT_NEAR(DepositionAfterNlApplication(1.0 / 24.0, hourly), 0.15 * 0.00221, 1e-15);
  EXPECT_EQ(hourly, 24);
  EXPECT_NEAR(DepositionAfterNlApplication(1.0, daily), 0.15 * 0.00221, 1e-15);
  EXPECT_EQ(daily, 1);
}

TEST(LoadingsStep, NlApplicationAtTheStartKeepsItsDeposition) {
  Harness h(Input("", "01-Jan-1990 x 1.0 0.0 100.0\n"));
  h.nl = true;
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());  // due at the start of the simulation
  EXPECT_TRUE(ev.FlgAppNL);
  // The flag is checked before each of 24 hourly calls. It holds until time reaches one full day
  // after the start, and that call clears it.
  for (int k = 1; k <= 24; ++k) {
    EXPECT_TRUE(ev.FlgAppNL) << k;
    h.timWat = h.timStart + k / 24.0;
    ev.UpdateEvtLoa(NoHeader());
  }
  EXPECT_FALSE(ev.FlgAppNL);
}

TEST(LoadingsStep, CumulativeInputText) {
  // Decimals shrink as the value grows: 0.000500, 0.0500 and 12.500. Zero prints as "0".
  EXPECT_EQ(fate::CumulativeInputText(0.0), "0");
  EXPECT_EQ(fate::CumulativeInputText(5e-5), "< 1e-7");
  EXPECT_EQ(fate::CumulativeInputText(5e-4), "0.000500");
  EXPECT_EQ(fate::CumulativeInputText(0.05), "0.0500");
  EXPECT_EQ(fate::CumulativeInputText(12.5), "12.500");
}

// Boundary i of the four segments is x[i]. StretchSegments returns the first and last segment the
// stretch covers.
TEST(LoadingsStep, StretchSegments) {
  const std::vector<double> x{0, 25, 50, 75, 100};
  auto xb = [&](int i) { return x[static_cast<std::size_t>(i)]; };
  auto s = fate::StretchSegments(xb, 4, 0.0, 100.0);
  EXPECT_EQ(s.First, 1);
  EXPECT_EQ(s.Last, 4);
  // A stretch that starts or ends on a boundary does not take in the neighbouring segment.
  s = fate::StretchSegments(xb, 4, 25.0, 50.0);  // starts and ends on boundaries
  EXPECT_EQ(s.First, 2);
  EXPECT_EQ(s.Last, 2);
  // 30 to 60 m reaches into segment 2 (25 to 50) and segment 3 (50 to 75).
  s = fate::StretchSegments(xb, 4, 30.0, 60.0);
  EXPECT_EQ(s.First, 2);
  EXPECT_EQ(s.Last, 3);
  // A stretch of zero length at the far end covers no segment, shown by First being greater than
  // Last.
  s = fate::StretchSegments(xb, 4, 100.0, 100.0);
  EXPECT_GT(s.First, s.Last);
}

}  // namespace
