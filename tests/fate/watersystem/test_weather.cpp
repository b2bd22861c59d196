// The weather: saturation curve, position of the sun, wind profile, the
// records of the weather file and their conversion, the period read from the
// file with its errors, and the weather module in the loops of a run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/watersystem/meteo_module.h"
#include "fate/watersystem/weather.h"
#include "tests/fate/watersystem/weather_test_support.h"

namespace fate {
namespace {

using testing::ErrorOf;
using testing::MessageOf;
using testing::WeatherInput;
using testing::WeatherInputText;
using testing::WeatherScratch;

constexpr double kDeg = kPi / 180.0;

// ---------------------------------------------------------------------------
// Physics.

TEST(PreVapSat, FollowsTheSaturationCurveOfWater) {
  EXPECT_NEAR(PreVapSat(273.15), 611.0, 1e-9);
  EXPECT_NEAR(PreVapSat(293.15), 2341.0, 1.0);
  EXPECT_NEAR(PreVapSat(303.15), 4246.0, 5.0);  // about 42.5 hPa at 30 C
}

TEST(SunPosition, DeclinationPeaksAtTheJuneSolstice) {
  double best = -1.0;
  int bestDay = 0;
  for (int day = 1; day <= 366; ++day) {
    if (DeclinationSun(day) > best) {
      best = DeclinationSun(day);
      bestDay = day;
    }
  }
  EXPECT_EQ(bestDay, 172);  // 21 June in a common year
  EXPECT_NEAR(best, 0.409, 1e-12);
  EXPECT_NEAR(DeclinationSun(172.0 + 365.25 / 2.0), -0.409, 1e-12);
  EXPECT_NEAR(DeclinationSun(172.0 + 365.25 / 4.0), 0.0, 1e-12);
}

TEST(SunPosition, NoonElevationIsNinetyDegreesMinusLatitudePlusDeclination) {
  const double lat = 52.0 * kDeg;
  const double dec = DeclinationSun(172);
  const SunPosition noon = CalcSunPosition(172, 12.0, lat, 0.0, 0.0);
  EXPECT_NEAR(std::asin(noon.SinElvSun), kPi / 2.0 - lat + dec, 1e-12);
  EXPECT_NEAR(noon.AngZenSun, lat - dec, 1e-12);
  // Snell's law at the water surface.
  EXPECT_NEAR(std::sin(noon.AngZenSun), 1.33 * std::sin(noon.AngRfrSun), 1e-12);

  // At midnight the sun is below the horizon; the zenith angle stops at 90 degrees.
  const SunPosition night = CalcSunPosition(172, 0.0, lat, 0.0, 0.0);
  EXPECT_LT(night.SinElvSun, 0.0);
  EXPECT_DOUBLE_EQ(night.AngZenSun, kPi / 2.0);

  // 13:00 one hour ahead of UTC is 12:00 UTC; the hour before midnight wraps.
  EXPECT_NEAR(CalcSunPosition(172, 13.0, lat, 0.0, 1.0).SinElvSun, noon.SinElvSun, 1e-12);
  EXPECT_NEAR(CalcSunPosition(172, 0.5, lat, 0.0, 1.0).SinElvSun,
              CalcSunPosition(172, 23.5, lat, 0.0, 0.0).SinElvSun, 1e-12);
  // Fifteen degrees of longitude are one hour of the sun: fifteen degrees west
  // of Greenwich the sun stands highest at 13:00 UTC.
  EXPECT_NEAR(CalcSunPosition(172, 13.0, lat, 15.0 * kDeg, 0.0).SinElvSun, noon.SinElvSun, 1e-12);
}

TEST(VelWndAtRef, FollowsTheLogarithmicWindProfile) {
  EXPECT_DOUBLE_EQ(VelWndAtRef(4.0, 2.0, 2.0), 4.0);
  // log(z/0.02) profile: u(2) / u(10) = ln(100) / ln(500).
  EXPECT_NEAR(VelWndAtRef(5.0, 10.0, 2.0), 5.0 * std::log(100.0) / std::log(500.0), 1e-12);
  EXPECT_GT(VelWndAtRef(5.0, 2.0, 10.0), 5.0);
}

TEST(FleRadShoClearSky, ScalesWithSunAndClouds) {
  EXPECT_NEAR(FleRadShoClearSky(990.0, -30.0, -0.75, 3.4, 0.5, 0.0), 465.0, 1e-9);
  EXPECT_NEAR(FleRadShoClearSky(990.0, -30.0, -0.75, 3.4, 0.5, 1.0), 465.0 * 0.25, 1e-9);
}

TEST(FleRadShoClearSky, MeanOverTheHoursOfARecordIsNeverNegative) {
  const double lat = 52.0 * kDeg;
  const double midnight = DayNumberOf(1980, 6, 21);
  // An hour in the night has no sun; the hour before noon has the sun of 11:30.
  EXPECT_DOUBLE_EQ(FleRadShoClearSkyMean(midnight, 1, 990.0, -30.0, -0.75, 3.4, lat, 0.0, 0.0, 0.0), 0.0);
  const double morning = midnight + 11.0 / 24.0;
  EXPECT_NEAR(FleRadShoClearSkyMean(morning, 1, 990.0, -30.0, -0.75, 3.4, lat, 0.0, 0.0, 0.0),
              FleRadShoClearSky(990.0, -30.0, -0.75, 3.4,
                                CalcSunPosition(173, 11.5, lat, 0.0, 0.0).SinElvSun, 0.0),
              1e-6);  // the hour of the day number 11:30 carries a rounding error
  // A clear midsummer day: some 300 W.m-2 over 24 hours (26 MJ.m-2).
  const double day = FleRadShoClearSkyMean(midnight, 24, 990.0, -30.0, -0.75, 3.4, lat, 0.0, 0.0, 0.0);
  EXPECT_GT(day, 250.0);
  EXPECT_LT(day, 350.0);
}

// ---------------------------------------------------------------------------
// Records.

TEST(ParseMetRecord, ConvertsDailyRecordsToSIUnits) {
  const auto r = ParseMetRecord("Sta 1980 1 2 8640.0 20.0 0.8 0.3 4.5 101.3 8.64 1.728", kMetDaily);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Year, 1980);
  EXPECT_EQ(r->Month, 1);
  EXPECT_EQ(r->Day, 2);
  EXPECT_NEAR(r->FleRadShoDow, 100.0, 1e-12);  // kJ.m-2.d-1 to W.m-2
  EXPECT_FALSE(r->RadMissing);
  EXPECT_NEAR(r->TemAirRef, 293.15, 1e-12);
  EXPECT_DOUBLE_EQ(r->FraHumAirRef, 0.8);
  EXPECT_DOUBLE_EQ(r->FraCldCov, 0.3);
  EXPECT_DOUBLE_EQ(r->VelWndObs, 4.5);
  EXPECT_NEAR(r->PreVapAir, 101300.0, 1e-9);
  EXPECT_NEAR(r->FlvLiqPrc, 1e-7, 1e-20);  // mm.d-1 to m3.m-2.s-1
  EXPECT_NEAR(r->FlvLiqEvp, 2e-8, 1e-20);
}

TEST(ParseMetRecord, ConvertsHourlyRecordsPerHour) {
  const auto r = ParseMetRecord("Sta 1980 6 1 13  1800. 21.5 0.6 0.2 3.0 101.0 3.6 0.36", kMetHourly);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Hour, 13);
  EXPECT_NEAR(r->FleRadShoDow, 500.0, 1e-12);  // kJ.m-2 in an hour to W.m-2
  EXPECT_NEAR(r->FlvLiqPrc, 1e-6, 1e-19);
  EXPECT_NEAR(r->FlvLiqEvp, 1e-7, 1e-20);
}

