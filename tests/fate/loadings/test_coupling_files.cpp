// The coupling-file readers: values and units of every format, and the
// errors of a bad record or header, each naming the file and the line.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "fate/core/input_dates.h"
#include "fate/loadings/coupling_file.h"
#include "fate/loadings/grulf_file.h"
#include "fate/loadings/kiv_sobek_files.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/macro_file.h"
#include "fate/loadings/przm_file.h"
#include "loadings_test_support.h"

namespace {

using loadtest::ErrorOf;
using loadtest::Harness;
using loadtest::Input;

// Members are built in declaration order. lat must stay first because every reader is built with a
// reference to it.
struct Readers {
  explicit Readers(fate::LoadingsContext& ctx)
      : lat(ctx), przm(ctx, lat), macro(ctx, lat), grulf(ctx, lat), kiv(ctx, lat) {}
  fate::LateralEntries lat;
  fate::PrzmFiles przm;
  fate::MacroFiles macro;
  fate::GrulfFiles grulf;
  fate::KivSobekFiles kiv;
};

TEST(CouplingFile, ItemsAndNumbersInFreeForm) {
  std::array<std::string_view, 8> items;
  // Spaces, commas and tabs separate items, and a quoted item keeps its space. The slash ends the
  // record, so the 9 after it is not counted, giving four items.
  EXPECT_EQ(fate::SplitItems("  1, 02-Jan-1990-03:00\t2.5 'Name x' / 9", items), 4u);
  EXPECT_EQ(items[1], "02-Jan-1990-03:00");
  EXPECT_EQ(items[3], "Name x");
  EXPECT_DOUBLE_EQ(*fate::ParseNumber("1.5D-3"), 1.5e-3);
  EXPECT_DOUBLE_EQ(*fate::ParseNumber("+12"), 12.0);
  EXPECT_DOUBLE_EQ(*fate::ParseNumber("-.5e1"), -5.0);
  // An empty text, letters, trailing characters, a double sign or a bare exponent give no number.
  for (const char* bad : {"", "abc", "1.0x", "--1", "e5"}) EXPECT_FALSE(fate::ParseNumber(bad)) << bad;
}

// Numbers are converted to the nearest double, as the general conversion of
// their text (exponent letters E, D or Q read as e) does, whatever their
// digits, decimals and exponent.
TEST(CouplingFile, NumbersAreTheNearestDouble) {
  // The reference conversion. Exponent letters become e and a leading plus is dropped, then
  // from_chars must consume the whole text. An out-of-range text such as "1e400" fails there and
  // gives no value.
  auto general = [](std::string text) {
    for (char& c : text)
      if (c == 'E' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') c = 'e';
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? std::optional<double>(v)
                                                                 : std::nullopt;
  };
  // A fixed seed keeps the 30000 random texts the same on every run.
  std::mt19937_64 random(45);
  const char* letters[] = {"E", "e", "D", "d", "Q"};
  // Hand-picked texts: signed zero, D and Q exponents, values near the limits of the double range,
  // truncated exponents, lone signs and points, double points, and 17 digits.
  std::vector<std::string> texts = {"5.", ".5", "-.5e1", "0.8750E-01", "-0.0000E+00", "1D-3",
                                    "+1q2", "1e22", "1e-22", "3e23", "1e400", "1e", "1e+", ".",
                                    "-", "+.", "1.2.3", "1-2", "1e5.3", "12345678901234567"};
  for (int k = 0; k < 30000; ++k) {
    std::string text = std::to_string(random() % 10000000000000000ull);  // up to 16 digits
    const std::size_t point = random() % (text.size() + 1);
    // A point goes at a random place. At the end of the digits it is added only on even k, so some
    // texts stay integers.
    if (point < text.size() || k % 2 == 0) text = text.substr(0, point) + "." + text.substr(point);
    if (k % 3 == 0) text = std::string(k % 2 ? "-" : "+") + text;
    // Three texts in four get an exponent from -30 to 30, with the letter cycling over the five
    // forms. An explicit plus appears on some positive exponents.
    if (k % 4 != 0) {
      const int exponent = static_cast<int>(random() % 61) - 30;
      text += letters[k % 5];
      if (exponent >= 0 && k % 3 == 0) text += "+";
      text += std::to_string(exponent);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const auto expected = general(text);
    const auto got = fate::ParseNumber(text);
    ASSERT_EQ(got.has_value(), expected.has_value()) << text;
    if (!got) continue;
    // The sign bit is compared apart because -0.0 equals 0.0, as in "-0.0000E+00".
    EXPECT_EQ(std::signbit(*got), std::signbit(*expected)) << text;
    ASSERT_EQ(*got, *expected) << text;
  }
}

// The record time is the day number of the date word, over days, months
// and years, with the last hour of a day labelled 24:00; a word that is no
// date is refused as before.
TEST(CouplingFile, RecordTimesAreTheDayNumbersOfTheDateWords) {
  // Includes 24:00 labels across a day, a month and a year end. The last word, hour 25, is the one
  // that fails.
  const std::vector<std::string> words = {
      "30-Dec-1990-23:00", "30-Dec-1990-24:00", "31-Dec-1990-01:00", "31-Dec-1990-13:30",
      "31-Dec-1990-24:00", "01-Jan-1991-00:00", "01-Jan-1991-01:00", "28-Feb-1991-24:00",
      "01-Mar-1991-05:45", "01-Mar-1991-05-46", "01-Mar-1991-25:00"};
  std::string text = "* a coupling file\n";
  for (const std::string& w : words) text += w + " 1.0\n";
  Harness h(Input("parent.p2q\n", ""));
  h.Write("times.p2q", text);
  // SkipHeader must follow Open so that the first ReadRecord reads the first data line.
  fate::CouplingFile file;
  file.Open(h.dir / "times.p2q", "times.p2q", "Test");
  file.SkipHeader();
  double value[1];
  // All words but the last must read and give the day number StrToDayNumber gives,
  // "01-Mar-1991-05-46" included.
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    ASSERT_EQ(file.ReadRecord(false, value), fate::RecordStatus::Ok) << words[k];
    EXPECT_EQ(file.RecordTime(), fate::StrToDayNumber(words[k])) << words[k];
  }
  EXPECT_EQ(file.ReadRecord(false, value), fate::RecordStatus::BadDate);
}

// A value whose text repeats that of the record before is the same number;
// a text that changes (a digit, a sign, its length) is converted afresh, and
// an empty item is no number even after a zero.
TEST(CouplingFile, ValuesRepeatingTheRecordBeforeAreTheNumbersOfTheirTexts) {
  // Rows repeat, change by sign, digit or length, and repeat again. The last starts with an empty
  // quoted item.
  const std::vector<std::vector<std::string>> records = {
      {"0.0000E+00", "0.1096E+00", "12.5", "0.12345678901234567890123E+01"},
      {"0.0000E+00", "0.1096E+00", "12.5", "0.12345678901234567890123E+01"},
      {"-0.0000E+00", "0.1097E+00", "12.50", "0.12345678901234567890124E+01"},
      {"0.0000E+00", "0.1096E+00", "1.5", "0.12345678901234567890124E+01"},
      {"0.0000E+00", "0.1096E+00", "1.5", "0.12345678901234567890124E+01"},
      {"''", "0.1096E+00", "1.5", "1"}};
  std::string text = "* a coupling file\n";
  for (std::size_t k = 0; k < records.size(); ++k) {
    // Hours 00 to 05, one record per row.
    text += "01-Jan-1991-0" + std::to_string(k) + ":00";
    for (const std::string& item : records[k]) text += " " + item;
    text += "\n";
  }
  Harness h(Input("parent.p2q\n", ""));
  h.Write("repeats.p2q", text);
  fate::CouplingFile file;
  file.Open(h.dir / "repeats.p2q", "repeats.p2q", "Test");
  file.SkipHeader();
  double values[4];
  for (std::size_t k = 0; k + 1 < records.size(); ++k) {
    ASSERT_EQ(file.ReadRecord(false, values), fate::RecordStatus::Ok) << k;
    for (std::size_t i = 0; i < 4; ++i) {
      const double expected = *fate::ParseNumber(records[k][i]);
      EXPECT_EQ(values[i], expected) << k << " " << i;
      EXPECT_EQ(std::signbit(values[i]), std::signbit(expected)) << k << " " << i;
    }
  }
  // The empty quoted item is no number, although the record before held a zero in its place.
  EXPECT_EQ(file.ReadRecord(false, values), fate::RecordStatus::NotANumber);
}

// The first argument of Input fills table Soil with the coupling files. Unit 18 opens the PRZM
// file for the hydrology and unit 19 for the substance.
TEST(PrzmFile, HydrologyAndSubstanceRecordsInModelUnits) {
  Harness h(Input("parent.p2q\n", ""));
  h.CopyFixture("parent.p2q");
  Readers r(h.ctx);
  r.przm.OpenPRZMFile(18);
  r.przm.RdPRZMHydRecord();  // the first record, read again by the next call
  EXPECT_DOUBLE_EQ(h.vvrRnf.Get(1), 0.0);
  r.przm.RdPRZMHydRecord();
  EXPECT_DOUBLE_EQ(h.vvrRnf.Get(4), 0.0);
  r.przm.RdPRZMHydRecord();
  // Runoff 3.6 mm/h plus half the infiltration of 1.8 mm/h: 4.5 mm/h.
  for (int j = 1; j <= 4; ++j) EXPECT_NEAR(h.vvrRnf.Get(j), 4.5 / 3.6e6, 1e-20);
  // The previous value was zero.
  EXPECT_DOUBLE_EQ(h.vvrRnfPrv.Get(2), 0.0);

  r.przm.OpenPRZMFile(19);
  EXPECT_EQ(h.numSoil, 1);
  ASSERT_EQ(r.lat.Rows.CmpSoil, std::vector<int>{1});
  r.przm.RdPRZMSubRecord();
  r.przm.RdPRZMSubRecord();
  for (int j = 1; j <= 4; ++j) {
    // 0.36 mg.m-2.h-1 is 0.36e-3 g / 3600 s = 1e-7 g.m-2.s-1.
    EXPECT_NEAR(r.lat.FlmRnf(j, 1), 1e-7, 1e-20);  // 0.36 mg.m-2.h-1
    EXPECT_NEAR(r.lat.FlmErs(j, 1), 2e-8, 1e-21);  // 0.072 mg.m-2.h-1
    EXPECT_DOUBLE_EQ(r.lat.FlmRnfOld(j, 1), 0.0);
    EXPECT_DOUBLE_EQ(r.lat.FlmRnf(j, 2), 0.0);  // no file for the metabolite
  }
  r.przm.RdPRZMSubRecord();
  // The third record doubles the runoff flux, and FlmRnfOld keeps the value of the record before.
  EXPECT_NEAR(r.lat.FlmRnf(3, 1), 2e-7, 1e-20);
  EXPECT_NEAR(r.lat.FlmRnfOld(3, 1), 1e-7, 1e-20);
}

// The substance loop takes the records that the hydrology read from the
// same file: the values, and the error of a record the hydrology did not
// reach, are those of reading the file again. Records 2 to 4 hold the same
// values (kept once), record 5 others.
TEST(PrzmFile, SubstanceLoopTakesTheRecordsTheHydrologyRead) {
  // The fixture's header lines followed by eight generated records.
  std::string text;
  {
    std::istringstream fixture(loadtest::FixtureText("parent.p2q"));
    for (std::string line; std::getline(fixture, line);)
      if (fate::IsHeaderLine(line)) text += line + "\n";
  }
  for (int h = 1; h <= 8; ++h) {
    const std::string n = std::to_string(h == 3 || h == 4 ? 2 : h);
    // Record h reads e.g. for h = 5 "01-Jan-1990-05:00 5.1 0.53 0 0.057 0.5". Records 3 and 4
    // repeat record 2's values, and record 6 ends in "abc".
    text += "01-Jan-1990-0" + std::to_string(h) + ":00 " + n + ".1 0." + n + "3 0 0.0" + n +
            "7 " + (h == 6 ? "abc" : "0." + n) + "\n";
  }
  Harness h(Input("parent.p2q\n", ""));
  h.Write("parent.p2q", text);
  // Each step's runoff water, runoff and erosion fluxes, read by the
  // substance loop; the error of the step that fails.
  auto substanceLoop = [&h](Readers& r, std::vector<double>& seen) {
    r.przm.OpenPRZMFile(19);
    return ErrorOf([&] {
      for (int step = 1; step <= 8; ++step) {
        r.przm.RdPRZMSubRecord();
        seen.insert(seen.end(), {h.vvrRnf.Get(1), r.lat.FlmRnf(1, 1), r.lat.FlmErs(2, 1)});
      }
    });
  };
  Readers alone(h.ctx);
  std::vector<double> fromFile;
  // A substance loop alone, with the file read only by the substance reader, gives the values to
  // compare with.
  const mu::ErrorRecord fileError = substanceLoop(alone, fromFile);

  Readers r(h.ctx);
  r.przm.OpenPRZMFile(18);
  // Six hydrology calls read records 1, 1, 2, 3, 4 and 5, as the call sequence above shows.
  for (int step = 0; step <= 5; ++step) r.przm.RdPRZMHydRecord();  // records 1, 1, 2, ..., 5
  std::vector<double> taken;
  const mu::ErrorRecord error = substanceLoop(r, taken);
  // Five steps succeed before record 6 fails, giving 15 values.
  ASSERT_EQ(fromFile.size(), 3u * 5u);
  EXPECT_EQ(taken, fromFile);
  // Step 4 takes record 4, which repeats record 2's 0.23, and step 5 takes record 5's 0.53, each
  // in g.m-2.s-1.
  EXPECT_NEAR(taken[3 * 3 + 1], 0.23 / 3.6e6, 1e-20);
  EXPECT_NEAR(taken[3 * 4 + 1], 0.53 / 3.6e6, 1e-20);
  EXPECT_EQ(loadtest::AllLines(error), loadtest::AllLines(fileError));
  EXPECT_NE(error.Message3.find("line 15"), std::string::npos) << error.Message3;
}

TEST(PrzmFile, TwoRowsOfOneSubstanceTheLaterWins) {
  std::string other = loadtest::FixtureText("parent.p2q");
  other.replace(other.find("0.36 "), 4, "0.72");
  Harness h(Input("parent.p2q\nother.p2q\n", ""));
  h.CopyFixture("parent.p2q");
  h.Write("other.p2q", other);
  Readers r(h.ctx);
  r.przm.OpenPRZMFile(19);
  EXPECT_EQ(h.numSoil, 2);
  r.przm.RdPRZMSubRecord();
  r.przm.RdPRZMSubRecord();
  // The later row's 0.72 mg.m-2.h-1 is 2e-7 g.m-2.s-1.
  EXPECT_NEAR(r.lat.FlmRnf(1, 1), 2e-7, 1e-20);
}

// Unit 16 opens the MACRO file for drainage water and unit 17 for the substance.
TEST(MacroFile, DrainageRecords) {
  Harness h(Input("parent.m2z\n", ""));
  h.CopyFixture("parent.m2z");
  Readers r(h.ctx);
  r.macro.OpenMACROFile(16);
  r.macro.RdMACROHydRecord();
  r.macro.RdMACROHydRecord();
  // 0.36 mm.h-1 divided by 3.6e6 gives 1e-7 m/s.
  EXPECT_NEAR(h.vvrDra.Get(1), 1e-7, 1e-20);  // 0.36 mm.h-1
  r.macro.RdMACROHydRecord();
  EXPECT_NEAR(h.vvrDra.Get(1), 2e-7, 1e-20);
  EXPECT_NEAR(h.vvrDraPrv.Get(1), 1e-7, 1e-20);

  r.macro.OpenMACROFile(17);
  r.macro.RdMACROSubRecord();
  // The drain flux is the record value times kMacroFactor. The second check ties it to 1e-8 within
  // 1e-15.
  EXPECT_DOUBLE_EQ(r.lat.FlmDra(2, 1), 0.036 * fate::kMacroFactor);
  EXPECT_NEAR(r.lat.FlmDra(2, 1), 1e-8, 1e-15);
}

// Unit 13 reads the header and table Soil, unit 12 is the substance reader and unit 11 the
// hydrology reader.
TEST(GrulfFile, AllWaterComponentsEnterAsDrainage) {
  Harness h(Input("", ""));
  h.CopyFixture("run1_1.e2w");
  h.CopyFixture("run1_2.e2w");
  Readers r(h.ctx);
  r.grulf.OpenGRULFFile(13);
  EXPECT_EQ(h.numSoil, 2);
  EXPECT_EQ(r.lat.Rows.CmpSoil, (std::vector<int>{1, 2}));
  r.grulf.OpenGRULFFile(12);
  r.grulf.RdGRULFSubRecord();  // prepares only
  EXPECT_DOUBLE_EQ(r.lat.FlmDra(1, 1), 0.0);
  r.grulf.RdGRULFSubRecord();
  // q = 0.0864 + 0.0432 m.d-1; s1*q1 + s2*q2 = 0.0864 + 0.0864 for the parent.
  EXPECT_NEAR(h.vvrDra.Get(3), 0.1296 / 86400.0, 1e-20);
  EXPECT_NEAR(r.lat.FlmDra(3, 1), 0.1728 / 86.4, 1e-15);
  EXPECT_NEAR(r.lat.FlmDra(3, 2), 0.01728 / 86.4, 1e-16);
  EXPECT_DOUBLE_EQ(r.lat.FlmRnf(3, 1), 0.0);
  r.grulf.RdGRULFSubRecord();
  r.grulf.RdGRULFSubRecord();
  // The first component alone (0.5 x 0.0864) and the third (1.0 x 0.0864).
  EXPECT_NEAR(r.lat.FlmDra(1, 1), 1.5 * 0.0864 / 86.4, 1e-15);

  // The hydrology reader takes the same total of the components as drainage.
  r.grulf.OpenGRULFFile(11);
  r.grulf.RdGRULFHydRecord();
  EXPECT_NEAR(h.vvrDra.Get(1), 0.1296 / 86400.0, 1e-20);
}

// The China fixtures are copied under the run1 names that the reader opens.
TEST(GrulfFile, ChinaRecordHoldsOneConcentrationPerCompound) {
  Harness h(Input("", ""));
  h.china = true;
  h.CopyFixture("china_1.e2w", "run1_1.e2w");
  h.CopyFixture("china_2.e2w", "run1_2.e2w");
  Readers r(h.ctx);
  r.grulf.OpenGRULFFile(13);
  EXPECT_EQ(r.lat.Rows.CmpSoil, (std::vector<int>{1, 2}));
  r.grulf.OpenGRULFFile(12);
  r.grulf.RdGRULFSubRecord();
  r.grulf.RdGRULFSubRecord();
  // Each compound's concentration with the one water flux, as drainage.
  EXPECT_NEAR(r.lat.FlmDra(2, 1), 2.0 * 0.0864 / 86.4, 1e-15);
  EXPECT_NEAR(r.lat.FlmDra(2, 2), 4.0 * 0.0864 / 86.4, 1e-15);
  EXPECT_DOUBLE_EQ(r.lat.FlmRnf(2, 1), 0.0);
  EXPECT_NEAR(h.vvrDra.Get(2), 0.0864 / 86400.0, 1e-20);
  r.grulf.OpenGRULFFile(11);
  r.grulf.RdGRULFHydRecord();
  r.grulf.RdGRULFHydRecord();
  EXPECT_NEAR(h.vvrDra.Get(2), 0.0432 / 86400.0, 1e-20);
  // A record of file 1 without the concentration of the second compound.
  std::string text = loadtest::FixtureText("china_1.e2w");
  // Only the concentration of the second compound is removed from one record of file 1.
  text.replace(text.find("1.0     3.0"), 11, "1.0");
  h.Write("run1_1.e2w", text);
  Readers s(h.ctx);
  s.grulf.OpenGRULFFile(13);
  s.grulf.OpenGRULFFile(12);
  s.grulf.RdGRULFSubRecord();
  s.grulf.RdGRULFSubRecord();
  // The third call reaches that record and stops on its missing number.
  const mu::ErrorRecord e = ErrorOf([&] { s.grulf.RdGRULFSubRecord(); });
  EXPECT_EQ(e.Message1, "Fatal while reading e2w record ");
  EXPECT_EQ(e.Message3, "File run1_1.e2w, line 9: expected a number, a date word and 3 numbers; "
                        "found 2 numbers after the date word");
}

TEST(GrulfFile, TenSubstancesUseTwoDigitNames) {
  Harness h(Input("", ""));
  // The LateralEntries temporary lives until the end of the full expression, long enough for
  // FileName. Substance 10 gets a two-digit suffix.
  EXPECT_EQ(fate::GrulfFiles(h.ctx, *std::make_unique<fate::LateralEntries>(h.ctx)).FileName(10),
            "run1_10.e2w");
}

TEST(GrulfFile, NumberOfSubstancesMustBeThereAndFitTheFileNames) {
  struct Case {
    std::string line;
    std::string expect;
  };
  // A missing count line, counts of 100 and 0, and a count that is no number all give one first
  // line. Only the detail below differs.
  for (const Case& c : {Case{"* no count here\n", "header line beginning"},
                        Case{"*  Number of substances: 100\n", "from 1 to 99"},
                        Case{"*  Number of substances: 0\n", "from 1 to 99"},
                        Case{"*  Number of substances: two\n", "line 1"}}) {
    Harness h(Input("", ""));
    h.Write("run1_1.e2w", c.line + "1 01-Jan-1990-00:00 0 0 0 0 0 0\n");
    Readers r(h.ctx);
    const mu::ErrorRecord e = ErrorOf([&] { r.grulf.OpenGRULFFile(13); });
    EXPECT_EQ(e.Message1, "Cannot find number of substances in run1_1.e2w file") << c.line;
    EXPECT_NE(loadtest::AllLines(e).find(c.expect), std::string::npos) << loadtest::AllLines(e);
  }
}

TEST(KivSobekFiles, GreenhouseEntersTheFirstSegmentOnly) {
  // The fourth argument of Input names the SOBEK file without its extension.
  Harness h(Input("", "", "", "upstream FilSOBEK\n"));
  h.CopyFixture("run1.k2r");
  h.CopyFixture("upstream.s2r");
  Readers r(h.ctx);
  r.kiv.OpenSOBEKFile();
  r.kiv.OpenKIVFile(14);
  r.kiv.RdSOBEKHydRecord();
  r.kiv.RdKIVHydRecord();
  r.kiv.RdSOBEKHydRecord();
  r.kiv.RdKIVHydRecord();
  // After two reads, QSOBEK holds the second record and QSOBEKOld the first.
  EXPECT_DOUBLE_EQ(r.kiv.QSOBEK(), 0.5);
  EXPECT_DOUBLE_EQ(r.kiv.QSOBEKOld(), 0.25);
  // The greenhouse value per hour, 7.2, is divided by 3600, and vvrGrh takes the same number.
  EXPECT_DOUBLE_EQ(r.kiv.QGrh(), 7.2 / 3600.0);
  EXPECT_DOUBLE_EQ(r.kiv.QGrhOld(), 3.6 / 3600.0);
  EXPECT_DOUBLE_EQ(h.vvrGrh, 7.2 / 3600.0);

  r.kiv.OpenKIVFile(15);
  EXPECT_EQ(h.numSoil, 2);
  // Unit 15 is the KIV substance reader, and its first read only prepares.
  r.kiv.RdKIVSubRecord();  // prepares only
  r.kiv.RdKIVSubRecord();
  EXPECT_DOUBLE_EQ(r.lat.FlmGrh(1, 1), 2.0e4 * 0.36 / 3600.0);
  EXPECT_DOUBLE_EQ(r.lat.FlmGrh(1, 2), 2.0e4 * 0.72 / 3600.0);
  // Segments 2 to 4 receive no greenhouse load.
  for (int j = 2; j <= 4; ++j) EXPECT_DOUBLE_EQ(r.lat.FlmGrh(j, 2), 0.0);
  r.kiv.RdKIVSubRecord();
  // The third read shifts the second compound's load into FlmGrhOld and halves the current one.
  EXPECT_DOUBLE_EQ(r.lat.FlmGrhOld(1, 2), 2.0e4 * 0.72 / 3600.0);
  EXPECT_DOUBLE_EQ(r.lat.FlmGrh(1, 2), 2.0e4 * 0.36 / 3600.0);
}

TEST(KivSobekFiles, LongSobekNameIsUsedWhole) {
  // The 30-character name is used whole in the file name upstream_discharge_polder_pump.s2r.
  const std::string name = "upstream_discharge_polder_pump";  // 30 characters
  Harness h(Input("", "", "", name + " FilSOBEK\n"));
  h.Write(name + ".s2r", loadtest::FixtureText("upstream.s2r"));
  Readers r(h.ctx);
  r.kiv.OpenSOBEKFile();
  r.kiv.RdSOBEKHydRecord();
  EXPECT_DOUBLE_EQ(r.kiv.QSOBEK(), 0.25);
}

TEST(KivSobekFiles, MissingFilesAreReportedByName) {
  Harness h(Input("", "", "", "nowhere FilSOBEK\n"));
  Readers r(h.ctx);
  // Each missing file is named, with its extension, in the first message line.
  EXPECT_EQ(ErrorOf([&] { r.kiv.OpenSOBEKFile(); }).Message1,
            "Cannot find file nowhere.s2r with status old");
  EXPECT_EQ(ErrorOf([&] { r.kiv.OpenKIVFile(15); }).Message1,
            "Cannot find file run1.k2r with status old");
}

// ---------------------------------------------------------------- errors of every format

enum class Fault {
  BadDate,
  ShortRecord,
  // Spoil leaves the file unchanged for this fault. The ten reads in the test run past the
  // fixture's last record.
  EndsEarly,
  UnknownSubstance,
  // Records at the wrong hours, of another length or outside the physics.
  SwappedHours,
  OtherYear,
  DecimalComma,
  HugeValue,
  // A plausible value inserted right after the date word of one record:
  // every value after it would be read one column late.
  InsertedItem
};

struct Format {
  const char* name;
  std::vector<std::string> fixtures;
  std::string input;       // input file
  std::string file;        // the file that is spoilt
  // The InsertedItem check takes the first record to lie on the line before this one.
  int recordLine;          // line of its second record
  int lastLine;            // its last line
  const char* substance;   // header text naming the substance ("" when none)
  const char* message1;
  // Opens the file or files of the format on a fresh Readers.
  std::function<void(Readers&)> open;
  // Reads one record. The test calls it up to ten times.
  std::function<void(Readers&)> read;
};

// The order (PRZM, MACRO, GRULF, KIV, SOBEK) is the index used by Range(0, 5), by Probe and by the
// Headers suite that leaves out SOBEK.
std::vector<Format> Formats() {
  return {
      {"PRZM", {"parent.p2q"}, Input("parent.p2q\n", ""), "parent.p2q", 11, 13, "Chemical: Parent",
       "Fatal while reading p2q record ", [](Readers& r) { r.przm.OpenPRZMFile(19); },
       [](Readers& r) { r.przm.RdPRZMSubRecord(); }},
      {"MACRO", {"parent.m2z"}, Input("parent.m2z\n", ""), "parent.m2z", 9, 10, "Compound : Parent",
       "Fatal while reading m2z record ", [](Readers& r) { r.macro.OpenMACROFile(17); },
       [](Readers& r) { r.macro.RdMACROSubRecord(); }},
      {"GRULF", {"run1_1.e2w", "run1_2.e2w"}, Input("", ""), "run1_1.e2w", 9, 10, "substance Parent",
       "Fatal while reading e2w record ",
       [](Readers& r) {
         r.grulf.OpenGRULFFile(13);
         r.grulf.OpenGRULFFile(12);
       },
       [](Readers& r) { r.grulf.RdGRULFSubRecord(); }},
      {"KIV", {"run1.k2r"}, Input("", ""), "run1.k2r", 7, 7, "Substance: Parent",
       "Fatal while reading k2r record ", [](Readers& r) { r.kiv.OpenKIVFile(15); },
       [](Readers& r) { r.kiv.RdKIVSubRecord(); }},
      {"SOBEK", {"upstream.s2r"}, Input("", "", "", "upstream FilSOBEK\n"), "upstream.s2r", 4, 4, "",
       "Fatal while reading s2r record ", [](Readers& r) { r.kiv.OpenSOBEKFile(); },
       [](Readers& r) { r.kiv.RdSOBEKHydRecord(); }},
  };
}

// Returns the text with the fault applied. Only line lineNo is changed, except OtherYear, which
// changes every record, and UnknownSubstance, which changes every header line naming the
// substance.
std::string Spoil(const std::string& text, int lineNo, Fault fault, const char* substance) {
  std::istringstream in(text);
  std::string line, out;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // The record with the next one, or with the one before when it is last.
  if (fault == Fault::SwappedHours) {
    const std::size_t k = static_cast<std::size_t>(lineNo) - 1;
    if (k + 1 < lines.size()) std::swap(lines[k], lines[k + 1]);
    else std::swap(lines[k - 1], lines[k]);
  }
  for (int n = 1; n <= static_cast<int>(lines.size()); ++n) {
    line = lines[static_cast<std::size_t>(n - 1)];
    // Lines starting with *, # or $ are header lines and no records.
    const bool record = !line.empty() && line[0] != '*' && line[0] != '#' && line[0] != '$';
    if (fault == Fault::OtherYear && record && line.find("-1990-") != std::string::npos)
      line.replace(line.find("-1990-"), 6, "-1983-");
    // The last point of the line becomes a comma.
    if (n == lineNo && fault == Fault::DecimalComma) line[line.rfind('.')] = ',';
    if (n == lineNo && fault == Fault::HugeValue) {
      // The first value after the date word.
      const std::size_t date = line.find("-Jan-");
      // The value starts at the first non-space character after the space that ends the date word.
      // It runs to the next space.
      const std::size_t from = line.find_first_not_of(' ', line.find(' ', date));
      line.replace(from, line.find(' ', from) - from, "1e308");
    }
    if (fault == Fault::UnknownSubstance && line.find(substance) != std::string::npos) {
      std::string s = substance;
      // Only the last word of the substance text changes, e.g. "Chemical: Parent" becomes
      // "Chemical: Other".
      line.replace(line.find(s), s.size(), s.substr(0, s.rfind(' ')) + " Other");
    }
    if (n == lineNo && fault == Fault::InsertedItem) {
      const std::size_t date = line.find("-Jan-");
      // The item goes in at the space that ends the date word, so every later value shifts one
      // column.
      line.insert(line.find(' ', date), " 1.0");
    }
    if (n == lineNo && fault == Fault::BadDate) line.replace(line.find("-Jan-"), 5, "-Jxn-");
    // "-Jan-1990-01:00" is 15 characters, so the record is cut right after its date word.
    if (n == lineNo && fault == Fault::ShortRecord) line = line.substr(0, line.find("-Jan-") + 15);
    out += line + "\n";
  }
  return out;
}

// Gives the test names. The return after the switch covers values outside the enumerators.
const char* FaultName(Fault f) {
  switch (f) {
    case Fault::BadDate: return "BadDate";
    case Fault::ShortRecord: return "ShortRecord";
    case Fault::EndsEarly: return "EndsEarly";
    case Fault::UnknownSubstance: return "UnknownSubstance";
    case Fault::SwappedHours: return "SwappedHours";
    case Fault::OtherYear: return "OtherYear";
    case Fault::DecimalComma: return "DecimalComma";
    case Fault::HugeValue: return "HugeValue";
    case Fault::InsertedItem: return "InsertedItem";
  }
  return "";
}

class CouplingFileErrors : public ::testing::TestWithParam<std::tuple<int, Fault>> {};

TEST_P(CouplingFileErrors, NameTheFileAndTheLine) {
  // A copy of the format, taken from a freshly built list.
  const Format f = Formats()[static_cast<std::size_t>(std::get<0>(GetParam()))];
  const Fault fault = std::get<1>(GetParam());
  Harness h(f.input);
  for (const auto& name : f.fixtures) h.CopyFixture(name);
  h.Write(f.file, Spoil(loadtest::FixtureText(f.file), f.recordLine, fault, f.substance));
  Readers r(h.ctx);

  // Opening and reading run inside one ErrorOf, so a fault found while opening is caught too.
  const mu::ErrorRecord e = ErrorOf([&] {
    f.open(r);
    for (int k = 0; k < 10; ++k) f.read(r);
  });
  const std::string all = loadtest::AllLines(e);
  // Every error, whatever the fault, names the spoilt file.
  EXPECT_NE(all.find(f.file), std::string::npos) << all;
  switch (fault) {
    case Fault::BadDate:
      EXPECT_EQ(e.Message1, f.message1);
      EXPECT_NE(e.Message3.find("line " + std::to_string(f.recordLine) + ":"), std::string::npos) << all;
      EXPECT_NE(e.Message3.find("-Jxn-1990"), std::string::npos) << all;
      break;
    case Fault::ShortRecord:
      EXPECT_EQ(e.Message1, f.message1);
      EXPECT_NE(e.Message3.find("line " + std::to_string(f.recordLine) + ": expected"),
                std::string::npos) << all;
      break;
    case Fault::EndsEarly:
      EXPECT_EQ(e.Message1, f.message1);
      EXPECT_NE(e.Message2.find("The error occurred at Tim = "), std::string::npos);
      EXPECT_NE(e.Message3.find("ends after line " + std::to_string(f.lastLine)), std::string::npos) << all;
      break;
    case Fault::UnknownSubstance:
      EXPECT_NE(e.Message1.find("Names of"), std::string::npos) << all;
      EXPECT_NE(e.Message3.find("\"Other\""), std::string::npos) << all;
      EXPECT_NE(e.Message3.find("line "), std::string::npos) << all;
      break;
    case Fault::SwappedHours:
      // A record of another hour stands where an hour is expected.
      EXPECT_EQ(e.Message1, f.message1);
      EXPECT_NE(e.Message3.find(": the record is dated 01-Jan-1990-0"), std::string::npos) << all;
      EXPECT_NE(e.Message3.find(", expected 01-Jan-1990-0"), std::string::npos) << all;
      EXPECT_NE(e.Message3.find(" of the run)"), std::string::npos) << all;
      break;
    case Fault::OtherYear:
      EXPECT_EQ(e.Message1, f.message1);
      // Every record has another year, so the first record already fails, at hour 1 of the run.
      EXPECT_NE(e.Message3.find(": the record is dated 01-Jan-1983-01h00, expected "
                                "01-Jan-1990-01h00 (hour 1 of the run)"),
                std::string::npos) << all;
      break;
    case Fault::DecimalComma:
      EXPECT_EQ(e.Message1, f.message1);
      EXPECT_NE(e.Message3.find("line " + std::to_string(f.recordLine) + ": a decimal comma is found"),
                std::string::npos) << all;
      break;
    case Fault::HugeValue:
      EXPECT_EQ(e.Message1, f.message1);
      EXPECT_NE(e.Message3.find("line " + std::to_string(f.recordLine) + ": "), std::string::npos)
          << all;
      EXPECT_NE(e.Message3.find("1e+308 is outside its range"), std::string::npos) << all;
      break;
    case Fault::InsertedItem:
      EXPECT_EQ(e.Message1, f.message1);
      EXPECT_NE(e.Message3.find("line " + std::to_string(f.recordLine) + ": the record holds "),
                std::string::npos) << all;
      // The record holding one item more is compared with the first record, on the line before it.
      EXPECT_NE(e.Message3.find("where the first record (line " +
                                std::to_string(f.recordLine - 1) + ") holds "),
                std::string::npos) << all;
      break;
  }
}

// Format name then fault name, e.g. "PRZMBadDate".
std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, Fault>>& info) {
  return std::string(Formats()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
         FaultName(std::get<1>(info.param));
}

// Five formats by eight faults. UnknownSubstance is instantiated apart below, without SOBEK.
INSTANTIATE_TEST_SUITE_P(Records, CouplingFileErrors,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(Fault::BadDate, Fault::ShortRecord,
                                                              Fault::EndsEarly, Fault::SwappedHours,
                                                              Fault::OtherYear, Fault::DecimalComma,
                                                              Fault::HugeValue,
                                                              Fault::InsertedItem)),
                         CaseName);
// Forms of a record that are valid: items after the last one needed, items
// separated by commas, records numbered from 0 (the number is not used), and
// hours labelled at their start (00:00 to 23:00) in the files without record
// numbers. Each is read as the file as written.
enum class Form { ExtraItem, Commas, NumberedFromZero, StartOfHourLabels };

const char* FormName(Form f) {
  switch (f) {
    case Form::ExtraItem: return "ExtraItem";
    case Form::Commas: return "Commas";
    case Form::NumberedFromZero: return "NumberedFromZero";
    case Form::StartOfHourLabels: return "StartOfHourLabels";
  }
  return "";
}

// Changes only record lines and copies header lines as they are.
std::string Reform(const std::string& text, Form form) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) {
    const bool record = !line.empty() && line[0] != '*' && line[0] != '#' && line[0] != '$';
    if (record) {
      const std::size_t date = line.find("-Jan-1990-");
      switch (form) {
        case Form::ExtraItem: line += "  7.5"; break;
        // Each run of spaces before a character becomes ", ", and trailing spaces are dropped.
        case Form::Commas: {
          std::string c;
          bool gap = false;
          for (char ch : line) {
            if (ch == ' ') {
              gap = true;
              continue;
            }
            if (gap) c += ", ";
            gap = false;
            c += ch;
          }
          line = c;
          break;
        }
        case Form::NumberedFromZero:
          // The leading record number is lowered by one, and the rest of the line from its first
          // space is kept.
          line = std::to_string(std::stoi(line) - 1) + line.substr(line.find(' '));
          break;
        case Form::StartOfHourLabels: {
          // dd-Jan-1990-hh:00, one hour earlier (the fixtures' records lie
          // between 01:00 and 23:00 of one day).
          const int hour = std::stoi(line.substr(date + 10, 2)) - 1;
          line.replace(date + 10, 2, std::string(hour < 10 ? "0" : "") + std::to_string(hour));
          break;
        }
      }
    }
    out += line + "\n";
  }
  return out;
}

