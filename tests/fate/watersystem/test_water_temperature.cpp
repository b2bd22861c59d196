// The water temperature: reflection of shortwave radiation, the heat fluxes
// against their physics, the energy balance of a step, the water-temperature
// file and its reading in the substance loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/watersystem/meteo_module.h"
#include "fate/watersystem/temperature_file.h"
#include "fate/watersystem/temperature_module.h"
#include "fate/watersystem/water_temperature.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/text.h"
#include "tests/fate/watersystem/weather_test_support.h"

namespace fate {
namespace {

using testing::ErrorOf;
using testing::MessageOf;
using testing::WeatherInput;
using testing::WeatherInputText;
using testing::WeatherScratch;

constexpr double kDeg = kPi / 180.0;

SunPosition SunAtElevation(double elevation) {
  SunPosition s;
  s.SinElvSun = std::sin(elevation);
  s.AngZenSun = kPi / 2.0 - elevation;
  s.AngRfrSun = std::asin(std::sin(s.AngZenSun) / 1.33);
  return s;
}

// A summer afternoon over a ditch of 0.3 m.
HeatBalanceInput Afternoon() {
  HeatBalanceInput in;
  in.TemWat = 291.15;
  in.AvgDepWat = 0.3;
  in.FleRadShoDow = 550.0;
  in.Sun = SunAtElevation(50.0 * kDeg);
  in.TemAirRef = 295.15;
  in.FraHumAirRef = 0.6;
  in.FraCldCov = 0.3;
  in.FraCldCovMidLow = 1.0;
  in.VelWndRef = 3.0;
  in.PreVapAir = 101325.0;
  in.FlvLiqPrc = 0.0;
  in.MetLvlRef = 2.0;
  in.FacCldC1 = 50.0;
  in.FacCldC2 = 10.0;
  in.ThiSed = 0.05;
  return in;
}

TEST(FraRadShoRfl, AllIsReflectedWithTheSunBelowTheHorizon) {
  EXPECT_DOUBLE_EQ(FraRadShoRfl(100.0, SunAtElevation(-0.2)), 1.0);
  EXPECT_DOUBLE_EQ(FraRadShoRfl(100.0, SunAtElevation(0.0009)), 1.0);
  EXPECT_LT(FraRadShoRfl(100.0, SunAtElevation(0.0011)), 1.0);
}

TEST(FraRadShoRfl, FollowsFresnelForTheDirectBeamAndSixPercentForTheDiffuse) {
  // Clear sky (clearness cut at 1: direct fraction 0.835), sun in the zenith:
  // Fresnel reflectance at normal incidence ((n - 1)/(n + 1))^2.
  const double normal = std::pow(0.33 / 2.33, 2);
  EXPECT_NEAR(FraRadShoRfl(2000.0, SunAtElevation(kPi / 2.0)), 0.835 * normal + 0.165 * 0.06,
              1e-9);
  // Overcast (clearness 0.1): direct fraction 0.009, nearly all diffuse.
  const SunPosition sun = SunAtElevation(60.0 * kDeg);
  const double r = FraRadShoRfl(0.1 * 1367.0 * sun.SinElvSun, sun);
  EXPECT_NEAR(r, 0.06, 0.001);
  // A low sun on a clear day reflects much more than a high one.
  EXPECT_GT(FraRadShoRfl(2000.0, SunAtElevation(3.0 * kDeg)), 0.4);
  EXPECT_LT(FraRadShoRfl(2000.0, SunAtElevation(60.0 * kDeg)), 0.07);
}

TEST(HeatFluxes, NoShortwaveEntersWithTheSunBelowTheHorizon) {
  HeatBalanceInput in = Afternoon();
  in.Sun = SunAtElevation(-0.1);
  in.FleRadShoDow = 40.0;
  const HeatFluxes f = CalcHeatFluxes(in);
  EXPECT_DOUBLE_EQ(f.FleRadShoDowSed, 0.0);
  EXPECT_DOUBLE_EQ(f.FleRadShoUpw, 40.0);
}

TEST(HeatFluxes, ExchangeVanishesInEquilibriumAndFollowsTheGradients) {
  HeatBalanceInput in = Afternoon();
  // Water at air temperature under saturated air: no sensible or latent heat.
  in.TemWat = in.TemAirRef;
  in.FraHumAirRef = 1.0;
  HeatFluxes f = CalcHeatFluxes(in);
  EXPECT_NEAR(f.SensHeaFlxAirWat, 0.0, 1e-12);
  EXPECT_NEAR(f.VapHeaFlxAirWat, 0.0, 1e-12);
  // Rain falls at the air temperature in saturated air.
  in.FlvLiqPrc = 1e-6;
  in.TemWat = in.TemAirRef - 2.0;
  f = CalcHeatFluxes(in);
  EXPECT_NEAR(f.HeaFlxPrc, kCapHeaWat * 1e-6 * 2.0, 1e-9);

  // Warm water loses heat to cooler, drier air; cold water gains.
  in = Afternoon();
  in.TemWat = in.TemAirRef + 5.0;
  f = CalcHeatFluxes(in);
  EXPECT_GT(f.SensHeaFlxAirWat, 0.0);
  EXPECT_GT(f.VapHeaFlxAirWat, 0.0);
  in.TemWat = in.TemAirRef - 5.0;
  EXPECT_LT(CalcHeatFluxes(in).SensHeaFlxAirWat, 0.0);
  // Rain at the wet-bulb temperature is cooler than the air.
  in.FlvLiqPrc = 1e-6;
  in.TemWat = in.TemAirRef;
  EXPECT_LT(CalcHeatFluxes(in).HeaFlxPrc, 0.0);

  // The deep sediment at 290.15 K exchanges nothing with water of that temperature.
  in = Afternoon();
  in.TemWat = kTemSedDeep;
  EXPECT_DOUBLE_EQ(CalcHeatFluxes(in).SensHeaFlxWatSed, 0.0);
  in.TemWat = kTemSedDeep - 1.0;
  EXPECT_NEAR(CalcHeatFluxes(in).SensHeaFlxWatSed, 0.57 / (0.5 * in.ThiSed), 1e-12);

  // The water surface radiates as a grey body with emissivity 0.97.
  in = Afternoon();
  in.TemAirRef = 200.0;
  in.FraHumAirRef = 1e-12;
  in.FacCldC1 = in.FacCldC2 = 0.0;
  f = CalcHeatFluxes(in);
  EXPECT_NEAR(f.FleRadLonUpw - 0.03 * f.FleRadLonDow, 0.97 * 5.67e-8 * std::pow(291.15, 4), 1e-9);
}

TEST(HeatFluxes, ClearSkyLongwaveAndShortwaveSplitArePlausible) {
  const HeatFluxes f = CalcHeatFluxes(Afternoon());
  EXPECT_GT(f.FleRadLonDow, 280.0);
  EXPECT_LT(f.FleRadLonDow, 400.0);
  // Reflected and absorbed shortwave are parts of what comes in.
  EXPECT_GT(f.FleRadShoDowSed, 0.0);
  EXPECT_LT(f.FleRadShoDowSed + f.FleRadShoUpw, 550.0);
}

// The terms of the air are kept while the weather stays: every input that
// changes them makes another air (SameAir false), and with the same air
// the kept terms give the fluxes computed afresh, to the bit; so do the
// terms of the depth with the same depth.
TEST(HeatFluxes, AirTermsHoldWhileTheAirStays) {
  double HeatBalanceInput::*const fields[] = {
      &HeatBalanceInput::TemWat,       &HeatBalanceInput::AvgDepWat,
      &HeatBalanceInput::FleRadShoDow, &HeatBalanceInput::TemAirRef,
      &HeatBalanceInput::FraHumAirRef, &HeatBalanceInput::FraCldCov,
      &HeatBalanceInput::FraCldCovMidLow, &HeatBalanceInput::VelWndRef,
      &HeatBalanceInput::PreVapAir,    &HeatBalanceInput::FlvLiqPrc,
      &HeatBalanceInput::MetLvlRef,    &HeatBalanceInput::FacCldC1,
      &HeatBalanceInput::FacCldC2,     &HeatBalanceInput::ThiSed};
  const HeatBalanceInput base = Afternoon();
  const AirHeatTerms baseAir = CalcAirHeatTerms(base);
  int airFields = 0;
  for (std::size_t k = 0; k < std::size(fields); ++k) {
    SCOPED_TRACE(k);
    HeatBalanceInput other = base;
    other.*fields[k] = other.*fields[k] * 0.97 + 1e-3;
    const AirHeatTerms air = CalcAirHeatTerms(other);
    const bool airChanged = air.PreVapSatAir != baseAir.PreVapSatAir ||
                            air.FleRadLonDow != baseAir.FleRadLonDow ||
                            air.RhoAir != baseAir.RhoAir || air.CofExc != baseAir.CofExc ||
                            air.QAir != baseAir.QAir;
    EXPECT_EQ(SameAir(other, base), !airChanged);
    airFields += airChanged ? 1 : 0;
    // The depth terms, kept while the mean depth stays, hold for every other
    // input.
    const bool depthChanged = fields[k] == &HeatBalanceInput::AvgDepWat;
    const HeatFluxes keptDepth = CalcHeatFluxes(other, air, CalcDepthHeatTerms(base.AvgDepWat));
    EXPECT_EQ(NetHeaFlx(other.FleRadShoDow, keptDepth) ==
                  NetHeaFlx(other.FleRadShoDow, CalcHeatFluxes(other)),
              !depthChanged);
    if (!airChanged) {
      const HeatFluxes kept = CalcHeatFluxes(other, baseAir);
      const HeatFluxes fresh = CalcHeatFluxes(other);
      EXPECT_EQ(NetHeaFlx(other.FleRadShoDow, kept), NetHeaFlx(other.FleRadShoDow, fresh));
      EXPECT_EQ(kept.FleRadLonUpw, fresh.FleRadLonUpw);
      EXPECT_EQ(kept.VapHeaFlxAirWat, fresh.VapHeaFlxAirWat);
      EXPECT_EQ(kept.HeaFlxPrc, fresh.HeaFlxPrc);
    }
  }
  // Air temperature, humidity, clouds (two), pressure, reference height and
  // the two cloud factors.
  EXPECT_EQ(airFields, 8);
}

TEST(HeatBalance, TemperatureChangeTimesHeatCapacityIsTheNetFluxOverTheStep) {
  for (double depth : {0.1, 0.3, 1.5}) {
    HeatBalanceInput in = Afternoon();
    in.AvgDepWat = depth;
    const HeatFluxes f = CalcHeatFluxes(in);
    const double net = NetHeaFlx(in.FleRadShoDow, f);
    const double dt = 3600.0;
    const double next = NextTemWat(in.TemWat, depth, dt, net);
    EXPECT_NEAR((next - in.TemWat) * kCapHeaWat * depth, net * dt, 1e-6 * std::fabs(net * dt));
    // The net flux is the sum of the fluxes with their signs.
    EXPECT_NEAR(net,
                in.FleRadShoDow - f.FleRadShoDowSed - f.FleRadShoUpw + f.FleRadLonDow -
                    f.FleRadLonUpw - f.SensHeaFlxAirWat - f.VapHeaFlxAirWat +
                    f.SensHeaFlxWatSed + f.HeaFlxPrc,
                1e-9);
  }
  // A sunny afternoon warms the ditch, a clear night cools it.
  HeatBalanceInput day = Afternoon();
  EXPECT_GT(NetHeaFlx(day.FleRadShoDow, CalcHeatFluxes(day)), 0.0);
  HeatBalanceInput night = Afternoon();
  night.FleRadShoDow = 0.0;
  night.Sun = SunAtElevation(-0.3);
  night.TemAirRef = 283.15;
  night.FraCldCov = 0.0;
  EXPECT_LT(NetHeaFlx(0.0, CalcHeatFluxes(night)), 0.0);
}

// ---------------------------------------------------------------------------
// The water-temperature file.

class TemFileTest : public ::testing::Test {
 protected:
  testsupport::ScratchDir scratch_{"dreska_temfile_"};
  const std::filesystem::path dir_ = scratch_.Path();

