// The drift placed on the segments, the atmospheric deposition classes and
// the lateral entry fluxes over the calculation steps.
#include <gtest/gtest.h>

#include <cmath>

#include "fate/loadings/application_events.h"
#include "fate/loadings/drift.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/reader_support.h"
#include "fate/watersystem/hydrology_state.h"
#include "loadings_test_support.h"

namespace {

using loadtest::Day;
using loadtest::Harness;
using loadtest::Input;

std::function<void(fate::CouplingFile&)> NoHeader() {
  return [](fate::CouplingFile&) {};
}

// Loads the events of the harness up to time t and distributes the drift.
struct DriftRun {
  explicit DriftRun(Harness& harness) : h(harness), ev(h.ctx), loa(h.dims) { Step(); }
  void Step() {
    ev.UpdateEvtLoa(NoHeader());
    drift.CalcLoaDrfSeg(ev.NumEvtCur(), ev.FlgEvtCof, ev.StaDstLoa(), ev.EndDstLoa(),
                        ev.AmaLoaDrfWatLay(), h.ctx.XBou, h.ctx.NumSeg(), loa);
  }
  // What the water layer does with it: the event solve clears the flags, the
  // balance books the drift and sets it back to 0.
  double BookAndReset() {
    double mass = 0.0;
    for (int i = 1; i <= h.ctx.NumSeg(); ++i) {
      mass += loa.Get(i) * (h.xbou[i] - h.xbou[i - 1]);
      loa.Set(i, 0.0);
    }
    ev.FlgEvtCof = ev.FlgEvtSol = false;
    return mass;
  }
  Harness& h;
  fate::ApplicationEvents ev;
  fate::DriftDistribution drift;
  fate::SegVal loa;
};

TEST(Drift, RectangularDitchLoadedOverItsWholeLength) {
  // 1 mg.m-2 on a ditch 100 m long and 1.5 m wide with 0.3 m of water.
  Harness h(Input("", "02-Jan-1990 x 1.0 0.0 100.0\n"), 4, 100.0, 1.5);
  DriftRun run(h);
  h.timWat = Day(1990, 1, 2);
  run.Step();
  const double depth = 0.3, width = 1.5;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_DOUBLE_EQ(run.loa.Get(i), 0.001 * width);  // g per m of length
    // Mass of the segment over its water volume: loading / depth.
    const double len = 25.0;
    const double con = run.loa.Get(i) * len / (width * depth * len);  // g.m-3
    EXPECT_NEAR(con * 1000.0, 3.333333, 1e-6);  // ug.L-1
  }
  // The booked mass is loading x width x length.
  EXPECT_NEAR(run.BookAndReset(), 0.001 * 1.5 * 100.0, 1e-15);
  // Nothing more until the next event.
  h.timWat = Day(1990, 1, 2, 1);
  run.Step();
  for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(run.loa.Get(i), 0.0);
}

TEST(Drift, OnlyTheSegmentsOfTheStretchAreLoaded) {
  Harness h(Input("", "02-Jan-1990 x 2.0 25.0 60.0\n03-Jan-1990 x 1.0 100.0 100.0\n"), 4, 100.0, 2.0);
  DriftRun run(h);
  h.timWat = Day(1990, 1, 2);
  run.Step();
  EXPECT_EQ(run.drift.SegLoaSta(), 2);  // starts on a boundary: the segment downstream
  EXPECT_EQ(run.drift.SegLoaEnd(), 3);
  EXPECT_DOUBLE_EQ(run.loa.Get(1), 0.0);
  EXPECT_DOUBLE_EQ(run.loa.Get(2), 0.004);
  EXPECT_DOUBLE_EQ(run.loa.Get(3), 0.004);
  EXPECT_DOUBLE_EQ(run.loa.Get(4), 0.0);
  run.BookAndReset();
  // A stretch at the downstream end holds no segment; the cumulative value
  // moves on all the same.
  h.timWat = Day(1990, 1, 3);
  run.Step();
  for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(run.loa.Get(i), 0.0);
  EXPECT_DOUBLE_EQ(run.drift.AmaLoaPrv(), run.ev.AmaLoaDrfWatLay());
}

