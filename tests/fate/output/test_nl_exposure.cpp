// Exposure assessment of the NL and KIV editions: table Targets, the stretch
// mean, the time-weighted averages of the targets and the exposure tables.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/output/nl_exposure.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"
#include "tests/support/scratch.h"
#include "tests/support/case_name.h"

namespace fate {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

mu::KeywordFile Input(const std::string& text) {
  return mu::KeywordFile("run.drq", text, mu::Profile::FateModel());
}

const std::string kTwoTargets =
    "* targets\n"
    "table Targets\n"
    "Acute_TWA_long 1 01-Mar-2003 01-Apr\n"
    "Chronic 2.5E1 15-Jan 31-Dec\n"
    "end_table\n";

TEST(Targets, TwoRowsAreListedInTheScratchFileAndTheLog) {
  auto in = Input(kTwoTargets);
  std::ostringstream log, tgt;
  const auto t = ReadTargets(in, log, tgt);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].Name, "Acute_TWA_lo");  // 12 characters kept
  EXPECT_DOUBLE_EQ(t[0].Period, 1.0);
  EXPECT_DOUBLE_EQ(t[1].Period, 25.0);
  const auto f = Lines(tgt.str());
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0], "* Targets:");
  EXPECT_EQ(f[1],
            "* Acute_TWA_lo TWA period:   1.0 d Time window Start date:  01-Mar  End date:  01-Apr");
  EXPECT_EQ(f[1].size(), 85u);
  EXPECT_EQ(f[3], "");
  EXPECT_EQ(f[6], "* " + std::string(90, '-'));
  const auto l = Lines(log.str());
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[1], "Target table :");
  EXPECT_EQ(l[3],
            "* Target:Chronic     , Period:  25.0 dTime window Start date:   15-Jan  End date:   31-Dec");
  EXPECT_EQ(l[3].size(), 90u);
}

struct BadTable {
  const char* Rows;
  const char* Message;
};

class BadTargets : public ::testing::TestWithParam<BadTable> {};

TEST_P(BadTargets, AreInputErrors) {
  auto in = Input(std::string("table Targets\n") + GetParam().Rows + "end_table\n");
  std::ostringstream log, tgt;
  const auto err = testsupport::ErrorOf([&] { ReadTargets(in, log, tgt); });
  EXPECT_EQ(err.RoutineName, "GetTgtTable");
  EXPECT_NE((err.Message1 + err.Message2).find(GetParam().Message), std::string::npos)
      << err.Message1 << " / " << err.Message2;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTargets,
    ::testing::Values(
        BadTable{"* comment\n", "format must be: Target Period Start date End date"},
        BadTable{"T1 1 01-Mar\n", "format must be: Target Period Start date End date"},
        BadTable{"T1 0 01-Mar 01-Apr\n", "must be greater than 0 d"},
        BadTable{"T1 -2 01-Mar 01-Apr\n", "must be greater than 0 d"},
        BadTable{"T1 one 01-Mar 01-Apr\n", "is not a number of days"},
        BadTable{"Target_name_of_20_ch 1 01-Mar 01-Apr\n", "longer than 17 characters"},
        BadTable{"", "holds no targets"}),
    [](const auto& info) { return testsupport::CaseName(info.param.Rows); });

TEST(StretchMean, WeighsTheSegmentsByTheirVolume) {
  // Element 0 unused; segments 1..3.
  const std::vector<double> c = {0.0, 1.0, 2.0, 4.0};
  const std::vector<double> area = {0.0, 1.0, 1.0, 2.0};
  const std::vector<double> len = {0.0, 10.0, 10.0, 10.0};
  EXPECT_DOUBLE_EQ(StretchMean(c, area, len, 2, 3), (2.0 * 10 + 4.0 * 20) / 30.0);
  EXPECT_DOUBLE_EQ(StretchMean(c, area, len, 1, 2), 1.5);  // equal segments: plain mean
  EXPECT_DOUBLE_EQ(StretchMean(c, area, len, 1, 1), 1.0);
}

std::vector<ExposureTarget> Periods(std::initializer_list<double> p) {
  std::vector<ExposureTarget> t;
  for (double d : p) t.push_back({"T", d, 0.0, 0.0});
  return t;
}

