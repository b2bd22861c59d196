// A FOCUS ditch under daily and under hourly weather as whole runs with all
// three loops: the hydrology loop, the temperature loop that computes the
// water temperature hour by hour and writes <RunId>.tem, and the substance
// loop that reads it back. Compared with the reference files in
// tests/golden/<case>/ and checked against the heat balance.
//
// To make or renew the references after an intended change, run the test
// with DRESKA_UPDATE_GOLDEN=1, check the new numbers (each row of the
// water-temperature file must close its heat balance, which this test
// checks; the water of 0.3 m stays between 10 and 25 C in these June
// weeks; the weather rows of the time series are the records of the .met
// file in SI units), and commit them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/clock.h"
#include "fate/run/fate_run.h"
#include "fate/watersystem/temperature_module.h"
#include "fate/watersystem/water_temperature.h"
#include "tests/support/golden_reference.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

struct WeatherCase {
  const char* Name;
  const char* Station;  // weather file <Station>.met
  bool DailySteps;      // OptInp Daily (else Hourly)
  int Days;             // simulated days
};

void PrintTo(const WeatherCase& c, std::ostream* os) { *os << c.Name; }

fs::path Scratch(const WeatherCase& c, const std::string& tag) {
  const fs::path dir = fs::temp_directory_path() / ("dreska_weather_run_" +
                                                   std::to_string(::getpid()) + "_" + c.Name +
                                                   "_" + tag);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path example = kSource / "examples" / c.Name;
  fs::copy_file(example / (std::string(c.Name) + ".drq"), dir / (std::string(c.Name) + ".drq"));
  fs::copy_file(example / (std::string(c.Station) + ".met"), dir / (std::string(c.Station) + ".met"));
  return dir;
}

std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A row of the water-temperature file: the time, the date text and the
// eleven values in the order of the rows.
struct TemRow {
  double Time = 0.0;
  std::string Date;
  double TemWat, AvgDepWat, FleRadShoDow, FleRadShoDowSed, FleRadShoUpw, FleRadLonDow,
      FleRadLonUpw, SensHeaFlxAirWat, VapHeaFlxAirWat, SensHeaFlxWatSed, HeaFlxPrc;
};

std::vector<TemRow> TemRows(const fs::path& file) {
  std::vector<TemRow> rows;
  for (const auto& l : Lines(file)) {
    if (l.empty() || l[0] == '*') continue;
    std::istringstream s(l);
    TemRow r;
    s >> r.Time >> r.Date >> r.TemWat >> r.AvgDepWat >> r.FleRadShoDow >> r.FleRadShoDowSed >>
        r.FleRadShoUpw >> r.FleRadLonDow >> r.FleRadLonUpw >> r.SensHeaFlxAirWat >>
        r.VapHeaFlxAirWat >> r.SensHeaFlxWatSed >> r.HeaFlxPrc;
    EXPECT_TRUE(s) << l;
    rows.push_back(r);
  }
  return rows;
}

// The rows of the time series of one variable: date text and value.
std::vector<std::pair<std::string, double>> OutRows(const fs::path& file, const std::string& name) {
  std::vector<std::pair<std::string, double>> rows;
  for (const auto& l : Lines(file)) {
    if (l.empty() || l[0] == '*') continue;
    std::istringstream s(l);
    std::string time, date, word;
    double v;
    s >> time >> date >> word >> v;
    if (word == name) rows.emplace_back(date, v);
  }
  return rows;
}

// Compares the water-temperature file and the time series of the run in dir
// with the references (after copying them there when update is set).
void CompareWithReference(const std::string& name, const fs::path& dir, bool update) {
  golden::CompareWithReference(kSource / "tests" / "golden" / name, dir,
                               {name + ".tem", name + ".out"}, update);
}

class WeatherRun : public ::testing::TestWithParam<WeatherCase> {};

