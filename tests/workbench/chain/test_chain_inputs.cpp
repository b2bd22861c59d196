// The chain's input files from their templates: number texts, placeholders,
// application lines, soil horizons and the fate model's loadings table.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "workbench/chain/chain_inputs.h"
#include "workbench/chain/chain_text.h"
#include "workbench/chain/model_chain.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch.h"

namespace wb::chain {
namespace {

// Splits text at '\n' with getline: a final newline adds no empty line, and a "\r" before a
// newline stays in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

// Here "Alpha, beta" becomes "ALPHA-" in six characters, and DT50_SOIL 20 gives the [DRATE] rate
// ln 2 / 20 = 0.03466. KOM 116 fills both sorption fields of the fate model input, and the kelvin
// reference temperatures come out as 20 and 25.
SubstanceValues Substance() {
  SubstanceValues pe;
  pe.name = "Alpha, beta";
  pe.HENRY = 0.0000123;
  pe.FREUNDLICH = 0.9;
  pe.DT50_SOIL = 20.0;
  pe.KOC = 200.0;
  pe.MMOL = 300.25;
  pe.DT50_WATER = 10.0;
  pe.DT50_SED = 30.0;
  pe.KOM = 116.0;
  pe.VPTREF = 1e-4;
  pe.TREF_VP = 293.15;
  pe.SOLTREF = 12.5;
  pe.TREF_SOL = 298.15;
  pe.CONREFSOIL = 1.0;
  return pe;
}

// FormatGeneral keeps the given number of significant digits and drops trailing zeros, so
// 1234.5678 to 4 gives 1235. FormatExp2 keeps two digits with a two-digit exponent, and
// FormatFixed gives fixed decimals. FormatFixedLeft pads on the right to the width, "2.320" plus
// four blanks for 9, and FormatLogValue keeps 15 significant digits.
TEST(ChainText, NumberTextsUseAFullStopAndTheirForms) {
  EXPECT_EQ(FormatGeneral(1234.5678, 4), "1235");
  EXPECT_EQ(FormatGeneral(0.5, 6), "0.5");
  EXPECT_EQ(FormatExp2(0.0000123), "1.2E-05");
  EXPECT_EQ(FormatFixed(std::log(2.0) / 20.0, 5), "0.03466");
  EXPECT_EQ(FormatFixedLeft(2.32, 9, 3), "2.320    ");
  EXPECT_EQ(FormatLogValue(123456789.12345679), "123456789.123457");
}

// Matching ignores case, so [Subst] and [subst] both take the value of [SUBST]. The text is read
// once, so the "[NAPS]" inserted is not replaced again while the original [NAPS] becomes 66, and
// the unknown [OTHER] stays.
TEST(ChainText, PlaceholdersAreReplacedInOnePassWhateverTheirCase) {
  const std::string out = FillPlaceholders("a [Subst] b [subst] c [NAPS] [OTHER]",
                                           {{"[SUBST]", "[NAPS]"}, {"[NAPS]", "66"}});
  // A value holding a placeholder's text is not searched again.
  EXPECT_EQ(out, "a [NAPS] b [NAPS] c 66 [OTHER]");
}

// Whatever form a placeholder left in a filled template has, it is found
// and shown as it stands.
TEST(ChainText, APlaceholderLeftIsFoundWhateverItsForm) {
  // FirstPlaceholder returns text from the first '[' up to and including its ']'. If unclosed, it
  // stops at a line break or the next '[', and a lone "[" is found as it is. An 82-character
  // placeholder is shown as its first 60 characters and "...", and a ']' with no '[' gives "".
  const std::pair<std::string, std::string> cases[] = {
      {"a [SUBST] b", "[SUBST]"},
      {"x [WORK DIR] y", "[WORK DIR]"},
      {"x [WORK.DIR]217-POT-1.ZTS", "[WORK.DIR]"},
      {"TIME SERIES [WORK_DIR217-POT-1.ZTS\r\nnext line", "[WORK_DIR217-POT-1.ZTS"},  // unclosed
      {"[NAPS applications [DATE-DOSE]", "[NAPS"},  // unclosed before the next one
      {"value [", "["},
      {"[" + std::string(80, 'A') + "]", "[" + std::string(59, 'A') + "..."},
      {"no placeholder ] here (m)", ""},
  };
  for (const auto& [text, found] : cases) EXPECT_EQ(FirstPlaceholder(text), found) << text;
}

// Path fields accept '/' and name fields do not, and both refuse a blank. Names also refuse an
// empty text, a line break, ']' and ';'.
TEST(ChainText, FieldChecksRejectCharactersTheProgramsCannotRead) {
  EXPECT_NO_THROW(CheckField(Field::Path, "folder", "/opt/wb/PRZM/191/Maize/1/"));
  EXPECT_NO_THROW(CheckField(Field::Name, "name", "Maize_2-b.met"));
  for (const char* bad : {"a b", "a\nb", "a]b", "a/b", "", "a;b"}) {
    EXPECT_THROW(CheckField(Field::Name, "name", bad), ChainError) << bad;
  }
  EXPECT_THROW(CheckField(Field::Path, "folder", "/my files/x"), ChainError);
}

// A file that cannot be read is named with the system's reason.
TEST(ChainText, AFileThatCannotBeReadIsNamedWithTheSystemsReason) {
  // One path does not exist and the other is a directory. Both reads must throw ChainError with
  // the path and the system's text in parentheses.
  testsupport::ScratchDir dir("chain_text_");
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {dir.Path() / "missing.INP.TMPLT", "No such file or directory"},
      {dir.Path(), "Is a directory"},
  };
  for (const auto& [file, reason] : cases) {
    try {
      ReadTextFile(file);
      ADD_FAILURE() << "read " << file;
    } catch (const ChainError& e) {
      EXPECT_EQ(std::string(e.what()), "The file \"" + file.string() + "\" cannot be read (" + reason + ").");
    }
  }
}

TEST(ChainInputs, ApplicationDatesKeepTimeOfDayAndMoveToEachYear) {
  // This is 15 June 2020 at a quarter day past midnight, a serial day plus 0.25. Three dates 10
  // days apart span 20 days and keep the 0.25, and zero applications give no dates.
  const DateSerial start = DateFromCivil(2020, 6, 15) + 0.25;
  const auto dates = MakeApplicationDates(3, 10, start);
  ASSERT_EQ(dates.size(), 3u);
  EXPECT_DOUBLE_EQ(dates[2] - dates[0], 20.0);
  EXPECT_DOUBLE_EQ(dates[1] - std::floor(dates[1]), 0.25);
  EXPECT_TRUE(MakeApplicationDates(0, 10, start).empty());
  // dates[1] is 25 June, and moved to 1903 it reads "250603" as ddmmyy. 29 February moves to the
  // leap year 1904, but ChangeYear throws for 1903.
  EXPECT_EQ(DateDdmmyy(ChangeYear(1903, dates[1])), "250603");
  EXPECT_EQ(DateDdmmyy(ChangeYear(1904, DateFromCivil(2020, 2, 29))), "290204");
  EXPECT_THROW(ChangeYear(1903, DateFromCivil(2020, 2, 29)), ChainError);
}

// The substance's name in the programs' six-character field: an ASCII form
// of any UTF-8 name, cut to the field, never a letter cut in two.
struct NameCase {
  // name labels the test case, given is the substance name as entered, and field is the
  // six-character text expected.
  const char* name;
  const char* given;
  const char* field;
};
// Lets gtest print a failing case by its label instead of the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
class SubstanceName : public ::testing::TestWithParam<NameCase> {};
TEST_P(SubstanceName, FillsTheFieldInAscii) {
  const NameCase& c = GetParam();
  // The name is checked twice, by itself and as [SUBST] in a filled runoff input, so both paths
  // must give the same field.
  EXPECT_EQ(PrzmSubstanceName(c.given), c.field);
  // The name fills the runoff model's input as it is.
  SubstanceValues pe;
  pe.name = c.given;
  pe.DT50_SOIL = 30;
  EXPECT_EQ(FillPrzmInp("[SUBST]\n", "t", pe, {}, 1.0), std::string(c.field) + "\n");
}
// The cases show the mapping: letters go to upper case, a comma becomes '-', and a blank, '/', '"'
// or an unreadable byte becomes '_'. Accented and Latin extended letters lose their marks, ß
// becomes SS, each letter of another script becomes one '_', and the result is cut at six
// characters.
INSTANTIATE_TEST_SUITE_P(
    Names, SubstanceName,
    ::testing::Values(NameCase{"CommaAndBlank", "Alpha, beta", "ALPHA-"}, NameCase{"Short", "a b", "A_B"},
                      NameCase{"Long", "Glyphosate ,x", "GLYPHO"},
                      NameCase{"UmlautFirst", "\xC3\x84thylon", "ATHYLO"},
                      NameCase{"AccentsAndTilde", "\xC3\x91" "and\xC3\xBA x", "NANDU_"},
                      NameCase{"SharpS", "Stra\xC3\x9F" "e", "STRASS"},
                      NameCase{"LatinExtended", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "LODZ"},
                      NameCase{"OtherScript", "\xE6\x97\xA5\xE6\x9C\xAC-1", "__-1"},
                      NameCase{"BrokenUtf8", "A\xC3", "A_"},
                      NameCase{"SlashAndQuote", "a/b\"c", "A_B_C"}),
    [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.name); });

