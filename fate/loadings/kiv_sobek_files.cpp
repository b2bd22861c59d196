/*
 * Reads the KIV greenhouse coupling file and the SOBEK discharge file. The greenhouse file is
 * opened twice, once for hydrology (task 14) and once for substances (task 15). Opening the
 * substance copy reads the number of substances and their names, then maps each name to a compound
 * in the coupling rows. The hydrology readers convert the hourly basin discharge to m3.s-1 and
 * keep each previous value next to the current one. The substance reader turns each record into
 * greenhouse entries, but only from its second call on.
 */
#include "fate/loadings/kiv_sobek_files.h"

#include <cmath>

#include "fate/loadings/reader_support.h"
#include "fate/loadings/soil_coupling.h"
#include "lib/error.h"
#include "lib/keyword_file.h"

namespace fate {

namespace {
// The number is the fifth blank-separated item of this line: "*  Number of substances: 3" splits
// into "*", "Number", "of", "substances:", "3".
constexpr const char* kNumberKey = "*  Number of substances:";
// Basin discharge (m3 per hour) and the substance values of a record.
constexpr ValueRange kBasin{"basin discharge (m3.h-1)", 0.0, 1.0e7};
constexpr ValueRange kSubstance{"substance value", 0.0, 1.0e9};
constexpr ValueRange kHydRanges[] = {kBasin, kSubstance};
// The SOBEK discharge may be negative, so its range is symmetric around zero.
constexpr ValueRange kSobekRanges[] = {{"discharge", -1.0e6, 1.0e6}};
}

void KivSobekFiles::OpenKIVFile(int task) {
  if (task == 14) {
    hyd_.Open(ctx_.WorkDir / KivFileName(), KivFileName(), "OpenKIVFile");
    if (ctx_.Input) ctx_.Input->NoteFile(KivFileName());
    hyd_.Rewind();
    hyd_.SkipHeader();
    // Without a linked clock the first record is expected against day 0.
    hyd_.ExpectHourly(ctx_.TimStart ? ctx_.TimStart() : 0.0, true);
    return;
  }
  // Task codes other than 14 and 15 do nothing.
  if (task != 15) return;
  sub_.Open(ctx_.WorkDir / KivFileName(), KivFileName(), "OpenKIVFile");
  sub_.Rewind();
  if (!sub_.FindHeaderLine(kNumberKey)) {
    mu::FailInFile(sub_.Name(), "OpenKIVFile",
                   "Cannot find number of substances in " + sub_.Name() + " file",
                   std::string("Expected a header line beginning \"") + kNumberKey + "\"");
  }
  std::array<std::string_view, 8> items;
  std::size_t count = SplitItems(sub_.Line(), items);
  const auto n = count > 4 ? ParseNumber(items[4]) : std::nullopt;
  // The count must be a whole number from 1 to 10000, so 2.5 or 0 stop the run with the line's
  // position.
  if (!n || *n != std::floor(*n) || *n < 1 || *n > 10000) {
    mu::FailInFile(sub_.Name(), "OpenKIVFile",
                   "Cannot find number of substances in " + sub_.Name() + " file",
                   sub_.At() + ": expected a whole number of substances (1 or more) after \"" +
                       kNumberKey + "\"");
  }
  num_soil_ = static_cast<int>(*n);
  // The compounds module learns NumSoil here, before the names are matched.
  if (ctx_.SetNumSoil) ctx_.SetNumSoil(num_soil_);

  // The names: substance 1 on the next line, substances 2..n on the line after.
  std::vector<std::string> names;
  std::vector<int> lines;  // line of each name
  names.reserve(static_cast<std::size_t>(num_soil_));
  // Holds n+3 items, enough for the longer name line: three leading items plus n-1 names, which is
  // n+2.
  std::vector<std::string_view> line_items(static_cast<std::size_t>(num_soil_) + 3);
  const std::string m1 = "Names of substances in DRESKA input file ";
  // Reads the next line and takes want names after skip leading items, failing if the line is
  // missing or short. Each name keeps its line number for later messages.
  auto nameLine = [&](std::size_t skip, std::size_t want, const char* m2) {
    const bool read = sub_.ReadLine();
    const std::size_t found = read ? SplitItems(sub_.Line(), line_items) : 0;
    if (!read || found < skip + want) {
      mu::FailInFile(sub_.Name(), "OpenKIVFile", m1, m2 + sub_.Name() + " file ",
                     sub_.At() + ": expected " + std::to_string(want) +
                         " substance name(s) after " + std::to_string(skip) + " item(s)");
    }
    for (std::size_t k = 0; k < want; ++k) {
      names.push_back(NameItem(line_items[skip + k]));
      lines.push_back(sub_.LineNumber());
    }
  };
  nameLine(2, 1, "do not correspond with substance name in ");
  // With n = 3 this line needs at least 3 + 2 = 5 items.
  if (num_soil_ > 1)
    nameLine(3, static_cast<std::size_t>(num_soil_ - 1), "do not correspond with substance names in ");

  std::vector<int> cmpSoil(static_cast<std::size_t>(num_soil_), 0);
  for (int i = 1; i <= num_soil_; ++i) {
    const std::string& name = names[static_cast<std::size_t>(i - 1)];
    const int c = MatchCompound(ctx_, name, false);
    // A name that matches no compound of table compounds stops the run, citing the line the name
    // came from.
    if (c == 0) {
      mu::FailInFile(sub_.Name(), "OpenKIVFile", m1,
                     std::string(i == 1 ? "do not correspond with substance name in "
                                        : "do not correspond with substance names in ") +
                         sub_.Name() + " file ",
                     "File " + sub_.Name() + ", line " +
                         std::to_string(lines[static_cast<std::size_t>(i - 1)]) + ": substance \"" + name +
                         "\" is not a compound of table compounds");
    }
    cmpSoil[static_cast<std::size_t>(i - 1)] = c;
  }
  // Stores the compound of each row and marks every compound that has at least one row. Later
  // loops visit only the marked compounds.
  lat_.Rows.Set(std::move(cmpSoil), ctx_.NumCompounds());
  // The remaining header lines.
  sub_.SkipHeader();
  // The substance copy now sits at the first record, as the hydrology copy does after task 14.
  sub_.ExpectHourly(ctx_.TimStart ? ctx_.TimStart() : 0.0, true);
}

void KivSobekFiles::OpenSOBEKFile() {
  std::string value = ctx_.Input->RdString("FilSOBEK");
  value = std::string(Trim(value));
  sobek_name_ = value + ".s2r";
  sobek_.Open(ctx_.WorkDir / sobek_name_, sobek_name_, "OpenSOBEKFile",
              ctx_.Input->WhereRecord("FilSOBEK"));
  ctx_.Input->NoteFile(sobek_name_);
  sobek_.Rewind();
  sobek_.SkipHeader();
  sobek_.ExpectHourly(ctx_.TimStart ? ctx_.TimStart() : 0.0, true);
}

void KivSobekFiles::RdSOBEKHydRecord() {
  const RecordStatus st = sobek_.ReadRecord(true, sobek_values_, 0, kSobekRanges);
  if (st != RecordStatus::Ok) FailRecord(sobek_, "RdSOBEKHydRecord", "s2r", st, true, 1, false);
  // The old value must be saved before the new record overwrites it.
  q_sobek_old_ = q_sobek_;
  q_sobek_ = sobek_values_[0];
}

void KivSobekFiles::RdKIVHydRecord() {
  // The record's length is checked by the substance reader, which knows the
  // number of substances.
  const RecordStatus st = hyd_.ReadRecord(true, hyd_values_, -1, kHydRanges);
  if (st != RecordStatus::Ok) FailRecord(hyd_, "RdKIVHydRecord", "k2r", st, true, 2, false);
  q_grh_old_ = q_grh_;
  // Converts per hour to per second: 7200 m3.h-1 gives 2 m3.s-1.
  q_grh_ = hyd_values_[0] / 3600.0;
  if (ctx_.VvrGrh) *ctx_.VvrGrh = q_grh_;
}

void KivSobekFiles::RdKIVSubRecord() {
  // The first call only sizes the buffer and allocates the greenhouse Cur and Old containers. It
  // reads no record, so the first record is read by the second call.
  if (sub_first_) {
    values_.assign(static_cast<std::size_t>(num_soil_) + 1, 0.0);
    lat_.Grh.Cur.Alloc();
    lat_.Grh.Old.Alloc();
    sub_first_ = false;
    return;
  }
  // One basin discharge plus one value per substance.
  const std::size_t nv = static_cast<std::size_t>(num_soil_) + 1;
  if (ranges_.size() != nv) {
    ranges_.assign(nv, kSubstance);
    ranges_[0] = kBasin;
  }
  const RecordStatus st = sub_.ReadRecord(true, std::span<double>(values_.data(), nv), 0, ranges_);
  if (st != RecordStatus::Ok) FailRecord(sub_, "RdKIVSubRecord", "k2r", st, true, nv, false);
  // Without an AreaPnt callable the area is 0, so every entry is 0.
  const double area = ctx_.AreaPnt ? ctx_.AreaPnt() : 0.0;
  const int nc = ctx_.NumCompounds();
  const auto& cmpSoil = lat_.Rows.CmpSoil;
  for (int c = 1; c <= nc; ++c) {
    for (std::size_t i = 0; i < cmpSoil.size(); ++i) {
      if (cmpSoil[i] != c) continue;
      // Area times hourly value over 3600: 10000 m2 and 0.36 give 1. Every row mapped to compound
      // c is passed in turn.
      ShiftAndSet(lat_.Grh, c, area * values_[i + 1] / 3600.0, true);
    }
  }
}

}  // namespace fate
