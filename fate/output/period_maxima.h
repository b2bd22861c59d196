// Summary periods of the summary report: the largest water-layer
// concentration of every closed year, ranked at the end of the run, and the
// concentration at the target percentile.
//
// At each year closing the edition's tracker of the yearly maximum is read
// and restarted. In the FOCUS edition the year's maximum becomes one row of
// the annual-maxima table (PECswAnn_<i>.tmp). In the China, NL and KIV
// editions it enters the period table, which holds at most kMaxCompounds
// compounds and kMaxPeriods periods (a run that needs more is an input error);
// with PercentileReport the row also goes to the compound's persum file. At
// the end of the run the periods are sorted per compound, printed with their
// plotting positions (k - 0.5) / n x 100, and the period at the target
// percentile is chosen: the highest one whose plotting position, truncated,
// does not exceed the target. China interpolates between that period and the
// next, NL and KIV take its value. TargetConc (ug/L) and TargetYear are read
// afterwards by the project summary and the NL/KIV exposure tables.
#pragma once

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fate {

class PeakMonitor;
class YearlyMaxima;

class PeriodMaxima {
 public:
  static constexpr int kMaxCompounds = 10;
  static constexpr int kMaxPeriods = 100;

  // A run of this edition, with this many compounds and calendar years, is
  // checked against the size of the table (China, NL and KIV only): an
  // input error naming the limit when it does not fit.
  static void CheckSize(std::string_view edition, int numCompounds, int numYears);

  struct YearClosing {
    std::string_view Edition;
    int Year = 0;            // the year being closed
    int YearIndex = 0;       // years between the start year and this one
    int NumYearsWarmUp = 0;  // 5 in NL, else 0
    int NumCompounds = 0;
    double TimWat = 0.0, TimStart = 0.0;  // day numbers
    bool PercentileReport = false;
    YearlyMaxima* Maxima = nullptr;  // China, NL, KIV
    PeakMonitor* PecSw = nullptr;    // FOCUS
    // Writers of one line to the persum file (China, NL, KIV with
    // PercentileReport) and to the annual-maxima file (FOCUS) of compound cmp.
    std::function<void(int cmp, std::string_view line)> Persum;
    std::function<void(int cmp, std::string_view line)> PecSwAnn;
  };
  // Step 8 of the year closing.
  void CloseYear(const YearClosing& in);

  struct Tables {
    std::string_view Edition;
    bool PercentileReport = false;
    double TargetPercentile = 0.0;  // %
    double TimStart = 0.0, TimEnd = 0.0;
    std::vector<std::string> CompoundNames;  // compound 1 first
    // Copies the persum file of compound cmp (trailing blanks removed) to
    // out and deletes it.
    std::function<void(int cmp, std::ostream& out)> CopyPersum;
  };
  // End of the run: the concentration summary and the target percentiles,
  // written only with PercentileReport and more than one period.
  void WriteTables(std::ostream& out, const Tables& in);

  int PeriodCount() const { return period_count_; }
  // Compound cmp = 1..: ug/L; 0 when none was chosen.
  double TargetConc(int cmp) const;
  // The calendar year of the chosen period; 0 when none was chosen.
  int TargetYear(int cmp) const;
  // Period k = 1..PeriodCount of compound cmp (sorted after WriteTables).
  double ConMaxPrd(int cmp, int k) const { return Row(cmp).Con[static_cast<std::size_t>(k - 1)]; }
  double PctPrd(int cmp, int k) const { return Row(cmp).Pct[static_cast<std::size_t>(k - 1)]; }
  const std::string& DateMaxPrd(int cmp, int k) const {
    return Row(cmp).Date[static_cast<std::size_t>(k - 1)];
  }

  // Index 1..n of the period at the target percentile among n sorted
  // periods with plotting positions pct: the highest k with
  // int(pct(k)) <= target. When the target lies below every truncated
  // position, the first period.
  static int ChooseTargetPeriod(const std::vector<double>& pct, double target);
  // The China value: interpolation between period t and t + 1 at the
  // target; at the last period its value. A target below the position of
  // period t interpolates between t - 1 and t; below the first position it
  // gives the smallest value.
  static double InterpolateChina(const std::vector<double>& con, const std::vector<double>& pct,
                                 int t, double target);

 private:
  struct CompoundPeriods {
    std::array<double, kMaxPeriods> Con{}, Pct{};
    std::array<std::string, kMaxPeriods> Date{};
  };
  const CompoundPeriods& Row(int cmp) const { return table_[static_cast<std::size_t>(cmp - 1)]; }
  void AddPeriod(int numCompounds);

  int period_count_ = 0;
  std::vector<CompoundPeriods> table_;
  std::vector<double> target_conc_;
  std::vector<int> target_year_;
};

}  // namespace fate