TEST(ParseMetRecord, MonthlyRecordsCarryTheAirTemperatureOnly) {
  const auto r = ParseMetRecord("1980 2 -3.5", kMetMonthly);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Month, 2);
  EXPECT_NEAR(r->TemAirRef, 269.65, 1e-12);
}

TEST(ParseMetRecord, MissingValuesTakeTheirDefaults) {
  const auto r = ParseMetRecord("Sta 1980 1 2 -99.9 5.0 0.8 -99.9 4.5 -99.9 0 0", kMetDaily);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->RadMissing);
  EXPECT_DOUBLE_EQ(r->FraCldCov, 0.5);
  EXPECT_DOUBLE_EQ(r->PreVapAir, 101325.0);
  EXPECT_FALSE(r->TemAirMissing);
  const auto t = ParseMetRecord("Sta 1980 1 2 100 -99.9 0.8 0.5 4.5 101 0 0", kMetDaily);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->TemAirMissing);
}

TEST(ParseMetRecord, RejectsLinesThatHoldNoRecord) {
  const struct {
    const char* line;
    int kind;
  } cases[] = {
      {"Sta 1980 1 2 100 5.0 0.8 0.5 4.5 101 0", kMetDaily},       // seven values
      {"Sta 1980 1 2 100 5.0 0.8 0.5 4.5 101 0 x", kMetDaily},     // not a number
      {"Sta 1980 2 30 100 5.0 0.8 0.5 4.5 101 0 0", kMetDaily},    // no 30 February
      {"Sta 1980 13 1 100 5.0 0.8 0.5 4.5 101 0 0", kMetDaily},    // no month 13
      {"Sta 1980.5 1 1 100 5.0 0.8 0.5 4.5 101 0 0", kMetDaily},   // year not whole
      {"Sta 1980 1 1 25 100 5.0 0.8 0.5 4.5 101 0 0", kMetHourly}, // hour 25
      {"Sta 1980 1 1 0 100 5.0 0.8 0.5 4.5 101 0 0", kMetHourly},  // hour 0
      {"1980 1", kMetMonthly},
      {"", kMetDaily},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseMetRecord(c.line, c.kind)) << c.line;
}