// The rate field always carries a full stop, so that the postprocessor reads
// back the number that was meant (digits alone are ten-thousandths), in the
// form of six characters that holds the rate closest: fixed point with as
// many decimals as fit, without the zero before the point where that gives
// a digit more, or a mantissa of three digits with a signed exponent, which
// the runoff model's F-field takes without the letter E.
struct RateCase {
  // The rate in kg/ha and the exact six-character text expected for it.
  double rate;
  const char* text;
};
class RateField : public ::testing::TestWithParam<RateCase> {};
// Besides matching the exact text, every form must fit in six characters and carry a full stop.
TEST_P(RateField, IsTheClosestFormOfSixCharacters) {
  const std::string t = PrzmRateField(GetParam().rate);
  EXPECT_EQ(t, GetParam().text);
  EXPECT_LE(t.size(), 6u);
  EXPECT_NE(t.find('.'), std::string::npos);
}
// 9.99996 rounds up to "10.000" and 0.0009996 to "0.0010", while 12345 and 99999 end in a bare
// point. Small rates drop the leading zero (".00012"), and where the fixed form would lose digits
// the exponent form is used, so 0.000125 gives "1.25-4". For 0.00012 both forms are exact, and the
// fixed one is given.
INSTANTIATE_TEST_SUITE_P(Rates, RateField,
                         ::testing::Values(RateCase{1.0, "1.0000"}, RateCase{1.5, "1.5000"},
                                           RateCase{0.0125, "0.0125"}, RateCase{12.5, "12.500"},
                                           RateCase{9.99996, "10.000"}, RateCase{2500.0, "2500.0"},
                                           RateCase{12345.0, "12345."}, RateCase{0.0, "0.0000"},
                                           RateCase{0.0001, "0.0001"}, RateCase{0.00012, ".00012"},
                                           RateCase{0.00125, ".00125"}, RateCase{0.00375, ".00375"},
                                           RateCase{0.000125, "1.25-4"}, RateCase{0.0001234, "1.23-4"},
                                           RateCase{0.0009996, "0.0010"}, RateCase{99999.0, "99999."}),
                         [](const auto& info) { return testsupport::NumberName(info.param.rate); });

