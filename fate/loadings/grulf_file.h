// Drain-flux coupling files of the GRULF leaching model (.e2w).
//
// One file per substance, <RunId>_<n>.e2w for n = 1..NumSoil (n without
// leading blanks, at most 99 files). File 1 also carries the number of
// substances (header line "*  Number of substances:"), the application list
// (read by the event table) and the water fluxes for the hydrology. Every
// file names its substance on the header line
// "* Drain flux and concentration data for substance <name>".
//
// Records (list-directed):
//   all editions but China: a number, the date word, water fluxes q1 q2 q3
//                           (m.d-1) and concentrations s1 s2 s3 (kg.m-3)
//   China:                  a number, the date word, q1 and one
//                           concentration per compound (file 1 only)
// The water fluxes become VvrLiqDra = (q1 + q2 + q3)/86400 (m.s-1); the
// substance of all three water components enters as drainage,
// FlmDra = (s1*q1 + s2*q2 + s3*q3)/86.4 (g.m-2.s-1: kg.m-3 x m.d-1 x
// 1000 g.kg-1 / 86400 s.d-1).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fate/loadings/coupling_file.h"
#include "fate/loadings/lateral_entries.h"
#include "fate/loadings/loadings_context.h"

namespace fate {

// The largest number of drain-flux files: n is written with at most two digits.
inline constexpr int kMaxGrulfFiles = 99;

class GrulfFiles {
 public:
  GrulfFiles(LoadingsContext& ctx, LateralEntries& lat) : ctx_(ctx), lat_(lat) {}

  // 11: the hydrology file (file 1); 13: the number of substances and every
  // file's substance (called by the event table); 12: every file positioned
  // on its first record (substances).
  void OpenGRULFFile(int task);
  void RdGRULFHydRecord();
  void RdGRULFSubRecord();

  // "<RunId>_<n>.e2w".
  std::string FileName(int n) const;
  std::filesystem::path FilePath(int n) const { return ctx_.WorkDir / FileName(n); }
  void CloseHydrology() { hyd_.Close(); }

 private:
  void CheckSubstances();
  bool China() const { return ctx_.IsChina && ctx_.IsChina(); }

  LoadingsContext& ctx_;
  LateralEntries& lat_;
  CouplingFile hyd_;
  std::vector<std::unique_ptr<CouplingFile>> files_;
  bool hyd_first_ = true;
  bool sub_first_ = true;
  std::vector<double> values_;
  std::vector<ValueRange> hyd_ranges_, sub_ranges_;  // sized at the first record
  std::vector<double> s1_, s2_, s3_;  // per compound
};

}  // namespace fate
