// The event table and the loadings step: application times from table
// Loadings or from the headers of the coupling files, the checks of the
// rows, evtfil.tmp and the events applied when they are due.
#include <gtest/gtest.h>

#include "fate/loadings/application_events.h"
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
  return [&h, name](fate::CouplingFile& f) {
    if (h.optLoa == fate::OptLoaGRULF) {
      fate::LateralEntries lat(h.ctx);
      fate::GrulfFiles(h.ctx, lat).OpenGRULFFile(13);
    }
    f.Open(h.dir / name, name, "test");
  };
}

std::function<void(fate::CouplingFile&)> NoHeader() {
  return [](fate::CouplingFile&) { FAIL() << "no header expected"; };
}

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
  EXPECT_EQ(t.Rows[1].Col, (std::array<double, 6>{2.5, 25.0, 50.0, 1, 0, 0}));
  EXPECT_EQ(t.Rows[2].Col, (std::array<double, 6>{0, 0, 0, 4, 0, 0}));
  EXPECT_DOUBLE_EQ(t.Rows[2].Tim, Day(1990, 1, 5));
  t.EvtFil().Stream().flush();
  EXPECT_EQ(h.Read("evtfil.tmp"),
            "* Appl.No  Date/Hour              Mass (g ai.ha-1)    Areic mean deposition (mg.m-2)\n"
            "    1   02-Jan-1990                 not known              1.0000\n"
            "    2   03-Jan-1990-12h00           not known              2.5000\n");
  const std::string log = h.log.str();
  EXPECT_NE(log.find("Event table :"), std::string::npos);
  EXPECT_NE(log.find("* Loading on the waterbody at 02-Jan-1990; loading =     1.0000 mg.m-2"),
            std::string::npos);
  EXPECT_NE(log.find("05-Jan-1990      0.0000E+00      0.0000E+00      0.0000E+00      4.0000E+00"),
            std::string::npos)
      << log;
}

TEST(EventTable, EmptyTablesGiveNoEvents) {
  Harness h(Input("", ""));
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumRows(), 0);
  EXPECT_EQ(ev.NumEvtCur(), 0);
  EXPECT_FALSE(ev.FlgEvtCof || ev.FlgEvtSol || ev.FlgPrnProfiles || ev.FlgAppNL);
  EXPECT_DOUBLE_EQ(ev.TimEvt(1), 0.0);
}

TEST(EventTable, PrzmHeaderGivesTheTimesWithTheirHour) {
  Harness h(Input("parent.p2q\n", "01-Jan-1990 x 1.0 0.0 100.0\n01-Jan-1990 x 2.0 50.0 100.0\n"));
  h.optLoa = fate::OptLoaPRZM;
  h.CopyFixture("parent.p2q");
  fate::EventTable t;
  t.GetEvtTable(h.ctx, HeaderOf(h, "parent.p2q"));
  ASSERT_EQ(t.Rows.size(), 2u);
  EXPECT_DOUBLE_EQ(t.Rows[0].Tim, Day(1990, 1, 1, 2));
  EXPECT_DOUBLE_EQ(t.Rows[1].Tim, Day(1990, 1, 5, 9));  // 5-Jan-1990-09:00
  EXPECT_EQ(t.Rows[1].Col, (std::array<double, 6>{2.0, 50.0, 100.0, 3, 0, 0}));
  t.EvtFil().Stream().flush();
  EXPECT_NE(h.Read("evtfil.tmp").find("    2   05-Jan-1990-09h00             50.0000              2.0000"),
            std::string::npos)
      << h.Read("evtfil.tmp");
}

