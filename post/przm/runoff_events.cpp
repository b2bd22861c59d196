/*
 * Ranks the runoff events of a run with RankConc Yes. Task1 counts the years and opens a scratch
 * file. Task2 writes one line per wet day with the stream concentration from StreamConcentration.
 * Task5 reads those lines back into an event table, puts each year's largest event into the annual
 * table, sorts both by concentration and gives each row its plotting position. WriteSummary then
 * writes the two percentiles of the annual maxima and the tables to the summary file.
 */
#include "post/przm/runoff_events.h"

#include <cmath>
#include <vector>

#include "lib/date_key.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/sort.h"
#include "lib/text.h"
#include "post/przm/przm_conversion.h"
#include "post/przm/przm_vado.h"
#include "post/przm/zts_reader.h"

namespace post {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoutine = "PrzmConversion";

// Value columns of the event tables (0-based).
enum Column : std::size_t {
  kDayFromStart = 0,
  kRunoff = 1,
  kNrh = 2,
  kPrecipitation = 3,
  kRunoffHourly = 4,
  kCro = 5,
  kDrainage = 6,
  kEventNum = 7,
  kEventNum2 = 8,
  kPercentile = 9,
  kNumColumns = 10
};

// Truncates toward zero: 12.9 days from the start prints as 12.
long long Whole(double v) { return static_cast<long long>(std::trunc(v)); }

}  // namespace

double StreamConcentration(double flmRunoffH, double runoffH, double infiltrationH, double areaUps,
                           double ratAreaUpsApp, double facInfConRnf, double qBas) {
  // Rates in mm.h-1 over an area in ha give m3.h-1 through the factor 10 (1 mm on 1 ha is 10 m3),
  // and 10000 turns a flux per m2 into one per ha. Example: flmRunoffH 0.01, runoffH 1, no
  // infiltration, areaUps 10, ratio 0.5 and qBas 0 give a flow of 100 m3.h-1 and 0.01 x 10000 x 10
  // x 0.5 / 100 = 5 mg.m-3.
  const double flow = (facInfConRnf * infiltrationH + runoffH) * 10.0 * areaUps + qBas;
  if (flow == 0.0) {
    mu::Fail(kRoutine, "The water flow in the stream is zero: no stream concentration",
             "(FacInfConRnf x infiltration + runoff) x 10 x AreaUpsWatCrsInp + QBasWatCrsInp = 0",
             "Check AreaUpsWatCrsInp (ha) and QBasWatCrsInp (m3.h-1) in the input file");
  }
  return flmRunoffH * 10000.0 * areaUps * ratAreaUpsApp / flow;
}

void RunoffEvents::Task1() {
  numEvents_ = 0;
  startKey_ = run_.Timers().GetTim();
  // TimEnd is the day after the period, so 1 January 1975 to 31 December 2007 ends on 1 January
  // 2008 and counts 33 years. A period that stops before 31 December of its first year counts 0.
  numYears_ = mu::SplitDateKeyYMD(run_.Timers().GetTimEnd()).Year - mu::SplitDateKeyYMD(run_.Timers().GetTimStart()).Year;
  scratchName_ = run_.Env().ScratchFile("EvtIn.tmp");
  scratch_.OpenNew(scratchName_);
}