// A refusal names a range that excludes the rate; every rate the window
// takes (0.0001 to 99.999 kg/ha) fits the field.
TEST(ChainInputs, RatesTheFieldCannotHoldAreRefusedWithTheRange) {
  // 0.00004 and 0.0000999 lie below 0.0001, and 99999.6 rounds to 100000, which needs a seventh
  // character. Each refusal quotes the range.
  for (double r : {0.00004, 0.0000999, 99999.6, 100000.0}) {
    try {
      PrzmRateField(r);
      ADD_FAILURE() << r << " accepted";
    } catch (const ChainError& e) {
      EXPECT_NE(std::string(e.what()).find("holds rates from 0.0001 to 99999 kg/ha"), std::string::npos) << e.what();
    }
  }
  // A negative rate is refused too, and the window's bounds 0.0001 and 99.999 come out exactly.
  EXPECT_THROW(PrzmRateField(-1.0), ChainError);
  EXPECT_EQ(PrzmRateField(0.0001), "0.0001");
  EXPECT_EQ(PrzmRateField(99.999), "99.999");
}

TEST(ChainInputs, PrzmInputFileHasOneLinePerYearAndApplication) {
  // The template has the placeholders, the lower-case [freundlich], a horizon line with [OC], and
  // an unclosed "[OC" that must stay as text.
  const std::string tmplt =
      "Sub [SUBST]\nN [NAPS]\n[DATE-DOSE]\nH [HENRY] F [freundlich] K [DRATE]\n"
      "HORIZON 1  10.0[OC]1.160xyz\nno placeholder [OC\n";
  const auto dates = MakeApplicationDates(2, 10, DateFromCivil(2021, 6, 15));
  const auto lines = Lines(FillPrzmInp(tmplt, "t.INP.TMPLT", Substance(), dates, 1.5));
  // [DATE-DOSE] expands to 66 lines, both dates in each of 33 years, as the first line (150603)
  // and the last (250635) show. The template's other five lines follow.
  ASSERT_EQ(lines.size(), 66u + 5u);
  EXPECT_EQ(lines[0], "Sub ALPHA-");
  EXPECT_EQ(lines[1], "N 66");
  // Each application line carries the date moved to its year, the rate 1.5 in its six-character
  // field, and fixed columns.
  EXPECT_EQ(lines[2], "  150603  0 2 4.001.5000 1.00 0.00");
  EXPECT_EQ(lines[3], "  250603  0 2 4.001.5000 1.00 0.00");
  EXPECT_EQ(lines[67].substr(2, 6), "250635");
  // Columns 19-24 hold the rate, as the postprocessor reads it.
  EXPECT_EQ(lines[2].substr(18, 6), "1.5000");
  // HENRY is in FormatExp2 form, FREUNDLICH in general form, and [DRATE] is ln 2 / 20 to five
  // decimals.
  EXPECT_EQ(lines[68], "H 1.2E-05 F 0.9 K 0.03466");
  // [OC] and the number after it, 1.160, become "   1.160   2.320    ", ending in a left-aligned
  // field of 9, and the "xyz" behind them is dropped.
  EXPECT_EQ(lines[69], "HORIZON 1  10.0   1.160   2.320    ");
  EXPECT_EQ(lines[70], "no placeholder [OC");
}

