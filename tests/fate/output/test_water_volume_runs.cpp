// The water-volume balance of the substance loop takes every term from its
// source: the discharges and depths of the hydrology records and the water
// of the coupling files. A loop that follows its records closes it to the
// digits the records carry; a record whose depth was edited by hand (and
// the file stamped again, as a run would refuse it otherwise) shows as the
// volume the edit added.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/input_stamp.h"
#include "fate/output/mass_balance.h"
#include "fate/output/output_module.h"
#include "fate/run/fate_run.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = DRESKA_SOURCE_DIR;

// The drained ditch of the examples, 100 m x 1 m, with its hydrology file
// written by a first run; the second run reads that file (OptHyd OffLine).
class EditedHydrologyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dreska_volrun_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::copy(kSource / "examples" / "drainage_ditch", dir_, fs::copy_options::recursive);
    std::ostringstream console;
    fate::FateRun first({"dreska_focus_311", "drainage_ditch"}, mu::RunEnvIO::Captured(console, dir_));
    ASSERT_EQ(first.Run(), 0) << console.str();
    std::string drq = testsupport::ReadText(dir_ / "drainage_ditch.drq");
    const std::string from = "OnLine                OptHyd";
    const std::size_t at = drq.find(from);
    ASSERT_NE(at, std::string::npos);
    drq.replace(at, from.size(), "OffLine OptHyd");
    std::ofstream(dir_ / "drainage_ditch.drq") << drq;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The largest water-volume error (m3) of the loop steps of a run on the
  // hydrology file as it stands.
  double MaxVolErr(double& maxRel) {
    std::ostringstream console;
    fate::FateRun run({"dreska_focus_311", "drainage_ditch"}, mu::RunEnvIO::Captured(console, dir_));
    EXPECT_EQ(run.Run(), 0) << console.str();
    maxRel = run.Outp().MaxRelVolErrWatLay();
    double maxErr = 0.0;
    std::ifstream out(dir_ / "drainage_ditch.out");
    for (std::string line; std::getline(out, line);) {
      std::istringstream w(line);
      std::string time, date, name;
      double v;
      if (line[0] != '*' && w >> time >> date >> name >> v && name == "VolErrWatLay")
        maxErr = std::max(maxErr, std::fabs(v));
    }
    return maxErr;
  }

  fs::path dir_;
};

TEST_F(EditedHydrologyFile, ADepthEditedByHandShowsAsAVolumeError) {
  {
    std::string drq = testsupport::ReadText(dir_ / "drainage_ditch.drq");
    std::ofstream(dir_ / "drainage_ditch.drq") << drq << "Yes print_VolErrWatLay\n";
  }
  double relAsWritten = 0.0;
  const double asWritten = MaxVolErr(relAsWritten);
  EXPECT_LT(relAsWritten, 1e-2);

  // Record 6 (05h00): the depth raised by 5 cm, as if edited by hand. The
  // loop steps into and out of it show the 5 m3 that the edit put into the
  // ditch and took out again.
  std::ifstream in(dir_ / "drainage_ditch.hyd");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  in.close();
  ASSERT_GT(lines.size(), 8u);
  // After the header lines (each beginning with "*"), record 6.
  std::size_t header = 0;
  while (header < lines.size() && !lines[header].empty() && lines[header][0] == '*') ++header;
  std::string& rec = lines[header + 5];
  ASSERT_NE(rec.find("05h00"), std::string::npos) << rec;
  const std::size_t last = rec.find_last_not_of(' ');
  const std::size_t first = rec.find_last_of(' ', last) + 1;
  const double dep = std::stod(rec.substr(first, last - first + 1));
  char edited[32];
  std::snprintf(edited, sizeof edited, "%.5f", dep + 0.05);
  rec.replace(first, last - first + 1, edited);
  // Stamped again with the digest of the edited text.
  std::optional<fate::InputStamp> stamp = fate::ParseStampLine(lines[0]);
  ASSERT_TRUE(stamp);
  std::string rest;
  for (std::size_t i = 1; i < lines.size(); ++i) rest += lines[i] + "\n";
  stamp->Rows = fate::RowsDigest(rest);
  std::ofstream outHyd(dir_ / "drainage_ditch.hyd", std::ios::binary);
  outHyd << fate::StampLine(*stamp) << "\n" << rest;
  outHyd.close();

  double relEdited = 0.0;
  const double editedErr = MaxVolErr(relEdited);
  EXPECT_NEAR(editedErr, 0.05 * 1.0 * 100.0, 0.05);
  EXPECT_GT(editedErr, 10.0 * asWritten);
  EXPECT_GT(relEdited, 10.0 * relAsWritten);
}

