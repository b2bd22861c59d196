// The tests of the balance after a loop step, and the bookkeeping rules of
// single terms, on a balance whose terms are set by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fate/output/mass_balance.h"
#include "lib/error.h"
#include "lib/text.h"
#include "tests/support/scratch.h"
#include "tests/support/case_name.h"

namespace {

using fate::BalanceInputs;
using fate::Dimensions;
using fate::MassBalance;

struct Checked {
  Dimensions dims{2, 2, 2};
  MassBalance b{dims};
  std::vector<mu::ErrorRecord> warnings;
  std::vector<double> empty;

  Checked() {
    b.SetWarningSink([this](const mu::ErrorRecord& r) { warnings.push_back(r); });
    b.CompoundName = [](int k) { return k == 1 ? std::string("Parent_long") : std::string("Met"); };
    BalanceInputs in;
    in.NumSeg = 2;
    in.NumLay = 2;
    in.NumCompounds = 2;
    b.Initialise(in);
  }
};

struct ErrorCase {
  double present;  // g in the water layer
  double ini;      // g at the start
  bool warns;
};

class WaterLayerError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WaterLayerError, WarnsAboveOneTenthPercent) {
  const ErrorCase c = GetParam();
  Checked t;
  t.b.AmaWatLay_.Set(1, c.present);
  t.b.AmaIniWatLay_.Set(1, c.ini);
  t.b.CheckBalance(29220.5);
  // The error is always formed and kept.
  EXPECT_DOUBLE_EQ(t.b.AmaErrWatLay(1), c.ini - c.present);
  ASSERT_EQ(t.warnings.size(), c.warns ? 1u : 0u);
  if (c.warns) {
    const auto& w = t.warnings[0];
    EXPECT_EQ(w.Message1, "Mass balance error of substance: Parent in water layer > 0.1%");
    EXPECT_EQ(w.Message2, "At time: 02-Jan-1980-12h00");
    EXPECT_EQ(w.Message3.substr(0, 53), "Difference in cumulative fluxes and mass present (%):");
  }
}

// r = (ini - present) / (present + ini); ini = (1 + r) / (1 - r) for present 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaterLayerError,
    ::testing::Values(ErrorCase{1.0, 1.0, false},
                      // exactly 0.1 % does not warn
                      ErrorCase{1.0, 1.001 / 0.999, false},
                      // above it by less than the tolerance does not warn either
                      ErrorCase{1.0, (1.0 + 0.0010000005) / (1.0 - 0.0010000005), false},
                      ErrorCase{1.0, 1.01, true},
                      // an empty water layer is not tested, whatever its error
                      ErrorCase{1e-15, 1.0, false}, ErrorCase{0.0, 5.0, false}),
    [](const auto& info) {
      return testsupport::NumberName(info.param.present) + "g_of_" +
             testsupport::NumberName(info.param.ini) + "g";
    });

TEST(BalanceChecks, SedimentWarningAndFormat) {
  Checked t;
  t.b.AmaSed_.Set(2, 2.0);
  t.b.AmaIniSed_.Set(2, 1.0);  // 1 g appeared from nowhere: r = -1/3
  t.b.CheckBalance(29220.0);
  ASSERT_EQ(t.warnings.size(), 1u);
  EXPECT_EQ(t.warnings[0].Message1, "Mass balance error of substance: Met    in sediment layer > 0.1%");
  EXPECT_EQ(t.warnings[0].Message2, "At time: 02-Jan-1980      ");
  EXPECT_EQ(t.warnings[0].Message3,
            "Difference in cumulative fluxes and mass present (%):    33.33");
  // A check that keeps failing warns again.
  t.b.CheckBalance(29221.0);
  EXPECT_EQ(t.warnings.size(), 2u);
}

TEST(BalanceChecks, ExchangeConsistency) {
  Checked t;
  // Water side lost 1 g to the sediment; the sediment side gained 0.9 g.
  t.b.AmaSedInWatLay_.Set(1, -1.0);
  t.b.AmaWatLayOutSed_.Set(1, 0.9);
  t.b.CheckBalance(29221.0);
  ASSERT_EQ(t.warnings.size(), 1u);
  EXPECT_EQ(t.warnings[0].ErrFlag, -2);
  EXPECT_EQ(t.warnings[0].RoutineName, "Balance");
  EXPECT_EQ(t.warnings[0].Message1, "Mass fluxes between water and sediment not consistent");
  EXPECT_EQ(t.warnings[0].Message3, "Difference in cumulative of mass fluxes (%): 10.00000");

  // Without exchange on the water side the test is skipped, whatever the
  // sediment side holds.
  Checked u;
  u.b.AmaWatLayOutSed_.Set(1, 0.5);
  u.b.AmaSedInWatLay_.Set(1, 5e-10);
  u.b.CheckBalance(29221.0);
  EXPECT_TRUE(u.warnings.empty());
}

