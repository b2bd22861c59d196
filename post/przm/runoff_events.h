// Runoff events and the summary file <RunId>.morvel of the PRZM
// postprocessor.
//
// With "RankConc Yes" every day with runoff is an event with the
// concentration Cstream that runoff causes in a stream draining the
// catchment (mg.m-3):
//
//   Cstream = F_h 10000 A RatAreaUpsApp / ((FacInfConRnf I_h + R_h) 10 A + QBasWatCrsInp)
//
// with F_h the hourly substance flux in runoff (mg.m-2.h-1), R_h the hourly
// runoff and I_h the hourly infiltration (mm.h-1), A = AreaUpsWatCrsInp (ha)
// and the base flow in m3.h-1. Events go to the scratch file "EvtIn.tmp" in
// the working folder as they happen and are ranked at the end from the
// values read back (Cstream to four significant digits). The largest event
// of every calendar year is its annual maximum; the summary file holds the
// PrcDriWat-th (line 6) and PrcAquEco-th (line 11) percentiles of the n
// annual maxima (n = the calendar years of the period that ends with it on
// 31 December; years without events count with -1) and the tables of the
// annual maxima and of all events.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/files.h"
#include "lib/table.h"

namespace post {

class PrzmVado;
class PrzmConversion;

struct PrzmRankResults {
  int NumEvents = 0;
  int NumYears = 0;       // n, rows of the annual maxima
  double DriWat = 0.0;    // PrcDriWat-th percentile of the annual maxima (line 6)
  double AquEco = 0.0;    // PrcAquEco-th percentile (line 11)
  bool WarnDriWat = false;
  bool WarnAquEco = false;
};

class RunoffEvents {
 public:
  RunoffEvents(PrzmVado& run, const PrzmConversion& conversion) : run_(run), conversion_(conversion) {}

  // Task 1: the event count, the start date, n, and a fresh "EvtIn.tmp".
  void Task1();
  // Task 2: with RankConc Yes, the day's event when it has runoff.
  void Task2();
  // Task 5: with RankConc Yes, ranking and the summary file.
  void Task5();

  const PrzmRankResults& Results() const { return results_; }
  // After Task 5: annual maxima sorted increasingly by Cstream.
  const mu::Table& AnnualMaxTable() const { return annual_; }

 private:
  void ReadEvents();
  void WriteSummary();

  PrzmVado& run_;
  const PrzmConversion& conversion_;
  std::filesystem::path scratchName_;
  mu::TextFile scratch_;
  double startKey_ = 0.0;
  int numEvents_ = 0;
  int numYears_ = 0;
  mu::Table events_;
  mu::Table annual_;
  PrzmRankResults results_;
};

// The stream concentration of an event (mg.m-3); a denominator (the water
// flow in the stream) of 0 is an input error.
double StreamConcentration(double flmRunoffH, double runoffH, double infiltrationH, double areaUps,
                           double ratAreaUpsApp, double facInfConRnf, double qBas);

}  // namespace post