void RunoffEvents::Task2() {
  PrzmParameters& p = run_.Parameters();
  if (!p.GetRankConc()) return;
  if (numYears_ < 1) {
    // Checked on the first day, before any output is written.
    mu::FailInFile(run_.Env().Input().FileName().string(), kRoutine,
                   "No annual maxima to rank: the period ends before 31 December of its first year",
                   "Percentiles of annual maxima need a period that reaches the end of a calendar year",
                   "Check TimStart and TimEnd, or RankConc");
  }
  // Only a day with runoff hours is an event. This check comes after the year check, so a period
  // that is too short fails even on a dry first day.
  if (conversion_.Nrh() <= 0) return;
  const double area = p.GetAreaUpsWatCrsInp();
  const double ratio = p.GetRatAreaUpsApp();
  const double fac = p.GetFacInfConRnf();
  const double qBas = p.GetQBasWatCrsInp();
  const double now = run_.Timers().GetTim();
  const double runoffH = conversion_.RunoffHourly();
  const double flmH = conversion_.FlmRunoffHourly();
  const double infH = conversion_.InfiltrationHourly();
  double cStream = 0.0;
  try {
    cStream = StreamConcentration(flmH, runoffH, infH, area, ratio, fac, qBas);
  } catch (mu::ModelError& e) {
    e.Record().FileName = run_.Env().Input().FileName().string();
    e.Record().Message3 += " (event of " + std::string(mu::DateKeyToDateStr(now).View().substr(0, 11)) + ")";
    throw;
  }
  ++numEvents_;
  const mu::KeyPieces d = mu::SplitDateKeyYMD(now);
  const ZtsReader& zts = run_.Reader();
  // The words, split on blanks, are: the date dd-mm-yyyy, whole days from the start, runoff,
  // Cstream, Nrh, precipitation, hourly runoff, Cro and drained infiltration. ReadEvents relies on
  // this order.
  static const mu::Format eventLine("(i2.2,a,i2.2,a,i4.4,6x,i6,2e15.4,i4,e15.4,6x,3e15.4)");
  std::string line;
  // Cro divides the flux in mg.m-2.h-1 by the hourly runoff in m.h-1 (mm x 0.001), giving mg.m-3.
  // runoffH is not 0 here, since Nrh is above 0 only with runoff.
  const mu::FmtArg args[] = {d.Day,
                             "-",
                             d.Month,
                             "-",
                             d.Year,
                             Whole(mu::DaysSinceStart(startKey_, now)),
                             zts.GetZtsFlvRunOff(),
                             cStream,
                             conversion_.Nrh(),
                             zts.GetZtsFlvPrc(),
                             runoffH,
                             flmH / (runoffH * 0.001),
                             infH * fac};
  eventLine.WriteTo(line, args);
  scratch_.WriteLine(line);
}

