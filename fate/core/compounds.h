// The compounds of a run: the applied substance and its metabolites, named in
// input table compounds (compound 1 is the first name). The list is read once,
// in the initialisation of the substance processes; per-compound quantities
// are read from one record per compound, named after the quantity, "_" and
// the compound (MolMas_Parent).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fate/core/containers.h"

namespace mu {
class KeywordFile;
}

namespace fate {

class RunContext;

// The name lines of table compounds: every line between the table line and
// the line containing "end_table", except comment lines (first character "*")
// and blank lines. Each name is the first 32 characters of its line. A line
// holding more than one word is an input error naming the line.
struct CompoundLine {
  std::string Name;
  std::size_t LineNumber = 0;
};
std::vector<CompoundLine> ReadCompoundLines(mu::KeywordFile& in);

// The number of compounds in table compounds, counted as the list is read.
int CountCompounds(mu::KeywordFile& in);

class CompoundList {
 public:
  explicit CompoundList(RunContext& run);

  // Reads table compounds, sets NumCompounds in the run's dimensions and
  // writes one log line per compound. Called once.
  void GetCompoundList();

  int NumCompounds() const { return static_cast<int>(names_.size()); }
  bool Initialised() const { return initialised_; }
  // Name of compound iCmp as read (32 characters at most, leading blanks kept).
  const std::string& CompoundName(int iCmp) const {
    return names_[static_cast<std::size_t>(iCmp - 1)];
  }
  // Name, "_" and the compound name without surrounding blanks, cut to 32
  // characters: the record name of a per-compound quantity.
  std::string RecordName(std::string_view name, int iCmp) const;

  // Fills the container from the records <Name>_<compound>, one per compound
  // (or only those whose selection entry is true).
  void RdCompoundVal(CompoundVal& c, std::string_view name, std::string_view unit = {},
                     std::optional<double> min = std::nullopt,
                     std::optional<double> max = std::nullopt,
                     const std::vector<bool>* selection = nullptr);

  // Molar mass of compound iCmp (g.mol-1), read on first use.
  double MolMas(int iCmp);

  // Number of soils, set by the openers of the coupling files.
  int NumSoil() const { return num_soil_; }
  void SetNumSoil(int n) { num_soil_ = n; }

 private:
  RunContext& run_;
  std::vector<std::string> names_;
  bool initialised_ = false;
  int num_soil_ = 0;
  CompoundVal MolMas_;
  bool mol_mas_read_ = false;
};

}  // namespace fate