// A constant stretch mean c from the start: after k loop steps of length
// dt the integral is c k dt.
TEST(TwaHistory, ConstantConcentrationFillsTheWindowsHourByHour) {
  const double c = 0.002;
  TwaHistory h(Periods({1.0, 2.0}), 1, 1.0 / 24.0);
  EXPECT_EQ(h.Size(), 49);
  for (int k = 1; k <= 60; ++k) {
    const auto& twa = h.Push(1, c * k / 24.0);
    EXPECT_NEAR(twa[0], k < 24 ? c * k / 24.0 : c, 1e-15) << k;
    EXPECT_NEAR(twa[1], k < 48 ? c * k / 48.0 : c, 1e-15) << k;
  }
}

TEST(TwaHistory, WindowOfAFractionalPeriodHoldsWholeSteps) {
  TwaHistory h(Periods({1.0, 25.0 / 24.0, 0.52}), 2, 1.0 / 24.0);
  EXPECT_EQ(h.WindowSteps(1), 25);
  EXPECT_EQ(h.WindowSteps(2), 12);
  EXPECT_EQ(h.Size(), 26);
  const double c = 1.0;
  std::vector<double> last;
  for (int k = 1; k <= 30; ++k) last = h.Push(2, c * k / 24.0);
  // 12 hours of c divided by 0.52 d.
  EXPECT_NEAR(last[2], c * 12.0 / 24.0 / 0.52, 1e-12);
}

TEST(TwaHistory, DailyStepsMakeWindowsOfDays) {
  TwaHistory h(Periods({1.0, 7.0}), 1, 1.0);
  EXPECT_EQ(h.WindowSteps(0), 1);
  EXPECT_EQ(h.WindowSteps(1), 7);
  std::vector<double> last;
  for (int k = 1; k <= 10; ++k) last = h.Push(1, 3.0 * k);
  EXPECT_DOUBLE_EQ(last[0], 3.0);
  EXPECT_DOUBLE_EQ(last[1], 3.0);
}

TEST(Expcon, RowsWithMoreThanTenTargetsContinueOnTheNextLine) {
  const std::vector<double> twa(12, 0.5);
  const std::string row = ExpconRow(1.0 / 24.0, DayToDateStr(29219.0 + 1.0 / 24.0).Str(), 1.0, twa);
  const auto lines = Lines(row);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 41), "    0.042 01-Jan-1980-01h00     1.000    ");
  EXPECT_EQ(lines[1].size(), 26u);  // two values of 13 columns
}

// Rows of two years, hourly around the turn of the year and in March.
std::string TwoYearsOfRows(double timStart, const std::vector<ExposureTarget>& targets) {
  std::ostringstream out;
  const auto add = [&](double t, double con, double twa) {
    std::vector<double> v(targets.size(), twa);
    out << ExpconRow(t - timStart, DayToDateStr(t).Str(), con, v) << '\n';
  };
  add(DayNumberOf(2002, 12, 31, 23.0), 9.0, 9.0);   // previous year
  add(DayNumberOf(2003, 1, 1), 0.001, 0.004);        // midnight 1 January: target year
  add(DayNumberOf(2003, 2, 28, 23.0), 0.001, 0.5);  // before the period
  add(DayNumberOf(2003, 3, 1), 0.001, 0.002);       // first row of the period
  add(DayNumberOf(2003, 3, 10, 5.0), 0.001, 0.003);
  add(DayNumberOf(2003, 3, 20, 5.0), 0.001, 0.003 + 1e-10);  // equal within 1e-9: not taken
  add(DayNumberOf(2003, 4, 1), 0.001, 0.008);       // end of the period: not evaluated
  add(DayNumberOf(2003, 5, 1), 0.001, -2e-12);
  add(DayNumberOf(2004, 1, 1), 0.001, 9.0);         // next year
  return out.str();
}