TEST(Drift, NoEventNoDrift) {
  Harness h(Input("", "", "02-Jan-1990\n"));
  DriftRun run(h);
  h.timPrn = Day(1990, 1, 2);
  run.Step();  // a profile event loads nothing
  for (int i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(run.loa.Get(i), 0.0);
  EXPECT_DOUBLE_EQ(run.drift.AmaLoaPrv(), 0.0);
}

TEST(AtmosphericDeposition, VapourPressureClasses) {
  const double dos = 0.1, dep = 2.0;
  const double f1 = 1.0;  // distance factor at 1 m
  struct Case {
    double p, expected;
  };
  for (const Case& c : {Case{0.0, 0.0}, Case{5e-6, 0.0},
                        Case{5e-5, 0.01 / 86400 * dep * dos * 0.089 * f1},
                        Case{1e-4, 0.01 / 86400 * dos * 0.221 * f1},
                        Case{0.007, 0.01 / 86400 * dos * 1.555 * f1},
                        Case{0.00999999999, 0.4 / 86400 * dos}, Case{1.0, 0.4 / 86400 * dos}}) {
    EXPECT_NEAR(fate::FlmAtmDepOfClass(c.p, 0.4, dos, dep, 1.0), c.expected, 1e-20) << c.p;
  }
  EXPECT_NEAR(fate::FlmAtmDepOfClass(1e-3, 0.4, dos, dep, 11.0) /
                  fate::FlmAtmDepOfClass(1e-3, 0.4, dos, dep, 1.0),
              std::exp(-0.5446), 1e-12);
  EXPECT_DOUBLE_EQ(fate::PreVap20(0.002, 95000.0, 293.15), 0.002);
  EXPECT_GT(fate::PreVap20(0.002, 95000.0, 298.15), 0.0);
  EXPECT_LT(fate::PreVap20(0.002, 95000.0, 298.15), 0.002);
}

TEST(AtmosphericDeposition, FractionReadOnlyForVolatileSubstances) {
  Harness h("* no FraAtmDepCum24h\n");
  fate::AtmosphericDeposition low(h.dims);
  low.CalcFlmAtmDep(*h.kw, 1e-3, 0.0, 293.15, 0.1, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(low.FlmAtmDep.Get(3, 1), 0.01 / 86400 * 0.1 * 0.221);
  EXPECT_DOUBLE_EQ(low.FlmAtmDep.Get(3, 2), 0.0);

  Harness v("0.3 FraAtmDepCum24h (-)\n");
  fate::AtmosphericDeposition high(v.dims);
  high.CalcFlmAtmDep(*v.kw, 0.05, 0.0, 293.15, 0.1, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(high.FraAtmDepCum24h(), 0.3);
  EXPECT_DOUBLE_EQ(high.FlmAtmDep.Get(1, 1), 0.3 / 86400 * 0.1);
}

// ---------------------------------------------------------------- lateral entries

struct Entries {
  explicit Entries(Harness& h) : lat(h.ctx) {
    lat.Rows.Set({1}, 2);
    for (auto* fam : {&lat.Dra, &lat.Rnf, &lat.Ers, &lat.Grh}) {
      fam->Cur.Alloc();
      fam->Old.Alloc();
    }
  }
  // A new record: Old = the last record, current = v.
  void Record(fate::LatEntFamily& fam, double v, bool firstOnly = false) {
    fate::ShiftAndSet(fam, 1, v, firstOnly);
  }
  fate::LateralEntries lat;
};

// The flux of a record is the mean of the hour it closes: it enters over
// every calculation step of that loop step, whatever the record before it.
TEST(LateralEntries, HeldOverTheLoopStepTheRecordCloses) {
  Harness h(Input("", ""));
  Entries e(h);
  e.Record(e.lat.Dra, 1e-6);
  e.Record(e.lat.Dra, 4e-6);
  e.lat.CalcFlmLatEntInc(3, fate::OptLoaMACRO);
  EXPECT_DOUBLE_EQ(e.lat.FlmDraInc(2, 1), 0.0);
  for (int k = 1; k <= 3; ++k) {
    e.lat.CalcFlmLatEntWgt(k, fate::OptLoaMACRO);
    for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(e.lat.FlmDraWgt(j, 1), 4e-6);
  }
  EXPECT_DOUBLE_EQ(e.lat.FlmDra(4, 1), 4e-6);
  EXPECT_DOUBLE_EQ(e.lat.FlmDraWgt(1, 2), 0.0);  // a compound without a file

  // One calculation step: the new record's flux, not the one before.
  e.Record(e.lat.Dra, 2e-6);
  e.lat.CalcFlmLatEntInc(1, fate::OptLoaMACRO);
  e.lat.CalcFlmLatEntWgt(1, fate::OptLoaMACRO);
  EXPECT_DOUBLE_EQ(e.lat.FlmDraWgt(1, 1), 2e-6);
  EXPECT_DOUBLE_EQ(e.lat.FlmDra(1, 1), 2e-6);
}

TEST(LateralEntries, ConstantRecordsAndTheGreenhouseBasin) {
  Harness h(Input("", ""));
  Entries e(h);
  e.Record(e.lat.Rnf, 5e-7);
  e.Record(e.lat.Rnf, 5e-7);
  e.Record(e.lat.Grh, 0.2, true);
  e.Record(e.lat.Grh, 0.4, true);
  e.lat.CalcFlmLatEntInc(4, fate::OptLoaPRZM);
  e.lat.CalcFlmLatEntInc(4, fate::OptLoaKIV);
  for (int k = 1; k <= 4; ++k) {
    e.lat.CalcFlmLatEntWgt(k, fate::OptLoaPRZM);
    e.lat.CalcFlmLatEntWgt(k, fate::OptLoaKIV);
    EXPECT_DOUBLE_EQ(e.lat.FlmRnfWgt(3, 1), 5e-7);
    EXPECT_DOUBLE_EQ(e.lat.FlmGrhWgt(1, 1), 0.4);
  }
  EXPECT_DOUBLE_EQ(e.lat.FlmRnfInc(3, 1), 0.0);
  for (int j = 2; j <= 4; ++j) {
    EXPECT_DOUBLE_EQ(e.lat.FlmGrh(j, 1), 0.0);
    EXPECT_DOUBLE_EQ(e.lat.FlmGrhWgt(j, 1), 0.0);
    EXPECT_DOUBLE_EQ(e.lat.FlmGrhInc(j, 1), 0.0);
  }
}

TEST(LateralEntries, CumulativeMassesAndThePrintedMeans) {
  Harness h(Input("", ""));
  std::vector<double> printed;
  h.ctx.PrnSegCompoundVal = [&](double, fate::SegCompoundVal& v, std::string_view name,
                                std::string_view unit) {
    EXPECT_EQ(name, "FlmDra");
    EXPECT_EQ(unit, "(g.m-2.hr-1)");
    v.PrintChecked = true;
    v.Print = true;
    printed.push_back(v.Get(2, 1));
  };
  Entries e(h);
  e.Record(e.lat.Dra, 1e-6);
  e.lat.PrintFlmDra();  // the first row: the flux of the record, per hour
  EXPECT_DOUBLE_EQ(printed.back(), 3600 * 1e-6);
  e.lat.CalcAmaLatEnt();
  e.lat.CalcAmaLatEnt();
  EXPECT_NEAR(e.lat.AmaLatEntDra.Get(2, 1), 2 * 3600 * 1e-6, 1e-18);
  EXPECT_DOUBLE_EQ(e.lat.AmaLatEntDra.TimVal, h.timStart + 2.0 / 24.0);
  EXPECT_DOUBLE_EQ(e.lat.AmaLatEntDra.Get(2, 2), 0.0);
  e.lat.PrintFlmDra();  // the mean of the interval in g.m-2.h-1
  EXPECT_NEAR(printed.back(), 3600 * 1e-6, 1e-12);
  EXPECT_TRUE(e.lat.AmaLatEntDra.PrintChecked && e.lat.AmaLatEntDra.Print);
  e.Record(e.lat.Dra, 3e-6);
  e.lat.CalcAmaLatEnt();
  e.lat.PrintFlmDra();
  EXPECT_NEAR(printed.back(), 3600 * 3e-6, 1e-12);
}

}  // namespace
