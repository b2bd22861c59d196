/*
 * Opens and reads the coupling files named in table Soil, checking each file's header substance
 * against the compounds. OpenHydrology opens row 1 for the hydrology. ReadHydRecord keeps the
 * hydrology's records as runs of equal values. OpenSubstances opens one unit per row and marks the
 * rows that name the hydrology's file if records were already kept. ReadRowRecord serves the
 * marked rows from the kept runs, and otherwise reads, or first steps past the kept records,
 * through the row's own unit.
 */
#include "fate/loadings/soil_coupling.h"

#include <algorithm>
#include <cstring>

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

std::vector<std::string> ReadSoilTable(LoadingsContext& ctx, std::string_view routine) {
  mu::KeywordFile& in = *ctx.Input;
  const mu::KeywordFile::Record rec = in.GetRecord("Soil", 2);
  mu::KeywordFile::Cursor count = rec.After;
  const int n = in.CountRecord(count, "Soil");
  if (n < 1) {
    mu::FailInFile(in.FileName().string(), std::string(routine), "Table Soil has no rows",
                   "One coupling file per row is needed with this loading option",
                   in.Where(rec.LineNumber));
  }
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(n));
  mu::KeywordFile::Cursor cur = rec.After;
  for (int i = 1; i <= n; ++i) {
    const std::string* line = cur.ReadLine();
    if (line == nullptr) {
      mu::FailInFile(in.FileName().string(), std::string(routine),
                     "Fatal while reading table Soil substances", "Last row read is " + I2(i - 1));
    }
    // Only trailing blanks and tabs are cut here, and names longer than 250 characters are
    // truncated; leading blanks stay and are trimmed by the callers.
    std::string name(mu::TrimRight(*line, " \t"));
    if (name.size() > 250) name.resize(250);
    if (Trim(name).empty()) {
      mu::FailInFile(in.FileName().string(), std::string(routine),
                     "Fatal while reading table Soil substances",
                     "Row " + I2(i) + " holds no file name",
                     in.Where(cur.LineNumber()));
    }
    names.push_back(std::move(name));
  }
  return names;
}

// Names are compared trimmed and case-sensitive; compounds count from 1, so 0 means no match, and
// with lastMatch a later compound of the same name wins.
int MatchCompound(const LoadingsContext& ctx, std::string_view name, bool lastMatch) {
  const std::string_view want = Trim(name);
  int match = 0;
  for (int k = 1; k <= ctx.NumCompounds(); ++k) {
    const std::string cmp = ctx.CompoundName(k);
    if (Trim(cmp) == want) {
      match = k;
      if (!lastMatch) break;
    }
  }
  return match;
}

void FailCompoundName(const LoadingsContext&, const CouplingFile& file, std::string_view routine,
                      std::string_view m1, std::string_view m2, std::string_view name,
                      std::string_view keyLine, bool found) {
  std::string m3 = found ? file.At() + ": substance \"" + std::string(Trim(name)) +
                               "\" is not a compound of table compounds"
                         : "File " + file.Name() + ": the header has no line beginning \"" +
                               std::string(keyLine) + "\"";
  mu::FailInFile(file.Name(), std::string(routine), std::string(m1),
                 std::string(m2) + file.Name() + " file ", m3);
}

std::pair<std::filesystem::path, std::string> SoilCouplingFiles::FirstFile() {
  const std::vector<std::string> names = ReadSoilTable(ctx_, kind_.Routine);
  // A table without rows already failed in ReadSoilTable, so front() has a row here.
  std::string name = std::string(Trim(names.front()));
  return {ctx_.WorkDir / name, name};
}

void SoilCouplingFiles::OpenHydrology() {
  auto [path, name] = FirstFile();
  hyd_.Open(path, name, kind_.Routine, ctx_.Input->WhereRecord("Soil"));
  ctx_.Input->NoteFile(name);
  hyd_.Rewind();
  hyd_.SkipHeader();
  hyd_.ExpectHourly(ctx_.TimStart ? ctx_.TimStart() : 0.0, false);
  // Reopening restarts the kept records, since they describe this file from its first record.
  kept_.clear();
  kept_runs_.clear();
  kept_width_ = 0;
  kept_run_ = 0;
  kept_records_ = 0;
}

// Room for the hourly records of the run's period at once (memory that is
// only used as far as the runs of records fill it), so that the kept records
// do not grow by copies.
void SoilCouplingFiles::ReserveKept(std::size_t perRecord) {
  if (!ctx_.TimStart || !ctx_.TimEnd || perRecord == 0) return;
  // Times are in days: a span of 365 days gives 8760 hours, room for 8762 records, 43810 values at
  // five per record.
  const double hours = (ctx_.TimEnd() - ctx_.TimStart()) * 24.0;
  if (!(hours > 0.0)) return;
  const double records = std::min(hours + 2.0, static_cast<double>(kMaxKeptValues / perRecord));
  kept_.reserve(static_cast<std::size_t>(records) * perRecord);
}