TEST(ExposureTables, RowsOfTheTargetYearAndTheMaximumInItsPeriod) {
  const double timStart = DayNumberOf(2002, 12, 1);
  std::vector<ExposureTarget> targets = {
      {"Acute", 1.0, DayNumberOf(1900, 3, 1), DayNumberOf(1900, 4, 1)},
      {"Wrong_way", 14.0, DayNumberOf(1900, 4, 1), DayNumberOf(1900, 3, 1)}};
  std::istringstream expcon(TwoYearsOfRows(timStart, targets));
  XpoInputs in;
  in.RunId = "ditch_nl";
  in.Cmp = 3;
  in.CompoundName = "Parent";
  in.TargetYear = 2003;
  in.TimStart = timStart;
  std::ostringstream xpo, twa;
  WriteExposureTables(expcon, targets, in, xpo, twa);
  EXPECT_EQ(XpoFileName("ditch_nl", 3), "ditch_nl_3.xpo");

  const auto x = Lines(xpo.str());
  EXPECT_EQ(x[0], "* Table: Exposure concentrations of substance Parent in the water layer in the target year 2003");
  EXPECT_EQ(x[14], "*" + std::string(41, ' ') + " Acute        Wrong_way   ");
  EXPECT_EQ(x[15], "*Time     Date              ConWatTgt       TWA-1d      TWA-14d");
  ASSERT_EQ(x.size(), 16u + 7u);  // seven rows of 2003
  EXPECT_EQ(x[16].substr(10, 17), "01-Jan-2003      ");
  EXPECT_NE(x[22].find("0.000"), std::string::npos);  // -2e-12 written as 0
  EXPECT_EQ(x[22].find('-', 30), std::string::npos);

  const auto w = Lines(twa.str());
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0], "* Results for substance: Parent");
  // The largest average inside 01-Mar .. 01-Apr: 0.003 g.m-3 on 10-Mar 05h;
  // its window is dated from the row's date, not from the rounded time.
  EXPECT_EQ(w[1], "Acute           1.00    01-Mar    01-Apr    09-Mar-2003-05h00  10-Mar-2003-05h00       3.000    ");
  EXPECT_EQ(w[1].size(), 96u);
  // A period that ends before it starts finds no row: the window before TimStart.
  EXPECT_EQ(w[2].substr(44, 36), "17-Nov-2002        01-Dec-2002      ");
  EXPECT_EQ(w[3], "* ");
}

TEST(ExposureTables, WithoutATargetYearEveryYearCounts) {
  std::vector<ExposureTarget> targets = {{"Acute", 1.0, DayNumberOf(1900, 3, 1), DayNumberOf(1900, 4, 1)}};
  const double timStart = DayNumberOf(2002, 12, 1);
  std::istringstream expcon(TwoYearsOfRows(timStart, targets));
  XpoInputs in;
  in.CompoundName = "Parent";
  in.TimStart = timStart;
  std::ostringstream xpo, twa;
  WriteExposureTables(expcon, targets, in, xpo, twa);
  EXPECT_EQ(Lines(xpo.str()).size(), 16u + 9u);
  // 9.0 g.m-3 at midnight of 1 January 2004 lies outside 01-Mar .. 01-Apr;
  // the largest average inside a period is that of 2003.
  EXPECT_NE(twa.str().find("10-Mar-2003-05h00       3.000"), std::string::npos) << twa.str();
}

// The head of the exposure table names the stretch whose mean the table
// holds: that of the run, not a fixed 200 to 300 m.
struct StretchCase {
  const char* Name;
  double Start, End;
  const char* Line5;
  const char* Line6;
};

class XpoHead : public ::testing::TestWithParam<StretchCase> {};

TEST_P(XpoHead, NamesTheRunsEvaluationStretch) {
  const StretchCase c = GetParam();
  std::vector<ExposureTarget> targets = {{"Acute", 1.0, DayNumberOf(1900, 1, 1), DayNumberOf(1900, 12, 31)}};
  std::istringstream expcon("");
  XpoInputs in;
  in.CompoundName = "Parent";
  in.StretchStart = c.Start;
  in.StretchEnd = c.End;
  std::ostringstream xpo, twa;
  WriteExposureTables(expcon, targets, in, xpo, twa);
  const auto x = Lines(xpo.str());
  ASSERT_GE(x.size(), 6u);
  EXPECT_EQ(x[4], c.Line5);
  EXPECT_EQ(x[5], c.Line6);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, XpoHead,
    ::testing::Values(
        StretchCase{"FocusDitchMiddle", 200.0, 300.0,
                    "* All concentrations concern the average of the 100 m evaluation part of the ",
                    "* water course (between 200 to 300 m from the upstream edge)"},
        StretchCase{"ShortDitch", 20.0, 80.0,
                    "* All concentrations concern the average of the 60 m evaluation part of the ",
                    "* water course (between 20 to 80 m from the upstream edge)"},
        StretchCase{"FractionalBoundaries", 12.5, 37.25,
                    "* All concentrations concern the average of the 24.75 m evaluation part of the ",
                    "* water course (between 12.5 to 37.25 m from the upstream edge)"}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace fate
