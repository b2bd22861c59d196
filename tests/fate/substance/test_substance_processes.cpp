#include "fate/substance/substance_processes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fate/substance/dispersion.h"
#include "fate/substance/process_constants.h"
#include "fate/substance/transformation.h"
#include "fate/substance/volatilisation.h"
#include "fate/watersystem/sediment_grid.h"
#include "substance_test_support.h"

namespace fate {
namespace {

using subtest::ErrorOf;
using subtest::Input;

const char* const kRun = R"(
1.0      ConLiqRefSusSol_C     (mg.L-1)
1.0      ConLiqRefSusSol_MET-C (mg.L-1)
1.0      ExpFreSusSol_C        (-)
0.9      ExpFreSusSol_MET-C    (-)
1000.    KomSusSol_C           (L.kg-1)
100.     KomSusSol_MET-C       (L.kg-1)
50.      CofSorMph_C           (L.kg-1)
0.       CofSorMph_MET-C       (L.kg-1)
1.0      ConLiqRefSed_C        (mg.L-1)
1.0      ConLiqRefSed_MET-C    (mg.L-1)
1.0      ExpFreSed_C           (-)
0.9      ExpFreSed_MET-C       (-)
1000.    KomSed_C              (L.kg-1)
100.     KomSed_MET-C          (L.kg-1)
10.      DT50WatRef_C          (d)
20.      DT50WatRef_MET-C      (d)
20.      TemRefTraWat_C        (C)
20.      TemRefTraWat_MET-C    (C)
54.      MolEntTraWat_C        (kJ.mol-1)
54.      MolEntTraWat_MET-C    (kJ.mol-1)
30.      DT50SedRef_C          (d)
60.      DT50SedRef_MET-C      (d)
20.      TemRefTraSed_C        (C)
20.      TemRefTraSed_MET-C    (C)
0.       MolEntTraSed_C        (kJ.mol-1)
0.       MolEntTraSed_MET-C    (kJ.mol-1)
1.e-3    PreVapRef_C           (Pa)
0.       PreVapRef_MET-C       (Pa)
20.      TemRefVap_C           (C)
20.      TemRefVap_MET-C       (C)
95.      MolEntVap_C           (kJ.mol-1)
95.      MolEntVap_MET-C       (kJ.mol-1)
10.      SlbWatRef_C           (mg.L-1)
10.      SlbWatRef_MET-C       (mg.L-1)
20.      TemRefSlb_C           (C)
20.      TemRefSlb_MET-C       (C)
27.      MolEntSlb_C           (kJ.mol-1)
27.      MolEntSlb_MET-C       (kJ.mol-1)
1.e-6    ConAir                (kg.m-3)
8.64e-5  CofDifWatRef_C        (m2.d-1)
8.64e-5  CofDifWatRef_MET-C    (m2.d-1)
0.       ConWatSpg             (g.m-3)
table FraPrtDauWat (mol.mol-1)
0.71   C ->  MET-C
end_table
table FraPrtDauSed (mol.mol-1)
0.5    C ->  MET-C
end_table
)";

// A water body of three segments over two sediment layers, compounds C and
// its metabolite MET-C; the sediment of the linear-partition case.
struct World {
  explicit World(const std::string& text = kRun)
      : in(text), con(dims), sorIn(*in.rec), traIn(*in.rec), volIn(*in.rec), disIn(*in.rec),
        difIn(*in.rec), sor(sorIn, con, dims), tra(traIn, *in.rec, con, dims),
        vol(volIn, *in.rec, con, dims), dif(difIn, con, dims), dis(disIn, dims) {}
  Dimensions dims{3, 2, 2};
  Input in;
  ConcentrationState con;
  SorptionInputs sorIn;
  TransformationInputs traIn;
  VolatilisationInputs volIn;
  DispersionInputs disIn;
  SedimentDiffusionInputs difIn;
  Sorption sor;
  Transformation tra;
  Volatilisation vol;
  SedimentDiffusion dif;
  Dispersion dis;

