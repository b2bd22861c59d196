/*
 * Applies the application events of a loading table as the run's time passes. The first
 * UpdateEvtLoa call builds and checks the table, converts loadings to g.m-2, and files each row
 * with a finite time into one of two time-sorted lists: profile rows (option 4) and loading rows.
 * Each call then picks the candidate rows near the step and the print time, tests which are due,
 * and raises the matching flags. Each due loading row goes through ApplyLoading, which finds its
 * stretch and mean width and adds to the cumulative amounts, and then PrintLoaEvt. The flags, sums
 * and previous application time stay in the object from call to call.
 */
#include "fate/loadings/application_events.h"

#include <algorithm>
#include <cmath>

#include "fate/core/calendar.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/numeric.h"

namespace fate {

namespace {
// Tolerance in days on event times in the due tests of UpdateEvtLoa.
constexpr double kEventTolerance = 1e-4;  // d
// The rows a call tests lie within this margin (d) of its windows: far
// beyond the tolerance and any rounding of the tests.
constexpr double kCandidateMargin = 1.0;
constexpr double kTol = mu::kFateTolerance;

// A distance of the messages in f5.2, wider when it does not fit.
std::string F52(double x) {
  // Overflow is detected by a '*' in the text, after which the wider f12.2 form is used, trimmed.
  std::string t = mu::Fmt("(f5.2)", {x});
  if (t.find('*') != std::string::npos) t = std::string(Trim(mu::Fmt("(f12.2)", {x})));
  return t;
}
}  // namespace

Stretch StretchSegments(const std::function<double(int)>& XBou, int NumSeg, double Sta,
                        double End) {
  Stretch s;
  s.First = 1;
  // Boundaries are taken as increasing: the loop stops at the first boundary past Sta. Example:
  // XBou = 0, 10, 20, 30, Sta 15 gives First 2.
  for (int j = 0; j <= NumSeg; ++j) {
    if (XBou(j) <= Sta) s.First = j + 1;
    else break;
  }
  // Continuing the example with End 25: XBou(2) = 20 < 25 and XBou(3) = 30 >= 25, so Last = 3.
  // When End lies beyond the last boundary, Last stays 0 and First > Last.
  for (int j = s.First; j <= NumSeg; ++j) {
    if (XBou(j) >= End) {
      s.Last = j;
      break;
    }
  }
  return s;
}

std::string CumulativeInputText(double x) {
  std::string text;
  // A zero within kTol prints as "0"; smaller magnitudes get more decimals, e.g. 0.005 takes
  // f11.5.
  if (mu::FloatEQ(x, 0.0, kTol)) return "0";
  if (x < 1e-4) return "< 1e-7";
  if (x < 1e-3) text = mu::Fmt("(f11.6)", {x});
  else if (x < 1e-2) text = mu::Fmt("(f11.5)", {x});
  else if (x < 0.1) text = mu::Fmt("(f11.4)", {x});
  else text = mu::Fmt("(f11.3)", {x});
  return std::string(Trim(text));
}

double ApplicationEvents::TimEvt(int i) const {
  if (table_.Rows.empty()) return 0.0;
  // An index out of range reads the first or last row instead.
  i = std::clamp(i, 1, NumRows());
  return table_.Rows[static_cast<std::size_t>(i - 1)].Tim;
}

int ApplicationEvents::OptEvt(int i) const {
  if (table_.Rows.empty()) return 0;
  i = std::clamp(i, 1, NumRows());
  // Column 4 holds the option; any fraction is dropped.
  return static_cast<int>(std::trunc(table_.Rows[static_cast<std::size_t>(i - 1)].Col[3]));
}

void ApplicationEvents::CheckRows() {
  // Length of the waterbody: the last segment boundary.
  const double len = ctx_.XBou(ctx_.NumSeg());
  for (int i = 1; i <= NumRows(); ++i) {
    auto& c = table_.Rows[static_cast<std::size_t>(i - 1)].Col;
    std::string m1;
    // Only the first failing check of a row is reported, in this order.
    if (c[0] < 0) m1 = "Loading in table Events < 0";
    else if (c[1] < 0) m1 = "Distance to stretch of loadings in table Events < 0";
    else if (c[2] < c[1])
      m1 = "Distance to end of stretch of loadings in table Events < " + F52(c[1]);
    else if (c[2] > len)
      m1 = "End of stretch of loadings in table Events  " + F52(c[2]) +
           " m  > length of waterbody";
    else if (c[3] < 1 || c[3] > 5) m1 = "Event option must be 1 - 5";
    if (!m1.empty())
      mu::FailInFile(ctx_.Input->FileName().string(), "UpdateEvtLoa", m1,
                     "Event number (row) = " + I2(i),
                     "of the application events of " + ctx_.Input->WhereRecord("Loadings"));
    // Done in place and only once, since the first-call branch of UpdateEvtLoa is the only caller;
    // a second call would scale the loadings again.
    c[0] *= 0.001;  // mg.m-2 to g.m-2
  }
}

void ApplicationEvents::ApplyLoading(const EvtRow& row) {
  sta_dst_loa_ = row.Col[1];
  end_dst_loa_ = row.Col[2];
  const int n = ctx_.NumSeg();
  const Stretch s = StretchSegments(ctx_.XBou, n, sta_dst_loa_, end_dst_loa_);
  // Mean of the segment widths over First..Last, e.g. widths 4 and 6 give 5.
  if (s.First <= s.Last) {
    double sum = 0.0;
    for (int j = s.First; j <= s.Last; ++j) sum += ctx_.WidWatSur(j);
    wid_wat_sur_avg_loa_ = sum / (s.Last - s.First + 1);
  } else {
    // A stretch of no length at the downstream end: the width there.
    wid_wat_sur_avg_loa_ = n >= 1 ? ctx_.WidWatSur(n) : 0.0;
  }
  // The context receives the width only when it supplies a place for it.
  if (ctx_.WidWatSurAvgLoa) *ctx_.WidWatSurAvgLoa = wid_wat_sur_avg_loa_;
  // The loading is now in g.m-2, so loading times width is g.m-1.
  ama_loa_drf_wat_lay_ += row.Col[0] * wid_wat_sur_avg_loa_;
  // Times 1000 back to mg.m-2, the unit the cumulative message shows.
  ama_loa_drf_tot_ += row.Col[0] * 1000.0;
}

void ApplicationEvents::FindCandidates(double timWat, double delTim) {
  candidates_.clear();
  // The rows of one ordered list whose times lie in [lo, hi].
  const auto add = [this](const std::vector<TimedRow>& rows, double lo, double hi) {
    // lower_bound needs each list sorted by time, as the first call leaves them.
    const auto byTime = [](const TimedRow& r, double t) { return r.Tim < t; };
    for (auto it = std::lower_bound(rows.begin(), rows.end(), lo, byTime);
         it != rows.end() && it->Tim <= hi; ++it)
      candidates_.push_back(it->Row);
  };
  // Step window [timWat - delTim, timWat], min/max taken so the order of its ends does not matter,
  // widened by the margin. Example: timWat 10, delTim 1/24 gives lo about 8.958 and hi 11.
  const double lo = std::min(timWat - delTim, timWat) - kCandidateMargin;
  const double hi = std::max(timWat - delTim, timWat) + kCandidateMargin;
  bool finite = std::isfinite(lo) && std::isfinite(hi);
  if (finite) add(loadings_by_time_, lo, hi);
  if (!profiles_by_time_.empty()) {
    const double timPrn = ctx_.TimPrn();
    finite = finite && std::isfinite(timPrn);
    if (finite) add(profiles_by_time_, timPrn - kCandidateMargin, timPrn + kCandidateMargin);
  }
  // A non-finite window makes every row a candidate, already in row order, so no sort is needed.
  if (!finite) {
    candidates_.resize(static_cast<std::size_t>(NumRows()));
    for (int i = 1; i <= NumRows(); ++i) candidates_[static_cast<std::size_t>(i - 1)] = i;
    return;
  }
  // Merges both lists' rows into row order, so due events are handled as the table orders them.
  std::sort(candidates_.begin(), candidates_.end());
}

void ApplicationEvents::UpdateEvtLoa(const std::function<void(CouplingFile&)>& openHeader) {
  if (first_) {
    FlgPrnProfiles = false;
    ama_loa_drf_wat_lay_ = 0.0;
    num_evt_cur_ = 0;
    table_.GetEvtTable(ctx_, openHeader);
    CheckRows();
    loadings_by_time_.clear();
    profiles_by_time_.clear();
    for (int i = 1; i <= NumRows(); ++i) {
      const double tim = TimEvt(i);
      // Such a row can never pass the due tests, so it is left out.
      if (!std::isfinite(tim)) continue;
      (OptEvt(i) == 4 ? profiles_by_time_ : loadings_by_time_).push_back({tim, i});
    }
    const auto earlier = [](const TimedRow& a, const TimedRow& b) { return a.Tim < b.Tim; };
    std::sort(loadings_by_time_.begin(), loadings_by_time_.end(), earlier);
    std::sort(profiles_by_time_.begin(), profiles_by_time_.end(), earlier);
    first_ = false;
  }
  const double timWat = ctx_.TimWat();
  const double delTim = ctx_.DelTim();
  // IsNL is called only when set.
  const bool nl = ctx_.IsNL && ctx_.IsNL();
  FindCandidates(timWat, delTim);
  for (const int i : candidates_) {
    const EvtRow& row = table_.Rows[static_cast<std::size_t>(i - 1)];
    const int option = OptEvt(i);
    bool due;
    double t;
    if (option == 4) {
      t = ctx_.TimPrn();
      // A profile event is due when the print time matches its time within the tolerance.
      due = std::fabs(t - row.Tim) < kEventTolerance;
    } else {
      // Due at the end of the loop step in which it falls.
      t = timWat;
      // Example: timWat 10, delTim 1/24 gives due for 9.95843 < Tim < 10.0001, so an event at the
      // step's start, 9.95833, falls in the step before.
      due = row.Tim < t + kEventTolerance && row.Tim > t - delTim + kEventTolerance;
    }
    if (!due) continue;
    if (option != 4) {
      FlgEvtCof = true;
      FlgEvtSol = true;
    }
    // The last due row is the one PrintLoaEvt reports.
    num_evt_cur_ = i;
    if (nl && option != 4) {
      // Fails when less than one day, with 1e-6 d slack, has passed since the previous
      // application.
      if ((t - tim_app_prev_) + 1e-6 < 1.0)
        mu::Fail("UpdateEvtLoa", "Time interval between applications < 24 h",
                 "Event number (row) = " + I2(i));
      FlgAppNL = true;
      tim_app_prev_ = timWat;
      dos_app_ = row.Col[4] * 0.1;
      dep_app_ = row.Col[5];
    }
    if (option == 1 || option == 2 || option == 3 || option == 5) ApplyLoading(row);
    if (option == 4) FlgPrnProfiles = true;
    PrintLoaEvt();
  }
  // Clears FlgAppNL once about 23 hours (1 - 1/24 d, plus 1e-4) have passed since the last
  // application.
  if (mu::FloatGE((timWat - tim_app_prev_) - 1.0 + 1.0 / 24.0, 1e-4, kTol)) FlgAppNL = false;
}

void ApplicationEvents::PrintLoaEvt() {
  const DateText date = DayToDateStr(ctx_.TimWat());
  // Profile events print no loading message.
  if (OptEvt(num_evt_cur_) == 4) return;
  const std::string line1 = " Loading on the waterbody at " + std::string(date.Date());
  if (ctx_.ScreenMessage) ctx_.ScreenMessage(line1, 20);
  ctx_.LogLine(Trim(line1));
  const std::string line2 = " Cumulative substance input from spray drift is " +
                            CumulativeInputText(ama_loa_drf_tot_) + " mg/m2";
  if (ctx_.ScreenMessage) ctx_.ScreenMessage(line2, 21);
  ctx_.LogLine(Trim(line2));
}

}  // namespace fate
