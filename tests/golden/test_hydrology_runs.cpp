// The hydrology of a ditch, a stream and a pond, of ditches with a weir of
// the NL and KIV editions and of a pond of the China edition, as whole runs that stop after the hydrology loop
// (OptHyd Only): the hydrology file <RunId>.hyd and the time series
// <RunId>.out are compared with the references in tests/golden/<case>/, and
// the state at the end of the run is checked against physics.
//
// To make or renew the references after an intended change, run the test
// with DRESKA_UPDATE_GOLDEN=1, check the new numbers (each case below states
// what they must show), and commit them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "fate/watersystem/hydrology_driver.h"
#include "fate/watersystem/hydrology_module.h"
#include "tests/support/golden_reference.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

// The last drainage and runoff records of the examples' coupling files hold
// these fluxes (mm.h-1); the event lies in the first day.
constexpr double kDrainageAfterEvent = 0.02 / 3.6e6;  // m.s-1

// Discharge of a trapezoidal channel at depth y by the Chezy-Manning equation
// with the depth-dependent roughness of the representative channel.
double Manning(double y, double widBot, double sloSid, double sloBot, double cofRghRef) {
  const double a = widBot * y + sloSid * y * y;
  const double p = widBot + 2.0 * y * std::sqrt(sloSid * sloSid + 1.0);
  const double k = y >= 0.1 ? cofRghRef * std::cbrt(y)
                            : 0.01 + (cofRghRef * std::cbrt(0.1) - 0.01) / 0.09 * (y - 0.01);
  return a * std::pow(a / p, 2.0 / 3.0) * k * std::sqrt(sloBot);
}

// The depth at which the channel carries q, by bisection.
double UniformDepth(double q, double widBot, double sloSid, double sloBot, double cofRghRef) {
  double lo = 0.0, hi = 10.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (lo + hi);
    (Manning(mid, widBot, sloSid, sloBot, cofRghRef) < q ? lo : hi) = mid;
  }
  return lo;
}

// FOCUS ditch: a weir of 0.5 m at the end of a 100 m representative channel
// on a slope of 1/10000 holds the water almost level, so the depth at the
// ditch is the depth at the weir less the fall of the bed; after the drainage
// event every segment adds its drainage to the discharge.
void CheckDitch(fate::FateRun& run) {
  auto& hyd = run.Hyd();
  const double q = kDrainageAfterEvent;
  const double qBas = 8.64 / 86400.0;
  EXPECT_NEAR(hyd.QBou(0), qBas + 2.0e4 * q, 1e-12);
  for (int i = 1; i <= 5; ++i) {
    // 20 m of ditch drained by a 100 m wide field.
    EXPECT_NEAR(hyd.QBou(i) - hyd.QBou(i - 1), 20.0 * 100.0 * q, 1e-12) << i;
  }
  const double qRepCha = qBas + 3.0e4 * q;
  const double depWei = 0.5 + std::pow(qRepCha / (1.7 * 0.3), 2.0 / 3.0);
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(hyd.DepWat(i), depWei - 1.0e-4 * 100.0, 5e-4) << i;
}

// FOCUS stream: the 2000 m representative channel runs at its uniform depth
// upstream of the weir's backwater; after the runoff event the stream carries
// its base flow at the uniform depth of Manning's formula.
void CheckStream(fate::FateRun& run) {
  auto& hyd = run.Hyd();
  const double qBas = 864.0 / 86400.0;
  for (int i = 0; i <= 5; ++i) EXPECT_NEAR(hyd.QBou(i), qBas, 1e-12) << i;
  const double depUni = UniformDepth(qBas, 1.0, 0.01, 0.001, 20.0);
  EXPECT_NEAR(hyd.Driver().Hyd().DepWatUniRepCha(), depUni, 1e-3);
  for (int i = 1; i <= 5; ++i) EXPECT_NEAR(hyd.DepWat(i), depUni, 1e-3) << i;
}

