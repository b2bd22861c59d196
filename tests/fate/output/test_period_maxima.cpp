// Summary periods: year closing per edition, ranking with plotting
// positions, the period at the target percentile, and the table's limits.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/core/containers.h"
#include "fate/output/exposure_monitors.h"
#include "fate/output/period_maxima.h"
#include "fate/output/yearly_maxima.h"
#include "lib/error.h"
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

// Plotting positions (k - 0.5) / n x 100 for k = 1..n, in ascending order; n = 4 gives 12.5, 37.5,
// 62.5 and 87.5, and n = 20 gives 2.5 up to 97.5 in steps of 5.
std::vector<double> Positions(int n) {
  std::vector<double> p;
  for (int k = 1; k <= n; ++k) p.push_back((k - 0.5) / n * 100.0);
  return p;
}

// One ranking case: N periods, the target percentile and the expected 1-based index of the chosen
// period.
struct ChoiceCase {
  int N;
  double Target;
  int Expected;
};

class TargetChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Each position is truncated to a whole percent before it is compared with the target; with 5
// periods the last position, 90.0, equals a target of 90 and is chosen, and a target below every
// position still yields period 1.
TEST_P(TargetChoice, HighestPositionNotAboveTheTargetOnceTruncated) {
  const ChoiceCase c = GetParam();
  EXPECT_EQ(PeriodMaxima::ChooseTargetPeriod(Positions(c.N), c.Target), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetChoice,
                         ::testing::Values(ChoiceCase{20, 90.0, 18},   // 87.5 -> 87, 92.5 -> 92
                                           ChoiceCase{10, 90.0, 9},    // 85
                                           ChoiceCase{5, 90.0, 5},     // 90.0 itself
                                           ChoiceCase{20, 90.9, 18},   // 92 > 90.9
                                           ChoiceCase{2, 10.0, 1}),    // below every position
                         [](const auto& info) {
                           // The case name joins the period count with the target's name from
                           // NumberName, so cases with the same count stay distinct.
                           return std::to_string(info.param.N) + "periods_at_" +
                                  testsupport::NumberName(info.param.Target);
                         });

// Twenty sorted values 1..20 at positions 2.5..97.5; index 18 sits at 87.5 and the next at 92.5,
// so a target of 90 lies halfway and gives 18 + 0.5 x (19 - 18) = 18.5.
TEST(PeriodMaxima, ChinaInterpolatesBetweenTheChosenPeriodAndTheNext) {
  std::vector<double> con;
  for (int k = 1; k <= 20; ++k) con.push_back(k * 1.0);
  const auto pct = Positions(20);
  EXPECT_DOUBLE_EQ(PeriodMaxima::InterpolateChina(con, pct, 18, 90.0), 18.5);
  // At the last period there is nothing to interpolate towards: its value.
  EXPECT_DOUBLE_EQ(PeriodMaxima::InterpolateChina(con, pct, 20, 99.0), 20.0);
}

// The China percentile lies within the values it is taken from, wherever
// the target falls among the plotting positions.
struct ChinaCase {
  const char* Name;
  // Must be sorted ascending, one value per period, since the positions are assigned in that
  // order.
  std::vector<double> Con;  // sorted period maxima
  double Target;
  double Expected;
};

class ChinaPercentile : public ::testing::TestWithParam<ChinaCase> {};

TEST_P(ChinaPercentile, LiesWithinTheValuesItIsTakenFrom) {
  const ChinaCase& c = GetParam();
  const auto pct = Positions(static_cast<int>(c.Con.size()));
  // The same two-step use as the report: choose the period index first, then interpolate from it.
  const int t = PeriodMaxima::ChooseTargetPeriod(pct, c.Target);
  const double v = PeriodMaxima::InterpolateChina(c.Con, pct, t, c.Target);
  EXPECT_NEAR(v, c.Expected, 1e-9 * c.Expected);
  EXPECT_GE(v, c.Con.front());
  EXPECT_LE(v, c.Con.back());
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ChinaPercentile,
    ::testing::Values(
        // Four years: positions 12.5, 37.5, 62.5, 87.5. A target of 5 % lies
        // below the first: the smallest annual maximum.
        ChinaCase{"BelowTheFirstPosition", {28756.0, 30000.0, 41000.0, 52000.0}, 5.0, 28756.0},
        // Between two positions: the straight line between them.
        ChinaCase{"BetweenTwoPositions", {28756.0, 30000.0, 41000.0, 52000.0}, 50.0, 35500.0},
        // Three years: positions 16.67, 50, 83.33. A target of 16 % chooses
        // period 1 (16.67 truncates to 16) but lies below its position.
        ChinaCase{"BelowTheTruncatedPosition", {10.0, 20.0, 1000.0}, 16.0, 10.0},
        // A target of 83 % chooses period 3 (83.33 truncates to 83), below its
        // position: between periods 2 and 3 (at 83 of 50 .. 83.33).
        ChinaCase{"BelowTheLastPosition", {10.0, 20.0, 1000.0}, 83.0, 20.0 + 980.0 * 33.0 / (100.0 / 3.0)},
        ChinaCase{"AboveTheLastPosition", {10.0, 20.0, 1000.0}, 95.0, 1000.0}),
    [](const ::testing::TestParamInfo<ChinaCase>& info) { return std::string(info.param.Name); });

// NL edition, three counted years after the warm-up, one compound.
TEST(PeriodMaxima, NLYearsAreRankedAndTheTargetYearChosen) {
  // One compound, with only the NL average maximum and its time allocated; the other maxima stay
  // unallocated because the NL closing reads just these.
  Dimensions dims;
  dims.NumCompounds = 1;
  YearlyMaxima maxima(dims);
  maxima.ConLiqWatNLAvgMax.Alloc();
  maxima.TimConLiqWatNLAvgMax.Alloc();
  PeriodMaxima p;
  std::ostringstream persum;
  // Maxima for the three years after the warm-up, indexed by y - 5, in deliberately unsorted order
  // so that the ranking has to reorder them.
  const double v[] = {0.003, 0.001, 0.002};  // g.m-3 of 1985, 1986, 1987
  for (int y = 0; y < 8; ++y) {
    const int year = 1980 + y;
    // The five warm-up years (1980..1984) are closed too, but PeriodCount of 3 shows they are not
    // counted.
    if (y >= 5) {
      maxima.ConLiqWatNLAvgMax.Set(1, v[y - 5]);
      maxima.TimConLiqWatNLAvgMax.Set(1, DayNumberOf(year, 6, 15, 12.0));
    }
    PeriodMaxima::YearClosing in;
    in.Edition = "NL";
    in.Year = year;
    in.YearIndex = y;
    in.NumYearsWarmUp = 5;
    in.NumCompounds = 1;
    // The water time at closing is midnight of the next 1 January, the end of the year being
    // closed.
    in.TimWat = DayNumberOf(year + 1, 1, 1);
    in.PercentileReport = true;
    in.Maxima = &maxima;
    in.Persum = [&persum](int, std::string_view l) { persum << l << '\n'; };
    p.CloseYear(in);
  }
  ASSERT_EQ(p.PeriodCount(), 3);
  // Closing a year restarts the maximum at 0 for the next year.
  EXPECT_DOUBLE_EQ(maxima.ConLiqWatNLAvgMax.Get(1), 0.0);  // restarted
  const auto rows = Lines(persum.str());
  ASSERT_EQ(rows.size(), 3u);
  // 0.003 g.m-3 is written as 3.00000, so the row is in ug/L (factor 1000), dated on the day of
  // the maximum.
  EXPECT_EQ(rows[0], "   1     15-Jun-1985                                     3.00000");

  std::ostringstream out;
  PeriodMaxima::Tables t;
  t.Edition = "NL";
  t.PercentileReport = true;
  t.TargetPercentile = 50.0;
  t.TimStart = DayNumberOf(1980, 1, 1);
  t.TimEnd = DayNumberOf(1988, 1, 1);
  t.CompoundNames = {"Parent"};
  // The tables copy back the rows gathered by CloseYear; the compound index is ignored here.
  t.CopyPersum = [&persum](int, std::ostream& o) { o << persum.str(); };
  p.WriteTables(out, t);
  // Sorted: 1 (1986), 2 (1987), 3 (1985); positions 16.67, 50, 83.33; 50
  // chooses index 2.
  EXPECT_DOUBLE_EQ(p.TargetConc(1), 2.0);
  EXPECT_EQ(p.TargetYear(1), 1987);
  const auto lines = Lines(out.str());
  EXPECT_EQ(lines[1], "* Concentration summary per summary period:");
  EXPECT_EQ(lines[4], "* Rank             Identifier  Percent ConLiqWatLayTgt Year");
  EXPECT_EQ(lines[5], "*  (-)                             (%)          (ug/L)");
  // The identifier is cut to 15 characters, and the rank-1 row is the smallest maximum, 1 ug/L of
  // 1986, at 16.67 %.
  EXPECT_EQ(lines[7], "     1        ConWatLay_Paren    16.67     0.10000E+01 1986");
  const std::string text = out.str();
  EXPECT_NE(text.find("* Start date      :   01-Jan-1980\n"), std::string::npos);
  // TimEnd is 01-Jan-1988 yet the report shows 31-Dec-1987, the last simulated day.
  EXPECT_NE(text.find("* End date        :   31-Dec-1987\n"), std::string::npos);
  EXPECT_NE(text.find("* The 50 percentile peak concentration of Parent in the ditch is      2.000000 ug/L \n"),
            std::string::npos);
  EXPECT_NE(text.find("* End of DRESKA REPORT: Target percentiles water layer"), std::string::npos);
}

// China, two years: a year without substance prints 0.00, and a target of
// 100 % is written as asterisks in its two-digit field.
TEST(PeriodMaxima, ChinaRowsOfAYearWithoutSubstanceAndATargetOf100) {
  Dimensions dims;
  dims.NumCompounds = 1;
  YearlyMaxima maxima(dims);
  // The China closing reads the dissolved maximum, the total concentration at that moment and the
  // time of the maximum.
  for (CompoundVal* c : {&maxima.ConLiqWatMax, &maxima.ConSysWatAtMax, &maxima.TimConLiqWatMax})
    c->Alloc();
  PeriodMaxima p;
  std::ostringstream persum;
  for (int y = 0; y < 2; ++y) {
    // Year 1990 has no substance and 1991 has 0.004 g.m-3 dissolved with 0.005 g.m-3 in total.
    maxima.ConLiqWatMax.Set(1, y == 0 ? 0.0 : 0.004);
    maxima.ConSysWatAtMax.Set(1, y == 0 ? 0.0 : 0.005);
    maxima.TimConLiqWatMax.Set(1, DayNumberOf(1990 + y, 7, 1, 10.0));
    PeriodMaxima::YearClosing in;
    in.Edition = "China";
    in.Year = 1990 + y;
    in.YearIndex = y;
    in.NumCompounds = 1;
    in.PercentileReport = true;
    in.Maxima = &maxima;
    in.Persum = [&persum](int, std::string_view l) { persum << l << '\n'; };
    p.CloseYear(in);
  }
  // The day after the maximum; the total concentration beside it.
  EXPECT_EQ(Lines(persum.str())[1],
            "   2     02-Jul-1991                                  4.000                      5.0000000");
  std::ostringstream out;
  PeriodMaxima::Tables t;
  t.Edition = "China";
  t.PercentileReport = true;
  // Two periods give positions 25 and 75; a target of 100 does not fit the two-digit field of the
  // closing sentence.
  t.TargetPercentile = 100.0;
  t.CompoundNames = {"Parent"};
  p.WriteTables(out, t);
  const auto lines = Lines(out.str());
  // The empty year ranks first at 25.00 % and prints 0.00 instead of the exponent form.
  EXPECT_EQ(lines[7], "     1        ConWatLay_Paren    25.00            0.00 1990");
  // Index 2 (75 %) is chosen; beyond the last period China keeps its value.
  EXPECT_DOUBLE_EQ(p.TargetConc(1), 4.0);
  EXPECT_NE(out.str().find("* The ** percentile peak concentration of Parent"), std::string::npos);
}

// Without any closed year the tables are skipped entirely and no target year is known, which
// TargetYear reports as 0.
TEST(PeriodMaxima, OnePeriodWritesNothing) {
  PeriodMaxima p;
  std::ostringstream out;
  PeriodMaxima::Tables t;
  t.Edition = "China";
  t.PercentileReport = true;
  t.CompoundNames = {"Parent"};
  p.WriteTables(out, t);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(p.TargetYear(1), 0);
}

// In the FOCUS edition a closing writes the peak monitor's annual row to PecSwAnn instead of
// adding a ranked period.
TEST(PeriodMaxima, FocusYearRowGoesToTheAnnualMaximaTable) {
  PeakMonitor pec(ExposureMedium::Water);
  const double start = DayNumberOf(1980, 1, 1);
  pec.Start(1, start + 1.0 / 24.0);
  const double v = 0.0025;
  // One concentration of 0.0025 g.m-3 at 10h00 on 2 March 1980; 1980 is a leap year, so it is day
  // 31 + 29 + 2 = 62.
  pec.Update(DayNumberOf(1980, 3, 2, 10.0), std::span<const double>(&v, 1));
  PeriodMaxima p;
  std::ostringstream ann;
  PeriodMaxima::YearClosing in;
  in.Edition = "FOCUS";
  in.Year = 1980;
  in.NumCompounds = 1;
  in.TimStart = start;
  in.TimWat = DayNumberOf(1981, 1, 1);
  in.PecSw = &pec;
  in.PecSwAnn = [&ann](int, std::string_view l) { ann << l << '\n'; };
  p.CloseYear(in);
  EXPECT_EQ(p.PeriodCount(), 0);
  // The value is printed as 2.500 ug/L with its date, hour and day number 62.
  EXPECT_EQ(ann.str(), "  1980                     2.500       02-Mar-1980-10h00           62\n");
  // Closing the year resets the monitor's annual maximum.
  EXPECT_DOUBLE_EQ(pec.AnnMax(1), 0.0);
}

TEST(PeriodMaxima, MoreThanTheTableHoldsIsAnInputError) {
  // Compounds come first and years second; 50 compounds over 300 years and 10 over 100 both pass.
  EXPECT_NO_THROW(PeriodMaxima::CheckSize("FOCUS", 50, 300));
  EXPECT_NO_THROW(PeriodMaxima::CheckSize("NL", 10, 100));
  // Eleven compounds exceed the limit of 10 and are reported in Message2, while 101 years are
  // reported in Message1.
  const auto cmp = testsupport::ErrorOf([] { PeriodMaxima::CheckSize("KIV", 11, 2); });
  EXPECT_NE(cmp.Message2.find("at most 10 compounds"), std::string::npos);
  const auto yrs = testsupport::ErrorOf([] { PeriodMaxima::CheckSize("China", 1, 101); });
  EXPECT_NE(yrs.Message1.find("101 calendar years"), std::string::npos);
}

}  // namespace
}  // namespace fate