TEST(EventTable, MacroAndDrainFluxHeadersApplyAtNine) {
  {
    Harness h(Input("parent.m2z\n", "01-Jan-1990 x 1.0 0.0 100.0\n01-Jan-1990 x 2.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaMACRO;
    h.CopyFixture("parent.m2z");
    fate::EventTable t;
    t.GetEvtTable(h.ctx, HeaderOf(h, "parent.m2z"));
    EXPECT_DOUBLE_EQ(t.Rows[0].Tim, Day(1990, 1, 1, 9));  // 1-Jan-1990
    EXPECT_DOUBLE_EQ(t.Rows[1].Tim, Day(1990, 1, 3, 9));
    EXPECT_EQ(t.Rows[0].Col[3], 2);
  }
  {
    Harness h(Input("", "01-Jan-1990 x 1.0 0.0 100.0\n"));
    h.optLoa = fate::OptLoaGRULF;
    h.CopyFixture("run1_1.e2w");
    h.CopyFixture("run1_2.e2w");
    fate::EventTable t;
    t.GetEvtTable(h.ctx, HeaderOf(h, "run1_1.e2w"));
    ASSERT_EQ(t.Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(t.Rows[0].Tim, Day(1990, 1, 1, 9));
    EXPECT_EQ(t.Rows[0].Col, (std::array<double, 6>{1.0, 0.0, 100.0, 5, 1.5, 0.2}));
    t.EvtFil().Stream().flush();
    EXPECT_NE(h.Read("evtfil.tmp").find("01-Jan-1990-09h00           1500.0000"), std::string::npos);
  }
}

struct BadTable {
  const char* name;
  std::string loadings;
  std::string profiles;
  std::string message1;
};

class EventTableErrors : public ::testing::TestWithParam<BadTable> {};

TEST_P(EventTableErrors, StopTheRun) {
  Harness h(Input("", GetParam().loadings, GetParam().profiles));
  fate::ApplicationEvents ev(h.ctx);
  const mu::ErrorRecord e = ErrorOf([&] { ev.UpdateEvtLoa(NoHeader()); });
  EXPECT_EQ(e.Message1, GetParam().message1) << loadtest::AllLines(e);
}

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
                 "Loading in table Events < 0"},
        BadTable{"NegativeStart", "02-Jan-1990 x 1.0 -1.0 100.0\n", "",
                 "Distance to stretch of loadings in table Events < 0"},
        BadTable{"EndBeforeStart", "02-Jan-1990 x 1.0 50.0 25.0\n", "",
                 "Distance to end of stretch of loadings in table Events < 50.00"},
        BadTable{"BeyondTheWaterBody", "02-Jan-1990 x 1.0 0.0 100.5\n", "",
                 "End of stretch of loadings in table Events  100.50 m  > length of waterbody"},
        BadTable{"TwoWordProfile", "", "05-Jan-1990 x\n",
                 "Number of words in HorizontalProfiles table must be one"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventTable, LastSimulatedDayAfterMidnightIsAccepted) {
  Harness h(Input("", "10-Jan-1990-15:00 x 1.0 0.0 100.0\n01-Jan-1990 x 1.0 0.0 100.0\n"));
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumRows(), 2);
  // The application at the start is due at the first call.
  EXPECT_EQ(ev.NumEvtCur(), 2);
  EXPECT_TRUE(ev.FlgEvtCof);
}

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
  Harness h(Input("", "02-Jan-1990 x 1.0 0.0 100.0\n03-Jan-1990-12:00 x 2.0 25.0 50.0\n"));
  h.wid = {0.0, 1.0, 2.0, 3.0, 4.0};
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 0);
  EXPECT_FALSE(ev.FlgEvtCof);

  h.timWat = Day(1990, 1, 2);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 1);
  EXPECT_TRUE(ev.FlgEvtCof && ev.FlgEvtSol);
  EXPECT_DOUBLE_EQ(ev.WidWatSurAvgLoa(), 2.5);
  EXPECT_DOUBLE_EQ(h.widAvg, 2.5);
  EXPECT_DOUBLE_EQ(ev.AmaLoaDrfWatLay(), 0.001 * 2.5);
  EXPECT_NE(h.log.str().find("Loading on the waterbody at 02-Jan-1990\n"), std::string::npos);
  EXPECT_NE(h.log.str().find("Cumulative substance input from spray drift is 1.000 mg/m2"),
            std::string::npos);

  ev.FlgEvtCof = ev.FlgEvtSol = false;
  h.timWat = Day(1990, 1, 3, 12);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 2);
  EXPECT_DOUBLE_EQ(ev.StaDstLoa(), 25.0);
  EXPECT_DOUBLE_EQ(ev.WidWatSurAvgLoa(), 2.0);  // segment 2 only
  EXPECT_DOUBLE_EQ(ev.AmaLoaDrfWatLay(), 0.0025 + 0.002 * 2.0);

  ev.FlgEvtCof = false;
  h.timWat = Day(1990, 1, 3, 13);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_FALSE(ev.FlgEvtCof);
}

TEST(LoadingsStep, DailyStepsApplyAnEventOfTheDayAtItsEnd) {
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

TEST(LoadingsStep, TwoRowsAtOneTimeBothLoad) {
  Harness h(Input("", "02-Jan-1990 x 1.0 0.0 100.0\n02-Jan-1990 x 3.0 0.0 25.0\n"));
  fate::ApplicationEvents ev(h.ctx);
  ev.UpdateEvtLoa(NoHeader());
  h.timWat = Day(1990, 1, 2);
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_EQ(ev.NumEvtCur(), 2);
  EXPECT_DOUBLE_EQ(ev.EndDstLoa(), 25.0);
  EXPECT_DOUBLE_EQ(ev.AmaLoaDrfWatLay(), 0.004 * 1.5);
  EXPECT_NE(h.log.str().find("spray drift is 4.000 mg/m2"), std::string::npos);
}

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
  h.timWat = Day(1990, 1, 3);  // the next application, 24 hours later
  ev.UpdateEvtLoa(NoHeader());
  EXPECT_TRUE(ev.FlgAppNL);
  EXPECT_DOUBLE_EQ(ev.TimAppPrev(), Day(1990, 1, 3));
  h.timWat = Day(1990, 1, 3, 20);
  const mu::ErrorRecord e = ErrorOf([&] { ev.UpdateEvtLoa(NoHeader()); });
  EXPECT_EQ(e.Message1, "Time interval between applications < 24 h");
  EXPECT_EQ(e.Message2, "Event number (row) =  3");
}

TEST(LoadingsStep, CumulativeInputText) {
  EXPECT_EQ(fate::CumulativeInputText(0.0), "0");
  EXPECT_EQ(fate::CumulativeInputText(5e-5), "< 1e-7");
  EXPECT_EQ(fate::CumulativeInputText(5e-4), "0.000500");
  EXPECT_EQ(fate::CumulativeInputText(0.05), "0.0500");
  EXPECT_EQ(fate::CumulativeInputText(12.5), "12.500");
}

TEST(LoadingsStep, StretchSegments) {
  const std::vector<double> x{0, 25, 50, 75, 100};
  auto xb = [&](int i) { return x[static_cast<std::size_t>(i)]; };
  auto s = fate::StretchSegments(xb, 4, 0.0, 100.0);
  EXPECT_EQ(s.First, 1);
  EXPECT_EQ(s.Last, 4);
  s = fate::StretchSegments(xb, 4, 25.0, 50.0);  // starts and ends on boundaries
  EXPECT_EQ(s.First, 2);
  EXPECT_EQ(s.Last, 2);
  s = fate::StretchSegments(xb, 4, 30.0, 60.0);
  EXPECT_EQ(s.First, 2);
  EXPECT_EQ(s.Last, 3);
  s = fate::StretchSegments(xb, 4, 100.0, 100.0);
  EXPECT_GT(s.First, s.Last);
}

}  // namespace