  std::vector<double> theta{0.0, 0.6, 0.6}, rho{0.0, 800000.0, 800000.0}, om{0.0, 0.09, 0.09};
  std::vector<double> temSed{0.0, 283.15, 283.15};
  SedimentView Sed() const { return {theta, rho, om, temSed}; }
  std::vector<double> area{0.0, 0.5, 0.5, 0.0}, temWat{0.0, 283.15, 283.15, 283.15};
  WaterLayerView Wat() const { return {15.0, 0.1, 100.0, 2.0, area, temWat}; }
};

TEST(SedimentState, InitialContentPartitionsAndConservesMass) {
  World w;
  const std::vector<double> ini{0.0, 1.0, 0.5};  // mg.kg-1 per layer
  w.sor.SetConSysSedIni(w.Sed(), ini);
  for (int s = 1; s <= 3; ++s) {
    EXPECT_NEAR(w.con.ConSysSed(1, s, 1), 0.8, 1e-15);
    EXPECT_NEAR(w.con.ConSysSed(2, s, 1), 0.4, 1e-15);
    EXPECT_EQ(w.con.ConSysSed(1, s, 2), 0.0);
  }
  // A second call changes nothing.
  const std::vector<double> other{0.0, 9.0, 9.0};
  w.sor.SetConSysSedIni(w.Sed(), other);
  EXPECT_NEAR(w.con.ConSysSed(1, 2, 1), 0.8, 1e-15);

  w.sor.ConLiqSedFromConSysSed(w.Sed());
  EXPECT_NEAR(w.con.ConLiqSed(1, 2, 1), 0.0110193, 1e-7);
  EXPECT_NEAR(w.con.ConLiqSed(2, 2, 1), 0.0110193 / 2.0, 1e-7);
  // Recomputing the totals from the pore water gives the initial mass back.
  w.sor.CalcConSysSed(w.Sed());
  EXPECT_NEAR(w.con.ConSysSed(1, 3, 1), 0.8, 1e-14);
  EXPECT_NEAR(w.con.CntSorSed(1, 3, 1), 0.09 * 1e-3 * w.con.ConLiqSed(1, 3, 1), 1e-20);
  EXPECT_NEAR(w.sor.CofFreSed(1, 3, 1, 0.09), 9e-5, 1e-18);
}

TEST(SedimentState, InitialContentReadFromItsTable) {
  World w(std::string(kRun) + "table horizon CntSysSedIni (mg.kg-1)\n1 1.0\nend_table\n");
  const Horizon hor[] = {{0.02, 2}};
  const SedimentGrid grid = SedimentGrid::FromHorizons(hor);
  w.sor.SetConSysSedIni(w.Sed(), *w.in.kw, grid);
  EXPECT_NEAR(w.con.ConSysSed(1, 1, 1), 0.8, 1e-15);
  EXPECT_NEAR(w.con.ConSysSed(2, 3, 1), 0.8, 1e-15);
  EXPECT_EQ(w.con.ConSysSed(2, 3, 2), 0.0);

  World bad(std::string(kRun) + "table horizon CntSysSedIni (mg.kg-1)\n1 -1.0\nend_table\n");
  const mu::ErrorRecord e = ErrorOf([&] { bad.sor.SetConSysSedIni(bad.Sed(), *bad.in.kw, grid); });
  EXPECT_EQ(e.Message1, "FATAL: value < minimum");
  EXPECT_EQ(e.Message3, "Variable name is: CntSysSedIni (Line 51 of file test.drq)");
}

TEST(WaterLayerState, TotalConcentrationAddsSorbedAmounts) {
  World w;
  for (int s = 1; s <= 3; ++s) w.con.ConLiqWatLay_.Set(s, 1, 0.02);
  w.sor.CalcConSysWatLay(w.Wat());
  // 0.02 + 100 x 2 x (50e-6 x 0.02) / 0.5 + 15 x (0.1 x 1e-3 x 0.02)
  const double expected = 0.02 + 100.0 * 2.0 * (5e-5 * 0.02) / 0.5 + 15.0 * (1e-4 * 0.02);
  EXPECT_NEAR(w.con.ConSysWatLay(1, 1), expected, 1e-15);
  EXPECT_NEAR(w.con.CntSorSusSol(2, 1), 1e-4 * 0.02, 1e-20);
  // The dry third segment carries no macrophyte term.
  EXPECT_NEAR(w.con.ConSysWatLay(3, 1), 0.02 + 15.0 * 1e-4 * 0.02, 1e-15);
  // Nothing of the metabolite: 0 everywhere, although its coefficient is
  // finite at 0 (Freundlich exponent 0.9).
  EXPECT_EQ(w.con.ConSysWatLay(1, 2), 0.0);
  EXPECT_GT(w.sor.CofFreSusSol(1, 2, 0.1), 0.0);
}

TEST(Transformation, FirstCallReadsSecondComputesWithArrheniusFactor) {
  World w;
  for (int s = 1; s <= 3; ++s) w.con.ConSysWatLay_.Set(s, 1, 2.0);
  w.tra.CalcRatForWatLay(w.temWat);
  EXPECT_EQ(w.tra.RatTraWatLay(1, 1), 0.0);
  EXPECT_EQ(w.tra.CofRatTraWat(1), 0.0);
  w.tra.CalcRatForWatLay(w.temWat);
  const double k = 0.45728102466731757 * Ln2 / (10.0 * 86400.0);
  EXPECT_NEAR(w.tra.CofRatTraWat(1), k, 1e-12 * k);
  EXPECT_NEAR(w.tra.RatTraWatLay(2, 1), 2.0 * k, 1e-12 * k);
  // Formation: 0.71 mol.mol-1 -> 0.71 x 200/300 g.g-1 of what C loses.
  EXPECT_NEAR(w.tra.RatForWatLay(2, 2), 0.71 * 200.0 / 300.0 * 2.0 * k, 1e-12 * k);
  EXPECT_EQ(w.tra.RatForWatLay(2, 1), 0.0);
}

TEST(Transformation, SedimentRatesAndFormation) {
  World w;
  w.sor.SetConSysSedIni(w.Sed(), std::vector<double>{0.0, 1.0, 1.0});
  w.tra.CalcRatForSed(w.Sed(), false);
  EXPECT_EQ(w.tra.RatTraSed(1, 1, 1), 0.0);
  w.tra.CalcRatForSed(w.Sed(), false);
  const double k = Ln2 / (30.0 * 86400.0);  // no enthalpy: no temperature effect
  EXPECT_NEAR(w.tra.CofRatTraSed(1), k, 1e-12 * k);
  EXPECT_NEAR(w.tra.RatTraSed(2, 3, 1), 0.8 * k, 1e-12 * k);
  EXPECT_NEAR(w.tra.RatForSed(2, 3, 2), 0.5 * 200.0 / 300.0 * 0.8 * k, 1e-12 * k);
}

// The rate coefficients are kept between calls at the same temperatures:
// the rates follow the concentrations of every call, the coefficients the
// temperatures (per segment in the water layer, per layer in the sediment).
TEST(Transformation, KeptCoefficientsFollowTheTemperatureAndTheRatesTheConcentration) {
  std::string text = kRun;
  text.replace(text.find("0.       MolEntTraSed_C"), 9, "54.      ");
  World w(text);
  w.sor.SetConSysSedIni(w.Sed(), std::vector<double>{0.0, 1.0, 1.0});
  for (int s = 1; s <= 3; ++s) w.con.ConSysWatLay_.Set(s, 1, 2.0);
  w.tra.CalcRatForWatLay(w.temWat);
  w.tra.CalcRatForSed(w.Sed(), false);
  // The coefficients worked out by hand (per day): ln 2 / DT50 at 20 C times
  // the Arrhenius factor of 54 kJ.mol-1, 0.457281 at 10 C and 0.680832 at 15 C.
  struct HandRate {
    double tem;       // K
    double wat, sed;  // d-1 of DT50 10 d (water) and 30 d (sediment)
  };
  const HandRate hand[] = {{283.15, 0.03169630529717139, 0.010565435099057132},
                           {288.15, 0.047191666539591566, 0.01573055551319719},
                           {293.15, 0.06931471805599453, 0.023104906018664842}};
  const auto expected = [&hand](double dt50, double tem) {
    for (const HandRate& h : hand)
      if (h.tem == tem) return (dt50 == 10.0 ? h.wat : h.sed) / 86400.0;
    ADD_FAILURE() << "no hand value at " << tem << " K";
    return 0.0;
  };
  struct Call {
    double Tem2, Tem3;  // water temperature of segments 2 and 3 (K), also of sediment layer 2
    double ConSys;      // total concentration of compound 1 (g.m-3)
  };
  for (const Call& c : {Call{283.15, 283.15, 2.0}, Call{283.15, 283.15, 3.0},
                        Call{293.15, 288.15, 3.0}, Call{293.15, 288.15, 0.5},
                        Call{283.15, 283.15, 0.5}}) {
    SCOPED_TRACE(c.Tem3);
    w.temWat[2] = c.Tem2;
    w.temWat[3] = c.Tem3;
    w.temSed[2] = c.Tem3;
    for (int s = 1; s <= 3; ++s) {
      w.con.ConSysWatLay_.Set(s, 1, c.ConSys);
      w.con.ConSysWatLay_.Set(s, 2, 0.5 * c.ConSys);
      for (int l = 1; l <= 2; ++l) {
        w.con.ConSysSed_.Set(l, s, 1, 2.0 * c.ConSys);
        w.con.ConSysSed_.Set(l, s, 2, c.ConSys);
      }
    }
    w.tra.CalcRatForWatLay(w.temWat);
    w.tra.CalcRatForSed(w.Sed(), false);
    const double k1 = expected(10.0, 283.15), k2 = expected(10.0, c.Tem2),
                 k3 = expected(10.0, c.Tem3);
    EXPECT_NEAR(w.tra.RatTraWatLay(1, 1), k1 * c.ConSys, 1e-12 * k1);
    EXPECT_NEAR(w.tra.RatTraWatLay(2, 1), k2 * c.ConSys, 1e-12 * k2);
    EXPECT_NEAR(w.tra.RatTraWatLay(3, 1), k3 * c.ConSys, 1e-12 * k3);
    EXPECT_NEAR(w.tra.CofRatTraWat(1), k3, 1e-12 * k3);  // the last segment's
    const double s1 = expected(30.0, 283.15), s2 = expected(30.0, c.Tem3);
    EXPECT_NEAR(w.tra.RatTraSed(1, 3, 1), s1 * 2.0 * c.ConSys, 1e-12 * s1);
    EXPECT_NEAR(w.tra.RatTraSed(2, 3, 1), s2 * 2.0 * c.ConSys, 1e-12 * s2);
    EXPECT_NEAR(w.tra.CofRatTraSed(1), s2, 1e-12 * s2);  // the deepest layer's
    // The metabolite's rates, from its own concentrations: half the parent's
    // coefficient in the water (DT50 20 d, the same enthalpy), ln 2 / 60 d in
    // the sediment (no enthalpy).
    EXPECT_NEAR(w.tra.RatTraWatLay(3, 2), k3 / 2.0 * 0.5 * c.ConSys, 1e-12 * k3);
    EXPECT_NEAR(w.tra.RatTraWatLay(1, 2), k1 / 2.0 * 0.5 * c.ConSys, 1e-12 * k1);
    const double m = Ln2 / (60.0 * 86400.0);
    EXPECT_NEAR(w.tra.RatTraSed(2, 3, 2), m * c.ConSys, 1e-12 * m);
    EXPECT_NEAR(w.tra.RatTraSed(1, 1, 2), m * c.ConSys, 1e-12 * m);
  }
}

TEST(Transformation, ChinaSedimentDoesNotTransformButNeedsItsTable) {
  // No sediment half-lives in the input: they are not read.
  std::string text = kRun;
  const auto cut = text.find("30.      DT50SedRef_C");
  text.erase(cut, text.find("1.e-3    PreVapRef_C") - cut);
  World w(text);
  w.sor.SetConSysSedIni(w.Sed(), std::vector<double>{0.0, 1.0, 1.0});
  w.tra.CalcRatForSed(w.Sed(), true);
  w.tra.CalcRatForSed(w.Sed(), true);
  EXPECT_EQ(w.tra.RatTraSed(1, 1, 1), 0.0);
  EXPECT_EQ(w.tra.RatForSed(1, 1, 2), 0.0);
  EXPECT_EQ(w.tra.CofRatTraSed(1), 0.0);
  EXPECT_NEAR(w.tra.FraPrtDauSed()(1, 2), 0.5 * 200.0 / 300.0, 1e-15);

  std::string noTable = kRun;
  noTable.erase(noTable.find("table FraPrtDauSed"));
  World v(noTable);
  const mu::ErrorRecord e = ErrorOf([&] { v.tra.CalcRatForSed(v.Sed(), true); });
  EXPECT_EQ(e.Message1, "Cannot find record FraPrtDauSed (column 02, unit 020)");
}

TEST(Volatilisation, FluxStartsAtZeroThenFollowsTheLoopStepCoefficient) {
  World w;
  for (int s = 1; s <= 3; ++s) w.con.ConLiqWatLay_.Set(s, 1, 0.5);
  w.vol.CalcFlmVol(w.temWat);
  EXPECT_EQ(w.vol.FlmVol(1, 1), 0.0) << "no exchange coefficient before the first loop step";
  w.vol.CalcCofVol(w.temWat);
  w.vol.CalcFlmVol(w.temWat);
  const double hen = w.vol.CofHen(2, 1);
  const double cofVol = w.vol.CofVol(2, 1);
  EXPECT_GT(cofVol, 0.0);
  // ConAir 1e-6 kg.m-3 = 1e-3 g.m-3.
  EXPECT_DOUBLE_EQ(w.vol.FlmVol(2, 1), -cofVol * (0.5 - 1e-3 / hen));
  // Without vapour pressure nothing volatilises.
  EXPECT_EQ(w.vol.CofHen(2, 2), 0.0);
  EXPECT_EQ(w.vol.FlmVol(2, 2), 0.0);
  EXPECT_NEAR(w.vol.CofExcLiq(1), 2.1276e-5, 1e-9);
}

// Two volatile compounds of different vapour pressure and concentration:
// each flux pairs the compound's own coefficients with its own
// concentration, in every segment.
TEST(Volatilisation, EachCompoundTakesItsOwnCoefficientsAndConcentration) {
  std::string text = kRun;
  text.replace(text.find("0.       PreVapRef_MET-C"), 9, "4.e-3    ");
  World w(text);
  for (int s = 1; s <= 3; ++s) {
    w.con.ConLiqWatLay_.Set(s, 1, 0.5 * s);
    w.con.ConLiqWatLay_.Set(s, 2, 0.01 * s);
  }
  w.vol.CalcCofVol(w.temWat);
  w.vol.CalcFlmVol(w.temWat);
  EXPECT_GT(w.vol.CofHen(1, 2), w.vol.CofHen(1, 1));  // four times the vapour pressure
  for (int j = 1; j <= 2; ++j) {
    for (int s = 1; s <= 3; ++s) {
      SCOPED_TRACE(10 * j + s);
      const double c = w.con.ConLiqWatLay(s, j);
      EXPECT_DOUBLE_EQ(w.vol.FlmVol(s, j),
                       -w.vol.CofVol(s, j) * (c - 1e-3 / w.vol.CofHen(s, j)));
    }
  }
}

// The Henry coefficients are kept while the temperatures stand; a segment
// whose temperature moves gets its own coefficient (and flux) at the next
// flux, the others keep theirs.
TEST(Volatilisation, KeptHenryCoefficientsFollowTheTemperature) {
  World w;
  for (int s = 1; s <= 3; ++s) w.con.ConLiqWatLay_.Set(s, 1, 0.5);
  w.vol.CalcCofVol(w.temWat);
  w.vol.CalcFlmVol(w.temWat);
  const double flm1 = w.vol.FlmVol(1, 1);
  w.temWat[2] = 293.15;
  w.vol.CalcFlmVol(w.temWat);
  const VolatilisationProperties p = w.volIn.Properties(1, 300.0);
  EXPECT_EQ(w.vol.CofHen(2, 1), CofHenOfTem(p, 293.15));
  EXPECT_EQ(w.vol.CofHen(1, 1), CofHenOfTem(p, 283.15));
  EXPECT_EQ(w.vol.FlmVol(1, 1), flm1);
  EXPECT_EQ(w.vol.FlmVol(2, 1),
            FlmVolOf(false, w.vol.CofVol(2, 1), 0.5, 1e-3, CofHenOfTem(p, 293.15)));
}

TEST(Dispersion, InputModeSetsEveryBoundaryOnce) {
  World w("10. CofDisPhsInp (m2.d-1)\nInput OptDis\n");
  SegVal cof(w.dims), cofOld(w.dims);
  double cofDisFis = 0.0;
  const std::vector<double> z(4, 0.0);
  const DispersionHydraulics h{z, z, z, z, z};
  w.dis.CalcCofDisPhsOld(h, "FOCUS", cofOld, cofDisFis);
  w.dis.CalcCofDisPhs(h, "FOCUS", cof, cofDisFis);
  w.dis.CalcCofDisPhs(h, "FOCUS", cof, cofDisFis);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(cof.Get(i), 50.0 / 86400.0);
    EXPECT_EQ(cofOld.Get(i), 50.0 / 86400.0);
  }
  EXPECT_EQ(cofDisFis, 0.0);
  // Each routine read the record once.
  const std::string log = w.in.log.str();
  const auto first = log.find("CofDisPhsInp");
  ASSERT_NE(first, std::string::npos);
  const auto second = log.find("CofDisPhsInp", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(log.find("CofDisPhsInp", second + 1), std::string::npos);
}

TEST(Dispersion, FischerModeFollowsTheHydraulics) {
  World w("Fischer OptDis\n");
  SegVal cof(w.dims);
  double cofDisFis = 0.0;
  const std::vector<double> q(4, 0.1), a{0, 0.5, 0.5, 0.5}, w1{0, 1, 1, 1}, h{0, 0.5, 0.5, 0.5};
  w.dis.CalcCofDisPhs({q, a, a, w1, h}, "NL", cof, cofDisFis);
  EXPECT_EQ(cofDisFis, 0.028);
  EXPECT_DOUBLE_EQ(cof.Get(1), 0.028 * 0.04 / (0.5 * 0.02));
  EXPECT_EQ(cof.Get(3), 0.0) << "the downstream end keeps 0";
  EXPECT_DOUBLE_EQ(w.dis.VelShr(2), 0.02);
  const std::vector<double> q0(4, 0.0);
  w.dis.CalcCofDisPhs({q0, a, a, w1, h}, "NL", cof, cofDisFis);
  EXPECT_EQ(cof.Get(1), CofDisPhsMin);
}

TEST(SedimentDiffusion, CoefficientsAndBoundaryFluxes) {
  World w;
  const std::vector<double> rel{0.0, 0.5, 0.25};
  w.dif.CalcCofDifSed(rel);
  EXPECT_DOUBLE_EQ(w.dif.CofDifSed(1, 1), 8.64e-5 * 0.5 / 86400.0);
  EXPECT_DOUBLE_EQ(w.dif.CofDifSed(2, 2), 8.64e-5 * 0.25 / 86400.0);
  for (int s = 1; s <= 3; ++s) {
    w.con.ConLiqWatLay_.Set(s, 1, 0.3);
    w.con.ConLiqSed_.Set(1, s, 1, 0.1);
    w.con.ConLiqSed_.Set(2, s, 1, 0.05);
  }
  const std::vector<double> thi{0.0, 0.01, 0.01}, per{2.0, 2.0, 2.0};
  std::vector<double> spg{0.0, 1e-8, 1e-8};  // seepage below the surface only
  w.dif.CalcFlmSed({100.0, spg, per, w.theta, thi, {}}, false);
  const double dif = 0.6 * w.dif.CofDifSed(1, 1) * (0.1 - 0.3) / 0.005;
  EXPECT_DOUBLE_EQ(w.dif.FlmSed(1, 2, 1), dif);
  EXPECT_DOUBLE_EQ(w.dif.FlmSed(2, 2, 1), (100.0 / 2.0) * 1e-8 * 0.05);
  EXPECT_EQ(w.dif.FlmSed(2, 2, 2), 0.0);
}

// The exchange across the surface as the water layer sees it, formed in the
// same pass: seepage carries the water layer's concentration down and the
// top layer's pore water up (nothing up in the China edition), over the
// exchanging perimeter (none: no seepage part); diffusion to the middle of
// the top layer.
TEST(SedimentDiffusion, WaterLayerViewOfTheSurfaceExchange) {
  struct Case {
    const char* name;
    double q0, perSur;
    bool china;
    double advection;  // g.m-2.s-1
  };
  const double cw = 0.3, c1 = 0.1;
  const Case cases[] = {
      {"downward", 2e-8, 2.0, false, (100.0 / 2.0) * -2e-8 * cw},
      {"upward", -2e-8, 2.0, false, (100.0 / 2.0) * 2e-8 * c1},
      {"upward, China", -2e-8, 2.0, true, 0.0},
      {"no perimeter", 2e-8, 0.0, false, 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    World w;
    w.dif.CalcCofDifSed(std::vector<double>{0.0, 0.5, 0.25});
    for (int s = 1; s <= 3; ++s) {
      w.con.ConLiqWatLay_.Set(s, 1, cw);
      w.con.ConLiqSed_.Set(1, s, 1, c1);
    }
    const std::vector<double> thi{0.0, 0.01, 0.01}, per{k.perSur, 2.0, 2.0};
    const std::vector<double> spg{k.q0, 0.0, 0.0};
    SegCompoundVal flmWat(w.dims);
    flmWat.Alloc();
    w.dif.CalcFlmSed({100.0, spg, per, w.theta, thi, {}}, k.china, &flmWat);
    const double dif = 2.0 * 0.6 * w.dif.CofDifSed(1, 1) * (c1 - cw) / 0.01;
    for (int s = 1; s <= 3; ++s) EXPECT_DOUBLE_EQ(flmWat.Get(s, 1), k.advection + dif);
  }
}

// Every segment and compound pairs its own water-layer concentration with
// the pore water of its own top layer (and its deepest layer's below), at
// the surface and in the exchange the water layer sees.
TEST(SedimentDiffusion, EachColumnTakesItsOwnConcentrations) {
  World w;
  w.dif.CalcCofDifSed(std::vector<double>{0.0, 0.5, 0.25});
  for (int j = 1; j <= 2; ++j) {
    for (int s = 1; s <= 3; ++s) {
      w.con.ConLiqWatLay_.Set(s, j, 0.3 * s + j);
      w.con.ConLiqSed_.Set(1, s, j, 0.1 * s * j);
      w.con.ConLiqSed_.Set(2, s, j, 0.01 * s + j);
    }
  }
  const std::vector<double> thi{0.0, 0.01, 0.01}, per{2.0, 2.0, 2.0};
  const std::vector<double> spg{0.0, 1e-8, 1e-8};
  SegCompoundVal flmWat(w.dims);
  flmWat.Alloc();
  w.dif.CalcFlmSed({100.0, spg, per, w.theta, thi, {}}, false, &flmWat);
  for (int j = 1; j <= 2; ++j) {
    for (int s = 1; s <= 3; ++s) {
      SCOPED_TRACE(10 * j + s);
      const double cw = 0.3 * s + j, c1 = 0.1 * s * j;
      const double d = 0.6 * w.dif.CofDifSed(1, j) * (c1 - cw);
      EXPECT_DOUBLE_EQ(w.dif.FlmSed(1, s, j), d / 0.005);
      EXPECT_DOUBLE_EQ(flmWat.Get(s, j), 2.0 * d / 0.01);
      EXPECT_DOUBLE_EQ(w.dif.FlmSed(2, s, j), (100.0 / 2.0) * 1e-8 * (0.01 * s + j));
    }
  }
}

}  // namespace
}  // namespace fate