// FOCUS pond: the water that entered and did not leave over the crest is
// stored in the pond (900 m2 with vertical walls); the outflow is that of the
// crest at the final level and still above the base flow after the event.
void CheckPond(fate::FateRun& run) {
  auto& hyd = run.Hyd();
  fate::HydrologyDriver& drv = hyd.Driver();
  const double qBas = 2.0 / 86400.0;
  EXPECT_NEAR(hyd.QBou(0), qBas, 1e-15);
  const double hgt = hyd.DepWat(1) - 1.0;
  EXPECT_NEAR(hyd.QBou(1), 1.7 * 0.5 * std::pow(hgt, 1.5), 1e-15);
  EXPECT_GT(hyd.QBou(1), qBas);

  // Each sub-step of 600 s moves the level by the inflow of that sub-step
  // less the outflow over the crest at the level it ends with; the
  // integrals of CumHydrology add the loop step of 3600 s once per sub-step.
  const int numStp = drv.NumStpHyd();
  ASSERT_EQ(numStp, 6);
  const double volIn = drv.CumQBou.Get(0) / numStp;
  const double volOut = drv.CumQBou.Get(1) / numStp;
  const double depStart = 1.0 + std::pow(qBas / 0.85, 2.0 / 3.0);
  EXPECT_NEAR(900.0 * (hyd.DepWat(1) - depStart), volIn - volOut, 1e-9 * volIn);
  // Three days of base flow and the event: 4500 m2 x 8.8 mm (the runoff of
  // the records plus half their infiltration water).
  EXPECT_NEAR(volIn - qBas * 3.0 * 86400.0, 4500.0 * 8.8e-3, 1e-6);
}

// NL ditch: the level at the weir settles where the crest passes the base
// flow and the drainage of the 150 m stretch upstream of the weir. The NL
// edition has no upstream catchment (AreaUpsWatCrsInp 0).
void CheckWeirDitch(fate::FateRun& run) {
  auto& h = run.Hyd().Driver().Hyd();
  const double inflow = 8.64 / 86400.0 + 150.0 * 100.0 * kDrainageAfterEvent;
  EXPECT_NEAR(h.QCre(), inflow, 1e-6 * inflow);
  EXPECT_NEAR(h.DepWatCre(), 0.4 + std::pow(inflow / (1.7 * 0.5), 2.0 / 3.0), 1e-6);
  EXPECT_NEAR(h.QWeiWatCrs(), inflow, 1e-6 * inflow);
  // The segments see the pond: the discharge grows linearly from the base
  // flow upstream to the weir's, the depth follows the bed.
  auto& hyd = run.Hyd();
  const double qUps = 8.64 / 86400.0;
  for (int i = 0; i <= 5; ++i)
    EXPECT_NEAR(hyd.QBou(i), qUps + 20.0 * i / 150.0 * (inflow - qUps), 1e-6 * inflow) << i;
  for (int i = 1; i <= 5; ++i)
    EXPECT_NEAR(hyd.DepWat(i), h.DepWatCre() - 1.0e-4 * (150.0 - (20.0 * i - 10.0)), 1e-12) << i;
  // The water balance of the ditch over the last loop step: the inflow
  // upstream and from the field, less the outflow downstream, is the change
  // of the volume held.
  EXPECT_NEAR(hyd.VolErrWatLay(), 0.0, 1e-9);
}

