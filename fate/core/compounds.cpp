/*
 * Reads input table compounds into the run's list of compound names, and reads per-compound values
 * from records named after each compound. ReadCompoundLines parses and checks the table.
 * GetCompoundList stores the names and sets NumCompounds in the run's dimensions, which every
 * CompoundVal bound to them uses at its next Alloc. So GetCompoundList must run before any
 * per-compound read such as MolMas.
 */
#include "fate/core/compounds.h"

#include "fate/core/run_context.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/text.h"

namespace fate {

std::vector<CompoundLine> ReadCompoundLines(mu::KeywordFile& in) {
  auto rec = in.GetRecord("compounds", 2);
  auto counter = rec.After;
  // CountRecord gets its own copy of the position, so cursor still starts at the line after the
  // table line.
  const int count = in.CountRecord(counter, "compounds");
  auto cursor = rec.After;
  std::vector<CompoundLine> lines;
  for (int i = 1; i <= count; ++i) {
    const std::string* line = cursor.ReadLine();
    if (!line)
      mu::Fail("GetCompoundList", "Fatal while reading compounds table",
               "The error occurred near line " + mu::Fmt("(i2)", {i}));
    if (line->empty() || (*line)[0] == '*' || mu::Trim(*line, " \t").empty()) continue;
    const auto words = in.GetWords(*line);
    if (words.size() > 1)
      mu::Fail("GetCompoundList", "A compound name must be one word",
               "Found \"" + std::string(mu::Trim(*line, " \t")) + "\" in " +
                   in.Where(cursor.LineNumber()));
    // Only the first 32 characters are kept and trailing blanks and tabs are dropped; leading
    // blanks stay, which is why comparisons and record names trim again.
    std::string name = line->substr(0, 32);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    // A compound listed twice would share its records (named after it) and
    // its coupling-file rows with the other entry.
    for (const auto& earlier : lines) {
      if (mu::Trim(earlier.Name, " \t") == mu::Trim(name, " \t"))
        mu::FailInFile(in.FileName().string(), "GetCompoundList",
                       "Compound " + std::string(mu::Trim(name, " \t")) +
                           " is listed twice in table compounds",
                       "First in " + in.Where(earlier.LineNumber) + ", again in " +
                           in.Where(cursor.LineNumber()));
    }
    lines.push_back({name, cursor.LineNumber()});
  }
  return lines;
}

// Parses the whole table again, so it fails on the same input errors as GetCompoundList.
int CountCompounds(mu::KeywordFile& in) { return static_cast<int>(ReadCompoundLines(in).size()); }

CompoundList::CompoundList(RunContext& run) : run_(run) { MolMas_.Bind(run.Dims()); }

void CompoundList::GetCompoundList() {
  run_.LogDashes();
  const auto lines = ReadCompoundLines(run_.Input());
  names_.clear();
  for (const auto& l : lines) names_.push_back(l.Name);
  initialised_ = true;
  // Must be set before any CompoundVal bound to these dimensions allocates, since Alloc takes its
  // size from NumCompounds.
  run_.Dims().NumCompounds = NumCompounds();
  for (int i = 1; i <= NumCompounds(); ++i) {
    std::string padded = CompoundName(i);
    padded.resize(32, ' ');
    run_.Log(mu::Fmt("(a,i3,1x,a)", {"Compound ", i, padded}));
  }
}

// Only trailing spaces of the quantity name are dropped: "MolMas" and compound " Parent" give
// "MolMas_Parent", and a result over 32 characters loses its end.
std::string CompoundList::RecordName(std::string_view name, int iCmp) const {
  std::string n(name);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  std::string r = n + "_" + std::string(mu::Trim(CompoundName(iCmp), " \t"));
  if (r.size() > 32) r.resize(32);
  return r;
}

void CompoundList::RdCompoundVal(CompoundVal& c, std::string_view name, std::string_view unit,
                                 std::optional<double> min, std::optional<double> max,
                                 const std::vector<bool>* selection) {
  c.Bind(run_.Dims());
  // Alloc zeroes every entry first, so compounds skipped by the selection keep 0; selection needs
  // at least NumCompounds entries.
  AllocCompoundVal(c);
  run_.LogDashes();
  for (int i = 1; i <= NumCompounds(); ++i) {
    if (selection && !(*selection)[static_cast<std::size_t>(i - 1)]) continue;
    c.Set(i, run_.Input().RdFloat(RecordName(name, i), unit, min, max));
  }
}

double CompoundList::MolMas(int iCmp) {
  // Read once, within 1 to 10000; MolMas_ was bound to the run's dimensions in the constructor, so
  // the compound count must already be set.
  if (!mol_mas_read_) {
    RdCompoundVal(MolMas_, "MolMas", "(g.mol-1)", 1.0, 10000.0);
    mol_mas_read_ = true;
  }
  return MolMas_.Get(iCmp);
}

}  // namespace fate
