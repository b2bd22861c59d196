// The application rate as the chain writes it into the runoff model's input
// file, read back by the two readers of ours: PRZM_vado's reader of the
// application records and the runoff stand-in, whose runoff loss is in
// proportion to the applied mass.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/process.h"
#include "post/przm/przm_conversion.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch.h"
#include "workbench/chain/chain_inputs.h"
#include "workbench/chain/chain_text.h"

namespace wb::chain {
namespace {

namespace fs = std::filesystem;

// The runoff model's input of a field with one application on 2 June,
// filled by the chain at `rate`.
std::string FilledInput(double rate) {
  SubstanceValues pe;
  pe.name = "Alphazin";
  pe.DT50_SOIL = 13.86;  // 0.05 per day
  pe.KOC = 100;
  pe.FREUNDLICH = 0.9;
  pe.HENRY = 1e-5;
  const std::string tmplt =
      "Crop: Maize\nSoil Series: 191 loam\nCURVE NUMBER 80\nBULK DENSITY 1.5\nWATER CONTENT 0.3\n"
      "MIXING DEPTH 0.01\nRUNOFF EXTRACTION 0.1\nEROSION FACTOR 10.\nDEGRADATION RATE [DRATE]\n"
      "HORIZON 1  10.0   1.000   2.000\nChemical Input Data:\n[NAPS] applications\n[SUBST]\n[DATE-DOSE]\nEND\n";
  return FillPrzmInp(tmplt, "T.INP.TMPLT", pe, {DateFromCivil(2001, 6, 2)}, rate);
}

// The first application record of a filled input.
std::string FirstApplication(const std::string& input) {
  const std::size_t at = input.find("\n  020603");
  return input.substr(at + 1, input.find('\n', at + 1) - at - 1);
}

class RateReadBack : public ::testing::TestWithParam<double> {
 protected:
  testsupport::ScratchDir dir{"rate_field_"};

  // The stand-in's runoff loss of the first rain (mg/m2) after the
  // application at `rate`.
  double RunoffLoss(double rate) {
    std::ofstream(dir.Path() / "T.RUN") << "METEOROLOGY  " << (dir.Path() / "w.met").string()
                                        << "\nTIME SERIES  T.ZTS\n";
    std::ofstream(dir.Path() / "T.INP") << FilledInput(rate);
    std::ostringstream met;
    for (int d = 1; d <= 6; ++d) met << "W 1903 6 " << d << " 1 2 3 4 5 6 " << (d == 5 ? 40.0 : 0.0) << " 1\n";
    std::ofstream(dir.Path() / "w.met") << met.str();
    const int code = mu::RunProcess(true, false, {(fs::path(DRESKA_BINARY_DIR) / "przm_standin").string(), "T.INP"},
                                    dir.Path(), true);
    EXPECT_EQ(code, 0) << rate;
    std::ifstream in(dir.Path() / "T.ZTS");
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(in, line);
    double loss = 0.0;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string w;
      std::vector<std::string> words;
      while (s >> w) words.push_back(w);
      if (words.size() >= 11 && words[4] == "5") loss = std::stod(words[9]);  // day 5: FlmRunOff
    }
    return loss;
  }
};

TEST_P(RateReadBack, BothReadersTakeTheRateWithinItsAccuracy) {
  const double rate = GetParam();
  const std::string record = FirstApplication(FilledInput(rate));
  ASSERT_GE(record.size(), 24u) << record;

  double read = -1.0;
  ASSERT_TRUE(post::ReadImpliedDecimals(record.substr(18, 6), read)) << record;
  EXPECT_NEAR(read, rate, kPrzmRateAccuracy * rate) << record;

  // The stand-in's loss is in proportion to the mass it read.
  const double reference = RunoffLoss(1.0);
  ASSERT_GT(reference, 0.0);
  EXPECT_NEAR(RunoffLoss(rate) / reference, rate, kPrzmRateAccuracy * rate) << record;
}

INSTANTIATE_TEST_SUITE_P(Rates, RateReadBack,
                         ::testing::Values(0.0001, 0.000125, 0.0001234, 0.00125, 0.00375, 0.01, 0.5, 1000.0),
                         [](const auto& info) { return testsupport::NumberName(info.param); });

}  // namespace
}  // namespace wb::chain