// KIV ditch: the same weir pond, fed by the SOBEK discharge alone once the
// greenhouse basin has stopped pumping; there is no drainage.
void CheckKivDitch(fate::FateRun& run) {
  auto& h = run.Hyd().Driver().Hyd();
  const double inflow = 0.002;
  EXPECT_NEAR(run.Hyd().Driver().Flw().QBouUpsWatCrs(), inflow, 1e-15);
  EXPECT_NEAR(h.QCre(), inflow, 1e-6 * inflow);
  EXPECT_NEAR(h.DepWatCre(), 0.4 + std::pow(inflow / (1.7 * 0.5), 2.0 / 3.0), 1e-6);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(run.Hyd().VvrLiqDra(i), 0.0) << i;
    EXPECT_NEAR(run.Hyd().QBou(i), inflow, 1e-6 * inflow) << i;
  }
  EXPECT_NEAR(run.Hyd().VolErrWatLay(), 0.0, 1e-9);
}

// China pond: no crest; the base flow enters, nothing flows out over a crest,
// and the seepage follows the depth above its minimum.
void CheckChinaPond(fate::FateRun& run) {
  auto& hyd = run.Hyd();
  EXPECT_NEAR(hyd.QBou(0), 2.0 / 86400.0, 1e-15);
  EXPECT_EQ(hyd.QBou(1), 0.0);
  EXPECT_NEAR(hyd.FlwWatSpg(), 0.05 / 86400.0 * (hyd.DepWat(1) - 0.2), 1e-18);
}

struct HydrologyCase {
  const char* Name;
  int HeaderLines;  // of the hydrology file
  std::function<void(fate::FateRun&)> Check;
};

void PrintTo(const HydrologyCase& c, std::ostream* os) { *os << c.Name; }

fs::path Scratch(const HydrologyCase& c, const std::string& suffix = "") {
  const std::string name = c.Name;
  const fs::path dir = fs::temp_directory_path() /
                       ("dreska_hyd_" + std::to_string(::getpid()) + "_" + name + suffix);
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The input file, its coupling files and its weather.
  for (const auto& entry : fs::directory_iterator(kSource / "examples" / name))
    fs::copy_file(entry.path(), dir / entry.path().filename());
  return dir;
}

class HydrologyRun : public ::testing::TestWithParam<HydrologyCase> {};