// The values each format leaves after its records are read, used to compare the written file with
// its reformed copy.
std::vector<double> Probe(int format, Readers& r) {
  switch (format) {
    case 0: return {r.lat.FlmRnf(3, 1), r.lat.FlmErs(3, 1), r.lat.FlmRnfOld(3, 1)};
    case 1: return {r.lat.FlmDra(2, 1), r.lat.FlmDraOld(2, 1)};
    case 2: return {r.lat.FlmDra(1, 1), r.lat.FlmDra(1, 2)};
    case 3: return {r.lat.FlmGrh(1, 1), r.lat.FlmGrh(1, 2)};
    default: return {r.kiv.QSOBEK(), r.kiv.QSOBEKOld()};
  }
}

class CouplingFileForms : public ::testing::TestWithParam<std::tuple<int, Form>> {};

TEST_P(CouplingFileForms, AreReadAsTheFileAsWritten) {
  const int format = std::get<0>(GetParam());
  const Form form = std::get<1>(GetParam());
  const Format f = Formats()[static_cast<std::size_t>(format)];
  const std::string text = loadtest::FixtureText(f.file);
  // Counts the record lines so that readAll reads every record and no more.
  int records = 0;
  {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
      records += !l.empty() && l[0] != '*' && l[0] != '#' && l[0] != '$';
  }
  // Each reading gets its own harness, so the two readings share no state.
  auto readAll = [&](const std::string& fileText) {
    Harness h(f.input);
    for (const auto& name : f.fixtures) h.CopyFixture(name);
    h.Write(f.file, fileText);
    Readers r(h.ctx);
    f.open(r);
    for (int k = 0; k < records; ++k) f.read(r);
    return Probe(format, r);
  };
  const std::vector<double> asWritten = readAll(text);
  std::vector<double> reformed;
  // A reformed file must read without error and give the same probed values.
  EXPECT_NO_THROW(reformed = readAll(Reform(text, form)));
  EXPECT_EQ(reformed, asWritten);
}