// A step of the bookkeeping with hand-made fluxes over two segments.
struct Step {
  Dimensions dims{2, 2, 1};
  MassBalance b{dims};
  std::vector<double> len{0, 10, 30}, area{0, 0.5, 0.5}, wid{0, 1, 1}, q{0.1, 0.1, 0.1};
  std::vector<double> thi{0, 0.01, 0.02}, per{0, 1.2, 1.0}, perBou{1.5, 1.1, 0.0};
  std::vector<double> drift{0, 0.2, 0.3};
  std::vector<double> flmExc{2e-6, -1e-6}, flmSed, conWatPrv{1e-4, 1.5e-4};
  std::vector<double> conSed{1, 2, 3, 4}, conSedOld{1, 2, 3, 4};

  BalanceInputs In() {
    BalanceInputs in;
    in.NumSeg = 2;
    in.NumLay = 2;
    in.NumCompounds = 1;
    in.DelTimDrq = 100.0;
    in.LenSeg = len;
    in.AreaCrs = in.AreaCrsWgt = area;
    in.WidWatSurWgt = wid;
    in.QBou = in.QBouWgt = q;
    in.ThiLay = thi;
    in.PerSed = per;
    in.PerSedBou = perBou;
    in.WidFldDra = 4.0;
    in.FlwWatSpgBot = 1e-6;
    in.ConSysSed = {conSed, 2, 2};
    in.ConLiqSedOld = {conSedOld, 2, 2};
    in.FlmWatLaySed = {flmExc, 2};
    flmSed.assign(4, 0.0);
    // The surface entry: the same flux density, seen from the sediment.
    flmSed[0] = flmExc[0];  // layer 1 under segment 1
    flmSed[2] = flmExc[1];  // layer 1 under segment 2
    // The lower-boundary entry divides by a perimeter of 0: not a number.
    flmSed[1] = flmSed[3] = std::nan("");
    in.FlmSed = {flmSed, 2, 2};
    in.ConLiqWatLayPrv = {conWatPrv, 2};
    in.LoaDrfSeg = drift;
    in.FlgEvtSol = true;  // the drift is still to be added by an event solve
    return in;
  }
};

TEST(BalanceBooking, TermsOfOneStep) {
  Step t;
  BalanceInputs in = t.In();
  t.b.Initialise(in);
  EXPECT_DOUBLE_EQ(t.drift[1], 0.2) << "a pending drift stays for the next step";
  in = t.In();
  t.b.BookStep(in);
  // Drift: 0.2 x 10 + 0.3 x 30 g, then cleared.
  EXPECT_DOUBLE_EQ(t.b.AmaDrfWatLay_.Get(1), 11.0);
  EXPECT_EQ(t.drift[1] + t.drift[2], 0.0);
  // Exchange split by sign: segment 1 gains from the sediment, segment 2 loses.
  EXPECT_DOUBLE_EQ(t.b.AmaSedOutWatLay_.Get(1), 2e-6 * 1.5 * 10 * 100);
  EXPECT_DOUBLE_EQ(t.b.AmaSedInWatLay_.Get(1), -1e-6 * 1.5 * 30 * 100);
  EXPECT_DOUBLE_EQ(t.b.AmaWatLayInSed_.Get(1), -2e-6 * 1.5 * 10 * 100);
  EXPECT_DOUBLE_EQ(t.b.AmaWatLayOutSed_.Get(1), 1e-6 * 1.5 * 30 * 100);
  // Outflow of the last segment: discharge x concentration at the start of
  // the step (no suspended solids).
  EXPECT_DOUBLE_EQ(t.b.AmaDwnWatLay_.Get(1), -100 * 0.1 * 1.5e-4);
  // The lower boundary is booked from the seepage itself, W x q x c of the
  // deepest layer at the start of the step: finite, whatever FlmSed holds.
  EXPECT_DOUBLE_EQ(t.b.AmaDwnSed_.Get(1), -4.0 * 1e-6 * (2 * 10 + 4 * 30) * 100);
  // Masses present.
  EXPECT_DOUBLE_EQ(t.b.AmaSed(1), (1 * 1.2 * 0.01 + 2 * 1.0 * 0.02) * 10 +
                                      (3 * 1.2 * 0.01 + 4 * 1.0 * 0.02) * 30);
  // A second step books no drift.
  in = t.In();
  t.drift.assign(3, 0.0);
  in.LoaDrfSeg = t.drift;
  t.b.BookStep(in);
  EXPECT_DOUBLE_EQ(t.b.AmaDrfWatLay_.Get(1), 11.0);
  t.b.CheckBalance(29221.0);
  EXPECT_TRUE(std::isfinite(t.b.AmaErrSed(1)));
}

