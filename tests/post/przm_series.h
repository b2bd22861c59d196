// A generated PRZM scenario for the PRZM postprocessor: PRZM's run file,
// input file and a daily time series over whole years, and the
// postprocessor's input file.
//
// The stream is set up so that an event's stream concentration is 1000
// times its hourly substance flux: one runoff hour per event (runoff 1 mm,
// precipitation 1 mm, PrecRepInt 1 mm.h-1), upstream area 1 ha, all of it
// treated, no base flow and no subsurface drainage. Year j (from 0) of n has
// its largest event with a stream concentration of ((7 j) mod n) + 1 mg.m-3
// on day 10 + 9 j of the year and a smaller one of 0.5 mg.m-3 on 1 March.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/date_key.h"

namespace posttest {

struct PrzmScenario {
  int FirstYear = 1903;
  int LastYear = 1935;     // the time series covers these years whole
  std::string TimStart = "01-Jan-1903";
  std::string TimEnd = "31-Dec-1935";
  double PrcDriWat = 95.45;
  double PrcAquEco = 83.33;
  int EventYears = -1;  // the first years that have runoff events; -1: every year
};

inline void WritePrzmScenario(const std::filesystem::path& dir, const PrzmScenario& s) {
  {
    std::ofstream inp(dir / "postproc.inp");
    inp << "* Generated scenario of the PRZM postprocessor tests\n"
        << s.TimStart << "  TimStart\n"
        << s.TimEnd << "  TimEnd\n"
        << "PRZM  RunPRZM\n"
        << "1.0  PrecRepInt  (mm.h-1)\n"
        << "0.0  QBasWatCrsInp  (m3.h-1)\n"
        << "1.0  AreaUpsWatCrsInp  (ha)\n"
        << "1.0  RatAreaUpsApp  (-)\n"
        << "0.0  FacInfConRnf  (-)\n"
        << "Yes  RankConc\n"
        << s.PrcDriWat << "  PrcDriWat  (-)\n"
        << s.PrcAquEco << "  PrcAquEco  (-)\n"
        << "g12.5  RealFormat\n"
        << "DaysFromSta  DateFormat\n"
        << "* IOMode_StdOut\n";
  }
  {
    std::ofstream run(dir / "PRZM.RUN");
    run << "METEOROLOGY  scenario.met\nPRZM INPUT  PRZM.INP\nTIME SERIES  PRZM.ZTS\n";
  }
  {
    // One application of 1 kg.ha-1 on 15 May of the first year.
    char app[64];
    std::snprintf(app, sizeof app, "  15 5%02d          1.0000\n", s.FirstYear % 100);
    std::ofstream chem(dir / "PRZM.INP");
    chem << "Crop:  Maize\nSoil Series:  Generated\nChemical Input Data:\n  1\nParent\n" << app;
  }
  std::ofstream zts(dir / "PRZM.ZTS");
  zts << "header 1\nheader 2\nheader 3\n";
  const int n = s.LastYear - s.FirstYear + 1;
  char line[200];
  for (int year = s.FirstYear; year <= s.LastYear; ++year) {
    const int j = year - s.FirstYear;
    const bool leap = mu::IsGregorianLeapYear(year);
    int dayOfYear = 0;
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= mu::DaysInMonth(month, leap); ++day) {
        ++dayOfYear;
        double flux = 0.0;
        if (dayOfYear == 10 + 9 * j) flux = (((7 * j) % n) + 1) / 1000.0;
        if (month == 3 && day == 1) flux = 0.0005;
        if (s.EventYears >= 0 && j >= s.EventYears) flux = 0.0;
        const double runoff = flux > 0.0 ? 1.0 : 0.0;
        std::snprintf(line, sizeof line, "  1  0  %d  %d  %d  %.1f  0.0  %.1f  1.0  %.4f  0.0  0\n", year, month,
                      day, runoff, runoff, flux);
        zts << line;
      }
    }
  }
}

}  // namespace posttest