  // Hourly rows from 01-Jan-1980 01:00 with TemWat 280 + hour/100.
  void WriteHours(int hours, bool monthly) {
    TemFileWriter w;
    w.Open(dir_ / "WatTem.tmp", monthly);
    const double start = DayNumberOf(1980, 1, 1);
    for (int k = 1; k <= hours; ++k) {
      const double t = start + k / 24.0;
      if (monthly) {
        const double v[1] = {280.0 + k / 100.0};
        w.WriteRow(k / 24.0, t, v);
      } else {
        double v[11];
        for (int i = 0; i < 11; ++i) v[i] = i == 0 ? 280.0 + k / 100.0 : i == 1 ? 0.3 : -i * 10.5;
        w.WriteRow(k / 24.0, t, v);
      }
    }
    InputStamp stamp;
    stamp.Digest = "0123456789abcdef";
    w.Finish(stamp, dir_ / "run1.tem", dir_ / "run1.tem.stamp");
  }
  // The lines of the file behind its stamp line.
  std::vector<std::string> Lines() {
    std::ifstream in(dir_ / "run1.tem");
    std::vector<std::string> lines;
    std::string rest;
    for (std::string l; std::getline(in, l);) {
      if (!lines.empty()) rest += l + "\n";
      lines.push_back(l);
    }
    // The stamp line holds the digest of the text behind it.
    EXPECT_EQ(lines.at(0), "* Computed from inputs 0123456789abcdef: | files: | rows: " +
                               RowsDigest(rest));
    lines.erase(lines.begin());
    return lines;
  }
};

TEST_F(TemFileTest, HeaderAndRowsHaveTheirFixedLayout) {
  WriteHours(24, false);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[0], "*" + std::string(80, '-'));
  EXPECT_EQ(lines[1].substr(0, 40), "*    Time              Date       TemWat");
  EXPECT_EQ(lines[3], lines[0]);
  // F9.3, 1X, A17, 11 x (1X, F12.4).
  EXPECT_EQ(lines[4].substr(0, 40), "    0.042 01-Jan-1980-01h00     280.0100");
  EXPECT_EQ(lines[4].size(), 9u + 1 + 17 + 11 * 13);
  EXPECT_EQ(lines[4].substr(lines[4].size() - 13), "    -105.0000");
  // The row of midnight carries the date only.
  EXPECT_EQ(lines[27].substr(0, 40), "    1.000 02-Jan-1980           280.2400");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "WatTem.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "run1.tem.stamp"));