TEST_P(HydrologyRun, MatchesItsReferenceAndPhysics) {
  const HydrologyCase& c = GetParam();
  const std::string name = c.Name;
  const fs::path dir = Scratch(c);
  std::ostringstream console;
  {
    fate::FateRun run({"dreska_focus_311", name}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
    c.Check(run);
    // The water-volume balance closes after every loop step: what entered
    // across the ends, from the fields and the sky, less what left and
    // seeped away, is the change of the volume held.
    EXPECT_LT(run.Outp().MaxRelVolErrWatLay(), 1e-12);
  }

  // A run of three days in hourly steps: the line of what the file was
  // computed from, the header lines and 73 records.
  {
    std::ifstream hyd(dir / (name + ".hyd"));
    int lines = 0;
    for (std::string line; std::getline(hyd, line);) ++lines;
    EXPECT_EQ(lines, 1 + c.HeaderLines + 73);
  }

  golden::CompareWithReference(kSource / "tests" / "golden" / name, dir, {name + ".hyd", name + ".out"},
                               golden::Updating());
  EXPECT_TRUE(fs::exists(dir / "dreska.ok"));
  EXPECT_FALSE(fs::exists(dir / (name + ".err")));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, HydrologyRun,
    ::testing::Values(HydrologyCase{"hyd_ditch", 2, CheckDitch},
                      HydrologyCase{"hyd_stream", 2, CheckStream},
                      HydrologyCase{"hyd_pond", 2, CheckPond},
                      HydrologyCase{"hyd_ditch_nl", 2, CheckWeirDitch},
                      HydrologyCase{"hyd_ditch_kiv", 2, CheckKivDitch},
                      HydrologyCase{"hyd_pond_china", 1, CheckChinaPond}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// The weir pond of the NL and KIV editions as its printed hydrology shows it.
// Both ditches are rectangular, 1 m wide, with five segments of 20 m; the
// weir lies 150 m below the upstream end, on a bed slope of 1/10000, with a
// crest 0.5 m wide and 0.4 m high. Every print interval is one loop step.

// The rows of one print time in <RunId>.out: values by quantity.
using PrintRows = std::map<std::string, std::vector<double>>;

std::vector<PrintRows> ReadPrintRows(const fs::path& file) {
  std::vector<PrintRows> rows;
  std::vector<double> times;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream words(line);
    double time = 0.0;
    std::string date, name;
    if (!(words >> time >> date >> name)) continue;
    if (name != "QBou" && name != "DepWat" && name != "VelWatFlw" && name != "VvrLiqDra") continue;
    if (times.empty() || times.back() != time) {
      times.push_back(time);
      rows.emplace_back();
    }
    for (double v = 0.0; words >> v;) rows.back()[name].push_back(v);
  }
  return rows;
}

// The records of <RunId>.hyd: QBouUpsWatCrs, QCre, DepWatCre.
std::vector<std::vector<double>> ReadWeirRecords(const fs::path& file) {
  std::vector<std::vector<double>> records;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream words(line);
    double time = 0.0;
    std::string date;
    words >> time >> date;
    std::vector<double> v(3);
    for (double& x : v) words >> x;
    records.push_back(v);
  }
  return records;
}

struct WeirPondCase {
  const char* Name;
  double WidFldDra;  // m; the KIV ditch has no drainage
};

void PrintTo(const WeirPondCase& c, std::ostream* os) { *os << c.Name; }

class WeirPondPrints : public ::testing::TestWithParam<WeirPondCase> {};

TEST_P(WeirPondPrints, StartAndEveryIntervalKeepContinuity) {
  const WeirPondCase& c = GetParam();
  const std::string name = c.Name;
  const fs::path dir = Scratch(HydrologyCase{c.Name, 2, nullptr}, "_continuity");
  {
    std::ostringstream console;
    fate::FateRun run({"dreska_focus_311", name}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
  }
  const std::vector<PrintRows> rows = ReadPrintRows(dir / (name + ".out"));
  const std::vector<std::vector<double>> rec = ReadWeirRecords(dir / (name + ".hyd"));
  ASSERT_EQ(rows.size(), 73u);
  ASSERT_EQ(rec.size(), 73u);
  const double lenSeg = 20.0, widWat = 1.0, dstWei = 150.0, dt = 3600.0;
  // The printed numbers carry five significant digits.
  const double tol = 1.5e-7;  // m3.s-1

  // The start: the depth follows the bed below the level at the weir, and
  // the discharge runs from the inflow upstream to the discharge over the
  // crest at that level; the velocity is that discharge over the wet area.
  {
    const PrintRows& r = rows[0];
    // The file records the discharge over the crest at the level of the weir.
    const double qUps = rec[0][0], qCre = rec[0][1], depCre = rec[0][2];
    for (int i = 1; i <= 5; ++i) {
      SCOPED_TRACE("start, segment " + std::to_string(i));
      const double dep = r.at("DepWat")[i - 1];
      const double q = r.at("QBou")[i - 1];
      EXPECT_NEAR(dep, depCre - 1.0e-4 * (dstWei - (lenSeg * i - 0.5 * lenSeg)), 2e-5);
      EXPECT_NEAR(q, qUps + lenSeg * i / dstWei * (qCre - qUps), tol);
      const double vel = q / (widWat * dep) * 86400.0;  // m.d-1
      EXPECT_NEAR(r.at("VelWatFlw")[i - 1], vel, 1e-4 * std::abs(vel) + 1e-3);
    }
  }

  // Every interval: the mean discharge leaving a segment is what entered it,
  // plus the drainage of its field strip, less what its depth stored over
  // the interval. The first interval starts from the start depths.
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const PrintRows& r = rows[k];
    const PrintRows& prv = rows[k - 1];
    double qIn = rec[k][0];  // the inflow upstream over the loop step
    for (int i = 1; i <= 5; ++i) {
      SCOPED_TRACE("interval " + std::to_string(k) + ", segment " + std::to_string(i));
      const double qLat =
          c.WidFldDra > 0.0 ? r.at("VvrLiqDra")[i - 1] / 3600.0 * c.WidFldDra * lenSeg : 0.0;
      const double stored = (r.at("DepWat")[i - 1] - prv.at("DepWat")[i - 1]) * widWat * lenSeg / dt;
      const double qOut = r.at("QBou")[i - 1];
      EXPECT_NEAR(qOut, qIn + qLat - stored, tol);
      qIn = qOut;
    }
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Examples, WeirPondPrints,
                         ::testing::Values(WeirPondCase{"hyd_ditch_nl", 100.0},
                                           WeirPondCase{"hyd_ditch_kiv", 0.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// A later run (OptHyd OffLine) reads the hydrology file of the China pond back
// record by record; a file of another period is refused with its name.

// The China pond's input, renamed and changed line by line: each pair
// replaces the line that starts with its first text.
void WriteVariant(const fs::path& dir, const std::string& runId,
                  std::vector<std::pair<std::string, std::string>> changes,
                  const std::string& more = "") {
  std::ifstream in(dir / "hyd_pond_china.drq");
  std::ofstream out(dir / (runId + ".drq"));
  for (std::string line; std::getline(in, line);) {
    for (const auto& [from, to] : changes)
      if (line.rfind(from, 0) == 0) line = to;
    out << line << '\n';
  }
  out << more;
  fs::copy_file(dir / "hyd_pond_china.hyd", dir / (runId + ".hyd"));
  fs::copy_file(dir / "hyd_pond_china_1.e2w", dir / (runId + "_1.e2w"));
}

class ReusedHydrologyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = Scratch(HydrologyCase{"hyd_pond_china", 1, nullptr}, "_reuse");
    fate::FateRun run({"dreska_focus_311", "hyd_pond_china"}, mu::RunEnvIO::Captured(console_, dir_));
    ASSERT_EQ(run.Run(), 0) << console_.str();
    depEnd_ = run.Hyd().DepWat(1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::ostringstream console_;
  double depEnd_ = 0.0;
};

TEST_F(ReusedHydrologyFile, LaterRunReadsItRecordByRecord) {
  // The temperature loop alone, on the hydrology of the file.
  WriteVariant(dir_, "reuse",
               {{"Only                  OptHyd", "OffLine               OptHyd"},
                {"OffLine               OptTem", "Only                  OptTem"}},
               "10.                   TemWatIni       (C)\n"
               "60.                   FacCldC1        (W.m-2)\n"
               "0.                    FacCldC2        (W.m-2)\n");
  fate::FateRun run({"dreska_focus_311", "reuse"}, mu::RunEnvIO::Captured(console_, dir_));
  ASSERT_EQ(run.Run(), 0) << console_.str();
  // The last record read is the end of the period (4 significant digits).
  EXPECT_NEAR(run.Hyd().State().DepWatNew.Get(1), depEnd_, 1e-3 * depEnd_);
  EXPECT_NEAR(run.Hyd().State().QBouNew.Get(0), 2.0 / 86400.0, 1e-3 * 2.0 / 86400.0);
}

TEST_F(ReusedHydrologyFile, FileOfAnotherPeriodIsAnErrorNamingTheFile) {
  WriteVariant(dir_, "later",
               {{"Only                  OptHyd", "OffLine               OptHyd"},
                {"OffLine               OptTem", "Only                  OptTem"},
                {"01-Jan-1980           TimStart", "02-Jan-1980           TimStart"}},
               "10.                   TemWatIni       (C)\n"
               "60.                   FacCldC1        (W.m-2)\n"
               "0.                    FacCldC2        (W.m-2)\n");
  {
    fate::FateRun run({"dreska_focus_311", "later"}, mu::RunEnvIO::Captured(console_, dir_));
    EXPECT_NE(run.Run(), 0);
  }
  std::ifstream err(dir_ / "later.err");
  std::stringstream text;
  text << err.rdbuf();
  // The start is one of the records the hydrology was computed from.
  EXPECT_NE(text.str().find("Hydrology file later.hyd was computed from other inputs"),
            std::string::npos)
      << text.str();
  EXPECT_FALSE(fs::exists(dir_ / "dreska.ok"));
}

// The file records what it was computed from; a later run with another
// hydrology input refuses it. Inputs that do not decide the hydrology (the
// temperature records of the later run) do not matter.
TEST_F(ReusedHydrologyFile, FileOfOtherInputsIsRefusedOrMadeAfresh) {
  std::ifstream hyd(dir_ / "hyd_pond_china.hyd");
  std::string first;
  std::getline(hyd, first);
  EXPECT_EQ(first.rfind("* Computed from inputs ", 0), 0u) << first;
  EXPECT_NE(first.find(" QBasPndInp "), std::string::npos) << first;
  EXPECT_NE(first.find("| files: hyd_pond_china_1.e2w"), std::string::npos) << first;

  const std::pair<std::string, std::string> offLine{"Only                  OptHyd",
                                                    "OffLine               OptHyd"};
  const std::pair<std::string, std::string> temOnly{"OffLine               OptTem",
                                                    "Only                  OptTem"};
  const std::string temInputs = "10.                   TemWatIni       (C)\n"
                                "60.                   FacCldC1        (W.m-2)\n"
                                "0.                    FacCldC2        (W.m-2)\n";
  {
    WriteVariant(dir_, "other", {offLine, temOnly, {"2.                    QBasPndInp", "3. QBasPndInp (m3.d-1)"}},
                 temInputs);
    std::ostringstream console;
    fate::FateRun run({"dreska_focus_311", "other"}, mu::RunEnvIO::Captured(console, dir_));
    EXPECT_NE(run.Run(), 0);
    std::ifstream err(dir_ / "other.err");
    std::stringstream text;
    text << err.rdbuf();
    EXPECT_NE(text.str().find("Hydrology file other.hyd was computed from other inputs"),
              std::string::npos)
        << text.str();
  }
}

// ---------------------------------------------------------------------------
// The China edition prints the weather in its hydrology loop: the printed
// precipitation and evaporation are the means over each print interval, here
// the rates of the daily records of Pond1.met (24 mm and 0.4 mm on 01-Jan,
// nothing and 0.6 mm on 02-Jan), in m3.m-2.d-1.
TEST(ChinaHydrologyLoop, PrintsTheWeatherMeanOverEachInterval) {
  const fs::path dir = Scratch(HydrologyCase{"hyd_pond_china", 1, nullptr}, "_weather");
  {
    std::ofstream drq(dir / "hyd_pond_china.drq", std::ios::app);
    drq << "Yes                   print_FlvLiqPrc\n"
           "Yes                   print_FlvLiqEvp\n";
  }
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "hyd_pond_china"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  std::ifstream out(dir / "hyd_pond_china.out");
  int rows = 0;
  for (std::string line; std::getline(out, line);) {
    std::istringstream words(line);
    double time = 0.0, value = 0.0;
    std::string date, name;
    if (!(words >> time >> date >> name >> value)) continue;
    double expected;
    if (name == "FlvLiqPrc")
      expected = time < 1.0 ? 0.024 : 0.0;
    else if (name == "FlvLiqEvp")
      expected = time < 1.0 ? 0.0004 : 0.0006;
    else
      continue;
    if (time > 2.0) continue;  // 03-Jan has its own record
    ++rows;
    EXPECT_NEAR(value, expected, 1e-4 * expected + 1e-12) << line;
  }
  EXPECT_EQ(rows, 2 * 48);  // hourly prints of two days, two quantities
  fs::remove_all(dir);
}

}  // namespace
