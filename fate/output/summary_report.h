// The summary report <RunId>.sum: the frame that writes it over the run.
//
// The start-up of the run writes the report's first lines; everything after
// them is written here. The substance dispatcher calls Task with
//   1 at the start of every loop step: month-end and year-end flags;
//   2 after every calculation step: water volumes, lateral-entry maxima;
//   3 after the calculation steps of a loop step: month-end rows;
//   4 right after 3: the year closing (also at the end of the simulation);
//   5 at the end of the run: water-balance and mass-balance sections;
//   6 last: the closing sections (report_sections.h).
// The first call, whatever its task, writes the header block, the substance
// properties and the loadings summary and creates the scratch files. The
// monthly and annual tables grow in scratch files in the run's folder, named
// after the run (<RunId>_balsum_1.tmp), so runs never share them; task 5
// copies them into the report and deletes them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/task.h"
#include "fate/output/report_sections.h"
#include "lib/files.h"

namespace mu {
class UnitPool;
}

namespace fate {

class RunContext;

// One scratch file of the report: created empty on a free unit of the run's
// pool, written line by line, copied into the report at the end.
class ReportScratch {
 public:
  ReportScratch() = default;
  ReportScratch(const ReportScratch&) = delete;
  ReportScratch& operator=(const ReportScratch&) = delete;
  ~ReportScratch();

  // Takes a free unit (an error "Cannot find a free file" when none is
  // left), deletes a file of that name and creates it empty.
  void Create(mu::UnitPool& units, const std::filesystem::path& file);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::filesystem::path& Path() const { return path_; }
  void WriteLine(std::string_view text);
  // Closes the file and returns its lines, each cut at 250 characters; a
  // file that cannot be read gives the lines read until then.
  std::vector<std::string> ReadBack();
  // Closes the file and deletes it; nothing happens when it was never
  // created or is already deleted.
  void CloseDelete();

 private:
  void Release();

  mu::TextFile file_;
  std::filesystem::path path_;
  mu::UnitPool* units_ = nullptr;
  int unit_ = 0;
};

// The name of a per-compound scratch file: stem, "_" and the compound number
// for 1..9, stem, the number and "_" from 10 on; without the "_" when
// underscore is false. ScratchFileName("balsum", 12, true) is "balsum12_.tmp".
std::string ScratchFileName(std::string_view stem, int iCmp, bool underscore = true);

// The year of the day that ends at water time t (a month end, a year end or
// the end of the run: t is then 00:00 of the next day). The water time is a
// sum of calculation steps and may lie a little below that midnight; the day
// just ended is the one counted all the same.
int ClosingYear(double t);

class SummaryReportFrame {
 public:
  explicit SummaryReportFrame(RunContext& run);
  ~SummaryReportFrame();
  SummaryReportFrame(const SummaryReportFrame&) = delete;
  SummaryReportFrame& operator=(const SummaryReportFrame&) = delete;

  // The report's entry (task codes above): the first-call block, then the block of the task;
  // codes outside 1..6 do nothing more.
  void Report(int task);
  void Report(Task task) { Report(static_cast<int>(task)); }

  // --- for the closing sections ---
  RunContext& Run() { return run_; }
  // <RunId>.sum.
  mu::TextFile& Sum();
  void WriteLine(std::string_view text);
  // The notice of warnings written during the run (nothing when none was).
  void WriteWarningNotice();
  // Copies the scratch file into the report, each line with its trailing
  // blanks removed, and deletes it.
  void CopyTrimmed(ReportScratch& file);
  // The year of the last closing and the years since the start year.
  int YearCur() const { return year_cur_; }
  int YearIndex() const { return year_index_; }
  // The water time at the end of the current loop step taken to the nearest
  // second: the end of a day, summed from calculation steps, lies a rounding
  // off midnight, and the trackers restarted at a year closing start there.
  double ClosingTime();
  // Per-compound scratch files (created by the first call when their
  // edition and options ask for them).
  ReportScratch& PerSum(int iCmp) { return *files_[static_cast<std::size_t>(iCmp - 1)].PerSum; }
  ReportScratch& PECswAnn(int iCmp) { return *files_[static_cast<std::size_t>(iCmp - 1)].PECswAnn; }
  ClosingState& Closing() { return closing_; }
  // The descriptive texts of the header.
  const std::string& Location() const { return location_; }
  const std::string& MeteoStation() const { return meteo_station_; }
  const std::string& SubstanceName() const { return substance_name_; }

  // --- state, for tests ---
  bool FlgMonthEnd() const { return flg_month_end_; }
  bool FlgYearEnd() const { return flg_year_end_; }
  double VolWatIni() const { return vol_wat_ini_; }

 private:
  struct CompoundFiles;
  void FirstCall();
  void WriteHeader();
  void WriteSubstanceSection();
  void CreateScratchFiles();
  void StartVolumes();
  void StepStart();
  void SubStep();
  void MonthEnd();
  void YearEnd();
  void BalanceSections();
  void ClosingSections();
  void WriteLateralEntryMaxima();
  void WriteAnnualMassBalance();
  void WriteWaterBalanceSection();
  void WriteMassBalanceSections();
  void CopyPadded(ReportScratch& file);
  void WriteLastMonthMessage();
  bool LastLoopStep();
  double WaterVolumeNow();
  std::filesystem::path ScratchPath(std::string_view name);

  RunContext& run_;
  bool first_call_ = true;
  std::string location_, meteo_station_, substance_name_;

  // Scratch files.
  struct CompoundFiles {
    CompoundFiles();
    CompoundFiles(CompoundFiles&&) noexcept;
    ~CompoundFiles();
    std::unique_ptr<ReportScratch> BalSum, BalSedSum, AnnBalSum, AnnBalSedSum, PerSum, PECswAnn;
  };
  std::vector<CompoundFiles> files_;
  ReportScratch hydsum_, annhydsum_;

  // Calendar.
  bool flg_month_end_ = false, flg_year_end_ = false;
  int year_index_ = 0, year_cur_ = 0, month_cur_ = 0;
  int date_cur_month_ = 0;

  // Water balance (m3).
  double vol_prc_month_ = 0, vol_dra_month_ = 0, vol_run_month_ = 0, vol_ups_month_ = 0,
         vol_dwn_month_ = 0;
  double vol_prc_ = 0, vol_dra_ = 0, vol_run_ = 0, vol_ups_ = 0, vol_dwn_ = 0;
  double vol_wat_ini_ = 0, vol_wat_month_start_ = 0, vol_wat_year_start_ = 0;

  // Yearly maxima of the lateral entries.
  double max_flv_lat_ent_ = 0, tim_max_flv_lat_ent_ = 0;
  std::vector<double> max_flm_lat_ent_, tim_max_flm_lat_ent_, max_con_lat_ent_,
      tim_max_con_lat_ent_, max_flm_ers_, tim_max_flm_ers_;

  // Balance terms at the previous month end and year end, per term and
  // compound (the term order of the tables).
  std::vector<std::vector<double>> ama_prv_month_, ama_prv_year_;

  ClosingState closing_;
  bool year_closed_at_end_ = false;
  // The options of the calculation sub-steps, taken on the first.
  struct LoopOptions {
    bool Known = false;
    int Sys = 0, OptFlo = 0;
    bool Przm = false, NLorKIV = false;
  };
  LoopOptions loop_;
};

}  // namespace fate