  WriteHours(2, true);
  const auto monthly = Lines();
  ASSERT_EQ(monthly.size(), 6u);
  EXPECT_EQ(monthly[1], "*    Time              Date       TemWat");
  EXPECT_EQ(monthly[2], "*                                    (K)");
  EXPECT_EQ(monthly[5], "    0.083 01-Jan-1980-02h00     280.0200");
}

TEST_F(TemFileTest, ReaderTakesTheRowOfTheHourAskedFor) {
  WriteHours(48, false);
  TemFileReader r;
  r.Open(dir_ / "run1.tem");
  const double start = DayNumberOf(1980, 1, 1);
  EXPECT_DOUBLE_EQ(r.TemWatOfRow(1, start + 1.0 / 24.0), 280.01);
  // Daily steps pass over the hours in between.
  EXPECT_DOUBLE_EQ(r.TemWatOfRow(25, start + 25.0 / 24.0), 280.25);
  EXPECT_DOUBLE_EQ(r.TemWatOfRow(25, start + 25.0 / 24.0), 280.25);
  EXPECT_DOUBLE_EQ(r.TemWatOfRow(48, start + 2.0), 280.48);
}

TEST_F(TemFileTest, ReaderErrorsNameTheFileTheLineAndTheDate) {
  WriteHours(24, false);
  const double start = DayNumberOf(1980, 1, 1);
  {
    TemFileReader r;
    r.Open(dir_ / "run1.tem");
    const auto e = ErrorOf([&] { r.TemWatOfRow(25, start + 25.0 / 24.0); });
    EXPECT_EQ(e.RoutineName, "ReadTemFile");
    EXPECT_EQ(e.Message2, "no row for 02-Jan-1980-01h00");
  }
  {
    // A file of another period.
    TemFileReader r;
    r.Open(dir_ / "run1.tem");
    const auto e = ErrorOf([&] { r.TemWatOfRow(1, start + 1.0 + 1.0 / 24.0); });
    // Line 1 is the stamp line, lines 2 to 5 the header.
    EXPECT_EQ(e.Message2, "line 6 of file run1.tem holds 01-Jan-1980-01h00, expected 02-Jan-1980-01h00");
  }
  // Rows that do not hold the columns of the header, or values that are no
  // water temperature or depth.
  const std::string header = "*\n*    Time              Date       TemWat  AvgDepWat\n*\n*\n";
  const struct {
    const char* row;
    const char* message1;
    const char* message2;
  } bad[] = {
      {"    0.042 01-Jan-1980-01h00     2x80.0  0.3", "error reading TemWatRef on date 01-Jan-1980-01h00",
       "line 5 of file bad.tem: \"2x80.0\" in column 3 is not a number"},
      // The temperature is missing: the depth would be taken for it.
      {"    0.042 01-Jan-1980-01h00     0.3", "error reading TemWatRef on date 01-Jan-1980-01h00",
       "line 5 of file bad.tem: expected 4 columns, found 3"},
      {"    0.042 01-Jan-1980-01h00     280,5 0.3", "error reading TemWatRef on date 01-Jan-1980-01h00",
       "line 5 of file bad.tem: expected 4 columns, found 4 (a decimal comma?)"},
      {"    0.042 01-Jan-1980-01h00     28.0 0.3",
       "Water temperature 28.0 K on date 01-Jan-1980-01h00 is outside its range",
       "line 5 of file bad.tem: expected a temperature above 200 K and below 350 K"},
      {"    0.042 01-Jan-1980-01h00     280.0 -0.3",
       "Water depth -0.3 m on date 01-Jan-1980-01h00 is outside its range",
       "line 5 of file bad.tem: expected a depth from 0 to 1000 m"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.row);
    std::ofstream(dir_ / "bad.tem") << header << c.row << "\n";
    TemFileReader r;
    r.Open(dir_ / "bad.tem");
    const auto e = ErrorOf([&] { r.TemWatOfRow(1, start + 1.0 / 24.0); });
    EXPECT_EQ(e.Message1, c.message1);
    EXPECT_EQ(e.Message2, c.message2);
    EXPECT_NE(e.ErrFlag, 1);  // not a warning
  }
  // A column-name line without the temperature's column: no row can hold it.
  std::ofstream(dir_ / "short.tem") << "*----Date   TemWat\n    0.042 01-Jan-1980-01h00\n";
  {
    TemFileReader r;
    const auto e = ErrorOf([&] { r.Open(dir_ / "short.tem"); });
    EXPECT_EQ(e.Message1, "The column-name line of the water-temperature file short.tem names 2 columns");
  }
  std::ofstream(dir_ / "empty.tem") << "";
  for (const std::string name : {"empty.tem", "none.tem"}) {
    TemFileReader r;
    const auto e = ErrorOf([&] { r.Open(dir_ / name); });
    EXPECT_EQ(e.Message1, "No records found in file " + name);
  }
}

// The rows' text is that of the row format for every kind of number: ties
// of the last decimal and numbers a hair beside them, negative numbers that
// print as zero, numbers at the width of the field and beyond it, and ones
// that are not finite.
TEST_F(TemFileTest, RowTextIsThatOfTheRowFormat) {
  std::vector<double> values = {0.0,       -0.0,         0.00005,      0.03125,     -0.03125,
                                0.09375,   280.03125,    290.15625,    280.03135,   -1e-9,
                                -0.00004,  -0.00005,     99999.99994,  99999.99996, -99999.99996,
                                1e5,       -1e5,         123456.78901, 1e300,       4.9e-324,
                                std::nan(""), std::numeric_limits<double>::infinity(),
                                1.0 / 3.0, 2.0 / 3.0,    0.1 + 0.2};
  for (double tie : {0.03125, 280.03125, 12345.15625}) {
    values.push_back(std::nextafter(tie, 0.0));
    values.push_back(std::nextafter(tie, 1e9));
  }
  std::mt19937_64 bits(45);
  while (values.size() < 11 * 600) {
    const double scale = std::pow(10.0, static_cast<double>(bits() % 9) - 3.0);
    const double v = (static_cast<double>(bits() >> 11) / 9007199254740992.0 - 0.5) * scale;
    values.push_back(v);
    // A tie of the fifth decimal: a whole number of halves of 1e-4 that binary holds exactly.
    if (values.size() % 7 == 0) values.push_back(static_cast<double>(bits() % 3200 * 625 + 625) / 20000.0);
  }
  // Rows that repeat the row before (whose texts the writer keeps), with a
  // zero that changes its sign and values one bit away, and back.
  while (values.size() % 11 != 0) values.push_back(0.5);
  std::vector<double> row(values.begin(), values.begin() + 11);
  row[0] = 0.0;
  for (int k = 0; k < 4; ++k) {
    values.insert(values.end(), row.begin(), row.end());
    row[0] = -row[0];
    row[k + 1] = std::nextafter(row[k + 1], 1e9);
  }
  values.insert(values.end(), row.begin(), row.end());
  const double start = DayNumberOf(1980, 1, 1);
  const mu::Format rowFormat("(f9.3,1x,a17,11(1x,f12.4))");
  std::vector<std::string> expected;
  TemFileWriter w;
  w.Open(dir_ / "WatTem.tmp", false);
  // The time since the start, F9.3: hours, a tie of its fourth decimal,
  // the widest time the field holds and one that rounds beyond it.
  const double times[] = {0.0625, 1234.5675, 99999.9994, 99999.9996, 100000.0};
  for (std::size_t at = 0, k = 1; at + 11 <= values.size(); at += 11, ++k) {
    const double t = start + static_cast<double>(k) / 24.0;
    const double sinceStart = k <= std::size(times) ? times[k - 1] : static_cast<double>(k) / 24.0;
    const std::span<const double> row(values.data() + at, 11);
    w.WriteRow(sinceStart, t, row);
    const auto date = DayToDateStr(t);  // the text the arguments view
    std::vector<mu::FmtArg> args = {sinceStart, date.View()};
    for (double v : row) args.emplace_back(v);
    expected.emplace_back(mu::TrimRight(rowFormat.Write(args)));
  }
  InputStamp stamp;
  stamp.Digest = "0123456789abcdef";
  w.Finish(stamp, dir_ / "run1.tem", dir_ / "run1.tem.stamp");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4 + expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) ASSERT_EQ(lines[4 + k], expected[k]) << k;
}