TEST(BalanceBooking, ReversedFlowCarriesMassOutOfTheUpstreamEnd) {
  Step t;
  t.q = {-0.05, -0.04, -0.03};
  std::vector<double> prv{2.0, 1.0};
  BalanceInputs in = t.In();
  t.b.Initialise(in);
  in = t.In();
  in.ConLiqWatLayPrv = {prv, 2};
  in.ConSus = 10.0;
  in.CntSorSusSolOld = [](int, int) { return 0.01; };
  t.b.BookStep(in);
  // QBouWgt of boundary 1 (negative) x dt x (dissolved + sorbed on solids).
  EXPECT_DOUBLE_EQ(t.b.AmaUpsWatLay_.Get(1), -0.04 * 100 * (2.0 + 10.0 * 0.01));
}

TEST(BalanceBooking, UpstreamEntriesByLoadingOption) {
  struct Case {
    int optLoa, optUpsInp, optWaterSystemType;
    double expected;  // g after one step of 100 s
  };
  // Drainage 1e-6, runoff 2e-6, greenhouse 3e-6 in segment 1; catchment
  // 1000 m2, treated 0.5.
  for (const Case c : {Case{1, 1, 2, 0.0}, Case{2, 1, 2, 0.0}, Case{3, 1, 2, 1000 * 0.5 * 1e-6 * 100},
                       Case{3, 2, 2, 0.0}, Case{4, 1, 2, 1000 * 0.5 * 2e-6 * 100},
                       Case{5, 2, 2, 3e-6 * 100}, Case{3, 1, 1, 0.0}}) {
    SCOPED_TRACE(c.optLoa * 100 + c.optUpsInp * 10 + c.optWaterSystemType);
    Step t;
    std::vector<double> dra{1e-6, 1e-6}, rnf{2e-6, 2e-6}, grh{3e-6, 0};
    BalanceInputs in = t.In();
    t.b.Initialise(in);
    in = t.In();
    in.OptFloWat = 2;
    in.OptLoa = c.optLoa;
    in.OptUpsInp = c.optUpsInp;
    in.OptWaterSystemType = c.optWaterSystemType;
    in.AreaUpsWatCrs = 1000.0;
    in.RatAreaUpsApp = 0.5;
    in.FlmDraWgt = {dra, 2};
    in.FlmRnfWgt = {rnf, 2};
    in.FlmGrhWgt = {grh, 2};
    t.b.BookStep(in);
    EXPECT_NEAR(t.b.AmaUpsWatLay_.Get(1), c.expected, 1e-15);
  }
}

