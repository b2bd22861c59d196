// The application rate in columns 19-24 of the runoff model's input file,
// an F6.4 field, read by both of its readers: PRZM_vado (the loadings file's
// application list) and the runoff stand-in (the substance it puts on the
// field). Each form gives both the same value, or both refuse it naming the
// file and the line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "lib/run_env.h"
#include "post/przm/przm_conversion.h"
#include "post/przm/przm_vado.h"
#include "tests/support/scratch.h"
#include "tools/przm_standin/runoff_model.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadText;
using testsupport::ScratchDir;

const fs::path kFixtures = fs::path(DRESKA_SOURCE_DIR) / "tests" / "post" / "fixtures" / "przm";

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// The runoff model's input with one application on 20 January 1980 (line
// 15), its rate field right-aligned in columns 19-24; both readers find
// what they need in it.
std::string InputFile(const std::string& field) {
  std::string rate = field;
  rate.insert(0, 6 - rate.size(), ' ');
  return "*** Input of the runoff model\n"
         "Crop:  Winter cereals\n"
         "Soil Series:  R1 Silt loam\n"
         "CURVE NUMBER          76\n"
         "BULK DENSITY          1.40\n"
         "WATER CONTENT         0.30\n"
         "MIXING DEPTH          0.02\n"
         "RUNOFF EXTRACTION     0.10\n"
         "EROSION FACTOR        10.\n"
         "DEGRADATION RATE      0.05\n"
         "HORIZON 1  10.0   1.000   2.000\n"
         "Chemical Input Data:\n"
         "     1    1    0\n"
         "Parent   parent substance of the product\n"
         "  20 180          " + rate + "\n"
         "END OF APPLICATIONS\n";
}

// How both readers refuse a field.
enum class Refusal { None, Unreadable, Negative };

struct RateCase {
  const char* label;
  const char* field;
  double expected;  // kg/ha, when read
  Refusal refusal = Refusal::None;
};

class ApplicationRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(ApplicationRate, BothReadersAgree) {
  const RateCase& c = GetParam();
  ScratchDir dir("application_rate_");
  for (const auto& entry : fs::directory_iterator(kFixtures)) fs::copy_file(entry.path(), dir.Path() / entry.path().filename());
  const fs::path input = dir.Path() / "PRZM.INP";
  WriteFile(input, InputFile(c.field));

  std::ostringstream console;
  mu::RunEnv env(mu::Profile::PrzmVado(), {"PRZM_vado", "postproc"}, mu::RunEnvIO::Captured(console, dir.Path()));
  post::PrzmVado przmVado(env);
  const int status = env.Run([&](mu::RunEnv&) { przmVado.Run(); });

  std::string standInError;
  double standInRate = -1.0;
  try {
    const standin::FieldInputs field = standin::ReadInputFile(input);
    EXPECT_EQ(field.applications.size(), 1u);
    if (!field.applications.empty()) standInRate = field.applications[0].rate;
  } catch (const std::runtime_error& e) {
    standInError = e.what();
  }