// ---------------------------------------------------------------------------
// The period read from the weather file.

class MeteoFileTest : public ::testing::Test {
 protected:
  testsupport::ScratchDir scratch_{"dreska_metfile_"};
  const std::filesystem::path dir_ = scratch_.Path();

  std::filesystem::path Write(const std::string& text) {
    std::ofstream(dir_ / "Sta.met") << text;
    return dir_ / "Sta.met";
  }
  std::string Scratch() { return testsupport::ReadText(dir_ / "MeteoDat.tmp"); }
  static std::string Daily(int y, int m, int d, double tem = 5.0) {
    std::ostringstream s;
    s << "Sta " << y << ' ' << m << ' ' << d << " 2000. " << tem << " 0.8 0.5 3.0 101.0 1.0 0.5   ";
    return s.str();
  }
  static std::string Hourly(int y, int m, int d, int h) {
    std::ostringstream s;
    s << "Sta " << y << ' ' << m << ' ' << d << ' ' << h << " 100. 5.0 0.8 0.5 3.0 101.0 0.1 0.05";
    return s.str();
  }
  static MetPeriod Period(int y0, int m0, int d0, int y1, int m1, int d1) {
    MetPeriod p;
    p.StartYear = y0, p.StartMonth = m0, p.StartDay = d0;
    p.EndYear = y1, p.EndMonth = m1, p.EndDay = d1;
    return p;
  }
};

TEST_F(MeteoFileTest, DailyRecordsOfThePeriodAreReadAndCopied) {
  std::string text = "* comment\n* comment\n";
  for (int d = 30; d <= 31; ++d) text += Daily(1979, 12, d) + "\n";
  for (int d = 1; d <= 5; ++d) text += Daily(1980, 1, d, d) + "\n";
  const auto records =
      ReadMeteoFile(Write(text), kMetDaily, Period(1980, 1, 1, 1980, 1, 3), dir_ / "MeteoDat.tmp");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records.front().Day, 1);
  EXPECT_EQ(records.front().Line, 5u);
  EXPECT_NEAR(records.back().TemAirRef, 276.15, 1e-12);
  // The copy holds the lines of the period without their trailing blanks.
  const std::string d1 = Daily(1980, 1, 1, 1), d2 = Daily(1980, 1, 2, 2), d3 = Daily(1980, 1, 3, 3);
  auto cut = [](std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
  EXPECT_EQ(Scratch(), cut(d1) + "\n" + cut(d2) + "\n" + cut(d3) + "\n");
}

// Forms of the weather file that are valid: values separated by blanks or
// commas, values after the last one needed, and records before the period
// whose values are out of range (they are read only to find its start).
TEST_F(MeteoFileTest, ValidFormsAreRead) {
  auto commas = [](std::string line) {
    line = line.substr(0, line.find_last_not_of(' ') + 1);
    std::string out;
    bool gap = false;
    for (char c : line) {
      if (c == ' ') {
        gap = true;
        continue;
      }
      if (gap && !out.empty()) out += ',';
      gap = false;
      out += c;
    }
    return out;
  };
  const std::string d1 = Daily(1980, 1, 1, 1), d2 = Daily(1980, 1, 2, 2), d3 = Daily(1980, 1, 3, 3);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"comma-separated", commas(d1) + "\n" + commas(d2) + "\n" + commas(d3) + "\n"},
      {"comma and blanks", "Sta, 1980, 1, 1, 2000., 1, 0.8, 0.5, 3.0, 101.0, 1.0, 0.5\n" + d2 +
                               "\n" + d3 + "\n"},
      {"values after the last one needed", d1 + " 7.5 note\n" + d2 + "\n" + commas(d3) + ",9,x\n"},
      {"out-of-range and missing values before the period",
       "Sta 1979 12 31 2000. -99.9 3.0 0.5 3.0 101.0 1.0 0.5\n" + d1 + "\n" + d2 + "\n" + d3 + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = Write(c.text);
    EXPECT_NO_THROW(CheckMeteoPeriod(path, kMetDaily, Period(1980, 1, 1, 1980, 1, 3)));
    std::vector<MetRecord> records;
    EXPECT_NO_THROW(records = ReadMeteoFile(path, kMetDaily, Period(1980, 1, 1, 1980, 1, 3), {}));
    ASSERT_EQ(records.size(), 3u);
    // The air temperatures 1, 2 and 3 C of the three days.
    for (int d = 1; d <= 3; ++d)
      EXPECT_NEAR(records[static_cast<std::size_t>(d - 1)].TemAirRef, 273.15 + d, 1e-12);
  }
}