// A run that reads back the file it has written takes the temperatures that
// the writer kept: they must be the very numbers that parsing the printed
// rows gives, ties and roundings included.
TEST_F(TemFileTest, KeptTemperaturesAreThoseTheFileReadsBack) {
  const double start = DayNumberOf(1980, 1, 1);
  // Exact ties of the fifth decimal (280 + 1/32, 290 + 5/32), values a hair
  // around a printed digit, the ends of the range, and many of no pattern.
  std::vector<double> temWat = {280.03125, 290.15625, 280.03135, 299.99995, 200.00006,
                                349.99994, 273.15,    301.0000499999999};
  std::uint64_t seed = 12345;
  for (int k = 0; k < 500; ++k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    temWat.push_back(200.001 + 149.99 * static_cast<double>(seed >> 11) / 9007199254740992.0);
  }
  TemFileWriter w;
  w.Open(dir_ / "WatTem.tmp", false);
  w.KeepTemWat(start, temWat.size());
  for (std::size_t k = 1; k <= temWat.size(); ++k) {
    const double t = start + static_cast<double>(k) / 24.0;
    // Every other row has a depth a hair beside a tie of its fifth decimal: a
    // row the format writes.
    const double depth = k % 2 == 0 ? 999.99995 : 0.75;
    double v[11] = {temWat[k - 1], depth, 0.0, -99999.9, 1.0 / 3.0, -2.0 / 3.0};
    w.WriteRow(static_cast<double>(k) / 24.0, t, v);
    EXPECT_FALSE(w.KeptTemWat()) << "kept before the file has its name";
  }
  w.Finish(InputStamp{}, dir_ / "run1.tem", dir_ / "run1.tem.stamp");
  const auto kept = w.KeptTemWat();
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), temWat.size());
  TemFileReader fromFile, fromKept;
  fromFile.Open(dir_ / "run1.tem");
  fromKept.Open(dir_ / "run1.tem");
  fromKept.UseKeptTemWat(*kept);
  for (std::size_t k = 1; k <= temWat.size(); ++k) {
    const double t = start + static_cast<double>(k) / 24.0;
    const double read = fromFile.TemWatOfRow(k, t);
    ASSERT_EQ(read, (*kept)[k - 1]) << "row " << k;
    ASSERT_EQ(fromKept.TemWatOfRow(k, t), read) << "row " << k;
  }
  // The kept rows end where the file ends, and rows are still read forward only.
  const std::size_t after = temWat.size() + 1;
  EXPECT_EQ(ErrorOf([&] { fromKept.TemWatOfRow(after, start + static_cast<double>(after) / 24.0); })
                .Message1,
            "The water-temperature file run1.tem ends before the simulated period");
  TemFileReader again;
  again.Open(dir_ / "run1.tem");
  again.UseKeptTemWat(*kept);
  again.TemWatOfRow(3, start + 3.0 / 24.0);
  EXPECT_EQ(ErrorOf([&] { again.TemWatOfRow(2, start + 2.0 / 24.0); }).Message1,
            "Cannot go back in the water-temperature file run1.tem");
  EXPECT_EQ((*kept)[0], 280.0312);  // the tie printed to the even digit
  // A writer that was not asked keeps nothing.
  TemFileWriter plain;
  plain.Open(dir_ / "WatTem.tmp", true);
  plain.Finish(InputStamp{}, dir_ / "run2.tem", dir_ / "run2.tem.stamp");
  EXPECT_FALSE(plain.KeptTemWat());
}