// The sorbed content a step ends with serves the next step's start only
// when that starts from the very same concentration: any other bit pattern
// (one unit in the last place, the zero of the other sign), a segment
// between the two ends and a compound never kept form it anew.
TEST(BalanceBooking, KeptSorbedContentOnlyForTheSameConcentration) {
  // Three segments, two compounds, compound-major.
  std::vector<double> con{0.5, 0.4, 0.25, 0.0, 0.0, 0.0};
  std::vector<double> cnt{0.05, 0.04, 0.025, 0.0, 0.0, 0.0};
  const fate::SegCmpView conView{con, 3}, cntView{cnt, 3};
  fate::KeptSorbedContent kept;
  kept.Keep(conView, cntView, 2);
  int formed = 0;
  const auto form = [&formed] {
    ++formed;
    return -1.0;
  };
  EXPECT_EQ(kept.Of(1, 1, 0.5, form), 0.05);
  EXPECT_EQ(kept.Of(3, 1, 0.25, form), 0.025);
  EXPECT_EQ(kept.Of(3, 1, std::nextafter(0.25, 1.0), form), -1.0);
  EXPECT_EQ(kept.Of(1, 1, 0.25, form), -1.0);  // the other end's concentration
  EXPECT_EQ(kept.Of(2, 1, 0.4, form), -1.0);   // not an end
  EXPECT_EQ(kept.Of(3, 2, 0.0, form), 0.0);
  EXPECT_EQ(kept.Of(3, 2, -0.0, form), -1.0);
  EXPECT_EQ(kept.Of(3, 3, 0.25, form), -1.0);  // no third compound
  EXPECT_EQ(formed, 5);

  // A later step's state replaces what was kept; an empty view keeps nothing.
  con[2] = 0.3;
  cnt[2] = 0.03;
  kept.Keep(conView, cntView, 2);
  kept.Keep(conView, fate::SegCmpView{}, 2);
  EXPECT_EQ(kept.Of(3, 1, 0.3, form), 0.03);
  EXPECT_EQ(kept.Of(3, 1, 0.25, form), -1.0);
  EXPECT_EQ(formed, 6);
}

// The sediment's column sums are formed four columns at a time: each column
// still sums its layers from the top down, product by product, so the terms
// equal, bit for bit, the plain sums over one column after another. Six
// columns of five layers leave a column pair and a layer beyond the groups.
TEST(BalanceBooking, ColumnSumsInLayerOrder) {
  const int n = 6, nl = 5;
  Dimensions dims{n, nl, 1};
  MassBalance b{dims};
  std::vector<double> len(n + 1), area(n + 1, 0.3), wid(n + 1, 1.0), q(n + 1, 0.0);
  std::vector<double> thi(nl + 1), per(nl + 1), perBou(nl + 1, 1.0);
  std::vector<double> rate(n * nl), conSed(n * nl), flm(n * nl, 0.0), zero(n * nl, 0.0);
  for (int s = 0; s <= n; ++s) len[s] = 7.0 + 1.3 * s;
  for (int l = 1; l <= nl; ++l) {
    thi[l] = 0.001 * (l + 0.7) / 3.0;
    per[l] = 1.0 + 0.1 / l;
  }
  // Values of many magnitudes, so that another order of the sums shows.
  for (int i = 0; i < n * nl; ++i) {
    rate[i] = std::pow(10.0, (i * 7) % 11 - 5) / (3.0 + i);
    conSed[i] = std::pow(10.0, (i * 5) % 9 - 4) / (7.0 + i);
  }
  BalanceInputs in;
  in.NumSeg = n;
  in.NumLay = nl;
  in.NumCompounds = 1;
  in.DelTimDrq = 60.0;
  in.LenSeg = len;
  in.AreaCrs = in.AreaCrsWgt = area;
  in.WidWatSurWgt = wid;
  in.QBou = in.QBouWgt = q;
  in.ThiLay = thi;
  in.PerSed = per;
  in.PerSedBou = perBou;
  in.ConSysSed = {conSed, nl, n};
  in.ConLiqSedOld = {zero, nl, n};
  in.FlmSed = {flm, nl, n};
  in.RatTraSed = {rate, nl, n};
  b.Initialise(in);
  b.BookStep(in);

  double tra = 0.0, mass = 0.0;
  for (int s = 1; s <= n; ++s) {
    double colTra = 0.0, colMass = 0.0;
    for (int l = 1; l <= nl; ++l) {
      const std::size_t i = static_cast<std::size_t>((s - 1) * nl + (l - 1));
      colTra += rate[i] * (per[l] * thi[l]);
      colMass += conSed[i] * per[l] * thi[l];
    }
    tra -= 60.0 * colTra * len[s];
    mass += colMass * len[s];
  }
  EXPECT_EQ(b.AmaTraSed_.Get(1), tra);
  EXPECT_EQ(b.AmaSed(1), mass);
}