TEST_F(MeteoFileTest, HourlyRecordsBeginWithTheHourBeforeTheFirstDay) {
  std::string text;
  for (int h = 22; h <= 24; ++h) text += Hourly(1979, 12, 31, h) + "\n";
  for (int d = 1; d <= 2; ++d)
    for (int h = 1; h <= 24; ++h) text += Hourly(1980, 1, d, h) + "\n";
  const auto records =
      ReadMeteoFile(Write(text), kMetHourly, Period(1980, 1, 1, 1980, 1, 2), dir_ / "MeteoDat.tmp");
  ASSERT_EQ(records.size(), 49u);
  EXPECT_EQ(records.front().Day, 31);
  EXPECT_EQ(records.front().Hour, 24);
  EXPECT_EQ(records.back().Day, 2);
  EXPECT_EQ(records.back().Hour, 24);
}

TEST_F(MeteoFileTest, HourlyFileThatStartsWithTheFirstHourBeginsThere) {
  std::string text = "* station Sta\n";
  for (int h = 1; h <= 24; ++h) text += Hourly(1980, 1, 1, h) + "\n";
  const auto records =
      ReadMeteoFile(Write(text), kMetHourly, Period(1980, 1, 1, 1980, 1, 1), {});
  ASSERT_EQ(records.size(), 24u);
  EXPECT_EQ(records.front().Hour, 1);
}

TEST_F(MeteoFileTest, MonthlyRecordsCoverTheMonthsOfThePeriod) {
  const auto records = ReadMeteoFile(
      Write("1979 12 1.0\n1980 1 2.0\n1980 2 3.0\n1980 3 6.0\n1980 4 9.0\n"), kMetMonthly,
      Period(1980, 1, 15, 1980, 3, 10), {});
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records.front().Month, 1);
  EXPECT_EQ(records.back().Month, 3);
}