// A row that the reader would refuse leaves nothing kept: the reader then
// reads the file and reports the row, as for a file of an earlier run.
TEST_F(TemFileTest, ARowTheReaderRefusesLeavesNothingKept) {
  const double start = DayNumberOf(1980, 1, 1);
  const double nan = std::nan("");
  const struct {
    const char* what;
    double temWat, depth, flux, hourWritten;
    const char* message1;
  } cases[] = {
      {"a temperature out of range", 28.0, 0.3, 5.0, 2.0,
       "Water temperature 28.0000 K on date 01-Jan-1980-02h00 is outside its range"},
      {"a temperature printed as 350", 349.99996, 0.3, 5.0, 2.0,
       "Water temperature 350.0000 K on date 01-Jan-1980-02h00 is outside its range"},
      {"a negative depth", 280.0, -0.3, 5.0, 2.0,
       "Water depth -0.3000 m on date 01-Jan-1980-02h00 is outside its range"},
      {"a flux that is not a number", 280.0, 0.3, nan, 2.0,
       "error reading TemWatRef on date 01-Jan-1980-02h00"},
      {"a flux too large for its field", 280.0, 0.3, 1e13, 2.0,
       "error reading TemWatRef on date 01-Jan-1980-02h00"},
      {"the date of another hour", 280.0, 0.3, 5.0, 3.0,
       "The water-temperature file run1.tem does not fit the simulated period"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemFileWriter w;
    w.Open(dir_ / "WatTem.tmp", false);
    w.KeepTemWat(start, 3);
    for (int k = 1; k <= 3; ++k) {
      const bool bad = k == 2;
      const double hour = bad ? c.hourWritten : k;
      double v[11] = {bad ? c.temWat : 280.0, bad ? c.depth : 0.3, bad ? c.flux : 5.0};
      w.WriteRow(hour / 24.0, start + hour / 24.0, v);
    }
    w.Finish(InputStamp{}, dir_ / "run1.tem", dir_ / "run1.tem.stamp");
    EXPECT_FALSE(w.KeptTemWat());
    TemFileReader r;
    r.Open(dir_ / "run1.tem");
    EXPECT_EQ(r.TemWatOfRow(1, start + 1.0 / 24.0), 280.0);
    EXPECT_EQ(ErrorOf([&] { r.TemWatOfRow(2, start + 2.0 / 24.0); }).Message1, c.message1);
  }
}

// ---------------------------------------------------------------------------
// The module in the substance loop.

std::string TemFileOf(int hours) {
  std::ostringstream s;
  for (const auto& line : TemFileHeader(true)) s << line << "\n";
  const double start = DayNumberOf(1980, 1, 1);
  for (int k = 1; k <= hours; ++k)
    s << "    0.000 " << DayToDateStr(start + k / 24.0).Str() << "  " << 280.0 + k / 100.0 << "\n";
  return s.str();
}

const std::string kDailyWeather =
    "Station 1980 1 1 1728.0 2.0 0.8 0.2 5.0 101.5 0.0 0.0\n"
    "Station 1980 1 2 1728.0 4.0 0.8 0.2 5.0 101.5 0.0 0.0\n"
    "Station 1980 1 3 1728.0 6.0 0.8 0.2 5.0 101.5 0.0 0.0\n";

// A started run that reads its water temperature from run1.tem (72 hourly
// rows from the start of 1980) over three days of daily weather.
class OffLineRun : public WeatherScratch {
 public:
  explicit OffLineRun(WeatherInput in) : WeatherScratch(Files(std::move(in))) {
    StartRun();
    // The file of a run that ended: stamped with the inputs it was made from.
    std::filesystem::copy_file(Dir() / "run1.tem", Dir() / "rows.tmp");
    PublishStamped(Dir() / "rows.tmp", Dir() / "run1.tem", Dir() / "stamp.tmp",
                   StampOfRun(Run().Input(), Dir()));
  }

 private:
  static std::map<std::string, std::string> Files(WeatherInput in) {
    in.OptTem = "OffLine";
    return {{"run1.drq", WeatherInputText(in)},
            {"Station.met", kDailyWeather},
            {"run1.tem", TemFileOf(72)}};
  }
};

TEST(WaterTemperature, DailyStepsTakeTheRowOfTheirTime) {
  WeatherInput in;
  OffLineRun s(in);
  auto& tem = s.Run().Tem();
  auto& clk = s.Run().Clk();
  clk.SetDelTim(1.0);
  tem.WaterTemperature(Task::Reinitialise);
  EXPECT_NEAR(tem.TemWat(), 285.15, 1e-12);  // TemWatIni
  const double expected[] = {280.01, 280.25, 280.49};
  for (double want : expected) {
    ASSERT_NEAR(tem.TimTemNxt(), clk.GetTim(), 1e-9);
    tem.WaterTemperature(Task::Update);
    EXPECT_NEAR(tem.TemWat(), want, 1e-12);
    clk.AdvanceClock();
  }
}

TEST(WaterTemperature, HourlyStepsTakeOneRowEach) {
  WeatherInput in;
  in.OptInp = "Hourly";
  OffLineRun s(in);
  auto& tem = s.Run().Tem();
  auto& clk = s.Run().Clk();
  clk.SetDelTim(1.0 / 24.0);
  tem.WaterTemperature(Task::Reinitialise);
  for (int k = 1; k <= 72; ++k) {
    ASSERT_NEAR(tem.TimTemNxt(), clk.GetTim(), 1e-9) << k;
    tem.WaterTemperature(Task::Update);
    ASSERT_NEAR(tem.TemWat(), 280.0 + k / 100.0, 1e-12) << k;
    clk.AdvanceClock();
  }
}

TEST(WaterTemperature, AFileOfAnotherPeriodIsNotTakenForThisOne) {
  WeatherInput in;
  in.TimStart = "02-Jan-1980";
  in.TimEnd = "02-Jan-1980";
  OffLineRun s(in);
  auto& tem = s.Run().Tem();
  tem.WaterTemperature(Task::Reinitialise);
  const auto e = ErrorOf([&] { tem.WaterTemperature(Task::Update); });
  EXPECT_EQ(e.Message1, "The water-temperature file run1.tem does not fit the simulated period");
}

TEST(WaterTemperature, AMissingFileOfAnEarlierRunStopsTheRun) {
  WeatherInput in;
  in.OptTem = "OffLine";
  WeatherScratch s({{"run1.drq", WeatherInputText(in)}, {"Station.met", kDailyWeather}});
  s.StartRun();
  const auto e = ErrorOf([&] { s.Run().Tem().WaterTemperature(Task::Reinitialise); });
  EXPECT_EQ(e.Message1, "No records found in file run1.tem");
}

TEST(WaterTemperature, WithMonthlyWeatherTheWaterHasTheAirTemperature) {
  WeatherInput in;
  in.OptMetInp = "Monthly";
  in.OptInp = "Hourly";
  in.TimEnd = "29-Feb-1980";
  WeatherScratch s({{"run1.drq", WeatherInputText(in)}, {"Station.met", "1980 1 3.5\n1980 2 -1.5\n"}});
  s.StartRun();
  auto& run = s.Run();
  auto& met = run.Met();
  auto& tem = run.Tem();
  auto& clk = run.Clk();
  clk.SetDelTim(1.0 / 24.0);
  met.Meteo(Task::Initialise);
  tem.WaterTemperature(Task::Initialise);
  EXPECT_NEAR(tem.TemWatIni(), 276.65, 1e-12);  // the air of January
  tem.WriteWatTem(Task::Initialise);
  int rows = 0;
  while (clk.GetTim() < clk.GetTimEnd()) {
    if (std::fabs(clk.GetTim() - met.TimMetNxt()) < 1e-9) met.Meteo(Task::Step);
    tem.WaterTemperature(Task::Step);
    ASSERT_DOUBLE_EQ(tem.TemWat(), met.TemAirRef());
    clk.AdvanceClock();
    tem.WriteWatTem(Task::Step);
    ++rows;
  }
  tem.WriteWatTem(Task::Terminate);
  EXPECT_EQ(rows, 60 * 24);
  const auto lines = s.Lines("run1.tem");
  ASSERT_EQ(lines.size(), 1u + 4u + 60 * 24);  // the stamp, the header, the rows
  EXPECT_EQ(lines[0].rfind(kInputStampMark, 0), 0u);
  EXPECT_EQ(lines[5], "    0.042 01-Jan-1980-01h00     276.6500");
  EXPECT_EQ(lines.back(), "   60.000 01-Mar-1980           271.6500");

  // The substance loop of this run (OnLine) takes each hour's temperature
  // as a reader of the file takes it.
  clk.ResetClock();
  tem.WaterTemperature(Task::Reinitialise);
  TemFileReader file;
  file.Open(s.Dir() / "run1.tem");
  for (std::size_t k = 1; k <= 60 * 24; ++k) {
    ASSERT_NEAR(tem.TimTemNxt(), clk.GetTim(), 1e-9) << k;
    tem.WaterTemperature(Task::Update);
    ASSERT_EQ(tem.TemWat(), file.TemWatOfRow(k, clk.GetTimStart() + static_cast<double>(k) / 24.0))
        << k;
    clk.AdvanceClock();
  }
  EXPECT_EQ(tem.TemWat(), 271.65);
}

}  // namespace
}  // namespace fate