TEST(ChainInputs, PrzmInputFileFaults) {
  SubstanceValues pe = Substance();
  // A zero half-life is refused, since [DRATE] would be ln 2 / 0.
  pe.DT50_SOIL = 0.0;
  EXPECT_THROW(FillPrzmInp("[DRATE]\n", "t", pe, {}, 1.0), ChainError);
  try {
    FillPrzmInp("a\n[OC]x.yzw\n", "t.INP.TMPLT", Substance(), {}, 1.0);
    FAIL() << "no error";
  } catch (const ChainError& e) {
    EXPECT_NE(std::string(e.what()).find("Line 2 of the template \"t.INP.TMPLT\""), std::string::npos);
  }
  // No applications: no application line, [NAPS] 0.
  EXPECT_EQ(FillPrzmInp("[NAPS]|[DATE-DOSE]|\n", "t", Substance(), {}, 1.0), "0||\n");
}

TEST(ChainInputs, FateModelInputCarriesSubstanceAndOneDriftRowPerApplication) {
  const std::string tmplt =
      "[SUBST] [MMOL] [DT50_WATER] [DT50_SED] [KOMSED] [KOMSUSSOL] [VPTREF] [TREFVP] [SOLTREF] [TREFSOL]\n"
      "[CONREFSED] [CONREFSUSSOL] [EXPFRESED] [EXPFRESUSSOL]\n[PATHTOP2Q]\ntable Loadings\n[TABLELOADINGS]\n"
      "end_table\n";
  // The drift fraction is 0.2775 for two applications. The postprocessor path fills [PATHTOP2Q]
  // and is checked as a path.
  const auto lines = Lines(FillDrq(tmplt, "/d/PRZM/373/Maize/1/postproc.p2q", Substance(), 0.2775, 2));
  ASSERT_EQ(lines.size(), 5u + 66u);
  // MMOL 300.25 is written to four significant digits, 300.2. KOM 116 fills both the sediment and
  // the suspended-solids fields, and the reference temperatures 293.15 and 298.15 K appear as 20
  // and 25.
  EXPECT_EQ(lines[0], "ALPHA- 300.2 10 30 116 116 0.0001 20 12.5 25");
  // The reference concentrations are 1 and both Freundlich exponents 0.9.
  EXPECT_EQ(lines[1], "1 1 0.9 0.9");
  EXPECT_EQ(lines[2], "/d/PRZM/373/Maize/1/postproc.p2q");
  EXPECT_EQ(lines[4], "30-Dec-1899    drift     0.2775     0.        30.");
  EXPECT_EQ(lines[69], lines[4]);
  EXPECT_EQ(lines[70], "end_table");
  // A blank in the postprocessor path is refused by the path check.
  EXPECT_THROW(FillDrq(tmplt, "/my files/postproc.p2q", Substance(), 0.1, 1), ChainError);
}

