// The loadings step: the application events applied when they are due.
//
// UpdateEvtLoa runs at the start of the substance simulation and at the end
// of every loop step. Its first call builds the event table and checks every
// row. Every call finds the rows that are due:
//   - a loading event (options 1, 2, 3, 5) at the end of the loop step in
//     which its time falls (an event at the start of the simulation at the
//     first call): it raises FlgEvtCof and FlgEvtSol, records the loaded
//     stretch StaDstLoa..EndDstLoa and its mean water-surface width
//     WidWatSurAvgLoa, and adds loading (g.m-2) x width to the cumulative
//     spray-drift loading AmaLoaDrfWatLay (g.m-1);
//   - a profile event (option 4) when the next print time equals its time
//     (within 1e-4 d): it raises FlgPrnProfiles.
// In the NL edition a loading event also raises FlgAppNL (the atmospheric
// deposition of the next 24 hours) and keeps the dose and deposition of the
// application; two applications less than 24 hours apart are an error.
//
// The stretch runs from the segment downstream of the last boundary at or
// upstream of the start distance to the first segment whose downstream
// boundary reaches the end distance.
#pragma once

#include <functional>
#include <vector>

#include "fate/loadings/event_table.h"
#include "fate/loadings/loadings_context.h"

namespace fate {

class ApplicationEvents {
 public:
  explicit ApplicationEvents(LoadingsContext& ctx) : ctx_(ctx) {}

  // openHeader opens the coupling file whose header lists the applications
  // (used by the first call, which builds the event table).
  void UpdateEvtLoa(const std::function<void(CouplingFile&)>& openHeader);
  // The messages of the due event NumEvtCur.
  void PrintLoaEvt();

  EventTable& Table() { return table_; }
  int NumRows() const { return static_cast<int>(table_.Rows.size()); }
  // Time of row i (1-based); 0 when the table has no rows.
  double TimEvt(int i) const;
  // Column 4 of row i truncated; an index below 1 is taken as 1.
  int OptEvt(int i) const;

  int NumEvtCur() const { return num_evt_cur_; }
  double StaDstLoa() const { return sta_dst_loa_; }
  double EndDstLoa() const { return end_dst_loa_; }
  double WidWatSurAvgLoa() const { return wid_wat_sur_avg_loa_; }
  double AmaLoaDrfWatLay() const { return ama_loa_drf_wat_lay_; }
  double AmaLoaDrfTot() const { return ama_loa_drf_tot_; }
  double DosApp() const { return dos_app_; }
  double DepApp() const { return dep_app_; }
  double TimAppPrev() const { return tim_app_prev_; }

  bool FlgEvtCof = false;
  bool FlgEvtSol = false;
  bool FlgPrnProfiles = false;
  bool FlgAppNL = false;

 private:
  void CheckRows();
  void ApplyLoading(const EvtRow& row);
  // The rows a call tests, in row order: those whose time lies within a day
  // of its windows (every row when a window is not a finite time).
  void FindCandidates(double timWat, double delTim);

  // A row and its time; the rows of the table in the order of their times,
  // the loading rows and the profile rows apart (a time that is not a
  // finite number is never due and is left out). Built with the table,
  // whose times do not change afterwards: the table holds many rows, a call
  // looks at the few near its own time.
  struct TimedRow {
    double Tim;
    int Row;
  };
  std::vector<TimedRow> loadings_by_time_, profiles_by_time_;
  std::vector<int> candidates_;

  LoadingsContext& ctx_;
  EventTable table_;
  bool first_ = true;
  int num_evt_cur_ = 0;
  double sta_dst_loa_ = 0.0, end_dst_loa_ = 0.0, wid_wat_sur_avg_loa_ = 0.0;
  double ama_loa_drf_wat_lay_ = 0.0, ama_loa_drf_tot_ = 0.0;
  double dos_app_ = 0.0, dep_app_ = 0.0, tim_app_prev_ = 0.0;
};

// The segments of the stretch Sta..End over the boundaries XBou(0..NumSeg):
// first = 1 + the largest j with XBou(j) <= Sta; last = the smallest j >= first
// with XBou(j) >= End (0 when none). first > last when the stretch holds no
// segment.
struct Stretch {
  int First = 0;
  int Last = 0;
};
Stretch StretchSegments(const std::function<double(int)>& XBou, int NumSeg, double Sta, double End);

// The text of the cumulative input message: "0", "< 1e-7" or f11.6 .. f11.3
// by magnitude, trimmed.
std::string CumulativeInputText(double AmaLoaDrfTot);

}  // namespace fate
