// The coupling files named in input table Soil (PRZM .p2q and MACRO .m2z
// files): one file per row, the whole text of a row (without trailing
// blanks) being the file's name, and the compound check of a file's header.
//
//   table Soil
//   parent.p2q
//   metab.p2q
//   end_table
//
// The substance a file belongs to is named on a key line of its header and
// matched against the compound names (exact, case-sensitive, surrounding
// blanks ignored); the match gives the compound of the row, CmpSoil(i).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fate/loadings/coupling_file.h"
#include "fate/loadings/loadings_context.h"

namespace fate {

// The rows of table Soil (file names). Errors of routine `routine`: a
// missing table or end_table line (the record search), a table without rows.
std::vector<std::string> ReadSoilTable(LoadingsContext& ctx, std::string_view routine);

// Compound of a substance name: the last (lastMatch) or first compound whose
// name equals it, 0 when none.
int MatchCompound(const LoadingsContext& ctx, std::string_view name, bool lastMatch);

// Ends the run for a header substance that no compound has. keyLine tells
// which header line names the substance; found is false when the header has
// no such line.
[[noreturn]] void FailCompoundName(const LoadingsContext& ctx, const CouplingFile& file,
                                   std::string_view routine, std::string_view m1,
                                   std::string_view m2, std::string_view name,
                                   std::string_view keyLine, bool found);

// How the files of one kind name their substance and what a record holds.
struct SoilCouplingKind {
  const char* Routine;    // "OpenPRZMFile"
  const char* RecordKind; // "p2q"
  const char* KeyLine;    // "*  Chemical:"
  std::size_t NameItem;   // 0-based list-directed item holding the name
  std::size_t NumValues;  // numbers after the date word
  const ValueRange* Ranges = nullptr;  // NumValues ranges, one per number
  std::span<const ValueRange> RangeList() const {
    return Ranges ? std::span<const ValueRange>(Ranges, NumValues) : std::span<const ValueRange>();
  }
};

// The files of table Soil opened for the substances, one unit per row.
class SoilCouplingFiles {
 public:
  SoilCouplingFiles(LoadingsContext& ctx, const SoilCouplingKind& kind) : ctx_(ctx), kind_(kind) {}

  // Hydrology task: opens the file of row 1 (status old) on its own unit and
  // positions it on the first record.
  void OpenHydrology();
  // Substance task: sets NumSoil, opens every row's file, checks its
  // substance against the compounds and positions it on its first record.
  // Returns CmpSoil (one compound per row).
  std::vector<int> OpenSubstances();

  CouplingFile& HydFile() { return hyd_; }
  // Reads the next record of the hydrology file into values; a record that
  // cannot be read is an error of `routine`. The records read are kept for
  // the substance loop (up to kMaxKeptValues values).
  void ReadHydRecord(std::span<double> values, std::string_view routine);
  // Reads the next record of every row's file into values, compound after
  // compound and the rows of a compound in table order; a record that cannot
  // be read is an error of `routine`. store(c) takes the values of each row
  // of compound c as soon as they are read.
  template <class Store>
  void ReadRowRecords(const std::vector<int>& cmpSoil, std::span<double> values,
                      std::string_view routine, Store store) {
    for (int c = 1; c <= ctx_.NumCompounds(); ++c) {
      for (std::size_t i = 0; i < cmpSoil.size(); ++i) {
        if (cmpSoil[i] != c) continue;
        ReadRowRecord(i, values, routine);
        store(c);
      }
    }
    ++row_records_;
  }
  int NumRows() const { return static_cast<int>(rows_.size()); }
  static constexpr std::size_t kMaxKeptValues = std::size_t{8} << 20;
  // Path and name of the file of row 1 (the header that lists the
  // applications).
  std::pair<std::filesystem::path, std::string> FirstFile();
  void CloseHydrology() { hyd_.Close(); }

 private:
  struct Row {
    std::unique_ptr<CouplingFile> File;
    bool HydrologyFile = false;  // the file the hydrology read
    long RecordsRead = 0;        // through File
  };
  // The record of the current step (row_records_) of row i into values.
  void ReadRowRecord(std::size_t i, std::span<double> values, std::string_view routine);

  LoadingsContext& ctx_;
  SoilCouplingKind kind_;
  CouplingFile hyd_;
  void ReserveKept(std::size_t perRecord);
  // The values of kept record `record` (below kept_records_).
  const double* KeptValues(std::size_t record);
  // The records that the hydrology read from hyd_, one after the other: the
  // substance loop reads the same file (row 1) for the same hours and takes
  // them from here. All have passed the checks of a record. Most hours of a
  // long run bring no runoff or drainage: records of the same values as the
  // one before form a run and are kept once, with the first record of the
  // run.
  struct KeptRun {
    std::size_t First;  // the first record of the run (0-based)
    std::size_t At;     // where its values begin in kept_
  };
  std::vector<double> kept_;  // kept_width_ values per run
  std::vector<KeptRun> kept_runs_;
  std::size_t kept_width_ = 0;
  std::size_t kept_run_ = 0;  // the run of the record taken last
  std::size_t kept_records_ = 0;
  std::vector<Row> rows_;
  long row_records_ = 0;  // records read per row so far
};

}  // namespace fate
