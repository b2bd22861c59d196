// The example runs of the fate model, in-process: their water-layer,
// sediment and water-volume balances close after every loop step, and the
// two sides of the exchange between water layer and sediment agree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <span>
#include <string>
#include <utility>

#include "fate/core/water_body.h"
#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "fate/substance/substance_module.h"
#include "fate/substance/substance_processes.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/flow.h"
#include "fate/watersystem/hydrology_module.h"
#include "fate/watersystem/hydrology_state.h"
#include "fate/watersystem/sediment_exchange.h"
#include "fate/watersystem/sediment_module.h"
#include "fate/watersystem/sediment_properties.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

fs::path Scratch(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("dreska_balance_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(kSource / "examples" / name))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), dir / entry.path().filename());
  return dir;
}

struct Example {
  const char* Name;
  const char* Label;
  double FlwWatSpg;  // m3.m-2.d-1 in place of the example's seepage; < 0: as given
};

// Sets the seepage record of the input file.
void SetSeepage(const fs::path& drq, double flwWatSpg) {
  std::ifstream in(drq);
  std::ostringstream text;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string value, name;
    if (words >> value >> name && name == "FlwWatSpg")
      line = std::to_string(flwWatSpg) + "   FlwWatSpg   (m3.m-2.d-1)";
    text << line << "\n";
  }
  in.close();
  std::ofstream(drq) << text.str();
}

// Adds compound Metab, with the parent's properties, formed from the parent
// in the sediment only (half a mole per mole transformed).
void AddSedimentMetabolite(const fs::path& drq) {
  std::ifstream in(drq);
  std::ostringstream text;
  std::string line;
  bool compounds = false;
  while (std::getline(in, line)) {
    text << line << "\n";
    if (line.rfind("table compounds", 0) == 0) compounds = true;
    if (compounds && line == "Parent") {
      text << "Metab\n";
      compounds = false;
    }
    if (const auto at = line.find("_Parent"); at != std::string::npos)
      text << line.substr(0, at) << "_Metab" << line.substr(at + 7) << "\n";
    if (line.rfind("table FraPrtDauSed", 0) == 0) text << "0.5  Parent  ->  Metab\n";
  }
  in.close();
  std::ofstream(drq) << text.str();
}

class ExampleBalance : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleBalance, ClosesAfterEveryLoopStep) {
  const std::string name = GetParam().Name;
  const fs::path dir = Scratch(name);
  ASSERT_TRUE(fs::exists(dir / (name + ".drq")));
  if (GetParam().FlwWatSpg >= 0.0) SetSeepage(dir / (name + ".drq"), GetParam().FlwWatSpg);
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", name}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  fate::MassBalance& b = run.Outp().Mass();
  EXPECT_LT(b.MaxRelErrWatLay(), 1e-9);
  EXPECT_LT(b.MaxRelErrSed(), 1e-9);
  EXPECT_LT(b.MaxRelDifExchange(), 1e-9);
  // The water-volume balance follows the hydrology records after every loop
  // step, to the rounding of the arithmetic (the records carry every digit).
  EXPECT_LT(run.Outp().MaxRelVolErrWatLay(), 1e-9);
  // The substance went somewhere: the run is not trivially balanced.
  double moved = 0.0;
  for (int k = 1; k <= run.Dims().NumCompounds; ++k)
    moved += b.AmaIniWatLay(k) + b.AmaDrfWatLay_.Get(k) + b.AmaDraWatLay_.Get(k) +
             b.AmaRnoWatLay_.Get(k) + b.AmaUpsWatLay_.Get(k);
  EXPECT_GT(moved, 0.0);
  // No stored flux across the sediment's boundaries is infinite or not a
  // number, the lower boundary's included (its perimeter is 0).
  for (const double f : run.Sub().FlmSedVal().Values()) ASSERT_TRUE(std::isfinite(f)) << f;
  // The water-layer view, whose arrays were taken at the first step, still
  // looks at the storage of the hydrology's containers.
  const fate::WaterLayerSystem& ws = run.Sub().MakeWaterLayerSystem();
  auto& st = run.Hyd().State();
  auto& flow = run.Hyd().Flow();
  const std::pair<std::span<const double>, fate::SegVal*> views[] = {
      {ws.AreaCrs, &st.AreaCrs},         {ws.AreaCrsOld, &st.AreaCrsOld},
      {ws.AreaCrsWgt, &st.AreaCrsWgt},   {ws.AreaCrsBou, &st.AreaCrsBou},
      {ws.AreaCrsBouOld, &st.AreaCrsBouOld}, {ws.AreaCrsBouWgt, &st.AreaCrsBouWgt},
      {ws.QBou, &st.QBou},               {ws.QBouOld, &st.QBouOld},
      {ws.QBouWgt, &st.QBouWgt},         {ws.WidWatSur, &st.WidWatSur},
      {ws.WidWatSurWgt, &st.WidWatSurWgt}, {ws.CofDisPhs, &flow.CofDisPhs},
      {ws.CofDisPhsOld, &flow.CofDisPhsOld}, {ws.TemWatSeg, &flow.TemWatSeg},
      {ws.LoaDrfSeg, &flow.LoaDrfSeg}};
  for (const auto& [view, container] : views) {
    EXPECT_EQ(view.data(), container->Values().data());
    EXPECT_EQ(view.size(), container->Values().size());
  }
  // So do the water temperature and the sediment's view, kept from their
  // first use, and the sediment boundary as the water-layer view takes it.
  EXPECT_EQ(run.Sub().KeptTemWatSeg().data(), flow.TemWatSeg.Values().data());
  auto& sed = run.Sed();
  const fate::SedimentView& sv = run.Sub().KeptSedView();
  EXPECT_EQ(sv.TemSedLay.data(), sed.TemSedLay.Values().data());
  EXPECT_EQ(sv.ThetaSat.data(), sed.Properties().ThetaSatValues().data());
  EXPECT_EQ(sv.Rho.data(), sed.Properties().RhoValues().data());
  EXPECT_EQ(sv.CntOm.data(), sed.Properties().CntOmValues().data());
  ASSERT_GE(run.Dims().NumLay, 1);
  EXPECT_EQ(ws.FlwWatSpgSur, sed.Exchange().FlwWatSpgBouValues()[0]);
  EXPECT_EQ(ws.FlwWatSpgLay1, sed.Exchange().FlwWatSpgBouValues()[1]);
  EXPECT_EQ(ws.PerSedBouSur, sed.Exchange().PerSedBouValues()[0]);
  fs::remove_all(dir);
}