TEST(ChainInputs, VolatilityAtTheScenarioTemperature) {
  // At the reference temperatures the values are the reference values.
  const Volatility v = DeriveVolatility(1e-4, 293.15, 12.5, 293.15, 300.0, 293.15);
  EXPECT_DOUBLE_EQ(v.VPT, 1e-4);
  EXPECT_DOUBLE_EQ(v.SOLT, 12.5);
  EXPECT_NEAR(v.HENRY, 1e-4 * 300.0 / (12.5 * 8.3144 * 293.15), 1e-18);
  // Colder water: vapour pressure falls by exp(-95000/R (1/T - 1/Tref)).
  const Volatility c = DeriveVolatility(1e-4, 293.15, 12.5, 293.15, 300.0, 283.15);
  EXPECT_NEAR(c.VPT / 1e-4, std::exp(-95000.0 / 8.3144 * (1 / 283.15 - 1 / 293.15)), 1e-12);
}


// The chain's check: the crop's scenarios, each value against the range of
// its definition, and the season's applications as the input files repeat
// them in every year.
ChainCase ValidCase() {
  // This case is accepted as it is: two known scenarios, three applications 14 days apart from 1
  // June 2001 (the last on 29 June), and each checked value within its range.
  ChainCase c;
  c.pesticideName = "Betamethrin";
  c.cropName = "Potatoes";
  c.scenarios = {{191, "POTATOES", "pot", 1, "_pot.met"}, {373, "POTATOES", "pot", 1, "_pot.met"}};
  c.N = 3;
  c.I = 14;
  c.startDate = DateFromCivil(2001, 6, 1);
  const std::string scheme = "the application scheme \"Three sprays\"";
  // Builds one checked value. Label and owner make the refusal text "<label> of <owner> is ...",
  // lo and hi give the range, excl opens it at the bottom, whole asks for a whole number, and
  // required refuses a missing value.
  const auto value = [](const char* name, const char* label, const std::string& owner, double v, double lo,
                        double hi, bool excl, bool whole, bool required) {
    CheckedValue k;
    k.name = name;
    k.label = label;
    k.owner = owner;
    k.value = v;
    k.lowest = lo;
    k.highest = hi;
    k.lowestExcluded = excl;
    k.wholeNumber = whole;
    k.unit = "u";
    k.required = required;
    return k;
  };
  // An infinite top leaves the range open upward, and the refusal then reads "a number above 0".
  constexpr double inf = std::numeric_limits<double>::infinity();
  // EC50_M is missing and not required, so an absent endpoint passes while 0, at the excluded
  // bottom, and infinity do not.
  c.checked = {value("N", "Number of applications", scheme, 3, 1, 20, false, true, true),
               value("I", "Application interval", scheme, 14, 0, 365, false, true, true),
               value("AP_STARTDATE", "First application date", scheme, c.startDate, 1, 2958465, false, false, true),
               value("AR", "Application rate", scheme, 0.5, 0.0001, 99.999, false, false, true),
               value("EC50_M", "EC50 macrophytes", "the pesticide \"Betamethrin\"", kMissing, 0, inf, true, false,
                     false)};
  return c;
}