// The drained ditch with a MACRO file of one wet hour: 0.5 mm of drain water
// and 0.05 mg.m-2 of substance in the hour that ends at 03-Jan-1980 10:00
// (the record of that time), base drainage of 0.02 mm.h-1 and no substance
// otherwise. The hydrology takes six steps an hour and its records carry the
// mean discharges of the hour they close. The rows of <RunId>.out are
// labelled with the middle of their hour: the wet hour is the row 09h30.
class OneWetHour : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dreska_wethour_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::copy(kSource / "examples" / "drainage_ditch", dir_, fs::copy_options::recursive);
    std::string drq = testsupport::ReadText(dir_ / "drainage_ditch.drq");
    Replace(drq, "10-Jan-1980           TimEnd", "04-Jan-1980 TimEnd");
    std::ofstream(dir_ / "drainage_ditch.drq")
        << drq << "Yes print_VolErrWatLay\nYes print_AmaErrWatLay\n";
    std::ofstream m2z(dir_ / "drainage_ditch.m2z");
    m2z << "* MACRO drainage with one wet hour\n*   Compound : Parent\n"
        << "* Applications: number, date, mass (g.ha-1)\n# 1\n# 1 2-Jan-1980 500.0\n";
    for (int h = 1; h <= 4 * 24; ++h) {
      char date[32];
      std::snprintf(date, sizeof date, "%02d-Jan-1980-%02d:00", 1 + h / 24, h % 24);
      const bool wet = h == 2 * 24 + 10;
      m2z << date << "   " << (wet ? "0.5000" : "0.0200") << "   " << (wet ? "0.050000" : "0.000000")
          << "\n";
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }

  // Value of the first column of the rows of one variable, by row label.
  std::vector<std::pair<std::string, double>> Rows(const std::string& variable) {
    std::vector<std::pair<std::string, double>> rows;
    std::ifstream out(dir_ / "drainage_ditch.out");
    for (std::string line; std::getline(out, line);) {
      std::istringstream w(line);
      std::string time, date, name;
      double v;
      if (!line.empty() && line[0] != '*' && w >> time >> date >> name >> v && name == variable)
        rows.emplace_back(date, v);
    }
    return rows;
  }

  fs::path dir_;
};

TEST_F(OneWetHour, WaterAndSubstanceEnterInThatHour) {
  std::ostringstream console;
  fate::FateRun run({"dreska_focus_311", "drainage_ditch"}, mu::RunEnvIO::Captured(console, dir_));
  ASSERT_EQ(run.Run(), 0) << console.str();

  // The substance of the wet hour, 0.05 mg.m-2 over the 1 ha drained field
  // (0.5 g), enters in that hour and in no other.
  const auto dra = Rows("AmaDraWatLay_Parent");
  ASSERT_GT(dra.size(), 60u);
  for (const auto& [date, v] : dra) {
    if (date == "03-Jan-1980-09h30") {
      EXPECT_NEAR(v, 0.5, 1e-5) << date;
    } else {
      EXPECT_EQ(v, 0.0) << date;
    }
  }
  EXPECT_NEAR(run.Outp().Mass().AmaDraWatLay_.Get(1), 0.5, 1e-6);

  // The water of that hour (5 m3 along the ditch, 10 m3 through the
  // upstream end) enters in the same hour in the substance loop as in the
  // hydrology loop: the volume balance of every hour closes to the rounding
  // of the arithmetic (the hydrology file holds every digit).
  const auto vol = Rows("VolErrWatLay");
  ASSERT_GT(vol.size(), 60u);
  for (const auto& [date, v] : vol) EXPECT_LT(std::fabs(v), 1e-9) << date;

  // Mass is conserved in the water layer and the sediment.
  EXPECT_LT(run.Outp().Mass().MaxRelErrWatLay(), 1e-9);
  EXPECT_LT(run.Outp().Mass().MaxRelErrSed(), 1e-9);
}

