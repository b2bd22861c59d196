// Whole runs of the small ditch with the forms of input that are valid (each
// must run to its success marker) beside the forms that stay refused (each
// must stop with a message naming the file and the line).
#include <gtest/gtest.h>

#include <string>

#include "tests/fate/run/fate_run_fixture.h"

namespace fate::testing {
namespace {

struct FormCase {
  const char* name;
  std::string from;  // the line of the ditch input that starts so
  std::string to;    // is replaced by this text
  std::string weather = kDitchWeather;
  // Empty: the run ends normally; else a text of its error file.
  std::string error = {};
};

const std::string kRow = "100.  10      1.0        0.0           0.3";
const std::string kFirst = "* A small ditch for the tests";  // replaced by itself

// The ditch weather with every run of blanks replaced by a comma.
std::string CommaWeather() {
  std::string out;
  bool gap = false;
  for (char c : kDitchWeather) {
    if (c == ' ') {
      gap = true;
      continue;
    }
    if (gap && c != '\n' && !out.empty() && out.back() != '\n') out += ',';
    gap = false;
    out += c;
  }
  return out;
}

std::string Weather(const std::string& from, const std::string& to) {
  std::string w = kDitchWeather;
  w.replace(w.find(from), from.size(), to);
  return w;
}

class InputForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(InputForms, RunOrStopWithTheirPlace) {
  const FormCase& c = GetParam();
  FateRunScratch scratch(ReplaceLine(kDitchInput, c.from, c.to));
  std::ofstream(scratch.Dir() / "Ditch.met") << c.weather;
  const int status = scratch.Run().Run();
  if (c.error.empty()) {
    EXPECT_EQ(status, 0) << scratch.Read("run1.err");
    EXPECT_TRUE(scratch.Exists("dreska.ok"));
    return;
  }
  EXPECT_NE(status, 0);
  EXPECT_FALSE(scratch.Exists("dreska.ok"));
  const std::string err = scratch.Read("run1.err");
  EXPECT_NE(err.find(c.error), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Ditch, InputForms,
    ::testing::Values(
        // The perimeter at the bed (DepWatDefPer 0) and a V-shaped channel.
        FormCase{"DefiningDepthZero", kRow, "100.  10      1.0        0.0           0."},
        FormCase{"VShapedChannel", kRow, "100.  10      0.0        1.0           0.3"},
        FormCase{"NoCrossSection", kRow, "100.  10      0.0        0.0           0.3", kDitchWeather,
                 "WidWatSys and SloSidWatSys in table WaterBody are both 0"},
        // Free-format rows.
        FormCase{"RowWithCommas", kRow, "100.,10,1.0,0.0,0.3"},
        FormCase{"RowEndedBySlash", kRow, "100. 10 1.0 0.0 0.3 / the ditch, 100 m"},
        FormCase{"RowWithMoreItems", kRow, kRow + " 9 note"},
        FormCase{"RowWithDecimalComma", kRow, "100. 10 1,0 0.0 0.3", kDitchWeather,
                 "Line 21 of file"},
        FormCase{"TableWordInCapitals", "table WaterBody", "Table WaterBody"},
        FormCase{"LayersInFreeForm", "0.02    4", "0.02,4 / the lower horizon"},
        // Weather in free form, and values out of range before the period.
        FormCase{"WeatherWithCommas", kFirst, kFirst, CommaWeather()},
        FormCase{"WeatherWithMoreValues", kFirst, kFirst, Weather("2.5 0.30\n", "2.5 0.30 7 extra\n")},
        FormCase{"WeatherOutOfRangeBeforeThePeriod", kFirst, kFirst, Weather("2200.0 3.0 0.85", "2200.0 -99.9 3.5")},
        FormCase{"WeatherDecimalComma", kFirst, kFirst, Weather("2300.0 4.0 0.85 0.70", "2300.0 4.0 0,85 0.70"),
                 "line 3: a decimal comma is found"},
        FormCase{"WeatherMissingAirTemperature", kFirst, kFirst, Weather("2300.0 4.0 0.85", "2300.0 -99.9 0.85"),
                 "Missing air temperature (-99.9) in file Ditch.met"},
        // The end of a day as hour 24.
        FormCase{"LoadingAtHour24", "01-Jan-1980-09h00", "01-Jan-1980-24h00     Drift     0.5    0.    100."},
        FormCase{"LoadingAtHour25", "01-Jan-1980-09h00", "01-Jan-1980-25h00     Drift     0.5    0.    100.",
                 kDitchWeather, "The following date is illegal:"},
        FormCase{"KeywordDecimalComma", "0.09                  CntOmSusSol",
                 "0,09                  CntOmSusSol     (kg.kg-1)", kDitchWeather,
                 "Fatal while reading record CntOmSusSol"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fate::testing

namespace fate::testing {
namespace {

// A mistake in a record that only the substance loop or the report reads
// ends the run before the hydrology loop: neither the hydrology nor the
// temperature loop reports any progress (an error end would remove their
// files, so their absence proves nothing), and the message names the record
// and its line.
struct AheadCase {
  const char* name;
  std::string from, to;  // the line replaced ("" appends `to`)
  std::string error;     // a text of the error file
};

class MistakesAhead : public ::testing::TestWithParam<AheadCase> {};

TEST_P(MistakesAhead, EndTheRunBeforeTheLoops) {
  const AheadCase& c = GetParam();
  const std::string input =
      c.from.empty() ? kDitchInput + c.to + "\n" : ReplaceLine(kDitchInput, c.from, c.to);
  FateRunScratch scratch(input);
  EXPECT_NE(scratch.Run().Run(), 0);
  const std::string console = scratch.Console();
  EXPECT_EQ(console.find("Hydrology simulated"), std::string::npos) << console;
  EXPECT_EQ(console.find("Temperature simulated"), std::string::npos) << console;
  const std::string err = scratch.Read("run1.err");
  EXPECT_NE(err.find(c.error), std::string::npos) << err;
}

TEST(MistakesAhead, TheCorrectInputRunsTheLoops) {
  FateRunScratch scratch(kDitchInput + "Yes print_DepWat\n");
  EXPECT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  const std::string console = scratch.Console();
  EXPECT_NE(console.find("Hydrology simulated"), std::string::npos) << console;
  EXPECT_NE(console.find("Temperature simulated"), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(
    Ditch, MistakesAhead,
    ::testing::Values(
        AheadCase{"MisspeltPrintName", "", "Yes print_AmaSedd",
                  "Unknown output variable in record print_AmaSedd (Line 114 of file"},
        AheadCase{"MisspeltOption", "No                    ExposureReport", "No  ExposureReprt",
                  "Cannot find record ExposureReport (column 02, unit 020)"},
        AheadCase{"WrongOptionWord", "No                    ExposureReport", "Nope ExposureReport",
                  "Option in input file does not match possible options for ExposureReport"},
        AheadCase{"PercentilesWithoutTarget", "No                    PercentileReport",
                  "Yes PercentileReport", "Cannot find record TargetPercentile"},
        AheadCase{"SubstanceValueBelowMinimum", "10.                   DT50WatRef_Parent",
                  "-10.  DT50WatRef_Parent  (d)",
                  "Variable name is: DT50WatRef_Parent (Line 103 of file"},
        AheadCase{"SubstanceValueAboveMaximum", "0.9                   ExpFreSed_Parent",
                  "9.  ExpFreSed_Parent  (-)", "the input was:    9.000000"},
        AheadCase{"MissingSubstanceRecord", "27.                   MolEntSlb_Parent", "",
                  "Cannot find record MolEntSlb_Parent"},
        // The formation tables of water and sediment.
        AheadCase{"FormationInWaterOfAnUnknownCompound", "table FraPrtDauWat (mol.mol-1)",
                  "table FraPrtDauWat (mol.mol-1)\n0.5  Met9  ->  Parent",
                  "Illegal compoundname found for parent in table FraPrtDauWat"},
        AheadCase{"FormationInSedimentOfAnUnknownCompound", "table FraPrtDauSed (mol.mol-1)",
                  "table FraPrtDauSed (mol.mol-1)\n0.5  Parent  ->  Met9",
                  "Illegal compoundname found for daughter in table FraPrtDauSed"},
        AheadCase{"MissingDispersionCoefficient", "2500.                 CofDisPhsInp", "",
                  "Cannot find record CofDisPhsInp"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fate::testing

namespace fate::testing {
namespace {

// When the output is not a terminal, every loop reports its progress at the
// start of each simulated month and at the end, not once per day.
TEST(Progress, PlainOutputReportsOncePerMonth) {
  std::string weather = "* Station Year Month Day Rad TemAir HumAir CldCov Wind PreAir Prc Evp\n"
                        "Ditch 1979 12 31 2200.0 3.0 0.85 0.70 4.0 101.3 0.0 0.30\n";
  const int days[] = {31, 29, 31, 30};  // January to April 1980
  for (int m = 1; m <= 4; ++m)
    for (int d = 1; d <= days[m - 1]; ++d)
      weather += "Ditch 1980 " + std::to_string(m) + " " + std::to_string(d) +
                 " 2200.0 3.0 0.85 0.70 4.0 101.3 0.0 0.30\n";
  FateRunScratch scratch(ReplaceLine(kDitchInput, "02-Jan-1980           TimEnd",
                                     "31-Mar-1980           TimEnd"));
  std::ofstream(scratch.Dir() / "Ditch.met") << weather;
  ASSERT_EQ(scratch.Run().Run(), 0) << scratch.Console();
  const std::string console = scratch.Console();
  for (const char* loop : {"Hydrology simulated: ", "Temperature simulated: ",
                           "Mass balance simulated: "}) {
    SCOPED_TRACE(loop);
    std::vector<std::string> dates;
    for (std::size_t at = console.find(loop); at != std::string::npos;
         at = console.find(loop, at + 1))
      dates.push_back(console.substr(at + std::string(loop).size(), 11));
    EXPECT_EQ(dates, (std::vector<std::string>{"01-Feb-1980", "01-Mar-1980", "01-Apr-1980"}))
        << console;
  }
}

}  // namespace
}  // namespace fate::testing