// Finds a checked value by name. An unknown name throws logic_error, so a mistyped case fails
// instead of changing nothing.
CheckedValue& Value(ChainCase& c, const std::string& name) {
  for (CheckedValue& k : c.checked)
    if (k.name == name) return k;
  throw std::logic_error(name);
}

// Each case gives the value to change, the scheme's N and I, the first application date, and the
// refusal expected.
struct CheckCase {
  const char* title;
  const char* name;  // the checked value changed, or null
  double value;
  double N, I;       // the scheme's (kMissing: unchanged)
  int startMonth, startDay;  // the first application (0: unchanged)
  const char* refusal;  // a text of the refusal, or null when accepted
  int startYear = 2001;  // of the first application
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.title; }
class ChainCheck : public ::testing::TestWithParam<CheckCase> {};
TEST_P(ChainCheck, TakesWhatTheRangesTake) {
  const CheckCase& k = GetParam();
  ChainCase c = ValidCase();
  if (k.name) Value(c, k.name).value = k.value;
  if (k.N != kMissing) c.N = Value(c, "N").value = k.N;
  if (k.I != kMissing) c.I = Value(c, "I").value = k.I;
  if (k.startMonth)
    c.startDate = Value(c, "AP_STARTDATE").value = DateFromCivil(k.startYear, k.startMonth, k.startDay);
  if (!k.refusal) {
    EXPECT_NO_THROW(CheckChainCase(c));
    return;
  }
  try {
    CheckChainCase(c);
    ADD_FAILURE() << "accepted";
  } catch (const ChainError& e) {
    // rfind at position 0 is a prefix test: every refusal must begin with the same sentence.
    EXPECT_EQ(std::string(e.what()).rfind("The model chain cannot start: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(k.refusal), std::string::npos) << e.what();
  }
}
INSTANTIATE_TEST_SUITE_P(
    Values, ChainCheck,
    ::testing::Values(
        CheckCase{"Valid", nullptr, 0, kMissing, kMissing, 0, 0, nullptr},
        CheckCase{"RateAtTheTop", "AR", 99.999, kMissing, kMissing, 0, 0, nullptr},
        CheckCase{"RateAtTheBottom", "AR", 0.0001, kMissing, kMissing, 0, 0, nullptr},
        CheckCase{"RateAboveTheTop", "AR", 100.0, kMissing, kMissing, 0, 0,
                  "Application rate of the application scheme \"Three sprays\" is 100; it takes a number from "
                  "0.0001 to 99.999 u."},
        CheckCase{"RateMissing", "AR", kMissing, kMissing, kMissing, 0, 0,
                  "Application rate of the application scheme \"Three sprays\" has no value"},
        CheckCase{"RateNotANumber", "AR", std::nan(""), kMissing, kMissing, 0, 0, "Application rate"},
        CheckCase{"NoApplication", nullptr, 0, 0, kMissing, 0, 0,
                  "Number of applications of the application scheme \"Three sprays\" is 0; it takes a whole number "
                  "from 1 to 20 u."},
        CheckCase{"HalfAnApplication", nullptr, 0, 2.5, kMissing, 0, 0, "Number of applications"},
        CheckCase{"MostApplications", nullptr, 0, 20, 1, 0, 0, nullptr},
        CheckCase{"AnEndpointMayBeMissing", "EC50_M", kMissing, kMissing, kMissing, 0, 0, nullptr},
        CheckCase{"AnEndpointOfNothing", "EC50_M", 0.0, kMissing, kMissing, 0, 0,
                  "EC50 macrophytes of the pesticide \"Betamethrin\" is 0; it takes a number above 0 u."},
        // A range open at the top takes no infinity (a text such as "1e999"
        // in the database reads as one).
        CheckCase{"AnEndpointOfInfinity", "EC50_M", std::numeric_limits<double>::infinity(), kMissing, kMissing, 0,
                  0, "EC50 macrophytes of the pesticide \"Betamethrin\" is inf; it takes a number above 0 u."},
        CheckCase{"OneApplicationWithoutInterval", nullptr, 0, 1, 0, 0, 0, nullptr},
        CheckCase{"ApplicationsOnOneDay", nullptr, 0, 3, 0, 0, 0,
                  "Application interval of the application scheme \"Three sprays\" is 0 with Number of "
                  "applications of the application scheme \"Three sprays\" 3"},
        CheckCase{"TwoApplicationsOnOneDay", nullptr, 0, 2, 0, 0, 0,
                  "Application interval of the application scheme \"Three sprays\" is 0 with Number of "
                  "applications of the application scheme \"Three sprays\" 2"},
        // 29 February is in 8 of the years 1903 to 1935 only: refused for
        // the first application and for a single one too.
        CheckCase{"FirstApplicationOnTheLeapDay", nullptr, 0, 3, 10, 2, 29,
                  "application 1 of 3 falls on 29 February 2004", 2004},
        CheckCase{"SingleApplicationOnTheLeapDay", nullptr, 0, 1, 0, 2, 29,
                  "application 1 of 1 falls on 29 February 2004", 2004},
        CheckCase{"SingleApplicationOnTheDayBeforeTheLeapDay", nullptr, 0, 1, 0, 2, 28, nullptr, 2004},
        CheckCase{"LastApplicationOnNewYearsEve", nullptr, 0, 3, 14, 12, 3, nullptr},
        CheckCase{"LastApplicationInTheNextYear", nullptr, 0, 3, 14, 12, 4,
                  "application 3 of 3 falls on 1 January 2002, in the year after the first"},
        CheckCase{"TwoApplicationsADayApart", nullptr, 0, 2, 1, 0, 0, nullptr}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.title); });

TEST(ChainCheck, ApplicationOnTheLeapDayIsRefused) {
  ChainCase c = ValidCase();
  // From 20 February 2004 with interval 9, the second of three sprays falls on 29 February.
  c.startDate = Value(c, "AP_STARTDATE").value = DateFromCivil(2004, 2, 20);
  c.I = Value(c, "I").value = 9;
  try {
    CheckChainCase(c);
    ADD_FAILURE() << "accepted";
  } catch (const ChainError& e) {
    EXPECT_NE(std::string(e.what()).find("application 2 of 3 falls on 29 February 2004"), std::string::npos)
        << e.what();
  }
}

// The crop's scenarios: one or more, each one the deployment runs.
TEST(ChainCheck, CropWithoutAScenarioItRunsIsRefused) {
  // With no scenario, the refusal lists the scenarios the deployment runs: 191, 373 and 217.
  ChainCase none = ValidCase();
  none.scenarios.clear();
  try {
    CheckChainCase(none);
    ADD_FAILURE() << "accepted";
  } catch (const ChainError& e) {
    EXPECT_STREQ(e.what(),
                 "The model chain cannot start: the crop \"Potatoes\" names no surface-water scenario to run (its "
                 "scenario scope is empty); the deployment runs 191, 373 and 217.");
  }
  ChainCase unknown = ValidCase();
  // The unknown number 999 is refused, with the crop's whole list and the known ones.
  unknown.scenarios.push_back({999, "POTATOES", "pot", 1, "_pot.met"});
  try {
    CheckChainCase(unknown);
    ADD_FAILURE() << "accepted";
  } catch (const ChainError& e) {
    EXPECT_STREQ(e.what(),
                 "The model chain cannot start: the surface-water scenarios of the crop \"Potatoes\" (191, 373, "
                 "999) name 999, which the deployment does not know; it runs 191, 373 and 217.");
  }
  ChainCase unreadable = ValidCase();
  unreadable.scenarios.clear();
  // A scope text that could not be read is shown with its reason and the form expected, instead of
  // "is empty".
  unreadable.unreadableScope = "191;373";
  unreadable.scopeReason = "'191;373' is not a valid integer value";
  try {
    CheckChainCase(unreadable);
    ADD_FAILURE() << "accepted";
  } catch (const ChainError& e) {
    EXPECT_STREQ(e.what(),
                 "The model chain cannot start: the crop \"Potatoes\" names no surface-water scenario to run (its "
                 "scenario scope \"191;373\" cannot be read: '191;373' is not a valid integer value; it lists "
                 "scenario numbers separated by commas or blanks); the deployment runs 191, 373 and 217.");
  }
}

}  // namespace
}  // namespace wb::chain
