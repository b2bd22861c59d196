/*
 * Reads drain-flux coupling files named after the run id with a number and the e2w extension. File
 * 1 feeds the hydrology. Files 1 to the substance count from file 1's header each feed one matched
 * compound. OpenGRULFFile selects its work by task code: 11 prepares the hydrology file, 13 reads
 * and matches the substance files, and 12 rewinds them. Both record readers share the buffer
 * values_. Each call reads one record and sets the drainage rate; the substance reader also sets
 * each compound's drain flux. In China mode a single file carries q1 and one concentration per
 * compound.
 */
#include "fate/loadings/grulf_file.h"

#include <array>
#include <cmath>

#include "fate/loadings/reader_support.h"
#include "fate/loadings/soil_coupling.h"
#include "lib/error.h"
#include "lib/keyword_file.h"

namespace fate {

namespace {
constexpr const char* kNumberKey = "*  Number of substances:";
constexpr const char* kNameKey = "* Drain flux and concentration data for substance";
// Daily water fluxes are divided by this to give per-second rates; a record flux sum of 8.64 gives
// 1e-4.
constexpr double kPerDay = 86400.0;
constexpr double kConFluxFactor = 0.011574074074074073;  // 1/86.4

// Water fluxes per day and concentrations of a record.
constexpr ValueRange kWater{"water flux (per day)", 0.0, 100.0};
constexpr ValueRange kConcentration{"concentration", 0.0, 1.0e6};
// A six-value record holds three water fluxes (v[0..2]) followed by their three concentrations
// (v[3..5]).
constexpr ValueRange kRanges[] = {kWater, kWater, kWater, kConcentration, kConcentration,
                                  kConcentration};

// Ranges of the first n values of a record: China q1 then concentrations.
std::vector<ValueRange> RangesOf(bool china, std::size_t n) {
  std::vector<ValueRange> r;
  for (std::size_t k = 0; k < n; ++k) {
    // Example: China with n 3 gives water, concentration, concentration. Otherwise index k is
    // capped at 5, so values past the sixth get the concentration range.
    if (china) r.push_back(k == 0 ? kWater : kConcentration);
    else r.push_back(kRanges[std::min<std::size_t>(k, 5)]);
  }
  return r;
}
}  // namespace

std::string GrulfFiles::FileName(int n) const {
  // Example: run id r and n 2 give r_2.e2w.
  return ctx_.RunId() + "_" + std::to_string(n) + ".e2w";
}

void GrulfFiles::OpenGRULFFile(int task) {
  switch (task) {
    // Task 11 prepares the hydrology file, which is always file 1.
    case 11:
      hyd_.Open(FilePath(1), FileName(1), "OpenGRULFFile");
      if (ctx_.Input) ctx_.Input->NoteFile(FileName(1));
      hyd_.Rewind();
      hyd_.SkipHeader();
      hyd_.ExpectHourly(ctx_.TimStart ? ctx_.TimStart() : 0.0, true);
      break;
    case 13:
      CheckSubstances();
      break;
    // Task 12 first matches the substance files if that has not happened yet. It then places each
    // file past its header. Task codes other than 11, 12 and 13 do nothing.
    case 12:
      if (files_.empty()) CheckSubstances();
      for (auto& f : files_) {
        f->Rewind();
        f->SkipHeader();
        f->ExpectHourly(ctx_.TimStart ? ctx_.TimStart() : 0.0, true);
      }
      break;
    default:
      break;
  }
}

void GrulfFiles::CheckSubstances() {
  // The number of substances, from the header of file 1.
  CouplingFile first;
  first.Open(FilePath(1), FileName(1), "OpenGRULFFile");
  if (!first.FindHeaderLine(kNumberKey)) {
    mu::FailInFile(first.Name(), "OpenGRULFFile",
                   "Cannot find number of substances in " + first.Name() + " file",
                   std::string("Expected a header line beginning \"") + kNumberKey + "\"");
  }
  std::array<std::string_view, 8> items;
  const std::size_t count = SplitItems(first.Line(), items);
  // The count is item 4 (0-based) of the header line; it must be a whole number from 1 to
  // kMaxGrulfFiles.
  const auto n = count > 4 ? ParseNumber(items[4]) : std::nullopt;
  if (!n || *n != std::floor(*n) || *n < 1 || *n > kMaxGrulfFiles) {
    mu::FailInFile(first.Name(), "OpenGRULFFile",
                   "Cannot find number of substances in " + first.Name() + " file",
                   first.At() + ": expected a whole number of substances from 1 to " +
                       std::to_string(kMaxGrulfFiles) + " after \"" + kNumberKey + "\"");
  }
  const int numSoil = static_cast<int>(*n);
  first.Close();
  if (ctx_.SetNumSoil) ctx_.SetNumSoil(numSoil);

  // Any earlier files are dropped, so repeating task 13 rebuilds the list instead of appending to
  // it.
  files_.clear();
  std::vector<int> cmpSoil(static_cast<std::size_t>(numSoil), 0);
  for (int k = 1; k <= numSoil; ++k) {
    auto f = std::make_unique<CouplingFile>();
    f->Open(FilePath(k), FileName(k), "OpenGRULFFile");
    const bool found = f->FindHeaderLine(kNameKey);
    std::array<std::string_view, 16> words;
    const std::size_t nw = SplitItems(f->Line(), words);
    // The compound name is word 8 of the header line. A missing line or a short line gives an
    // empty name, which MatchCompound is then never asked about (c stays 0), so the run fails.
    const std::string name = found && nw > 8 ? NameItem(words[8]) : std::string();
    const int c = found ? MatchCompound(ctx_, name, true) : 0;
    if (c == 0) {
      FailCompoundName(ctx_, *f, "OpenGRULFFile", "Names of compound in DRESKA input file ",
                       "do not correspond with compound name in ", name, kNameKey, found);
    }
    cmpSoil[static_cast<std::size_t>(k - 1)] = c;
    // The file is rewound so task 12 can skip its header from the top.
    f->Rewind();
    files_.push_back(std::move(f));
  }
  // cmpSoil maps file position to compound number, which the substance reader uses to choose the
  // files to read.
  lat_.Rows.Set(std::move(cmpSoil), ctx_.NumCompounds());
}

void GrulfFiles::RdGRULFHydRecord() {
  const std::size_t nv = China() ? 2 : 6;
  // The first call zeroes both drainage arrays and sizes values_ to at least nv. The buffer may
  // already be larger because the substance reader shares it.
  if (hyd_first_) {
    SetSegments(ctx_, ctx_.VvrLiqDra, 0.0);
    SetSegments(ctx_, ctx_.VvrLiqDraPrv, 0.0);
    values_.assign(std::max<std::size_t>(nv, values_.size()), 0.0);
    hyd_first_ = false;
  }
  std::span<double> v(values_.data(), nv);
  // The ranges are rebuilt only when the record length changes.
  if (hyd_ranges_.size() != nv) hyd_ranges_ = RangesOf(China(), nv);
  // A China record holds one concentration per compound, which a run of
  // the hydrology alone does not know: its length is checked by the
  // substance reader.
  const int numItems = China() ? -1 : 6;
  const RecordStatus st = hyd_.ReadRecord(true, v, numItems, hyd_ranges_);
  if (st != RecordStatus::Ok) FailRecord(hyd_, "RdGRULFHydRecord", "hyd", st, true, nv, false);
  // Outside China the drainage rate is the sum of the three fluxes.
  const double q = China() ? v[0] : v[0] + v[1] + v[2];
  SetSegments(ctx_, ctx_.VvrLiqDra, q / kPerDay);
}

void GrulfFiles::RdGRULFSubRecord() {
  const int nc = ctx_.NumCompounds();
  // The first call only allocates and sizes the buffers and reads no record. The record for that
  // step is read on the next call.
  if (sub_first_) {
    for (SegCompoundVal* c : {&lat_.Dra.Cur, &lat_.Dra.Old, &lat_.Rnf.Cur}) c->Alloc();
    s1_.assign(static_cast<std::size_t>(nc), 0.0);
    s2_.assign(static_cast<std::size_t>(nc), 0.0);
    s3_.assign(static_cast<std::size_t>(nc), 0.0);
    const std::size_t nv = China() ? 1 + static_cast<std::size_t>(nc) : 6;
    if (values_.size() < nv) values_.assign(nv, 0.0);
    sub_first_ = false;
    return;
  }
  if (files_.empty()) OpenGRULFFile(12);
  double q1 = 0.0, q2 = 0.0, q3 = 0.0;
  if (China()) {
    const std::size_t nv = 1 + static_cast<std::size_t>(nc);
    std::span<double> v(values_.data(), nv);
    CouplingFile& f = *files_.front();
    if (sub_ranges_.size() != nv) sub_ranges_ = RangesOf(true, nv);
    // China files may carry the columns of the other editions after the
    // concentrations; those are not read.
    const RecordStatus st = f.ReadRecord(true, v, -1, sub_ranges_);
    if (st != RecordStatus::Ok) FailRecord(f, "RdGRULFSubRecord", "e2w", st, true, nv, false);
    q1 = v[0];
    // s2_ and s3_ stay 0 here and q2 and q3 stay 0, so a China flux is s1 times q1 alone.
    for (int c = 1; c <= nc; ++c) s1_[static_cast<std::size_t>(c - 1)] = v[static_cast<std::size_t>(c)];
  } else {
    std::span<double> v(values_.data(), 6);
    const auto& cmpSoil = lat_.Rows.CmpSoil;
    // Each compound reads every file mapped to it, in file order. If two files map to the same
    // compound, the later file's concentrations replace the earlier ones.
    for (int c = 1; c <= nc; ++c) {
      for (std::size_t i = 0; i < cmpSoil.size(); ++i) {
        if (cmpSoil[i] != c) continue;
        CouplingFile& f = *files_[i];
        const RecordStatus st = f.ReadRecord(true, v, 0, kRanges);
        if (st != RecordStatus::Ok) FailRecord(f, "RdGRULFSubRecord", "e2w", st, true, 6, false);
        s1_[static_cast<std::size_t>(c - 1)] = v[3];
        s2_[static_cast<std::size_t>(c - 1)] = v[4];
        s3_[static_cast<std::size_t>(c - 1)] = v[5];
      }
    }
    // The water fluxes are those of the last file read.
    q1 = v[0];
    q2 = v[1];
    q3 = v[2];
  }
  SetSegments(ctx_, ctx_.VvrLiqDra, (q1 + q2 + q3) / kPerDay);
  for (int c = 1; c <= nc; ++c) {
    // Compounds without a matching file get no new drain flux.
    if (!lat_.Rows.Has(c)) continue;
    const std::size_t k = static_cast<std::size_t>(c - 1);
    // Each concentration is weighted by its own water flux. Example: s1 2, q1 8.64 and the others
    // 0 give 17.28 times kConFluxFactor, which is 0.2.
    const double flm = (s1_[k] * q1 + s2_[k] * q2 + s3_[k] * q3) * kConFluxFactor;
    ShiftAndSet(lat_.Dra, c, flm);
  }
}

}  // namespace fate