// A metabolite formed in the sediment only: the formation is booked in the
// sediment, as the solver applies it, and both balances close.
TEST(ExampleBalanceMetabolite, FormedInTheSedimentOnly) {
  const fs::path dir = Scratch("drift_ditch");
  AddSedimentMetabolite(dir / "drift_ditch.drq");
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "drift_ditch"}, mu::RunEnvIO::Captured(console, dir));
  ASSERT_EQ(run.Run(), 0) << console.str();
  ASSERT_EQ(run.Dims().NumCompounds, 2);
  fate::MassBalance& b = run.Outp().Mass();
  EXPECT_LT(b.MaxRelErrWatLay(), 1e-9);
  EXPECT_LT(b.MaxRelErrSed(), 1e-9);
  EXPECT_GT(b.AmaForSed_.Get(2), 0.0);
  EXPECT_EQ(b.AmaForWatLay_.Get(2), 0.0);
  // The metabolite's only source: what was formed is in the sediment, or
  // left it or was transformed.
  EXPECT_NEAR(b.AmaForSed_.Get(2),
              b.AmaSed(2) - b.AmaTraSed_.Get(2) - b.AmaWatLayInSed_.Get(2) -
                  b.AmaWatLayOutSed_.Get(2) - b.AmaDwnSed_.Get(2),
              1e-9 * b.AmaForSed_.Get(2));
  // The outflow at the downstream end, formed again from the state the run
  // ends with: each compound's discharge per unit cross-section times its own
  // dissolved and suspended-sorbed concentration of the last segment.
  auto& st = run.Hyd().State();
  const int n = run.Dims().NumSeg;
  ASSERT_GE(st.QBou.Get(0), 0.0);
  run.Sub().CalcFlmWatLay();
  const double perArea = st.QBouWgt.Get(n) / st.AreaCrsWgt.Get(n);
  for (int j = 1; j <= 2; ++j) {
    auto& con = run.Sub().Con();
    const double mobile = con.ConLiqWatLay(n, j) + run.Wbd().ConSus() * con.CntSorSusSol(n, j);
    EXPECT_GT(mobile, 0.0) << j;
    EXPECT_EQ(run.Sub().FlmWatLay(n, j), perArea * mobile) << j;
  }
  fs::remove_all(dir);
}

// The examples with a substance loop, the drained ditch with downward
// seepage through its sediment, and the seeping China pond with sloping
// sides, whose seepage differs from one layer boundary to the next.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleBalance,
                         ::testing::Values(Example{"focus_ditch", "focus_ditch", -1.0},
                                           Example{"drift_ditch", "drift_ditch", -1.0},
                                           Example{"drift_pond", "drift_pond", -1.0},
                                           Example{"drainage_ditch", "drainage_ditch", -1.0},
                                           Example{"drainage_ditch", "drainage_ditch_seepage", 0.001},
                                           Example{"weather_daily", "weather_daily", -1.0},
                                           Example{"weather_hourly", "weather_hourly", -1.0},
                                           Example{"china_pond", "china_pond", -1.0}),
                         [](const ::testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.Label);
                         });

}  // namespace