void RunoffEvents::ReadEvents() {
  // Closed first, so the lines written in Task2 are complete when read back.
  scratch_.Close();
  std::ifstream in(scratchName_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  mu::AllocTable(events_, kNumColumns, static_cast<int>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string_view> w = LineWords(lines[i]);
    std::optional<double> v[8];
    // A line needs the date and eight numbers; a short line or an unreadable number fails, naming
    // the 1-based line.
    bool ok = w.size() >= 9;
    for (std::size_t k = 0; ok && k < 8; ++k) {
      v[k] = mu::ParseReal(w[k + 1]);
      ok = v[k].has_value();
    }
    if (!ok) {
      mu::FailInFile(scratchName_.string(), kRoutine, "Error while reading file " + scratchName_.string(),
                     mu::Fmt("(a,i1)", {"Error reading line ", static_cast<long long>(i + 1)}));
    }
    events_.Label[i] = std::string(w[0]);
    events_.x[i] = *v[2];  // Cstream
    // v[0..7] are words 2 to 9. Skipping v[2], which is Cstream in x, fills kDayFromStart to
    // kDrainage in order.
    const std::size_t from[] = {0, 1, 3, 4, 5, 6, 7};  // words 2, 3, 5 ... 9
    for (std::size_t c = 0; c < 7; ++c) events_.Y(i, c) = *v[from[c]];
    // Both event-number columns start as the line number, which counts wet days in time order.
    // WriteSummary later reuses kEventNum2 for Cstream.
    events_.Y(i, kEventNum) = static_cast<double>(i + 1);
    events_.Y(i, kEventNum2) = static_cast<double>(i + 1);
    events_.Y(i, kPercentile) = 0.0;
  }
}

void RunoffEvents::Task5() {
  if (!run_.Parameters().GetRankConc()) return;
  ReadEvents();
  const int e = events_.NumRows;
  const int n = numYears_;
  mu::AllocTable(annual_, kNumColumns, n);
  // A year without a runoff event has no runoff and no concentration: its
  // maximum is 0, and its row in the table says that it had no event.
  for (auto& x : annual_.x) x = 0.0;
  for (auto& label : annual_.Label) label = "no event";
  std::vector<bool> hasEvent(static_cast<std::size_t>(std::max(0, n)), false);
  if (e == 0) {
    run_.Env().LogFile().WriteLine(
        "No runoff event in the simulated period: every annual maximum, and their percentiles, are 0 mg.m-3");
  }

  // The largest event of every calendar year, the rows filled in the order
  // of the years with events. A period that does not end on 31 December
  // has no row for its last, partial year: its events rank among all events
  // but not among the annual maxima.
  int b = 0;
  int previousYear = -99;
  for (int i = 0; i < e; ++i) {
    const std::size_t iu = static_cast<std::size_t>(i);
    int year = 0;
    // The year is characters 6-9 of the dd-mm-yyyy label.
    mu::ReadIntField(std::string_view(events_.Label[iu]).substr(6, 4), year);
    // b counts the distinct years met so far in time order. A year without events takes no row,
    // and rows left unused stay at 0 and "no event".
    if (year != previousYear) {
      ++b;
      previousYear = year;
    }
    // Once more distinct years have been met than the table has rows, the remaining events are not
    // looked at.
    if (b > n) break;
    const std::size_t bu = static_cast<std::size_t>(b - 1);
    // The first event of a year always takes the row, and a later one only if strictly larger, so
    // of equal maxima the earliest is kept. The whole row is copied, event number included.
    if (!hasEvent[bu] || events_.x[iu] > annual_.x[bu]) {
      hasEvent[bu] = true;
      annual_.x[bu] = events_.x[iu];
      annual_.Label[bu] = events_.Label[iu];
      for (std::size_t c = 0; c < kNumColumns; ++c) annual_.Y(bu, c) = events_.Y(iu, c);
    }
  }

  // Sorting by x puts both tables in increasing concentration, so row i of e gets the plotting
  // position of rank i.
  mu::SortTable(events_, "increase");
  mu::SortTable(annual_, "increase");
  for (int i = 1; i <= e; ++i) events_.Y(static_cast<std::size_t>(i - 1), kPercentile) = mu::PlottingPosition(i, e);
  for (int i = 1; i <= n; ++i) annual_.Y(static_cast<std::size_t>(i - 1), kPercentile) = mu::PlottingPosition(i, n);

  results_.NumEvents = e;
  results_.NumYears = n;
  WriteSummary();
  mu::DeleteFile(scratchName_);
}

void RunoffEvents::WriteSummary() {
  mu::RunEnv& env = run_.Env();
  PrzmParameters& p = run_.Parameters();
  const fs::path morvel = env.StagedOutput(env.RunFile(".morvel"));
  mu::TextFile f;
  f.OpenNew(morvel);

  const int n = numYears_;
  // top is the plotting position of the largest of the n maxima. A percentile asked above it is
  // flagged, and the pair of warning lines follows its value.
  const double top = mu::PlottingPosition(n, n);
  const mu::PercentileWarning warn = [&env](const std::string& message) {
    if (env.IOMode() == 1) env.GetConsole().WriteLine(message);
  };
  const std::span<const double> maxima(annual_.x.data(), annual_.x.size());
  auto warningPair = [&](const char* which) {
    f.WriteLine(std::string("WARNING: There are insufficient runoff events in this simulation to determine a ") + which +
                "-ile probability of occurrence (in time)");
    f.WriteLine(mu::Fmt("(a,e15.4,a)",
                        {"WARNING: therefore the highest probability that can be calculated is displayed (", top, "th-ile)"}));
  };

  f.WriteLine("* MORVEL-file: " + env.RunFile(".inp").string());
  f.WriteLine("*");
  const double prcDriWat = p.GetPrcDriWat();
  f.WriteLine(mu::Fmt("(a,f6.2,a)", {"* Aimed overall 99th percentile (temporal ", prcDriWat,
                                     "th percentile) of the annual maximum incoming"}));
  f.WriteLine("* concentration in a stream due to runoff for 33 years for the protection of drinking water produced");
  f.WriteLine("* from surface water.");
  results_.DriWat = mu::Percentile(prcDriWat, maxima, false, warn);
  results_.WarnDriWat = prcDriWat > top;
  f.WriteLine(mu::Fmt("(1x,e15.4,a)", {results_.DriWat, " (mg.m-3)"}));
  if (results_.WarnDriWat) warningPair("99th");
  f.WriteLine("*");
  const double prcAquEco = p.GetPrcAquEco();
  f.WriteLine(mu::Fmt("(a,f6.2,a)", {"* Aimed overall 90th percentile (temporal ", prcAquEco,
                                     "th percentile) of the annual maximum incoming"}));
  f.WriteLine("* concentration in a stream due to runoff for 33 years for the protection of aquatic ecosystems in");
  f.WriteLine("* surface water.");
  results_.AquEco = mu::Percentile(prcAquEco, maxima, false, warn);
  results_.WarnAquEco = prcAquEco > top;
  f.WriteLine(mu::Fmt("(1x,e15.4,a)", {results_.AquEco, " (mg.m-3)"}));
  if (results_.WarnAquEco) warningPair("90th");

  const char* const headingAnnual =
      "*     Date        DayFromStart  EventNum     Percentile        Cstream    Runoff Flux       Nrh  Precipitation "
      "             Runoff Flux            Cro Subsurface Drainage Flux";
  const char* const unitsAnnual =
      "*                          (d)       (-)            (%)       (mg.m-3)       (mm.d-1)       (-)       (mm.d-1) "
      "                (mm.h-1)       (mg.m-3)                 (mm.h-1)";
  const char* const headingEvents =
      "*     Date        DayFromStart  EventNum        Cstream    Runoff Flux       Nrh  Precipitation              "
      "Runoff Flux            Cro Subsurface Drainage Flux";
  const char* const unitsEvents =
      "*                          (d)       (-)       (mg.m-3)       (mm.d-1)       (-)       (mm.d-1)                 "
      "(mm.h-1)       (mg.m-3)                 (mm.h-1)";

  f.WriteLine("*");
  f.WriteLine("* Annual maximum incoming concentration in a stream from large to small");
  f.WriteLine(headingAnnual);
  f.WriteLine(unitsAnnual);
  static const mu::Format annualRow("(a10,10x,2i10,3e15.4,i10,e15.4,10x,3e15.4)");
  static const mu::Format eventRow("(a10,10x,2i10,2e15.4,i10,e15.4,10x,3e15.4)");
  std::string line;
  // Counting k down from the end prints the increasing table from large to small.
  for (std::size_t k = annual_.x.size(); k-- > 0;) {
    line.clear();
    const mu::FmtArg args[] = {annual_.Label[k],
                               Whole(annual_.Y(k, kDayFromStart)),
                               Whole(annual_.Y(k, kEventNum)),
                               annual_.Y(k, kPercentile),
                               annual_.x[k],
                               annual_.Y(k, kRunoff),
                               Whole(annual_.Y(k, kNrh)),
                               annual_.Y(k, kPrecipitation),
                               annual_.Y(k, kRunoffHourly),
                               annual_.Y(k, kCro),
                               annual_.Y(k, kDrainage)};
    annualRow.WriteTo(line, args);
    f.WriteLine(mu::TrimRight(line));
  }
  auto writeEvent = [&](std::size_t i, double cStream) {
    line.clear();
    const mu::FmtArg args[] = {events_.Label[i],
                               Whole(events_.Y(i, kDayFromStart)),
                               Whole(events_.Y(i, kEventNum)),
                               cStream,
                               events_.Y(i, kRunoff),
                               Whole(events_.Y(i, kNrh)),
                               events_.Y(i, kPrecipitation),
                               events_.Y(i, kRunoffHourly),
                               events_.Y(i, kCro),
                               events_.Y(i, kDrainage)};
    eventRow.WriteTo(line, args);
    f.WriteLine(mu::TrimRight(line));
  };
  f.WriteLine("*");
  f.WriteLine("* All runoff-events form large to small:");
  f.WriteLine("* Legend to columns:");
  f.WriteLine(headingEvents);
  f.WriteLine(unitsEvents);
  for (std::size_t i = events_.x.size(); i-- > 0;) writeEvent(i, events_.x[i]);

  // Time order: the event number becomes the key, Cstream moves to column 9.
  for (std::size_t i = 0; i < events_.x.size(); ++i) {
    events_.Y(i, kEventNum2) = events_.x[i];
    events_.x[i] = events_.Y(i, kEventNum);
  }
  // After this sort the rows are in event order. The chronological table therefore takes Cstream
  // from kEventNum2, since x now holds the event number.
  mu::SortTable(events_, "increase");
  f.WriteLine("*");
  f.WriteLine("* All runoff-events in chronological order:");
  f.WriteLine("* Legend to columns:");
  f.WriteLine(headingEvents);
  f.WriteLine(unitsEvents);
  for (std::size_t i = 0; i < events_.x.size(); ++i) writeEvent(i, events_.Y(i, kEventNum2));
  f.Close();
}

}  // namespace post