const double* SoilCouplingFiles::KeptValues(std::size_t record) {
  // The records are taken one after the other: the run of the record before
  // or the next one holds it.
  const auto holds = [&](std::size_t run) {
    return run < kept_runs_.size() && kept_runs_[run].First <= record &&
           (run + 1 == kept_runs_.size() || record < kept_runs_[run + 1].First);
  };
  if (!holds(kept_run_)) {
    if (holds(kept_run_ + 1)) {
      ++kept_run_;
    } else {
      // upper_bound finds the first run starting after record, and the run before it holds it:
      // with runs starting at 0, 3 and 10, record 5 gives index 2 minus 1, run 1. The first run
      // starts at record 0, so the index never drops below 0.
      const auto after = std::upper_bound(
          kept_runs_.begin(), kept_runs_.end(), record,
          [](std::size_t r, const KeptRun& run) { return r < run.First; });
      kept_run_ = static_cast<std::size_t>(after - kept_runs_.begin()) - 1;
    }
  }
  return kept_.data() + kept_runs_[kept_run_].At;
}

void SoilCouplingFiles::ReadHydRecord(std::span<double> values, std::string_view routine) {
  const RecordStatus st = hyd_.ReadRecord(false, values, 0, kind_.RangeList());
  if (st != RecordStatus::Ok)
    FailRecord(hyd_, routine, kind_.RecordKind, st, false, values.size(), true);
  // The first record is read twice (at the start and at the first step).
  const bool next = hyd_.RecordNumber() == static_cast<int>(kept_records_) + 1;
  // Only the record just after those kept is taken, so the repeated first record and any record
  // after keeping stopped are passed over; a record of another width is not kept either.
  if (!next || (kept_records_ > 0 && values.size() != kept_width_)) return;
  // The same bits as the record before: it goes on the run.
  if (kept_records_ > 0 && std::memcmp(values.data(), kept_.data() + kept_runs_.back().At,
                                       values.size_bytes()) == 0) {
    ++kept_records_;
    return;
  }
  // At the cap kept_records_ stays, so every later record fails the test above and rows read on
  // through their own units.
  if (kept_.size() + values.size() > kMaxKeptValues) return;
  if (kept_records_ == 0) {
    kept_width_ = values.size();
    ReserveKept(values.size());
  }
  kept_runs_.push_back({kept_records_, kept_.size()});
  kept_.insert(kept_.end(), values.begin(), values.end());
  ++kept_records_;
}

void SoilCouplingFiles::ReadRowRecord(std::size_t i, std::span<double> values,
                                      std::string_view routine) {
  Row& row = rows_[i];
  const auto step = static_cast<std::size_t>(row_records_);
  // A kept record is copied only for the row naming the hydrology's file; the width check ensures
  // the run holds values.size() numbers.
  if (row.HydrologyFile && step < kept_records_ && values.size() == kept_width_) {
    std::copy_n(KeptValues(step), values.size(), values.begin());
    return;
  }
  // Past the kept records the row's own unit reads on, from the records
  // that were taken from the hydrology's.
  CouplingFile& f = *row.File;
  // RecordsRead catches up to the step: at step 100 a fresh unit reads records 1 to 101, leaving
  // the record of index 100 in values.
  while (row.RecordsRead <= row_records_) {
    const RecordStatus st = f.ReadRecord(false, values, 0, kind_.RangeList());
    if (st != RecordStatus::Ok)
      FailRecord(f, routine, kind_.RecordKind, st, false, values.size(), true);
    ++row.RecordsRead;
  }
}

std::vector<int> SoilCouplingFiles::OpenSubstances() {
  const std::vector<std::string> names = ReadSoilTable(ctx_, kind_.Routine);
  const int n = static_cast<int>(names.size());
  if (ctx_.SetNumSoil) ctx_.SetNumSoil(n);
  rows_.clear();
  row_records_ = 0;
  std::vector<int> cmpSoil(static_cast<std::size_t>(n), 0);
  for (int i = 1; i <= n; ++i) {
    const std::string name(Trim(names[static_cast<std::size_t>(i - 1)]));
    auto file = std::make_unique<CouplingFile>();
    file->Open(ctx_.WorkDir / name, name, kind_.Routine);
    file->Rewind();
    // The substance is item NameItem of the key line; a header without that line gives compound 0
    // and ends the run.
    const bool found = file->FindHeaderLine(kind_.KeyLine);
    std::array<std::string_view, 16> items;
    const std::size_t count = SplitItems(file->Line(), items);
    const std::string substance =
        found && count > kind_.NameItem ? NameItem(items[kind_.NameItem]) : std::string();
    const int k = found ? MatchCompound(ctx_, substance, true) : 0;
    if (k == 0) {
      FailCompoundName(ctx_, *file, kind_.Routine, "Names of compound in DRESKA input file ",
                       "do not correspond with compound name in ", substance, kind_.KeyLine,
                       found);
    }
    cmpSoil[static_cast<std::size_t>(i - 1)] = k;
    file->Rewind();
    file->SkipHeader();
    file->ExpectHourly(ctx_.TimStart ? ctx_.TimStart() : 0.0, false);
    // Sharing needs OpenHydrology and at least one ReadHydRecord before OpenSubstances; otherwise
    // every row reads through its own unit.
    const bool hydrologyFile = kept_records_ > 0 && name == hyd_.Name();
    rows_.push_back({std::move(file), hydrologyFile, 0});
  }
  return cmpSoil;
}

}  // namespace fate
