#include "fate/output/exposure_monitors.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fate/core/calendar.h"
#include "fate/core/input_tables.h"
#include "fate/substance/vector_kernel.h"
#include "lib/format.h"
#include "lib/text.h"
#include "lib/numeric.h"

namespace fate {

namespace {

constexpr double kTol = 1e-9;
// The micro sign as the single byte of ISO 8859-1.
constexpr std::string_view kMu = "\xB5";

constexpr std::array<std::string_view, 10> kPecSwLabel = {
    "PECsw_1_day",   "PECsw 2 days",  "PECsw_4_days",  "PECsw_7_days",  "PECsw_14_days",
    "PECsw_21_days", "PECsw_28_days", "PECsw_42_days", "PECsw_50_days", "PECsw_100_days",
};
constexpr std::array<std::string_view, 10> kPecSwDash = {
    "PECsw_1_day                     -                  - ",
    "PECsw                           -                  - ",
    "PECsw_4_days                    -                  - ",
    "PECsw_7_days                     -                  - ",
    "PECsw_14_days                     -                  - ",
    "PECsw_21_days                     -                  - ",
    "PECsw_28_days                     -                  - ",
    "PECsw_42_days                     -                  - ",
    "PECsw_50_days                     -                  - ",
    "PECsw_100_days                     -                  - ",
};
constexpr std::array<std::string_view, 10> kPecSedLabel = {
    "PECsed_1_day",   "PECsed_2_days",  "PECsed_4_days",  "PECsed_7_days",  "PECsed_14_days",
    "PECsed_21_days", "PECsed_28_days", "PECsed_42_days", "PECsed_50_days", "PECsed_100_days",
};
constexpr std::array<std::string_view, 10> kPecSedDash = {
    "PECsed_1_day             -                    -                   - ",
    "PECsed_2_days             -                  -                   - ",
    "PECsed_4_days             -                  -                     - ",
    "PECsed_7_days             -                  -                     - ",
    "PECsed_14_days             -                  -                     - ",
    "PECsed_21_days             -                  -                     - ",
    "PECsed_28_days             -                  -                     - ",
    "PECsed_42_days             -                  -                     - ",
    "PECsed_50_days             -                  -                     - ",
    "PECsed_100_days             -                  -                     - ",
};
constexpr std::array<std::string_view, 10> kTwaSwLabel = {
    "TWAECsw_1_day",   "TWAECsw_2_days",  "TWAECsw_4_days",  "TWAECsw_7_days",
    "TWAECsw_14_days", "TWAECsw_21_days", "TWAECsw_28_days", "TWAECsw_42_days",
    "TWAECsw_50_days", "TWAECsw_100_days",
};
constexpr std::array<std::string_view, 10> kTwaSwDash = {
    "TWAECsw_1_day               -                -                     - ",
    "TWAECsw_2_days               -                -                     - ",
    "TWAECsw_4_days               -                -                     - ",
    "TWAECsw_7_days               -                -                     - ",
    "TWAECsw_14_days              -                -                     - ",
    "TWAECsw_21_days              -                -                     - ",
    "TWAECsw_28_days              -                -                     - ",
    "TWAECsw_42_days              -                -                     - ",
    "TWAECsw_50_days              -                -                     - ",
    "TWAECsw_100_days             -                -                     - ",
};
constexpr std::array<std::string_view, 10> kTwaSedLabel = {
    "TWAECsed_1_day",   "TWAECsed_2_days",  "TWAECsed_4_days",  "TWAECsed_7_days",
    "TWAECsed_14_days", "TWAECsed_21_days", "TWAECsed_28_days", "TWAECsed_42_days",
    "TWAECsed_50_days", "TWAECsed_100_days",
};
constexpr std::array<std::string_view, 10> kTwaSedDash = {
    "TWAECsed_1_days              -                  -                    - ",
    "TWAECsed_2_days              -                  -                    - ",
    "TWAECsed_4_days              -                  -                    - ",
    "TWAECsed_7_days              -                  -                    - ",
    "TWAECsed_14_days             -                  -                    - ",
    "TWAECsed_21_days             -                  -                    - ",
    "TWAECsed_28_days             -                  -                    - ",
    "TWAECsed_42_days             -                  -                    - ",
    "TWAECsed_50_days             -                  -                    - ",
    "TWAECsed_100_days            -                  -                    - ",
};

std::string Dashes(int n) { return std::string(static_cast<std::size_t>(n), '-'); }

std::string PadRight(std::string_view s, std::size_t n) {
  std::string r(s);
  if (r.size() < n) r.append(n - r.size(), ' ');
  return r;
}

std::string Int6(int n) { return mu::Format("(i6)").Write({n}); }

// label, value, 4 blanks, date, 7 blanks, day number in 6 characters.
std::string ValueRow(std::string_view label, std::size_t labelWidth, double value,
                     const DateText& date, int dayNr) {
  return PadRight(label, labelWidth) + SigField(value, 12) + "    " + date.Str() + "       " +
         Int6(dayNr);
}

}  // namespace

std::string_view Name6(std::string_view name) { return name.substr(0, std::min<std::size_t>(6, name.size())); }

std::string SigField(double x, int width) {
  std::string t = NumberToTextSig(x);
  const auto b = t.find_first_not_of(' ');
  t = b == std::string::npos ? std::string{} : t.substr(b);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  const auto w = static_cast<std::size_t>(width);
  if (t.size() < w) t.insert(0, w - t.size(), ' ');
  return t;
}

// The times compared are ends of loop steps, sums of calculation steps: a
// time meant to be midnight may lie a rounding below it, which would give
// the day before. Taken to the nearest second, it lies on the midnight.
int DayOfRun(double t, double timStart) {
  const auto second = [](double x) { return std::round(x * 86400.0) / 86400.0; };
  return static_cast<int>(DateToDay(DayToDate(second(t))) + 1.0 -
                          DateToDay(DayToDate(second(timStart))));
}

// ---------------------------------------------------------------------------
// PeakMonitor

void PeakMonitor::Start(int numCmp, double timWat) {
  const auto n = static_cast<std::size_t>(std::max(0, numCmp));
  max_.assign(n, 0.0);
  tim_max_.assign(n, timWat);
  ann_max_.assign(n, 0.0);
  tim_ann_max_.assign(n, timWat);
  after_.assign(n, std::array<double, 10>{});
  started_ = true;
}

void PeakMonitor::Update(double t, std::span<const double> v) {
  for (std::size_t i = 0; i < max_.size() && i < v.size(); ++i) {
    const double x = v[i];
    if (medium_ == ExposureMedium::Water && x > ann_max_[i]) {
      ann_max_[i] = x;
      tim_ann_max_[i] = t;
    }
    if (x > max_[i]) {
      max_[i] = x;
      tim_max_[i] = t;
      after_[i].fill(0.0);
    }
    // Only a time between half a day after the maximum and half a day
    // after the last of the days can be one of the days after it.
    const double since = t - tim_max_[i];
    if (!(since > 0.5 && since < kExposureDays.back() + 0.5)) continue;
    for (std::size_t k = 0; k < kExposureDays.size(); ++k)
      if (mu::FloatEQ(t, tim_max_[i] + kExposureDays[k], kTol)) after_[i][k] = x;
  }
}

void PeakMonitor::RestartAnnMax(int cmp, double t) {
  ann_max_[Idx(cmp)] = 0.0;
  tim_ann_max_[Idx(cmp)] = t;
}

void PeakMonitor::WriteFileHead(std::ostream& out, const Place& p) const {
  const mu::Format f82("(f8.2)");
  if (medium_ == ExposureMedium::Water) {
    out << "\n\n";
    out << "* Tables: Maximum exposure concentrations in water layer\n";
    out << "* In segment from " << f82.Write({p.XStart}) << " to " << f82.Write({p.XEnd})
        << " m in water body\n";
    out << "* Actual concentrations PECsw as well as PECsed refer to momentary concentrations\n";
    out << "* occurring 1, 2 etc days after the global maximum concentration.\n";
    out << "* The Time Weighted Average Exposure Concentrations (TWAEC) have been calculated\n";
    out << "* for a moving time frame and have been allocated to the last day of the period "
           "considered\n";
  } else {
    out << "* Tables: Maximum exposure content in sediment\n";
    out << Dashes(80) << '\n';
    out << "* In the top " << f82.Write({p.ThiTgtCm}) << " cm sediment located under \n";
    out << "* the water body segment from " << f82.Write({p.XStart}) << " to "
        << f82.Write({p.XEnd}) << "m, \n";
    out << "* the content is expressed as " << kMu << "g substance per kg dry sediment.\n";
  }
}

void PeakMonitor::WriteTableHead(std::ostream& out, std::string_view name) const {
  out << "\n\n";
  if (medium_ == ExposureMedium::Water) {
    out << "* Table: PEC in water layer of substance: " << Name6(name) << '\n';
    out << "* " << Dashes(80) << '\n';
    out << "*                       Concentration        Date                 Daynr\n";
    out << "*                         " << kMu << "g.L-1\n";
  } else {
    out << "* Table: PEC in sediment of substance: " << Name6(name) << '\n';
    out << "* " << Dashes(80) << '\n';
    out << "*                         Content             Date                Daynr\n";
    out << "*                         " << kMu << "g.kg-1\n";
  }
  out << "* " << Dashes(80) << '\n';
}

void PeakMonitor::WriteTable(std::ostream& out, int cmp, const TableInputs& in) const {
  const bool water = medium_ == ExposureMedium::Water;
  const std::size_t width = water ? 23 : 24;
  const std::size_t i = Idx(cmp);
  const double tMax = tim_max_[i];
  const DateText date = DayToDateStr(tMax);
  const int dayNr = DayOfRun(tMax, in.TimStart);
  out << ValueRow("Global max", width, max_[i] * Factor(), date, dayNr) << '\n';
  if (water) {
    const double tot = in.TotalOf ? in.TotalOf(cmp, max_[i]) : max_[i];
    out << "(incl. suspend.solids" << "  " << SigField(tot * 1000.0, 12) << "    " << date.Str()
        << "       " << Int6(dayNr) << ")\n";
  }
  const auto& labels = water ? kPecSwLabel : kPecSedLabel;
  const auto& dashes = water ? kPecSwDash : kPecSedDash;
  for (std::size_t k = 0; k < kExposureDays.size(); ++k) {
    const double t = tMax + kExposureDays[k];
    if (mu::FloatLE(t, in.TimEnd, kTol)) {
      out << ValueRow(labels[k], width, after_[i][k] * Factor(), DayToDateStr(t),
                      dayNr + kExposureDays[k])
          << '\n';
    } else {
      out << dashes[k] << '\n';
    }
  }
  out << "* " << Dashes(80) << '\n';
  out << "* Legend: - in table means " << (water ? "PECsw" : "PECsed")
      << " is later than end of simulated period: " << "  "
      << mu::TrimRight(in.TimEndWord) << '\n';
  if (water) out << "\n\n";
}

// ---------------------------------------------------------------------------
// TwaMonitor

namespace {

constexpr std::size_t kWin = kExposureDays.size();
using Windows = std::array<double, kWin>;

// The running sums of every window moved on by one loop step: mean enters,
// out[k] leaves window k; err[k] grows by a bound on the rounding of the
// two operations (unit the unit roundoff), abs[k] follows the sum of the entries' magnitudes. The
// windows side by side, each as on its own.
VECTOR_KERNEL void MoveRunningSums(const double* __restrict out, double mean, double unit,
                                   double* __restrict sum, double* __restrict err,
                                   double* __restrict abs) {
  for (std::size_t k = 0; k < kWin; ++k) {
    double sk = sum[k] + mean;
    double e = unit * std::fabs(sk);
    sk -= out[k];
    e += unit * std::fabs(sk);
    err[k] += 2.0 * e;
    sum[k] = sk;
    abs[k] = abs[k] + std::fabs(mean) - std::fabs(out[k]);
  }
}

// open[k] = 0 when window k cannot hold a new maximum: its oldest entry is
// not above 0 (the window reaches back before the substance arrived), or
// its running sum, raised by its rounding bounds, stays below its floor.
VECTOR_KERNEL void ScreenWindows(const double* __restrict first, const double* __restrict sum,
                                 const double* __restrict err, const double* __restrict abs,
                                 const double* __restrict floor, double relSum,
                                 long long* __restrict open) {
  for (std::size_t k = 0; k < kWin; ++k) {
    const double upper = sum[k] + err[k] + relSum * std::fabs(abs[k]);
    open[k] = static_cast<long long>(first[k] > 0.0) & static_cast<long long>(!(upper < floor[k]));
  }
}

}  // namespace

void TwaMonitor::Start(int numCmp, double stepDays) {
  if (!(stepDays > 0.0 && stepDays <= 1.0)) stepDays = 1.0 / 24.0;
  for (std::size_t k = 0; k < window_.size(); ++k) {
    window_[k] = static_cast<int>(std::max(1.0, std::round(kExposureDays[k] / stepDays)));
    window_len_[k] = static_cast<double>(window_[k]);
  }
  ring_ = static_cast<std::size_t>(window_.back());
  // Relative bound, with a wide margin, of the rounding of a plain sum of up
  // to ring_ terms (2400 hourly terms: 2400 x the unit roundoff is 2.7e-13),
  // of the bound's own arithmetic and of the running sums of magnitudes.
  rel_sum_ = std::max(1e-12, 10.0 * static_cast<double>(ring_) * kUnitRoundoff);
  PerCompound c;
  c.Buf.assign(2 * ring_, 0.0);
  cmp_.assign(static_cast<std::size_t>(std::max(0, numCmp)), c);
  stp_count_ = 0;
  since_resync_ = 0;
  started_ = true;
}

void TwaMonitor::Accumulate(std::span<const double> v) {
  ++stp_count_;
  for (std::size_t i = 0; i < cmp_.size() && i < v.size(); ++i) cmp_[i].StpSum += v[i];
}

// The window sums are kept up to date by adding the newest mean and taking
// off the one that leaves, with a bound on the rounding that this running
// sum has gathered. A window whose running sum, raised by that bound and by
// the largest rounding of a sum of its length, stays clearly below its
// maximum cannot have a new one: its mean is then not needed. Any other
// window gets its mean as the plain sum of its entries, newest first, so
// the maxima are exactly those of summing every window in full at every
// loop step.
void TwaMonitor::CloseStep(double timWat, double timStart) {
  const double kRelSum = rel_sum_;
  constexpr int kResync = 1024;  // loop steps between exact recomputations
  const std::size_t kLen = ring_;
  int dayNr = -1;  // computed once, when a window has a new maximum
  ++since_resync_;
  const bool resync = since_resync_ >= kResync;
  if (resync) since_resync_ = 0;
  for (PerCompound& c : cmp_) {
    // A loop step without sub-step values (the editions that do not feed
    // the water monitor) closes with a mean of 0.
    const double mean = stp_count_ > 0 ? c.StpSum / stp_count_ : 0.0;
    c.StpSum = 0.0;
    c.Head = c.Head == 0 ? kLen - 1 : c.Head - 1;
    const double oldest = c.Buf[c.Head];  // leaves the longest window
    c.Buf[c.Head] = mean;
    c.Buf[c.Head + kLen] = mean;
    const double* ring = c.Buf.data() + c.Head;  // ring[0] the newest
    // The plain sum of the newest entries, extended as far as a window needs.
    double sum = 0.0;
    std::size_t from = 0;
    const auto plainSum = [&](std::size_t len) {
      for (std::size_t h = from; h < len; ++h) sum += ring[h];
      from = len;
      return sum;
    };
    // Running sums of every window, side by side: the newest mean enters,
    // the entry now just beyond the window leaves. The oldest entry of
    // every window, for the screening below.
    Windows out, first;
    for (std::size_t k = 0; k < kWin; ++k) {
      const auto len = static_cast<std::size_t>(window_[k]);
      out[k] = len < kLen ? ring[len] : oldest;
      first[k] = ring[len - 1];
    }
    MoveRunningSums(out.data(), mean, kUnitRoundoff, c.Sum.data(), c.Err.data(), c.Abs.data());
    // Now and then every running sum is formed afresh from its entries.
    if (resync) {
      for (std::size_t k = 0; k < kWin; ++k) {
        const auto len = static_cast<std::size_t>(window_[k]);
        c.Sum[k] = plainSum(len);
        double a = 0.0;
        for (std::size_t h = 0; h < len; ++h) a += std::fabs(ring[h]);
        c.Abs[k] = a;
        c.Err[k] = kRelSum * a;
      }
    }
    std::array<long long, kWin> open;
    ScreenWindows(first.data(), c.Sum.data(), c.Err.data(), c.Abs.data(), c.Floor.data(),
                  kRelSum, open.data());
    for (std::size_t k = 0; k < kWin; ++k) {
      if (open[k] == 0) continue;
      const auto len = static_cast<std::size_t>(window_[k]);
      const double lenD = window_len_[k];
      // The plain sum of the window (formed just now when resynchronised).
      const double winMean = (resync ? c.Sum[k] : plainSum(len)) / lenD;
      if (winMean > c.Max[k]) {
        if (dayNr < 0) dayNr = DayOfRun(timWat, timStart);
        c.Max[k] = winMean;
        c.Floor[k] = winMean * lenD * (1.0 - kRelSum);
        c.Tim[k] = timWat;
        c.DayNr[k] = dayNr;
      }
    }
  }
  stp_count_ = 0;
}

void TwaMonitor::WriteTable(std::ostream& out, int cmp, std::string_view name) const {
  const bool water = medium_ == ExposureMedium::Water;
  const PerCompound& c = cmp_[Idx(cmp)];
  if (!water) out << "\n\n";
  if (water) {
    out << "* Table: Maximum Time Weighted Averaged Exposure Concentrations substance: "
        << Name6(name) << '\n';
  } else {
    out << "* Table: Maximum Time Weighted Averaged Exposure Content substance: " << Name6(name)
        << '\n';
  }
  out << "* " << Dashes(80) << '\n';
  if (water) {
    out << "*                       Concentration        Date                 Daynr\n";
    out << "*                         " << kMu << "g.L-1  \n";
  } else {
    out << "*                         Content             Date                Daynr\n";
    out << "*                          " << kMu << "g.kg-1\n";
  }
  out << "* " << Dashes(80) << '\n';
  const auto& labels = water ? kTwaSwLabel : kTwaSedLabel;
  const auto& dashes = water ? kTwaSwDash : kTwaSedDash;
  const double factor = water ? 1000.0 : 1e9;
  for (std::size_t k = 0; k < window_.size(); ++k) {
    if (c.DayNr[k] == 0) {
      out << dashes[k] << '\n';
    } else {
      out << ValueRow(labels[k], water ? 23 : 24, c.Max[k] * factor, DayToDateStr(c.Tim[k]),
                      c.DayNr[k])
          << '\n';
    }
  }
  out << "* " << Dashes(80) << '\n';
  out << "\n\n";
}

}  // namespace fate
