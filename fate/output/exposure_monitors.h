// Exposure monitors of the FOCUS edition at the downstream end of the water
// body: peak concentrations and maximum time-weighted averages.
//
// PeakMonitor follows one watched quantity per compound (the dissolved
// concentration in the water layer of the last segment, g.m-3, or the total
// content of the sediment target layer under it, g.g-1) once per loop step:
// its global maximum with its time, and the values 1, 2, 4, ... 100 days
// after that maximum (captured when the water-module time equals the time of
// the maximum plus N days; a new maximum clears them). The water monitor also
// keeps the maximum of the current year for the annual-maxima table.
//
// TwaMonitor keeps the loop-step means of the watched quantity over the last
// 100 days (each the plain mean of the calculation sub-steps of its loop
// step) and the largest mean over windows of the newest 1, 2, 4, ... 100 days:
// a window of N days holds N days of loop steps whatever the loop step (24 N
// hourly entries, N daily ones). A window counts only when its oldest entry is
// above 0, that is when it lies wholly after the first arrival of substance.
//
// Both write their tables to a stream; the output module gives them the
// scratch files of the compounds, which the summary report copies.
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fate {

enum class ExposureMedium { Water, Sediment };

// The days after the maximum and the window labels, in table order.
inline constexpr std::array<int, 10> kExposureDays = {1, 2, 4, 7, 14, 21, 28, 42, 50, 100};

class PeakMonitor {
 public:
  explicit PeakMonitor(ExposureMedium medium) : medium_(medium) {}

  // First call: numCmp compounds, everything 0, the times of the maxima at
  // timWat.
  void Start(int numCmp, double timWat);
  bool Started() const { return started_; }

  // One loop step: t the water-module time at its end, v(i - 1) the watched
  // value of compound i.
  void Update(double t, std::span<const double> v);

  // Compound cmp = 1..numCmp.
  double Max(int cmp) const { return max_[Idx(cmp)]; }
  double TimMax(int cmp) const { return tim_max_[Idx(cmp)]; }
  // Value k (0..9) of kExposureDays after the maximum; 0 until captured.
  double After(int cmp, int k) const { return after_[Idx(cmp)][static_cast<std::size_t>(k)]; }
  // The maximum of the current year and its time (water only); the summary
  // report reads and restarts it at every year end.
  double AnnMax(int cmp) const { return ann_max_[Idx(cmp)]; }
  double TimAnnMax(int cmp) const { return tim_ann_max_[Idx(cmp)]; }
  void RestartAnnMax(int cmp, double t);

  struct Place {
    double XStart = 0.0, XEnd = 0.0;  // m, the last segment
    double ThiTgtCm = 0.0;            // cm, the sediment target layer
  };
  // The explanatory head, written to the file of compound 1 only.
  void WriteFileHead(std::ostream& out, const Place& place) const;
  // Two empty lines and the head of the compound's PEC table.
  void WriteTableHead(std::ostream& out, std::string_view compoundName) const;

  struct TableInputs {
    double TimStart = 0.0, TimEnd = 0.0;  // day numbers
    std::string TimEndWord;               // the TimEnd record's value as typed
    // Water: the total concentration (g.m-3) with the sorbed substance of
    // the suspended solids, of a dissolved concentration c of compound cmp.
    std::function<double(int cmp, double c)> TotalOf;
  };
  // The PEC table of compound cmp (end of the run).
  void WriteTable(std::ostream& out, int cmp, const TableInputs& in) const;

 private:
  std::size_t Idx(int cmp) const { return static_cast<std::size_t>(cmp - 1); }
  double Factor() const { return medium_ == ExposureMedium::Water ? 1000.0 : 1e9; }

  ExposureMedium medium_;
  bool started_ = false;
  std::vector<double> max_, tim_max_, ann_max_, tim_ann_max_;
  std::vector<std::array<double, 10>> after_;
};

class TwaMonitor {
 public:
  explicit TwaMonitor(ExposureMedium medium) : medium_(medium) {}

  // numCmp compounds; stepDays the loop step of the run (d).
  void Start(int numCmp, double stepDays = 1.0 / 24.0);
  bool Started() const { return started_; }
  // Loop steps in window k = 0..9 (the window of kExposureDays[k] days).
  int Window(int k) const { return window_[static_cast<std::size_t>(k)]; }
  // After a calculation sub-step: v(i - 1) the watched value of compound i.
  void Accumulate(std::span<const double> v);
  // The same with the value of compound i at v[(i - 1) x stride], for every
  // compound of Start (one segment of a compound-major container).
  void Accumulate(const double* v, std::size_t stride) {
    ++stp_count_;
    for (PerCompound& c : cmp_) {
      c.StpSum += *v;
      v += stride;
    }
  }
  // At the end of a loop step: closes its mean and evaluates the windows.
  // timWat is the end of the loop step, timStart the start of the run.
  void CloseStep(double timWat, double timStart);

  // Window k = 0..9 of compound cmp: the largest mean (0 before one), the
  // time its window ended and its day of the run (0: none stored).
  double Max(int cmp, int k) const { return cmp_[Idx(cmp)].Max[static_cast<std::size_t>(k)]; }
  double TimMax(int cmp, int k) const { return cmp_[Idx(cmp)].Tim[static_cast<std::size_t>(k)]; }
  int DayNr(int cmp, int k) const { return cmp_[Idx(cmp)].DayNr[static_cast<std::size_t>(k)]; }

  // The TWA table of compound cmp, appended to the compound's PEC file.
  void WriteTable(std::ostream& out, int cmp, std::string_view compoundName) const;

 private:
  std::size_t Idx(int cmp) const { return static_cast<std::size_t>(cmp - 1); }
  struct PerCompound {
    // The last ring_ means, newest first from Buf[Head]; every entry is held
    // twice (at i and i + ring_), so that they lie contiguous from Head on.
    std::vector<double> Buf;
    std::size_t Head = 0;
    // Per window: running sum of its entries and of their magnitudes, and a
    // bound on the rounding the running sum has gathered.
    std::array<double, 10> Sum{}, Abs{}, Err{};
    double StpSum = 0.0;
    std::array<double, 10> Max{}, Tim{};
    // Per window: the sum below which its running sum, raised by its
    // rounding bounds, cannot hold a new maximum (Max x its length, lowered
    // by the relative rounding bound), formed when Max changes.
    std::array<double, 10> Floor{};
    std::array<int, 10> DayNr{};
  };

  ExposureMedium medium_;
  bool started_ = false;
  static constexpr double kUnitRoundoff = 0x1p-53;
  std::array<int, 10> window_{};  // loop steps per window
  std::array<double, 10> window_len_{};  // the same as numbers
  double rel_sum_ = 0.0;  // relative rounding bound of a window's sums (Start)
  std::size_t ring_ = 0;         // loop steps kept: the longest window
  int stp_count_ = 0;
  int since_resync_ = 0;  // loop steps since the running sums were recomputed
  std::vector<PerCompound> cmp_;
};

// The first 6 characters of a compound name (the exposure tables' form).
std::string_view Name6(std::string_view name);
// A value for the exposure tables: NumberToTextSig trimmed, right-aligned in
// `width` characters.
std::string SigField(double x, int width);
// Day of the run of time t, the day of timStart being day 1 (a time at
// midnight belongs to the day that begins then).
int DayOfRun(double t, double timStart);

}  // namespace fate
