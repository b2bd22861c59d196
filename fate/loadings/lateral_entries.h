// Lateral entry fluxes of drainage, runoff, erosion and the greenhouse basin.
//
// The coupling-file readers deliver substance mass fluxes (g.m-2.s-1 per
// segment and compound) once per record, that is once per hour; the solvers
// work with calculation steps that are a fraction of the loop step. Each
// family keeps four containers:
//   current   between loop steps the latest record; during the calculation
//             steps the interpolated value at the end of the step
//   Old       between loop steps the record before; during the calculation
//             steps the value at the start of the step
//   Wgt       FacWgtTim*Old + (1 - FacWgtTim)*current, what the solvers read
//             (with FacWgtTim 1 the value at the start of the step)
//   Inc       (current - Old)/NumStp, formed at the first calculation step
// The loading option selects the family that is interpolated: GRULF and
// MACRO drainage, PRZM runoff and erosion, KIV the greenhouse basin (segment
// 1 only). The cumulative entries AmaLatEntDra/Rnf/Ers (g.m-2) grow by the
// current flux times the loop step after every loop step; the printers write
// FlmDra, FlmRnf and FlmErs as the mean of each print interval (g.m-2.h-1),
// the first row (no interval yet) as the flux of the latest record in the
// same unit.
//
// The solvers read, per segment j and compound c:
//   FlmDraWgt(j,c), FlmRnfWgt(j,c), FlmErsWgt(j,c), FlmGrhWgt(j,c)
// and the balance the current and cumulative values.
#pragma once

#include <vector>

#include "fate/core/containers.h"
#include "fate/loadings/loadings_context.h"

namespace fate {

// The four containers of one family.
struct LatEntFamily {
  explicit LatEntFamily(const Dimensions& dims) : Cur(dims), Old(dims), Wgt(dims), Inc(dims) {}
  SegCompoundVal Cur, Old, Wgt, Inc;
};

// The compound of every coupling row (row of table Soil, drain-flux file or
// greenhouse substance): CmpSoil[i-1] for row i, 0 when none.
struct CouplingRows {
  std::vector<int> CmpSoil;
  // Compound c has at least one row.
  std::vector<char> HasRow;  // element c-1
  void Set(std::vector<int> cmpSoil, int numCompounds);
  bool Has(int c) const {
    return c >= 1 && static_cast<std::size_t>(c) <= HasRow.size() && HasRow[c - 1] != 0;
  }
  int NumRows() const { return static_cast<int>(CmpSoil.size()); }
};

class LateralEntries {
 public:
  explicit LateralEntries(LoadingsContext& ctx);

  LatEntFamily Dra, Rnf, Ers, Grh;
  SegCompoundVal AmaLatEntDra, AmaLatEntRnf, AmaLatEntErs;
  CouplingRows Rows;

  // Accessors by the model's names (segment, compound).
  double FlmDra(int j, int c) { return Dra.Cur.Get(j, c); }
  double FlmDraOld(int j, int c) { return Dra.Old.Get(j, c); }
  double FlmDraWgt(int j, int c) { return Dra.Wgt.Get(j, c); }
  double FlmDraInc(int j, int c) { return Dra.Inc.Get(j, c); }
  double FlmRnf(int j, int c) { return Rnf.Cur.Get(j, c); }
  double FlmRnfOld(int j, int c) { return Rnf.Old.Get(j, c); }
  double FlmRnfWgt(int j, int c) { return Rnf.Wgt.Get(j, c); }
  double FlmRnfInc(int j, int c) { return Rnf.Inc.Get(j, c); }
  double FlmErs(int j, int c) { return Ers.Cur.Get(j, c); }
  double FlmErsOld(int j, int c) { return Ers.Old.Get(j, c); }
  double FlmErsWgt(int j, int c) { return Ers.Wgt.Get(j, c); }
  double FlmErsInc(int j, int c) { return Ers.Inc.Get(j, c); }
  double FlmGrh(int j, int c) { return Grh.Cur.Get(j, c); }
  double FlmGrhOld(int j, int c) { return Grh.Old.Get(j, c); }
  double FlmGrhWgt(int j, int c) { return Grh.Wgt.Get(j, c); }
  double FlmGrhInc(int j, int c) { return Grh.Inc.Get(j, c); }

  // At the first calculation step of a loop step, after the records of the
  // loop step were read: increments of the family of OptLoa (zero: the
  // record's flux holds over the loop step it closes).
  void CalcFlmLatEntInc(int NumStp, int OptLoa);
  // At every calculation step iStp = 1..NumStp (variable flow); only the
  // first forms the values.
  void CalcFlmLatEntWgt(int iStp, int OptLoa);
  // After every loop step of the substance loop.
  void CalcAmaLatEnt();
  // Printers of the output dispatcher.
  void PrintFlmDra() { Print(Dra.Cur, AmaLatEntDra, prn_dra_, "FlmDra"); }
  void PrintFlmRnf() { Print(Rnf.Cur, AmaLatEntRnf, prn_rnf_, "FlmRnf"); }
  void PrintFlmErs() { Print(Ers.Cur, AmaLatEntErs, prn_ers_, "FlmErs"); }

 private:
  struct PrintState {
    explicit PrintState(const Dimensions& dims) : Out(dims) {}
    SegCompoundVal Out;
    std::vector<double> AmaPrev;
    double TimPrev = 0.0;
    bool First = true;
  };
  void ForFamilies(int OptLoa, auto&& f);
  void Print(SegCompoundVal& cur, SegCompoundVal& ama, PrintState& ps, const char* name);

  LoadingsContext& ctx_;
  bool inc_first_ = true;
  bool ama_first_ = true;
  PrintState prn_dra_, prn_rnf_, prn_ers_;
};

}  // namespace fate