// The outflow's sorbed content at the start of the step: the content kept
// from the end of the previous step when the step starts from the very
// concentration it was formed from, otherwise the one CntSorSusSolOld forms.
TEST(BalanceBooking, OutflowTakesTheKeptSorbedContentOfTheSameConcentration) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "same concentration" : "another concentration");
    Step t;
    BalanceInputs in = t.In();
    t.b.Initialise(in);
    in = t.In();
    in.ConSus = 10.0;
    std::vector<double> con{0.3, 0.5}, cnt{0.03, 0.02}, old{0.3, same ? 0.5 : 0.4};
    fate::KeptSorbedContent kept;
    kept.Keep({con, 2}, {cnt, 2}, 1);
    in.SorbedEnd = &kept;
    in.ConLiqWatLayOld = {old, 2};
    int formed = 0;
    in.CntSorSusSolOld = [&formed](int, int) {
      ++formed;
      return 0.07;
    };
    t.b.BookStep(in);
    // Discharge 0.1 x 100 s x (1.5e-4 dissolved + 10 x the sorbed content).
    EXPECT_DOUBLE_EQ(t.b.AmaDwnWatLay_.Get(1), -100 * 0.1 * (1.5e-4 + 10.0 * (same ? 0.02 : 0.07)));
    EXPECT_EQ(formed, same ? 0 : 1);
  }
}

TEST(WaterVolume, TrapezoidAndError) {
  std::vector<double> dep{0, 0.5, 1.0}, len{0, 10, 20};
  // (1 x 0.5 + 2 x 0.25) x 10 + (1 x 1 + 2 x 1) x 20
  EXPECT_DOUBLE_EQ(fate::WaterVolumeBalance::Volume(dep, len, 2, 1.0, 2.0), 70.0);
  // Unchanged depths and no flows give no error.
  EXPECT_DOUBLE_EQ(fate::WaterVolumeBalance::Error(0, 0, 0, 70.0, 70.0), 0.0);
  EXPECT_DOUBLE_EQ(fate::WaterVolumeBalance::Error(10, 4, 1, 75.0, 70.0), 2.0);
  // Precipitation adds to the pond, evaporation and seepage take from it:
  // 10 - 4 + 1 + 3 - 2 - 1 = 7 m3 in, 7 m3 more held.
  EXPECT_DOUBLE_EQ(fate::WaterVolumeBalance::Error(10, 4, 1, 77.0, 70.0, 3, 2, 1), 0.0);
  // Relative to what was held and what came in; nothing at all is no error.
  EXPECT_DOUBLE_EQ(fate::WaterVolumeBalance::RelError(2.0, 10, 1, 70.0, 3), 2.0 / 84.0);
  EXPECT_EQ(fate::WaterVolumeBalance::RelError(0.0, 0, 0, 0, 0), 0.0);
}

// A state that is not a finite number stops the run, naming the quantity and
// where it is; the check gives the same answer when it may rely on masses
// formed from the same state (finite masses, finite concentrations).
TEST(BalanceChecks, NotFiniteStateStopsTheRun) {
  struct Case {
    const char* label;
    bool water;  // in the water layer (segment 2), else in the sediment (layer 2 of segment 1)
    double value;
    const char* what;
    const char* where;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"NaN in the water layer", true, std::nan(""), "Concentration ConSysWatLay of substance Parent",
       "In segment 2 at time 03-Jan-1980"},
      {"infinity in the sediment", false, -inf, "Concentration ConSysSed of substance Parent",
       "In layer 2 under segment 1 at time 03-Jan-1980"},
  };
  for (const bool massesCurrent : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (massesCurrent ? ", masses of the state" : ""));
      Step t;
      t.b.CompoundName = [](int) { return std::string("Parent"); };
      std::vector<double> conWat{1e-3, 2e-3};
      BalanceInputs in = t.In();
      in.TimWat = 29221.0;
      in.ConSysWatLay = {conWat, 2};
      t.b.BookStep(in);
      t.b.UpdateMasses(in);
      EXPECT_NO_THROW(t.b.CheckFinite(in, massesCurrent));
      (c.water ? conWat[1] : t.conSed[1]) = c.value;
      if (massesCurrent) t.b.UpdateMasses(in);
      const mu::ErrorRecord err = testsupport::ErrorOf([&] { t.b.CheckFinite(in, massesCurrent); });
      EXPECT_EQ(err.RoutineName, "Balance");
      EXPECT_EQ(err.Message1, std::string(c.what) + " is not a finite number");
      EXPECT_EQ(mu::TrimRight(err.Message2), c.where);
    }
  }
}

}  // namespace