std::string FormCaseName(const ::testing::TestParamInfo<std::tuple<int, Form>>& info) {
  return std::string(Formats()[static_cast<std::size_t>(std::get<0>(info.param))].name) +
         FormName(std::get<1>(info.param));
}

// Extra items and commas are tried in all five formats.
INSTANTIATE_TEST_SUITE_P(EveryFormat, CouplingFileForms,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(Form::ExtraItem, Form::Commas)),
                         FormCaseName);
// GRULF, KIV and SOBEK number their records; PRZM and MACRO do not.
INSTANTIATE_TEST_SUITE_P(Numbered, CouplingFileForms,
                         ::testing::Combine(::testing::Range(2, 5),
                                            ::testing::Values(Form::NumberedFromZero)),
                         FormCaseName);
INSTANTIATE_TEST_SUITE_P(Unnumbered, CouplingFileForms,
                         ::testing::Combine(::testing::Range(0, 2),
                                            ::testing::Values(Form::StartOfHourLabels)),
                         FormCaseName);

// The SOBEK file (the last format) names no substance.
INSTANTIATE_TEST_SUITE_P(Headers, CouplingFileErrors,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(Fault::UnknownSubstance)),
                         CaseName);

TEST(CouplingFileErrors, HeaderWithoutTheSubstanceLine) {
  Harness h(Input("parent.p2q\n", ""));
  std::string text = loadtest::FixtureText("parent.p2q");
  // The 20 characters are the substance line with its newline, so the header no longer names the
  // substance.
  text.erase(text.find("*  Chemical: Parent\n"), 20);
  h.Write("parent.p2q", text);
  Readers r(h.ctx);
  const mu::ErrorRecord e = ErrorOf([&] { r.przm.OpenPRZMFile(19); });
  EXPECT_EQ(e.Message1, "Names of compound in DRESKA input file ");
  EXPECT_EQ(e.Message2, "do not correspond with compound name in parent.p2q file ");
  EXPECT_NE(e.Message3.find("no line beginning \"*  Chemical:\""), std::string::npos);
}

TEST(CouplingFileErrors, EmptyOrMissingSoilTable) {
  Harness h(Input("", ""));
  // An empty first argument leaves table Soil without rows.
  EXPECT_EQ(ErrorOf([&] { Readers r(h.ctx); r.przm.OpenPRZMFile(19); }).Message1,
            "Table Soil has no rows");
  // An input of one header line also has no table Soil, and the error names it.
  Harness m("* nothing\n");
  EXPECT_NE(ErrorOf([&] { Readers r(m.ctx); r.macro.OpenMACROFile(16); }).Message1.find("Soil"),
            std::string::npos);
  // The soil row names a p2q file that is not in the directory.
  Harness g(Input("missing.p2q\n", ""));
  EXPECT_EQ(ErrorOf([&] { Readers r(g.ctx); r.przm.OpenPRZMFile(18); }).Message1,
            "Cannot find file missing.p2q with status old");
}

}  // namespace