// The substance loop moves the water that the hydrology loop moved: in a
// weir ditch of the NL edition (the discharge at the weir taken from the
// water balance of each step), in a FOCUS ditch drained by MACRO (the drain
// water converted as the hydrology converts it) and in the China pond with
// sloping sides (rain, evaporation and seepage changing its level, and with
// it its surface), the volume error of every loop step is of the size of the
// arithmetic's rounding, against volumes of 40 to 1000 m3 and flows of a few
// m3 an hour. The China pond's hydrology balances on its own as well.
struct VolumeCase {
  const char* Name;
  fs::path Folder;  // the input, its coupling file and weather
  const char* RunId;
  const char* OptHyd = nullptr;  // in place of the input's, when given
};

// Replaces the value of a keyword record of the input text.
void SetRecord(std::string& input, const std::string& name, const std::string& value) {
  std::istringstream in(input);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string v, n;
    if (w >> v >> n && n == name) line = value + "   " + name;
    out << line << "\n";
  }
  input = out.str();
}

class SubstanceLoopWater : public ::testing::TestWithParam<VolumeCase> {};

TEST_P(SubstanceLoopWater, VolumeErrorIsRoundingSized) {
  const VolumeCase& c = GetParam();
  const fs::path dir = fs::temp_directory_path() /
                       (std::string("dreska_volcase_") + c.Name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& f : fs::directory_iterator(c.Folder)) fs::copy(f.path(), dir / f.path().filename());
  if (!fs::exists(dir / "Ditch.met"))
    fs::copy(kSource / "examples" / "focus_ditch" / "Ditch.met", dir / "Ditch.met");
  const fs::path drq = dir / (std::string(c.RunId) + ".drq");
  std::string input = testsupport::ReadText(drq);
  if (input.find("print_VolErrWatLay") == std::string::npos) input += "Yes print_VolErrWatLay\n";
  SetRecord(input, "OptDelTimPrn", "Hour");
  if (c.OptHyd) SetRecord(input, "OptHyd", c.OptHyd);
  std::ofstream(drq) << input;
  std::ostringstream console;
  {
    fate::FateRun run({"dreska_focus_311", c.RunId}, mu::RunEnvIO::Captured(console, dir));
    ASSERT_EQ(run.Run(), 0) << console.str();
  }
  int rows = 0;
  double maxErr = 0.0;
  std::ifstream out(dir / (std::string(c.RunId) + ".out"));
  for (std::string line; std::getline(out, line);) {
    std::istringstream w(line);
    std::string time, date, name;
    double v;
    if (!line.empty() && line[0] != '*' && w >> time >> date >> name >> v && name == "VolErrWatLay") {
      ++rows;
      maxErr = std::max(maxErr, std::fabs(v));
    }
  }
  out.close();
  fs::remove_all(dir);
  EXPECT_GT(rows, 48);
  EXPECT_LT(maxErr, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SubstanceLoopWater,
    ::testing::Values(VolumeCase{"NLWeirDitch", kSource / "tests/fate/output/fixtures", "nl_ditch"},
                      VolumeCase{"MacroDrainedDitch", kSource / "examples/drainage_ditch",
                                 "drainage_ditch"},
                      VolumeCase{"ChinaPond", kSource / "examples/china_pond", "china_pond"},
                      VolumeCase{"ChinaPondHydrology", kSource / "examples/china_pond",
                                 "china_pond", "Only"}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.Name); });

}  // namespace