TEST_P(WeatherRun, ClosesTheHeatBalanceAndMatchesItsReference) {
  const WeatherCase& c = GetParam();
  const std::string name = c.Name;
  const fs::path dir = Scratch(c, "golden");
  std::ostringstream console;
  double temWatEnd = 0.0;
  {
    fate::FateRun run({"dreska_focus_311", name}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
    temWatEnd = run.Tem().TemWat();
  }
  std::ifstream ok(dir / "dreska.ok");
  std::string line;
  std::getline(ok, line);
  EXPECT_EQ(line, "Run succesfully terminated!");
  EXPECT_FALSE(fs::exists(dir / (name + ".err")));
  // The scratch files of the weather and of the temperature rows are gone.
  EXPECT_FALSE(fs::exists(dir / "MeteoDat.tmp"));
  EXPECT_FALSE(fs::exists(dir / "WatTem.tmp"));

  // One row per hour of the period; each row closes the heat balance of its
  // hour: temperature change x heat capacity x depth = net flux x 3600 s
  // (within what the four decimals of the file leave).
  const auto rows = TemRows(dir / (name + ".tem"));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(24 * c.Days));
  double temPrv = 15.0 + 273.15;  // TemWatIni
  double temMin = 1e9, temMax = 0.0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const TemRow& r = rows[k];
    const double net = r.FleRadShoDow - r.FleRadShoDowSed - r.FleRadShoUpw + r.FleRadLonDow -
                       r.FleRadLonUpw - r.SensHeaFlxAirWat - r.VapHeaFlxAirWat +
                       r.SensHeaFlxWatSed + r.HeaFlxPrc;
    ASSERT_NEAR((r.TemWat - temPrv) * fate::kCapHeaWat * r.AvgDepWat / 3600.0, net, 0.05)
        << "row " << k + 1 << ", " << r.Date;
    ASSERT_NEAR(r.Time, (k + 1) / 24.0, 5e-4);
    // Shortwave radiation that leaves the water or reaches the sediment is
    // part of what came in.
    ASSERT_LE(r.FleRadShoUpw + r.FleRadShoDowSed, r.FleRadShoDow + 1e-4) << r.Date;
    temPrv = r.TemWat;
    temMin = std::min(temMin, r.TemWat);
    temMax = std::max(temMax, r.TemWat);
  }
  EXPECT_GT(temMin, 283.15);
  EXPECT_LT(temMax, 298.15);

  // The last step of the substance loop took the row of its own hour: the
  // hour after the start of the last day (daily steps) or the last hour.
  const std::size_t lastRead = c.DailySteps ? rows.size() - 23 : rows.size();
  EXPECT_NEAR(temWatEnd, rows[lastRead - 1].TemWat, 5e-5);

  CompareWithReference(name, dir, golden::Updating());
  fs::remove_all(dir);
}

// The same run through the program: the same files, the success marker.
TEST_P(WeatherRun, ThroughTheProgram) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "dreska_focus_311";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  const WeatherCase& c = GetParam();
  const std::string name = c.Name;
  const fs::path dir = Scratch(c, "program");
  const std::string command = "cd \"" + dir.string() + "\" && \"" + program.string() + "\" " +
                              name + ".drq > console.txt 2>&1 < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(dir / "dreska.ok"));
  CompareWithReference(name, dir, false);
  fs::remove_all(dir);
}

