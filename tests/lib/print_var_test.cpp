#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/date_key.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/keyword_file.h"
#include "lib/print_var.h"
#include "lib/profile.h"
#include "lib/timer.h"
#include "tests/support/scratch.h"

namespace {

// A postprocessor's output writer on an input text, writing into a scratch
// output file that is read back.
class PrintVarTest : public ::testing::Test {
 protected:

  // Runs body with a writer over the input text; returns the output file.
  template <class Body>
  std::string Run(const std::string& inputText, Body body) {
    mu::KeywordFile input("run.inp", inputText, mu::Profile::PrzmVado());
    mu::TextFile out;
    out.OpenNew(dir_ / "run.out");
    mu::Timers timers(input);
    timers.SetTimeSettings(19800101.0, 19801231.0);
    mu::OutputFormats formats(input);
    mu::PrintVarWriter writer(input, out, timers, formats);
    body(writer, formats);
    out.Close();
    return testsupport::ReadText(dir_ / "run.out");
  }

  testsupport::ScratchDir scratch_{"print_var_test_"};
  const std::filesystem::path dir_ = scratch_.Path();
};

const char* kInput =
    "* output settings\n"
    "g12.5 RealFormat\n"
    "DaysFromSta DateFormat\n"
    "Yes print_FlvRunOff\n"
    "No print_FlmRunOff\n";

TEST_F(PrintVarTest, WritesUnitLineAndValueRows) {
  int flag = 0;
  const std::string text = Run(kInput, [&](mu::PrintVarWriter& w, mu::OutputFormats& f) {
    // At the start time only the unit line.
    w.PrintVar(mu::MakeDateKey(1980, 1, 1), 3.0, "FlvRunOff", flag, "(mm.d-1)");
    EXPECT_EQ(flag, 2);
    // 14:00 and 14:45 both show the middle of the hour.
    w.PrintVar(mu::MakeDateKey(1980, 1, 2, 14), 0.25, "FlvRunOff", flag, "(mm.d-1)");
    w.PrintVar(mu::MakeDateKey(1980, 1, 2, 14, 45), 1e-51, "FlvRunOff", flag, "(mm.d-1)");
    // Across a month end the column counts real days.
    w.PrintVar(mu::MakeDateKey(1980, 2, 1), -12.5, "FlvRunOff", flag, "(mm.d-1)");
    EXPECT_EQ(f.GetRealFormat(), "g12.5");
    EXPECT_EQ(f.GetDateFormat(), 1);
  });
  EXPECT_EQ(text,
            "* Unit for FlvRunOff is (mm.d-1)\n"
            "* Unit for FlvRunOff is (mm.d-1)\n"
            "    1.583  02-Jan-1980-14:30            FlvRunOff  0.25000    \n"
            "* Unit for FlvRunOff is (mm.d-1)\n"
            "    1.615  02-Jan-1980-14:30            FlvRunOff   0.0000    \n"
            "* Unit for FlvRunOff is (mm.d-1)\n"
            "   31.000  01-Feb-1980                  FlvRunOff  -12.500    \n");
}

TEST_F(PrintVarTest, NoOrMissingSelectionWritesNothing) {
  int no = 0;
  int missing = 0;
  const std::string text = Run(kInput, [&](mu::PrintVarWriter& w, mu::OutputFormats&) {
    w.PrintVar(mu::MakeDateKey(1980, 1, 5), 1.0, "FlmRunOff", no, "(g)");
    w.PrintVar(mu::MakeDateKey(1980, 1, 5), 1.0, "MasErs", missing, "(g)");
  });
  EXPECT_EQ(no, 1);
  EXPECT_EQ(missing, -99);
  EXPECT_EQ(text, "");
}

TEST_F(PrintVarTest, DaysFrom1900GivesTheDayNumber) {
  const std::string input = "f10.2 RealFormat\nDaysFrom1900 DateFormat\nYes print_FlvPrc\n";
  int flag = 0;
  const std::string text = Run(input, [&](mu::PrintVarWriter& w, mu::OutputFormats&) {
    w.PrintVar(mu::MakeDateKey(1980, 2, 1), 2.0, "FlvPrc", flag, "(mm)");
  });
  EXPECT_EQ(text,
            "* Unit for FlvPrc is (mm)\n"
            "29250.000  01-Feb-1980                     FlvPrc       2.00\n");
}

TEST_F(PrintVarTest, InputErrors) {
  int flag = 0;
  // No RealFormat record: the record reader's error on the first call.
  EXPECT_THROW(Run("DaysFromSta DateFormat\n",
                   [&](mu::PrintVarWriter& w, mu::OutputFormats&) {
                     w.PrintVar(mu::MakeDateKey(1980, 1, 2), 1.0, "X", flag, "(-)");
                   }),
               mu::ModelError);
  // A RealFormat that is not an edit descriptor for reals.
  for (const char* word : {"i5", "g12", "xyz"}) {
    try {
      Run(std::string(word) + " RealFormat\n", [&](mu::PrintVarWriter&, mu::OutputFormats& f) {
        f.GetRealFormat();
      });
      ADD_FAILURE() << "accepted " << word;
    } catch (const mu::ModelError& e) {
      EXPECT_NE(e.Record().Message1.find("RealFormat"), std::string::npos) << e.what();
      EXPECT_NE(e.Record().Message1.find(word), std::string::npos) << e.what();
    }
  }
  // A print_ option outside "No Yes".
  EXPECT_THROW(Run("g12.5 RealFormat\nDaysFromSta DateFormat\nMaybe print_X\n",
                   [&](mu::PrintVarWriter& w, mu::OutputFormats&) {
                     w.PrintVar(mu::MakeDateKey(1980, 1, 2), 1.0, "X", flag, "(-)");
                   }),
               mu::ModelError);
  // No DateFormat record when a line is to be written.
  EXPECT_THROW(Run("g12.5 RealFormat\nYes print_X\n",
                   [&](mu::PrintVarWriter& w, mu::OutputFormats&) {
                     w.PrintVar(mu::MakeDateKey(1980, 1, 2), 1.0, "X", flag, "(-)");
                   }),
               mu::ModelError);
}

}  // namespace