TEST_F(MeteoFileTest, BadFilesAreErrorsNamingTheFileAndTheLine) {
  const std::string d1 = Daily(1980, 1, 1), d2 = Daily(1980, 1, 2), d3 = Daily(1980, 1, 3);
  const struct {
    const char* what;
    std::string text;
    int kind;
    std::string expected;  // in the message lines
  } cases[] = {
      {"no record for the start", Daily(1980, 1, 2) + "\n", kMetDaily,
       "Error while reading file Sta.met\nCheck simulation period and/or format file (with "
       "daily meteo)\nno record for the start of the simulation, 01-Jan-1980"},
      {"unreadable line before the start", "Sta 1979 12 31 x\n" + d1 + "\n", kMetHourly,
       "(with hourly meteo)\nline 1: expected 13 values (station, year, month, day, hour"},
      {"file ends before the end", d1 + "\n" + d2 + "\n", kMetDaily,
       "Error end of simulation period not in file Sta.met\nthe last record is of 02-Jan-1980; "
       "records up to 03-Jan-1980 are needed"},
      {"a day is missing", d1 + "\n" + d3 + "\n", kMetDaily,
       "line 2: record of 02-Jan-1980 expected, found 03-Jan-1980"},
      {"a record stands twice", d1 + "\n" + d1 + "\n" + d2 + "\n" + d3 + "\n", kMetDaily,
       "line 2: record of 02-Jan-1980 expected, found 01-Jan-1980"},
      {"missing air temperature", d1 + "\n" + Daily(1980, 1, 2, -99.9) + "\n" + d3 + "\n",
       kMetDaily,
       "Missing air temperature (-99.9) in file Sta.met\nline 2, record of 02-Jan-1980"},
      {"comment between records", d1 + "\n* note\n" + d2 + "\n" + d3 + "\n", kMetDaily,
       "line 2: expected 12 values (station, year, month, day and eight weather values), found 2"},
      // A decimal comma shifts every later value: refused; an inserted
      // value shifts them too and is caught by the ranges.
      {"decimal comma", d1 + "\n" + "Sta 1980 1 2 2000,0 3.0 0.85 0.7 4.0 101.3 0.0 0.3\n" + d3 + "\n",
       kMetDaily, "line 2: a decimal comma is found"},
      {"value inserted", d1 + "\n" + "Sta 1980 1 2 2000.0 3.0 3.0 0.85 0.7 4.0 101.3 0.0 0.3\n",
       kMetDaily, "line 2: relative humidity 3 (fraction) is outside its range 0 to 1"},
      {"missing air temperature in a comma-separated record",
       d1 + "\n" + "Sta,1980,1,2,2000.0,-99.9,0.85,0.7,4.0,101.3,0.0,0.3\n" + d3 + "\n", kMetDaily,
       "Missing air temperature (-99.9) in file Sta.met\nline 2, record of 02-Jan-1980"},
      {"humidity as a percentage", d1 + "\n" + "Sta 1980 1 2 2000.0 3.0 85 0.7 4.0 101.3 0.0 0.3\n",
       kMetDaily, "line 2: relative humidity 85 (fraction) is outside its range 0 to 1"},
      {"cloud cover above 1", d1 + "\n" + "Sta 1980 1 2 2000.0 3.0 0.85 7 4.0 101.3 0.0 0.3\n",
       kMetDaily, "line 2: cloud cover 7 (fraction) is outside its range 0 to 1"},
      {"negative radiation", d1 + "\n" + "Sta 1980 1 2 -20.0 3.0 0.85 0.7 4.0 101.3 0.0 0.3\n",
       kMetDaily, "line 2: radiation -20 kJ.m-2 is outside its range"},
      {"negative precipitation", d1 + "\n" + "Sta 1980 1 2 2000.0 3.0 0.85 0.7 4.0 101.3 -1 0.3\n",
       kMetDaily, "line 2: precipitation -1 mm is outside its range"},
      {"pressure in Pa", d1 + "\n" + "Sta 1980 1 2 2000.0 3.0 0.85 0.7 4.0 101300 0.0 0.3\n",
       kMetDaily, "line 2: air pressure 101300 kPa is outside its range 50 to 110"},
      {"air temperature in K", d1 + "\n" + "Sta 1980 1 2 2000.0 276.0 0.85 0.7 4.0 101.3 0.0 0.3\n",
       kMetDaily, "line 2: air temperature 276 C is outside its range -70 to 70"},
      {"negative wind", d1 + "\n" + "Sta 1980 1 2 2000.0 3.0 0.85 0.7 -4.0 101.3 0.0 0.3\n",
       kMetDaily, "line 2: wind speed -4 m.s-1 is outside its range"},
      {"monthly month missing", "1980 1 2.0\n1980 3 4.0\n", kMetMonthly,
       "line 2: record of Feb-1980 expected, found Mar-1980"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = Write(c.text);
    const MetPeriod period = c.kind == kMetMonthly ? Period(1980, 1, 1, 1980, 3, 31)
                                                   : Period(1980, 1, 1, 1980, 1, 3);
    const auto e = ErrorOf([&] { ReadMeteoFile(path, c.kind, period, {}); });
    EXPECT_NE(MessageOf(e).find(c.expected), std::string::npos) << MessageOf(e);
    EXPECT_EQ(e.ErrFlag, -1);
  }
  const auto e = ErrorOf([&] {
    ReadMeteoFile(dir_ / "Nowhere.met", kMetDaily, Period(1980, 1, 1, 1980, 1, 3), {});
  });
  EXPECT_EQ(e.Message1, "Cannot find file Nowhere.met with status old");
}

// The scan ahead of the loops looks at the first and the last record only.
TEST_F(MeteoFileTest, PeriodCheckComparesTheFirstAndTheLastRecord) {
  std::string days = "* comment\n";
  for (int d = 1; d <= 3; ++d) days += Daily(1980, 1, d) + "\n";
  std::string hours;
  for (int h = 23; h <= 24; ++h) hours += Hourly(1979, 12, 31, h) + "\n";
  for (int h = 1; h <= 24; ++h) hours += Hourly(1980, 1, 1, h) + "\n";
  const struct {
    const char* what;
    std::string text;
    int kind;
    MetPeriod period;
    std::string expected;  // in the message lines; empty: the file covers the period
  } cases[] = {
      {"daily, covered", days + "\n", kMetDaily, Period(1980, 1, 1, 1980, 1, 3), ""},
      {"hourly, covered", hours, kMetHourly, Period(1980, 1, 1, 1980, 1, 1), ""},
      {"monthly, covered", "1979 12 1.0\n1980 1 2.0\n", kMetMonthly,
       Period(1980, 1, 5, 1980, 1, 20), ""},
      {"daily, ends early", days, kMetDaily, Period(1980, 1, 1, 1980, 2, 3),
       "Error end of simulation period not in file Sta.met\nthe file holds records of "
       "01-Jan-1980 to 03-Jan-1980; records of 01-Jan-1980 to 03-Feb-1980 are needed"},
      {"hourly, ends at hour 23", hours.substr(0, hours.rfind(Hourly(1980, 1, 1, 24))),
       kMetHourly, Period(1980, 1, 1, 1980, 1, 1),
       "the file holds records of 31-Dec-1979 hour 23 to 01-Jan-1980 hour 23; records of "
       "01-Jan-1980 hour 1 to 01-Jan-1980 hour 24 are needed"},
      {"monthly, ends early", "1980 1 2.0\n", kMetMonthly, Period(1980, 1, 5, 1980, 2, 1),
       "records of Jan-1980 to Feb-1980 are needed"},
      {"starts late", days, kMetDaily, Period(1979, 12, 31, 1980, 1, 3),
       "no record for the start of the simulation, 31-Dec-1979"},
      {"no records", "* comment only\n", kMetDaily, Period(1980, 1, 1, 1980, 1, 3),
       "no record for the start of the simulation, 01-Jan-1980"},
      {"unreadable last line", days + "Sta 1980 1 4 x\n", kMetDaily,
       Period(1980, 1, 1, 1980, 1, 3), "line 5: expected 12 values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = Write(c.text);
    if (c.expected.empty()) {
      EXPECT_NO_THROW(CheckMeteoPeriod(path, c.kind, c.period));
      continue;
    }
    const auto e = ErrorOf([&] { CheckMeteoPeriod(path, c.kind, c.period); });
    EXPECT_NE(MessageOf(e).find(c.expected), std::string::npos) << MessageOf(e);
  }
}

// ---------------------------------------------------------------------------
// The weather module in a run.

std::string DailyFile() {
  return "* Station Year Month Day Rad TemAir Hum Cld Wind Pres Prc Evp\n"
         "Station 1979 12 31 1728.0 1.0 0.9 0.8 3.0 101.0 0.0 0.2\n"
         "Station 1980 1 1 1728.0 2.0 0.8 0.2 5.0 101.5 8.64 0.864\n"
         "Station 1980 1 2 -99.9 4.0 0.7 -99.9 4.0 -99.9 0.0 0.432\n"
         "Station 1980 1 3 864.0 6.0 0.6 0.4 2.0 100.5 4.32 0.0\n"
         "Station 1980 1 4 864.0 6.0 0.6 0.4 2.0 100.5 4.32 0.0\n";
}

TEST(Meteo, DailyRecordsAreReadWhenTheyAreDue) {
  WeatherScratch s({{"run1.drq", WeatherInputText({})}, {"Station.met", DailyFile()}});
  s.StartRun();
  auto& run = s.Run();
  auto& met = run.Met();
  auto& clk = run.Clk();
  clk.SetDelTim(1.0);
  EXPECT_TRUE(std::isinf(met.TimMetNxt()));
  met.Meteo(Task::Initialise);
  EXPECT_DOUBLE_EQ(met.TimMetNxt(), clk.GetTimStart());
  EXPECT_TRUE(s.Exists("run1_MeteoDat.tmp"));

  met.Meteo(Task::Step);
  EXPECT_NEAR(met.TemAirRef(), 275.15, 1e-12);
  EXPECT_NEAR(met.FleRadShoDow(), 20.0, 1e-12);
  EXPECT_NEAR(met.FlvLiqPrc(), 1e-7, 1e-20);
  EXPECT_NEAR(met.VelWndRef(), VelWndAtRef(5.0, 10.0, 2.0), 1e-12);
  EXPECT_DOUBLE_EQ(met.FraCldCovMidLow(), 1.0);
  EXPECT_DOUBLE_EQ(met.TimMetNxt(), clk.GetTimStart() + 1.0);

  // Second day: radiation, cloud cover and pressure missing. The radiation
  // is the clear-sky radiation of the day under half a sky of clouds, not
  // the (negative) value of the midnight at which the record is read.
  clk.AdvanceClock();
  met.Meteo(Task::Step);
  EXPECT_LT(met.SinElvSun(), 0.0);
  const double clearDay = FleRadShoClearSkyMean(clk.GetTim(), 24, 990.0, -30.0, -0.75, 3.4,
                                                52.0 * kDeg, 0.0, 0.0, 0.5);
  EXPECT_DOUBLE_EQ(met.FleRadShoDow(), clearDay);
  EXPECT_GT(clearDay, 30.0);  // a clear January day at 52 N: some 40 to 60 W.m-2
  EXPECT_LT(clearDay, 70.0);
  EXPECT_DOUBLE_EQ(met.FraCldCov(), 0.5);
  EXPECT_DOUBLE_EQ(met.PreVapAir(), 101325.0);

  // Every later loop starts again with the first record.
  clk.ResetClock();
  met.Meteo(Task::Reinitialise);
  EXPECT_DOUBLE_EQ(met.TimMetNxt(), clk.GetTimStart());
  met.Meteo(Task::Step);
  EXPECT_NEAR(met.TemAirRef(), 275.15, 1e-12);
}

// The sun's position keeps the terms of its day (declination, latitude)
// for the hours of that day: hour by hour over the turn of the days (and of
// a year) it is the position computed afresh.
TEST(Meteo, TheSunFollowsTheClockOverTheTurnOfTheDays) {
  WeatherInput in;
  in.TimStart = "30-Dec-1979";
  WeatherScratch s({{"run1.drq", WeatherInputText(in)}, {"Station.met", DailyFile()}});
  s.StartRun();
  auto& run = s.Run();
  auto& met = run.Met();
  auto& clk = run.Clk();
  clk.SetDelTim(1.0 / 24.0);
  for (int hour = 0; hour < 4 * 24; ++hour) {
    const DateRecord d = DayToDate(clk.GetTim());
    const SunPosition fresh = CalcSunPosition(d.DayOfYear, d.Hour, 52.0 * kDeg, 0.0, 0.0);
    const SunPosition now = met.SunNow();
    ASSERT_EQ(now.SinElvSun, fresh.SinElvSun) << hour;
    ASSERT_EQ(now.AngZenSun, fresh.AngZenSun) << hour;
    ASSERT_EQ(now.AngRfrSun, fresh.AngRfrSun) << hour;
    clk.AdvanceClock();
  }
}

TEST(Meteo, MonthlyRecordsAreDueAfterTheLengthOfTheMonth) {
  WeatherInput in;
  in.OptMetInp = "Monthly";
  in.TimStart = "01-Jan-1980";
  in.TimEnd = "31-Mar-1980";
  WeatherScratch s({{"run1.drq", WeatherInputText(in)},
                    {"Station.met", "1979 12 0.5\n1980 1 1.5\n1980 2 2.5\n1980 3 6.5\n"}});
  s.StartRun();
  auto& met = s.Run().Met();
  auto& clk = s.Run().Clk();
  met.Meteo(Task::Initialise);
  // The air temperature of the first month is known before the first step.
  EXPECT_NEAR(met.TemAirRef(), 274.65, 1e-12);
  const double start = clk.GetTimStart();
  clk.SetDelTim(1.0);
  const double expected[] = {start, start + 31.0, start + 31.0 + 29.0};  // 1980 is a leap year
  const double tem[] = {274.65, 275.65, 279.65};
  for (int k = 0; k < 3; ++k) {
    while (clk.GetTim() < expected[k] - 1e-9) clk.AdvanceClock();
    ASSERT_NEAR(met.TimMetNxt(), clk.GetTim(), 1e-9) << k;
    met.Meteo(Task::Step);
    EXPECT_NEAR(met.TemAirRef(), tem[k], 1e-12) << k;
  }
}

TEST(Meteo, AWeatherThatNoLoopInitialisedIsReadFromItsStart) {
  // With the temperature loop skipped the substance loop's restart is the
  // weather's first use.
  WeatherInput in;
  in.OptTem = "OffLine";
  WeatherScratch s({{"run1.drq", WeatherInputText(in)}, {"Station.met", DailyFile()}});
  s.StartRun();
  auto& met = s.Run().Met();
  met.Meteo(Task::Reinitialise);
  EXPECT_DOUBLE_EQ(met.TimMetNxt(), s.Run().Clk().GetTimStart());
  met.Meteo(Task::Step);
  EXPECT_NEAR(met.TemAirRef(), 275.15, 1e-12);
}

TEST(Meteo, AMissingWeatherFileStopsTheRun) {
  WeatherScratch s({{"run1.drq", WeatherInputText({})}});
  s.StartRun();
  const auto e = ErrorOf([&] { s.Run().Met().Meteo(Task::Initialise); });
  EXPECT_EQ(e.Message1, "Cannot find file Station.met with status old");
}

// The values of the rows of `name` in the time-series file.
std::vector<double> RowValues(const std::vector<std::string>& lines, const std::string& name) {
  std::vector<double> values;
  for (const auto& l : lines) {
    if (l.empty() || l[0] == '*') continue;
    std::istringstream s(l);
    std::string time, date, word;
    s >> time >> date >> word;
    if (word != name) continue;
    double v;
    s >> v;
    values.push_back(v);
  }
  return values;
}

TEST(Meteo, PrintersStartAfreshInEveryLoop) {
  WeatherInput in;
  in.Extra = "Yes   print_TemAirRef\nYes   print_FlvLiqPrc\nYes   print_FleRadShoDow\n";
  WeatherScratch s({{"run1.drq", WeatherInputText(in)}, {"Station.met", DailyFile()}});
  s.StartRun();
  auto& met = s.Run().Met();
  auto& clk = s.Run().Clk();
  clk.SetDelTim(1.0);
  auto loop = [&](int steps) {
    for (int k = 0; k < steps; ++k) {
      met.Meteo(Task::Step);
      met.CumMeteo();
      clk.AdvanceClock();
      met.Meteo(Task::Output);
    }
  };
  met.Meteo(Task::Initialise);
  loop(3);
  clk.ResetClock();
  met.Meteo(Task::Reinitialise);
  loop(1);

  const auto lines = s.Lines("run1.out");
  // Day 1: 2 C; day 2: mean of 4 C and 2 C; day 3: mean of 6 C and 4 C; and
  // the first print of the second loop is day 1 again.
  const auto tem = RowValues(lines, "TemAirRef");
  ASSERT_EQ(tem.size(), 4u);
  EXPECT_NEAR(tem[0], 275.15, 1e-3);
  EXPECT_NEAR(tem[1], 276.15, 1e-3);
  EXPECT_NEAR(tem[2], 278.15, 1e-3);
  EXPECT_NEAR(tem[3], 275.15, 1e-3);
  // Precipitation: 8.64 mm on day 1, 0 on day 2, 4.32 mm on day 3, in m.d-1.
  const auto prc = RowValues(lines, "FlvLiqPrc");
  ASSERT_EQ(prc.size(), 4u);
  EXPECT_NEAR(prc[0], 8.64e-3, 1e-8);
  EXPECT_NEAR(prc[1], 0.0, 1e-12);
  EXPECT_NEAR(prc[2], 4.32e-3, 1e-8);
  EXPECT_NEAR(prc[3], 8.64e-3, 1e-8);
  // The unit line names the unit of the printed value.
  bool unit = false;
  for (const auto& l : lines) unit = unit || l == "* Unit for FlvLiqPrc is (m3.m-2.d-1)";
  EXPECT_TRUE(unit);

  // A second call at the same print time writes nothing.
  met.State().PrnFlvLiqPrc();
  EXPECT_EQ(RowValues(s.Lines("run1.out"), "FlvLiqPrc").size(), 4u);
}

TEST(Meteo, FluxPrintersGiveTheMeanOverTheHoursOfTheFirstInterval) {
  // One day of hourly records: the radiation of hour h is 50 h W.m-2
  // (180 h kJ.m-2), 3.6 mm of rain fall in hour 12. The steps read the
  // record of the hour before midnight and then hours 1 to 23.
  std::string records = "Station 1979 12 31 24 0.0 5.0 0.8 0.5 3.0 101.0 0.0 0.0\n";
  for (int h = 1; h <= 24; ++h)
    records += "Station 1980 1 1 " + std::to_string(h) + " " + std::to_string(180 * h) +
           ".0 5.0 0.8 0.5 3.0 101.0 " + (h == 12 ? "3.6" : "0.0") + " 0.0\n";
  for (const bool cumulative : {false, true}) {
    SCOPED_TRACE(cumulative ? "PrintCumulatives" : "means");
    WeatherInput in;
    in.OptInp = "Hourly";
    in.OptMetInp = "Hourly";
    in.TimEnd = "01-Jan-1980";
    in.Extra = "Yes   print_FleRadShoDow\nYes   print_FlvLiqPrc\n";
    std::string drq = WeatherInputText(in);
    if (cumulative) drq.replace(drq.find("No                    PrintCumulatives"), 2, "Yes");
    WeatherScratch s({{"run1.drq", drq}, {"Station.met", records}});
    s.StartRun();
    auto& met = s.Run().Met();
    auto& clk = s.Run().Clk();
    clk.SetDelTim(1.0 / 24.0);
    met.Meteo(Task::Initialise);
    for (int k = 0; k < 24; ++k) {
      if (std::fabs(clk.GetTim() - met.TimMetNxt()) < 1e-9) met.Meteo(Task::Step);
      met.CumMeteo();
      clk.AdvanceClock();
    }
    met.Meteo(Task::Output);
    const auto lines = s.Lines("run1.out");
    // Mean (or, over this one day, integral) of 0, 50, ..., 1150 W.m-2, not
    // the 1150 W.m-2 of the last hour; the rain of one hour over the day.
    const auto rad = RowValues(lines, "FleRadShoDow");
    ASSERT_EQ(rad.size(), 1u);
    EXPECT_NEAR(rad[0], 50.0 * 276.0 / 24.0, 1e-3);
    const auto prc = RowValues(lines, "FlvLiqPrc");
    ASSERT_EQ(prc.size(), 1u);
    EXPECT_NEAR(prc[0], 3.6e-3, 1e-8);
    bool unit = false;
    for (const auto& l : lines)
      unit = unit || l == std::string("* Unit for FlvLiqPrc is ") +
                              (cumulative ? "(m3.m-2)" : "(m3.m-2.d-1)");
    EXPECT_TRUE(unit);
  }
}

}  // namespace
}  // namespace fate
