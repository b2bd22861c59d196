// The greenhouse-basin coupling file of the KIV greenhouse emission model
// (<RunId>.k2r) and the upstream discharge file converted from the SOBEK
// hydraulic model (<FilSOBEK>.s2r).
//
// Greenhouse file header: the line "*  Number of substances: <n>", then a
// line "<char> <word> <name 1>" and, when n > 1, a line
// "<char> <word> <word> <name 2> ... <name n>". Records: a number, the date
// word, the basin discharge (per hour), one value per substance. The basin
// entry reaches the first segment only: FlmGrh(1,c) = AreaPnt*value/3600.
//
// SOBEK file records: a number, the date word, the discharge (m3.s-1).
//
// The hydrology reads both files through units of its own (RdSOBEKHydRecord,
// then RdKIVHydRecord, once per hydrology step); the substance loop reads
// the greenhouse file again from its first record (RdKIVSubRecord).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fate/loadings/coupling_file.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/loadings_context.h"

namespace fate {

class KivSobekFiles {
 public:
  KivSobekFiles(LoadingsContext& ctx, LateralEntries& lat) : ctx_(ctx), lat_(lat) {}

  // 14: the hydrology unit; 15: the substance unit with the substance names.
  void OpenKIVFile(int task);
  void OpenSOBEKFile();
  void RdSOBEKHydRecord();
  void RdKIVHydRecord();
  void RdKIVSubRecord();

  std::string KivFileName() const { return ctx_.RunId() + ".k2r"; }
  // Basin discharge (m3.s-1) of the current and previous greenhouse record.
  double QGrh() const { return q_grh_; }
  double QGrhOld() const { return q_grh_old_; }
  // Discharge of the current and previous SOBEK record, as in the file.
  double QSOBEK() const { return q_sobek_; }
  double QSOBEKOld() const { return q_sobek_old_; }

  void CloseHydrology() {
    hyd_.Close();
    sobek_.Close();
  }

 private:
  LoadingsContext& ctx_;
  LateralEntries& lat_;
  CouplingFile hyd_, sub_, sobek_;
  std::string sobek_name_;
  int num_soil_ = 0;
  bool sub_first_ = true;
  std::vector<double> values_;
  std::vector<ValueRange> ranges_;  // of a substance record, sized at the first call
  std::array<double, 2> hyd_values_{};
  std::array<double, 1> sobek_values_{};
  double q_grh_ = 0.0, q_grh_old_ = 0.0, q_sobek_ = 0.0, q_sobek_old_ = 0.0;
};

}  // namespace fate
