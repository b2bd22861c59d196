/*
 * Tests the reading of substance records for a parent compound C and its metabolite MET-C: unit
 * conversion into internal units, reading on first query and keeping the values, Freundlich
 * isotherms built from them, and run-ending errors that name the offending record. It also tests
 * the transformation-fraction table reader, which turns molar fractions into mass fractions and
 * logs both tables. Each test builds an Input from record text, passes its record reader to the
 * objects under test, and inspects the Input's log or the error caught by ErrorOf.
 */
#include "fate/substance/substance_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "substance_test_support.h"

namespace fate {
namespace {

using subtest::ErrorOf;
using subtest::Input;

// Each record is "value name (unit)"; names ending in _C and _MET-C belong to compounds 1 and 2,
// in that order.
const char* const kProperties = R"(
* substance properties of a parent and its metabolite
0.5      ConLiqRefSusSol_C     (mg.L-1)
0.5      ConLiqRefSusSol_MET-C (mg.L-1)
0.9      ExpFreSusSol_C        (-)
1.0      ExpFreSusSol_MET-C    (-)
1000.    KomSusSol_C           (L.kg-1)
20.      KomSusSol_MET-C       (L.kg-1)
10.      CofSorMph_C           (L.kg-1)
0.       CofSorMph_MET-C       (L.kg-1)
0.02     ConSysWatIni          (g.m-3)
20.      TemRefTraWat_C        (C)
10.      TemRefTraWat_MET-C    (C)
54.      MolEntTraWat_C        (kJ.mol-1)
0.       MolEntTraWat_MET-C    (kJ.mol-1)
1.e-6    ConAir                (kg.m-3)
1.e-3    PreVapRef_C           (Pa)
0.       PreVapRef_MET-C       (Pa)
)";

TEST(SubstanceInputs, ConvertedToInternalUnits) {
  Input in(kProperties);
  SorptionInputs sor(*in.rec);
  TransformationInputs tra(*in.rec);
  VolatilisationInputs vol(*in.rec);
  // 1000 L.kg-1 is 1000 x 1e-3 m3 per 1000 g, so 1e-3 m3.g-1; 20 L.kg-1 likewise becomes 2e-5.
  EXPECT_DOUBLE_EQ(sor.KomSusSol(1), 1e-3);  // m3.g-1
  EXPECT_DOUBLE_EQ(sor.KomSusSol(2), 2e-5);
  EXPECT_DOUBLE_EQ(sor.CofSorMph(1), 1e-5);
  EXPECT_DOUBLE_EQ(sor.ConLiqRefSusSol(2), 0.5);
  EXPECT_DOUBLE_EQ(sor.ConSysWatIni(), 0.02);
  // Temperatures are held in kelvin: 20 C becomes 293.15 and 10 C becomes 283.15.
  EXPECT_DOUBLE_EQ(tra.TemRefTraWat(1), 293.15);
  EXPECT_DOUBLE_EQ(tra.TemRefTraWat(2), 283.15);
  // 54 kJ.mol-1 is held as 54000 J.mol-1.
  EXPECT_DOUBLE_EQ(tra.MolEntTraWat(1), 54000.0);
  // The air concentration is given in kg.m-3 and held in g.m-3.
  EXPECT_DOUBLE_EQ(vol.ConAir(), 1e-3);
  EXPECT_DOUBLE_EQ(vol.PreVapRef(2), 0.0);
}

TEST(SubstanceInputs, ReadOnFirstUseAndKept) {
  Input in(kProperties);
  SorptionInputs sor(*in.rec);
  // Constructing the inputs object reads nothing; only a query does.
  EXPECT_EQ(in.log.str().find("KomSusSol_C"), std::string::npos);
  sor.KomSusSol(2);  // reads the records of both compounds, in compound order
  const std::string log = in.log.str();
  const auto c = log.find("KomSusSol_C");
  const auto m = log.find("KomSusSol_MET-C");
  ASSERT_NE(c, std::string::npos);
  ASSERT_NE(m, std::string::npos);
  EXPECT_LT(c, m);
  sor.KomSusSol(1);
  EXPECT_EQ(in.log.str(), log) << "a second query reads nothing";
}

TEST(SubstanceInputs, IsothermsFromTheRecords) {
  Input in(kProperties);
  SorptionInputs sor(*in.rec);
  // An exponent of 0.9 for C makes its isotherm nonlinear; the exponent of 1.0 for MET-C makes
  // that one linear.
  EXPECT_FALSE(sor.IsoSusSol(1).Linear);
  EXPECT_TRUE(sor.IsoSusSol(2).Linear);
  EXPECT_DOUBLE_EQ(sor.IsoSusSol(1).Kom, 1e-3);
  // The expected factor is (1e-15 / 0.5)^(0.9 - 1), with the reference concentration of 0.5 and
  // the exponent 0.9 of C; the ratio keeps the check relative.
  EXPECT_NEAR(sor.IsoSusSol(1).FacLow / std::pow(1e-15 / 0.5, -0.1), 1.0, 1e-13);
}

TEST(SubstanceInputs, BadRecordsEndTheRunNamingTheRecord) {
  const struct {
    const char* name;
    const char* text;
    const char* expect;  // text in the error lines
  } cases[] = {
      {"missing compound record", "1000. KomSed_C (L.kg-1)\n", "KomSed_MET-C"},
      {"wrong unit", "1000. KomSed_C (mL.kg-1)\n1000. KomSed_MET-C (L.kg-1)\n", "KomSed_C"},
      {"above maximum", "2.e7 KomSed_C (L.kg-1)\n1000. KomSed_MET-C (L.kg-1)\n", "KomSed_C"},
      {"not a number", "abc KomSed_C (L.kg-1)\n1000. KomSed_MET-C (L.kg-1)\n", "KomSed_C"},
  };
  // Querying compound 1 reads the records of both compounds, so a missing MET-C record fails the
  // query for C as well.
  for (const auto& c : cases) {
    Input in(c.text);
    SorptionInputs sor(*in.rec);
    const mu::ErrorRecord err = ErrorOf([&] { sor.KomSed(1); });
    // The record name may appear in any of the three message lines, so all three are searched.
    const std::string all = err.Message1 + "|" + err.Message2 + "|" + err.Message3;
    EXPECT_NE(all.find(c.expect), std::string::npos) << c.name << ": " << all;
  }
}

// ---------------------------------------------------------------- formation table

std::string Table(const std::string& name, const std::string& rows) {
  // Wraps rows in a table block whose unit is fixed at (mol.mol-1).
  return "table " + name + " (mol.mol-1)\n" + rows + "end_table\n";
}

TEST(FormationTableReader, MolarRowBecomesMassFractionAndIsLogged) {
  Input in(Table("FraPrtDauWat", "0.71   C ->  MET-C\n"));
  const FormationTable fra = RdFraPrtDau(*in.rec, "FraPrtDauWat");
  // The molar fraction is scaled by 200/300 to a mass fraction: 0.71 x 200 / 300 = 0.473, which
  // the log prints as 0.47.
  EXPECT_NEAR(fra(1, 2), 0.71 * 200.0 / 300.0, 1e-15);
  EXPECT_EQ(fra(2, 1), 0.0);
  const std::string log = in.log.str();
  const std::string dashes(80, '-');
  // The molar table is logged first and the mass table second, each under an 80-dash rule.
  EXPECT_EQ(log, dashes + "\n" +
                     "Transformation fractions on molar basis (mol.mol-1)\n"
                     "C ->   0.71 MET-C\n" +
                     dashes + "\n" +
                     "Transformation fractions on mass basis (g.g-1)\n"
                     "C ->   0.47 MET-C\n");
}

TEST(FormationTableReader, EmptyTableFormsNothing) {
  // A single compound, C, with molar mass 300; an empty table still logs both headings.
  Input in(Table("FraPrtDauSed", ""), {"C"}, {300.0});
  const FormationTable fra = RdFraPrtDau(*in.rec, "FraPrtDauSed");
  EXPECT_EQ(fra(1, 1), 0.0);
  const std::string dashes(80, '-');
  EXPECT_EQ(in.log.str(), dashes + "\nTransformation fractions on molar basis (mol.mol-1)\n" +
                              dashes + "\nTransformation fractions on mass basis (g.g-1)\n");
}

TEST(FormationTableReader, LaterRowOfAPairWinsAndZeroDiagonalIsAccepted) {
  // The 0.6 row replaces the earlier 0.3 for the same pair, and the explicit 0.0 on the diagonal
  // is accepted.
  Input in(Table("FraPrtDauWat", "0.3 C -> MET-C\n0.0 C -> C\n0.6 C -> MET-C\n"));
  const FormationTable fra = RdFraPrtDau(*in.rec, "FraPrtDauWat");
  EXPECT_NEAR(fra(1, 2), 0.6 * 200.0 / 300.0, 1e-15);
  EXPECT_EQ(fra(1, 1), 0.0);
}

TEST(FormationTableReader, BadRowsEndTheRun) {
  const struct {
    const char* name;
    const char* rows;
    std::string m1, m2;
  } cases[] = {
      {"five words", "0.71 C -> MET-C x\n", "Number of columns should be 4 in table FraPrtDauWat",
       "Example:"},
      {"parent differs in case", "0.71 c -> MET-C\n",
       "Illegal compoundname found for parent in table FraPrtDauWat", "Row number is  1"},
      {"unknown daughter in row 2", "0.1 C -> MET-C\n0.71 C -> MET-D\n",
       "Illegal compoundname found for daughter in table FraPrtDauWat", "Row number is  2"},
      {"diagonal", "0.1 C -> C\n", "Diagonal of transformation table must be zero", ""},
      {"fraction not a number", "x C -> MET-C\n",
       "The fraction in table FraPrtDauWat is not a number: x", "Row number is  1"},
  };
  for (const auto& c : cases) {
    Input in(Table("FraPrtDauWat", c.rows));
    const mu::ErrorRecord err = ErrorOf([&] { RdFraPrtDau(*in.rec, "FraPrtDauWat"); });
    // The routine name is "Rd" joined to the table name.
    EXPECT_EQ(err.RoutineName, "RdFraPrtDauWat") << c.name;
    EXPECT_EQ(err.Message1, c.m1) << c.name;
    EXPECT_EQ(err.Message2, c.m2) << c.name;
  }
}

TEST(FormationTableReader, TableWithoutUnitOrMissingIsAnError) {
  // A table given in (g.g-1) is rejected, and the error cites its line in test.drq.
  Input wrongUnit("table FraPrtDauWat (g.g-1)\nend_table\n");
  const mu::ErrorRecord unit = ErrorOf([&] { RdFraPrtDau(*wrongUnit.rec, "FraPrtDauWat"); });
  EXPECT_EQ(unit.Message1, "Dimension for FraPrtDauWat should be (mol.mol-1)");
  EXPECT_EQ(unit.Message2, "Line 1 of file test.drq, which gives the unit (g.g-1)");
  Input missing("1. Something (-)\n");
  const mu::ErrorRecord none = ErrorOf([&] { RdFraPrtDau(*missing.rec, "FraPrtDauWat"); });
  EXPECT_EQ(none.Message1, "Cannot find record FraPrtDauWat (column 02, unit 020)");
}

}  // namespace
}  // namespace fate
