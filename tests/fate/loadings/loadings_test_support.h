// A stand-in run for the loadings tests: a scratch folder with the coupling
// files, a keyword input file from text, a ditch of equal segments with a
// fixed surface width, two compounds, a clock that the test moves, and the
// hydrology containers that the readers set.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fate/core/calendar.h"
#include "fate/core/containers.h"
#include "fate/loadings/loadings_context.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"
#include "tests/support/scratch.h"

namespace loadtest {

// DRESKA_SOURCE_DIR must be defined when compiling the tests; fixtures are read from the source
// tree, not the scratch folder.
inline std::string FixtureText(const std::string& name) {
  return testsupport::ReadText(std::filesystem::path(DRESKA_SOURCE_DIR) /
                               "tests/fate/loadings/fixtures" / name);
}

// Day number of a date at an hour.
inline double Day(int year, int month, int day, double hour = 0.0) {
  return fate::DayNumberOf(year, month, day, hour, 0);
}

struct Harness {
  // With the defaults there are 4 segments of 25 m, each 1.5 m wide. dims is declared before the
  // SegVal members, so they are built from it, though NumSeg is set only later in the body.
  explicit Harness(const std::string& input, int numSeg = 4, double len = 100.0,
                   double width = 1.5, std::vector<std::string> compounds = {"Parent", "Metab"})
      : names(std::move(compounds)),
        vvrDra(dims), vvrDraPrv(dims), vvrRnf(dims), vvrRnfPrv(dims) {
    // The keyword file is parsed from the text under the name run1.drq, and its messages go to the
    // log stream.
    kw = std::make_unique<mu::KeywordFile>("run1.drq", input, mu::Profile::FateModel());
    kw->SetLog(&log);
    dims.NumSeg = numSeg;
    dims.NumCompounds = static_cast<int>(names.size());
    // xbou holds numSeg+1 boundaries, which are 0, 25, 50, 75 and 100 for the defaults; wid is
    // sized to match and is indexed from 0 to numSeg.
    for (int i = 0; i <= numSeg; ++i) xbou.push_back(len * i / numSeg);
    wid.assign(static_cast<std::size_t>(numSeg) + 1, width);

    // Most context fields are lambdas that capture this, so a test can change timWat, optLoa and
    // the rest after construction and the readers see the new values. A copy of the Harness would
    // still read the original.
    ctx.Input = kw.get();
    ctx.WorkDir = dir;
    ctx.RunId = [] { return std::string("run1"); };
    ctx.Log = [this](std::string_view line) { log << line << '\n'; };
    ctx.Dims = &dims;
    // Compound numbers are 1-based: k = 1 gives names[0].
    ctx.CompoundName = [this](int k) { return names[static_cast<std::size_t>(k - 1)]; };
    ctx.SetNumSoil = [this](int n) { numSoil = n; };
    ctx.TimStart = [this] { return timStart; };
    ctx.TimEnd = [this] { return timEnd; };
    ctx.DelTim = [this] { return delTim; };
    ctx.TimWat = [this] { return timWat; };
    ctx.TimPrn = [this] { return timPrn; };
    ctx.IsNL = [this] { return nl; };
    ctx.IsChina = [this] { return china; };
    ctx.OptLoa = [this] { return optLoa; };
    ctx.XBou = [this](int i) { return xbou[static_cast<std::size_t>(i)]; };
    ctx.WidWatSur = [this](int i) { return wid[static_cast<std::size_t>(i)]; };
    ctx.RatInfDir = [this] { return ratInfDir; };
    ctx.AreaPnt = [this] { return areaPnt; };
    ctx.VvrLiqDra = &vvrDra;
    ctx.VvrLiqDraPrv = &vvrDraPrv;
    ctx.VvrLiqRnf = &vvrRnf;
    ctx.VvrLiqRnfPrv = &vvrRnfPrv;
    ctx.VvrGrh = &vvrGrh;
    ctx.WidWatSurAvgLoa = &widAvg;
  }
  void Write(const std::string& name, const std::string& text) const {
    // Binary mode writes the line ends exactly as given in text.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  void CopyFixture(const std::string& name, const std::string& as = {}) const {
    Write(as.empty() ? name : as, FixtureText(name));
  }
  std::string Read(const std::string& name) const { return testsupport::ReadText(dir / name); }

  // scratch is declared before dir, so the folder exists when dir takes its path.
  testsupport::ScratchDir scratch{"dreska_loa_"};
  std::filesystem::path dir = scratch.Path();
  std::ostringstream log;
  std::unique_ptr<mu::KeywordFile> kw;
  fate::Dimensions dims;
  std::vector<std::string> names;
  std::vector<double> xbou, wid;
  fate::SegVal vvrDra, vvrDraPrv, vvrRnf, vvrRnfPrv;
  double vvrGrh = 0.0, widAvg = 0.0;
  int numSoil = 0;
  // By default the run spans ten days from 01-Jan-1990 with hourly steps, and the first print time
  // is one day after the start.
  double timStart = Day(1990, 1, 1), timEnd = Day(1990, 1, 11), delTim = 1.0 / 24.0;
  double timWat = Day(1990, 1, 1), timPrn = Day(1990, 1, 2);
  bool nl = false, china = false;
  int optLoa = 1;
  double ratInfDir = 0.5, areaPnt = 2.0e4;
  fate::LoadingsContext ctx;
};

using testsupport::ErrorOf;

// Joins the three messages so that a test can search them all at once.
inline std::string AllLines(const mu::ErrorRecord& r) {
  return r.Message1 + "\n" + r.Message2 + "\n" + r.Message3;
}

// A minimal input file: tables Soil, Loadings and HorizontalProfiles.
inline std::string Input(const std::string& soil, const std::string& loadings,
                         const std::string& profiles = "", const std::string& more = "") {
  // The extra records in more come before the three tables, which always appear in the order Soil,
  // Loadings, HorizontalProfiles, each closed by end_table.
  return "* test input\n" + more + "table Soil\n" + soil + "end_table\n" + "table Loadings\n" +
         loadings + "end_table\n" + "table HorizontalProfiles\n" + profiles + "end_table\n";
}

}  // namespace loadtest
