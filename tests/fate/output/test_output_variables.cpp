// The substance output variables of the time-series file, through a whole
// in-process run of the FOCUS ditch example with linear sorption and more
// variables printed: interval means, current values and increments.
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

#include "fate/output/output_module.h"
#include "fate/output/output_variables.h"
#include "fate/run/fate_run.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

struct Row {
  double Time = 0.0;
  std::string Name;
  std::vector<double> Values;
};

// The rows of a time-series file: lines that are not headers and carry a
// date, a name and values.
std::vector<Row> ReadRows(const fs::path& file) {
  std::vector<Row> rows;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream words(line);
    Row r;
    std::string date;
    if (!(words >> r.Time >> date >> r.Name)) continue;
    double v;
    while (words >> v) r.Values.push_back(v);
    rows.push_back(r);
  }
  return rows;
}

class OutputVariables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("dreska_outvar_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(kSource / "examples" / "focus_ditch"))
      fs::copy_file(e.path(), dir_ / e.path().filename());
    // Linear sorption, so that a content is a fixed multiple of the
    // concentration; and more printed variables.
    std::ifstream src(dir_ / "focus_ditch.drq");
    std::ostringstream text;
    std::string line;
    while (std::getline(src, line)) {
      if (line.find("ExpFreSusSol_Parent") != std::string::npos) line = "1.0   ExpFreSusSol_Parent (-)";
      text << line << "\n";
    }
    for (const char* v : {"ConLiqWatLay", "CntSorSusSol", "AmaWatLay", "AmaDrfWatLay",
                          "AmaDwnWatLay", "AmaErrWatLay", "CntSedTgt"})
      text << "Yes  print_" << v << "\n";
    std::ofstream(dir_ / "focus_ditch.drq") << text.str();
    std::ostringstream console;
    fate::FateRun run({"dreska_focus_311", "focus_ditch"}, mu::RunEnvIO::Captured(console, dir_));
    ok_ = run.Run() == 0;
    auto& b = run.Outp().Mass();
    drf_ = b.AmaDrfWatLay_.Get(1);
    dwn_ = b.AmaDwnWatLay_.Get(1);
    wat_ = b.AmaWatLay(1);
    rows_ = ReadRows(dir_ / "focus_ditch.out");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static std::vector<Row> Of(const std::string& name) {
    std::vector<Row> r;
    for (const Row& row : rows_)
      if (row.Name == name) r.push_back(row);
    return r;
  }

  static fs::path dir_;
  static bool ok_;
  static double drf_, dwn_, wat_;
  static std::vector<Row> rows_;
};

fs::path OutputVariables::dir_;
bool OutputVariables::ok_ = false;
double OutputVariables::drf_ = 0.0, OutputVariables::dwn_ = 0.0, OutputVariables::wat_ = 0.0;
std::vector<Row> OutputVariables::rows_;

TEST_F(OutputVariables, IncrementsAddUpToTheCumulativeTerms) {
  ASSERT_TRUE(ok_);
  double drf = 0.0, dwn = 0.0;
  for (const Row& r : Of("AmaDrfWatLay_Parent")) drf += r.Values.at(0);
  for (const Row& r : Of("AmaDwnWatLay_Parent")) dwn += r.Values.at(0);
  // 0.5 mg.m-2 on 100 m of a 1 m wide ditch.
  EXPECT_NEAR(drf_, 0.05, 1e-12);
  EXPECT_NEAR(drf, drf_, 1e-5 * drf_);
  EXPECT_NEAR(dwn, dwn_, 1e-4 * std::fabs(dwn_));
  // Only the print interval of the application holds the drift.
  int withDrift = 0;
  for (const Row& r : Of("AmaDrfWatLay_Parent")) withDrift += r.Values.at(0) != 0.0;
  EXPECT_EQ(withDrift, 1);
}

TEST_F(OutputVariables, CurrentValuesAndTheirRowTimes) {
  ASSERT_TRUE(ok_);
  const auto amount = Of("AmaWatLay_Parent");
  ASSERT_FALSE(amount.empty());
  EXPECT_NEAR(amount.back().Values.at(0), wat_, 1e-4 * wat_);
  for (const Row& r : Of("AmaErrWatLay_Parent")) EXPECT_LT(std::fabs(r.Values.at(0)), 1e-12);
  // The instantaneous copy is written at the start and stamped at the print
  // times; the interval means start with the first print time, stamped at
  // the middle of the interval.
  const auto cur = Of("ConLiqWatLayCur_Parent");
  ASSERT_GE(cur.size(), 2u);
  EXPECT_EQ(cur[0].Time, 0.0);
  EXPECT_EQ(cur[1].Time, 1.0);
  const auto mean = Of("ConLiqWatLay_Parent");
  ASSERT_FALSE(mean.empty());
  EXPECT_EQ(mean[0].Time, 0.5);
  EXPECT_EQ(mean.size() + 1, cur.size());
}

TEST_F(OutputVariables, ContentMeansAreOneThousandTimesTheMassFraction) {
  ASSERT_TRUE(ok_);
  const auto liq = Of("ConLiqWatLay_Parent");
  const auto sor = Of("CntSorSusSol_Parent");
  ASSERT_EQ(liq.size(), sor.size());
  // Linear sorption: the content is CntOmSusSol x Kom x the concentration,
  // 0.09 x 1e-4 m3.g-1, and its mean over an interval the same multiple of
  // the mean concentration; printed per kg.
  int compared = 0;
  for (std::size_t i = 0; i < liq.size(); ++i)
    for (std::size_t j = 0; j < liq[i].Values.size(); ++j) {
      if (liq[i].Values[j] < 1e-6) continue;
      EXPECT_NEAR(sor[i].Values.at(j), 1000.0 * 0.09 * 1e-4 * liq[i].Values[j],
                  1e-4 * sor[i].Values.at(j));
      ++compared;
    }
  EXPECT_GT(compared, 0);
  // The target layer of the sediment takes up substance after the drift.
  double tgtMax = 0.0;
  for (const Row& r : Of("CntSedTgt_Parent"))
    for (double v : r.Values) tgtMax = std::max(tgtMax, v);
  EXPECT_GT(tgtMax, 0.0);
}

TEST_F(OutputVariables, RowsOfAPrintTimeFollowTheTable) {
  ASSERT_TRUE(ok_);
  // The printed substance variables of one print time, in file order.
  std::vector<std::string> order;
  for (const Row& r : rows_)
    if (r.Time == 5.5 && fate::FindOutputVariable(r.Name.substr(0, r.Name.find('_'))) != nullptr)
      order.push_back(r.Name.substr(0, r.Name.find('_')));
  std::vector<std::string> expected;
  for (const auto& d : fate::kOutputVariables)
    for (const std::string& n : order)
      if (n == d.Name) {
        expected.push_back(n);
        break;
      }
  EXPECT_EQ(order, expected);
  EXPECT_GE(order.size(), 6u);
}

}  // namespace
