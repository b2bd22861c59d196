// The sediment target-layer averages of whole runs: at every print time the
// printed averages are the weighted means of the printed layer values they
// average, for a sediment that starts clean and for one that starts loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fate/run/fate_run.h"
#include "fate/watersystem/sediment_module.h"
#include "fate/watersystem/sediment_properties.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

// Values of the time-series file per variable name: one row per print time.
using Rows = std::map<std::string, std::vector<std::vector<double>>>;

Rows ReadRows(const fs::path& file) {
  Rows rows;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream words(line);
    double time;
    std::string date, name;
    if (!(words >> time >> date >> name)) continue;
    std::vector<double> v;
    for (double x; words >> x;) v.push_back(x);
    rows[name].push_back(v);
  }
  return rows;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t pos = text.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

struct Case {
  const char* Name;
  const char* CntSysSedIni;  // rows of table CntSysSedIni (mg.kg-1)
};

class TargetLayerRun : public ::testing::TestWithParam<Case> {};

// The FOCUS ditch over two horizons of different density and layer
// thickness, all eight layers printed and in the target layer.
TEST_P(TargetLayerRun, PrintedAveragesAreWeightedMeansOfThePrintedLayers) {
  const fs::path dir = fs::temp_directory_path() /
                       ("dreska_tgt_" + std::to_string(::getpid()) + "_" + GetParam().Name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(kSource / "examples" / "focus_ditch"))
    fs::copy_file(e.path(), dir / e.path().filename());
  std::string input;
  {
    std::ifstream in(dir / "focus_ditch.drq");
    std::ostringstream s;
    s << in.rdbuf();
    input = s.str();
  }
  input = Replace(input, "31-Jan-1980           TimEnd", "10-Jan-1980 TimEnd");
  input = Replace(input, "table OutputDepths (m)\n0.01\nend_table", "All OutputDepths");
  input = Replace(input, "2    800.      0.09", "2    1200.     0.05");
  input = Replace(input, "1    0.\n2    0.\nend_table", std::string(GetParam().CntSysSedIni) + "end_table");
  for (const char* v : {"ConSysSed", "ConLiqSed", "CntSorSed", "CntSedTgt", "ConLiqSedTgt",
                        "CntSorSedTgt"})
    input += std::string("Yes  print_") + v + "\n";
  std::ofstream(dir / "focus_ditch.drq") << input;

  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "focus_ditch"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  auto& sed = run.Sed();
  const auto thi = sed.Grid().ThiLayValues();
  const auto rho = sed.Properties().RhoValues();            // g.m-3
  const auto theta = sed.Properties().ThetaSatValues();     // m3.m-3
  ASSERT_GE(thi.size(), 9u);
  ASSERT_GE(rho.size(), 9u);
  ASSERT_GE(theta.size(), 9u);
  const double thiTgt = 0.05;
  double wliq = 0.0, wsol = 0.0;
  for (int l = 1; l <= 8; ++l) {
    wliq += thi[l] * theta[l];
    wsol += thi[l] * rho[l];
  }

  const Rows rows = ReadRows(dir / "focus_ditch.out");
  fs::remove_all(dir);
  const auto sys = rows.at("ConSysSed_Parent");
  const auto liq = rows.at("ConLiqSed_Parent");
  const auto sor = rows.at("CntSorSed_Parent");
  const auto cntTgt = rows.at("CntSedTgt_Parent");
  const auto liqTgt = rows.at("ConLiqSedTgt_Parent");
  const auto sorTgt = rows.at("CntSorSedTgt_Parent");
  // Ten print times, two output segments: a layer row per segment (its
  // number, then the eight layers), a target row with both segments.
  ASSERT_EQ(sys.size(), 20u);
  ASSERT_EQ(cntTgt.size(), 10u);
  ASSERT_EQ(liqTgt.size(), cntTgt.size());
  ASSERT_EQ(sorTgt.size(), cntTgt.size());
  double maxLiqTgt = 0.0;
  for (std::size_t r = 0; r < sys.size(); ++r) {
    ASSERT_EQ(sys[r].size(), 9u);
    const std::size_t t = r / 2, seg = r % 2;
    double cnt = 0.0, conLiq = 0.0, cntSor = 0.0;
    for (std::size_t l = 1; l <= 8; ++l) {
      // The contents are printed in g.kg-1, ConSysSed in g.m-3.
      cnt += thi[l] / thiTgt * sys[r][l] / rho[l] * 1000.0;
      conLiq += thi[l] * theta[l] / wliq * liq[r][l];
      cntSor += thi[l] * rho[l] / wsol * sor[r][l];
    }
    // Five significant digits printed.
    EXPECT_NEAR(cntTgt[t].at(seg), cnt, 2e-4 * std::fabs(cnt) + 1e-30) << "row " << r;
    EXPECT_NEAR(liqTgt[t].at(seg), conLiq, 2e-4 * std::fabs(conLiq) + 1e-30) << "row " << r;
    EXPECT_NEAR(sorTgt[t].at(seg), cntSor, 2e-4 * std::fabs(cntSor) + 1e-30) << "row " << r;
    maxLiqTgt = std::max(maxLiqTgt, liqTgt[t].at(seg));
  }
  // The sediment took up substance after the drift of day 5.
  EXPECT_GT(maxLiqTgt, 0.0);
  EXPECT_GT(sorTgt.back().at(0), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Sediments, TargetLayerRun,
                         ::testing::Values(Case{"Clean", "1    0.\n2    0.\n"},
                                           Case{"Loaded", "1    0.5\n2    0.2\n"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