  if (c.refusal == Refusal::None) {
    ASSERT_EQ(status, 0) << console.str() << ReadText(dir.Path() / "postproc.err");
    const mu::Table& applications = przmVado.Conversion().ApplicationTable();
    ASSERT_EQ(applications.NumRows, 1);
    EXPECT_DOUBLE_EQ(applications.x[0], c.expected);
    EXPECT_EQ(standInError, "");
    EXPECT_EQ(standInRate, applications.x[0]);
    return;
  }
  // Refused: nothing a reader could take for the loadings, no marker.
  EXPECT_EQ(status, 1);
  const std::string err = ReadText(dir.Path() / "postproc.err");
  const std::string shown = std::string(6 - std::string(c.field).size(), ' ') + c.field;
  const std::string przmLine =
      c.refusal == Refusal::Negative
          ? "Line 15: the applied mass (kg.ha-1) in columns 19-24 is negative; an application rate is 0 or more\n"
          : "Line 15: expected the applied mass (kg.ha-1) in columns 19-24\n";
  EXPECT_EQ(err.rfind("Error while reading file " + input.string() + "\n" + przmLine, 0), 0u) << err;
  EXPECT_FALSE(fs::exists(dir.Path() / "przm_vado.ok"));
  EXPECT_FALSE(fs::exists(dir.Path() / "postproc.p2q"));
  EXPECT_EQ(standInError,
            "\"" + input.string() + "\" line 15: " +
                (c.refusal == Refusal::Negative
                     ? std::string("a negative application rate")
                     : "expected the application rate (kg/ha) in columns 19-24, found \"" + shown + "\""));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ApplicationRate,
    ::testing::Values(
        // Digits without a full stop are ten-thousandths, also before an exponent.
        RateCase{"digits", "10000", 1.0},
        RateCase{"oneDigit", "1", 0.0001},
        RateCase{"exponentWithoutPoint", "1E-4", 1e-8},
        RateCase{"dExponentWithoutPoint", "5d2", 0.05},
        // The sign of an exponent may be written as "+", with a letter or alone.
        RateCase{"plusExponentWithoutPoint", "1E+4", 1.0},
        RateCase{"plusExponentAlone", "12+1", 0.012},
        RateCase{"plusExponentWithPoint", "1.5E+1", 15.0},
        // A full stop is taken as written.
        RateCase{"plainDecimal", "1.5", 1.5},
        RateCase{"fourDecimals", "0.2500", 0.25},
        RateCase{"leadingPoint", ".75", 0.75},
        RateCase{"dExponent", "1.0D-4", 1e-4},
        RateCase{"qExponent", "1.0Q-4", 1e-4},
        RateCase{"signedExponentAlone", "1.25-4", 1.25e-4},
        RateCase{"blank", "", 0.0},
        // A field that cannot be read is an error, not an application left out.
        RateCase{"bareExponentLetter", "1.25E", 0, Refusal::Unreadable},
        RateCase{"exponentWithoutMantissa", "E-4", 0, Refusal::Unreadable},
        RateCase{"decimalComma", "1,25", 0, Refusal::Unreadable},
        RateCase{"twoPoints", "1.2.3", 0, Refusal::Unreadable},
        RateCase{"plusWithoutExponent", "1E+", 0, Refusal::Unreadable},
        // A rate below 0 is no application: refused, never listed.
        RateCase{"negativeDecimal", "-0.5", 0, Refusal::Negative},
        RateCase{"negativeWithExponent", "-1E-4", 0, Refusal::Negative}),
    [](const auto& info) { return std::string(info.param.label); });

// The stand-in's program on a field it cannot read: no time series, a
// status other than 0, and the file and line named.
TEST(ApplicationRate, TheStandInStopsOnAFieldItCannotRead) {
  const fs::path program = fs::path(DRESKA_BINARY_DIR) / "przm_standin";
  if (!fs::exists(program)) GTEST_SKIP() << "program not built: " << program;
  ScratchDir dir("application_rate_");
  WriteFile(dir.Path() / "T.RUN", "METEOROLOGY  w.met\nTIME SERIES  T.ZTS\n");
  WriteFile(dir.Path() / "T.INP", InputFile("1.25E"));
  WriteFile(dir.Path() / "w.met", "W 1980 1 20 1 2 3 4 5 6 0 1\nW 1980 1 21 1 2 3 4 5 6 40 1\n");
  const std::string command = "cd \"" + dir.Path().string() + "\" && \"" + program.string() +
                              "\" T.INP > console.txt 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  EXPECT_NE(status, 0);
  const std::string console = ReadText(dir.Path() / "console.txt");
  EXPECT_NE(console.find("\"T.INP\" line 15: expected the application rate"), std::string::npos) << console;
  EXPECT_FALSE(fs::exists(dir.Path() / "T.ZTS"));
  EXPECT_FALSE(fs::exists(dir.Path() / "T.ZTS.part"));
}

}  // namespace