// A later run that takes the water temperature of the earlier run
// (OptTem OffLine) computes the same substance behaviour.
TEST_P(WeatherRun, ALaterRunReadsTheTemperatureFileOfAnEarlierOne) {
  const WeatherCase& c = GetParam();
  const std::string name = c.Name;
  const fs::path dir = Scratch(c, "offline");
  std::ostringstream first, second;
  {
    fate::FateRun run({"dreska_focus_311", name}, mu::RunEnvIO::Captured(first, dir));
    ASSERT_EQ(run.Run(), 0) << first.str();
  }
  const auto temOnLine = OutRows(dir / (name + ".out"), "TemWat");
  const auto conOnLine = OutRows(dir / (name + ".out"), "ConSysWatLay_Parent");
  const auto temFile = Lines(dir / (name + ".tem"));
  ASSERT_EQ(temOnLine.size(), static_cast<std::size_t>(c.Days));  // printed once a day

  {
    std::ifstream in(dir / (name + ".drq"));
    std::stringstream text;
    text << in.rdbuf();
    std::string drq = text.str();
    const std::string from = "OnLine                OptTem";
    const auto at = drq.find(from);
    ASSERT_NE(at, std::string::npos);
    drq.replace(at, from.size(), "OffLine               OptTem");
    std::ofstream(dir / (name + ".drq")) << drq;
  }
  {
    fate::FateRun run({"dreska_focus_311", name}, mu::RunEnvIO::Captured(second, dir));
    ASSERT_EQ(run.Run(), 0) << second.str();
  }
  // The file of the earlier run is read, not rewritten.
  EXPECT_EQ(Lines(dir / (name + ".tem")), temFile);
  const auto temOffLine = OutRows(dir / (name + ".out"), "TemWat");
  ASSERT_EQ(temOffLine.size(), temOnLine.size());
  for (std::size_t k = 0; k < temOnLine.size(); ++k) {
    EXPECT_EQ(temOffLine[k].first, temOnLine[k].first);
    EXPECT_DOUBLE_EQ(temOffLine[k].second, temOnLine[k].second) << temOnLine[k].first;
  }
  EXPECT_EQ(OutRows(dir / (name + ".out"), "ConSysWatLay_Parent"), conOnLine);
  // The weather series asked for are printed with their values also when
  // the temperature is read back.
  const auto input = Lines(dir / (name + ".drq"));
  for (const std::string v : {"TemAirRef", "FleRadShoDow", "FlvLiqPrc"}) {
    bool asked = false;
    for (const auto& l : input) asked = asked || l.find("print_" + v) != std::string::npos;
    if (!asked) continue;
    int withValue = 0;
    for (const auto& l : Lines(dir / (name + ".out"))) {
      std::istringstream w(l);
      std::string time, date, word;
      double x;
      if (l[0] != '*' && w >> time >> date >> word && word == v && w >> x) ++withValue;
    }
    EXPECT_GT(withValue, 0) << v;
  }
  fs::remove_all(dir);
}

// The drainage ditch (variable flow, water temperature OnLine) run to
// 01-Mar-1980 with its weather file, which ends on 01-Feb-1980. The
// hydrology loop does not read the weather, but the run stops with the
// weather error before that loop takes a step or writes a record.
TEST(WeatherFileShort, StopsBeforeTheHydrologyLoop) {
  const fs::path example = kSource / "examples" / "drainage_ditch";
  const testsupport::ScratchDir scratch("dreska_metshort_");
  const fs::path& dir = scratch.Path();
  for (const char* f : {"drainage_ditch.m2z", "Ditch.met"}) fs::copy_file(example / f, dir / f);
  std::string drq = testsupport::ReadText(example / "drainage_ditch.drq");
  const std::string timEnd = "10-Jan-1980           TimEnd";
  const auto at = drq.find(timEnd);
  ASSERT_NE(at, std::string::npos);
  drq.replace(at, timEnd.size(), "01-Mar-1980           TimEnd");
  ASSERT_NE(drq.find("Variable              OptFloWat"), std::string::npos);
  ASSERT_NE(drq.find("OnLine                OptHyd"), std::string::npos);
  ASSERT_NE(drq.find("OnLine                OptTem"), std::string::npos);
  std::ofstream(dir / "short.drq", std::ios::binary) << drq;

  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "short"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_NE(run.Run(), 0);
  const std::string err = testsupport::ReadText(dir / "short.err");
  EXPECT_NE(err.find("Error end of simulation period not in file Ditch.met"), std::string::npos)
      << err;
  EXPECT_NE(err.find("the file holds records of 31-Dec-1979 to 01-Feb-1980; records of "
                     "01-Jan-1980 to 01-Mar-1980 are needed"),
            std::string::npos)
      << err;
  // The hydrology loop never started.
  EXPECT_DOUBLE_EQ(run.Clk().GetTim(), run.Clk().GetTimStart());
  EXPECT_FALSE(fs::exists(dir / "short.hyd"));
  EXPECT_FALSE(fs::exists(dir / "dreska.ok"));
}

INSTANTIATE_TEST_SUITE_P(Examples, WeatherRun,
                         ::testing::Values(WeatherCase{"weather_daily", "DeBilt80", true, 14},
                                           WeatherCase{"weather_hourly", "DeBilt80h", false, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
