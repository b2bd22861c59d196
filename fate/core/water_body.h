// The water body of the fate model: a ditch, stream or pond of length Len
// divided into NumSeg segments of equal length, numbered 1..NumSeg from the
// upstream end (position 0 is the upstream boundary). The module reads table
// WaterBody, builds the segment grid, writes it to the run's log, chooses the
// output segments (writing the output-distance line of <RunId>.out), answers
// where segments lie, and keeps the scalar inputs of the water layer.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "fate/core/containers.h"
#include "lib/keyword_file.h"

namespace fate {

class RunContext;

// The segment grid of a water body of length len in numSeg equal segments.
// Index 0 of X, LenSeg and DelX is unused so that the segment number is the
// index; XBou runs 0..NumSeg.
struct SegmentGrid {
  std::vector<double> XBou{0.0};
  std::vector<double> X{0.0};
  std::vector<double> DelX{0.0};
  std::vector<double> LenSeg{0.0};
  static SegmentGrid Build(double len, int numSeg);
};

// The segment that holds distance x: 1 for x <= 0 (within 1e-9); otherwise
// the first segment whose running sum of lengths reaches x + 1e-9, or the
// last segment when none does. A distance on an inner boundary gives the
// segment downstream of it.
int SegmentOfDistance(std::span<const double> lenSeg, int numSeg, double x);

// Output segments chosen by distances from the upstream end: the first
// segment i with XBou(i-1) < d <= XBou(i) (tolerance 1e-9). A distance on an
// inner boundary selects the segment upstream of it, 0 selects none. The
// result is sorted, each segment once.
std::vector<int> SelectOutputSegments(std::span<const double> xBou, int numSeg,
                                      std::span<const double> distances);

class WaterBody {
 public:
  explicit WaterBody(RunContext& run);

  // Reads table WaterBody and record WaterbodyID, builds the grid, writes the
  // log table and, in the FOCUS, NL and KIV editions, chooses the output
  // segments. Called once, by the hydrology's initialisation.
  void GetWaterBody();

  int NumSeg() const { return num_seg_; }
  double LenSeg(int i) const { return grid_.LenSeg[static_cast<std::size_t>(i)]; }
  double XBou(int i) const { return grid_.XBou[static_cast<std::size_t>(i)]; }
  double X(int i) const { return grid_.X[static_cast<std::size_t>(i)]; }
  double DelX(int i) const { return grid_.DelX[static_cast<std::size_t>(i)]; }
  // Element i is segment i (element 0 unused; XBou starts at boundary 0).
  std::span<const double> LenSegValues() const { return grid_.LenSeg; }
  std::span<const double> XValues() const { return grid_.X; }
  std::span<const double> XBouValues() const { return grid_.XBou; }

  const std::string& WaterbodyID() const { return waterbody_id_; }
  double Len() const { return len_; }
  double WidWatSys() const { return wid_wat_sys_; }
  double SloSidWatSys() const { return slo_sid_wat_sys_; }
  double DepWatDefPer() const { return dep_wat_def_per_; }
  double DepWatSysBot() const { return dep_wat_sys_bot_; }
  int NumSegExtUps() const { return 0; }
  int NumSegExtDwn() const { return 0; }
  bool Initialised() const { return initialised_; }

  int SegmentOfDistance(double x) const;

  // Target stretch of the NL and KIV exposure averaging, read on first use.
  double StaDstTgtCon();
  double EndDstTgtCon();
  int SegTgtSta();
  int SegTgtEnd();

  // Output segments.
  int NumSegOut() const { return static_cast<int>(seg_output_.size()); }
  int SegOutput(int k) const { return seg_output_[static_cast<std::size_t>(k - 1)]; }

  // Scalar inputs of the water layer, read on first use.
  double TimStpWat();      // s
  double TimStpSed();      // s
  double ConSus();         // g.m-3
  double CntOmSusSol();    // kg.kg-1
  double AmaMphWatLay();   // g.m-2
  int OptWatCrsTyp();      // 1 Secondary, 2 Tertiary

 private:
  void CheckHeader(const std::string& edition);
  void CheckHeaderLines(mu::KeywordFile::Cursor& cursor, std::size_t& at, bool six);
  void GetOutDis();
  double ReadScalar(ScalarVal& c, bool& read, const char* name, const char* unit, double min,
                    double max);
  double MoveToBoundary(const char* record, bool start);

  RunContext& run_;
  SegmentGrid grid_;
  std::string waterbody_id_;
  double len_ = 0.0;
  double wid_wat_sys_ = 0.0;
  double slo_sid_wat_sys_ = 0.0;
  double dep_wat_def_per_ = 0.0;
  double dep_wat_sys_bot_ = 0.0;
  int num_seg_ = 0;
  bool initialised_ = false;
  std::vector<int> seg_output_;

  bool sta_read_ = false, end_read_ = false, seg_sta_read_ = false, seg_end_read_ = false;
  double sta_dst_ = 0.0, end_dst_ = 0.0;
  int seg_tgt_sta_ = 0, seg_tgt_end_ = 0;

  ScalarVal TimStpWat_, TimStpSed_, ConSus_, CntOmSusSol_, AmaMphWatLay_;
  bool tim_stp_wat_read_ = false, tim_stp_sed_read_ = false, con_sus_read_ = false,
       cnt_om_read_ = false, ama_mph_read_ = false;
  int opt_wat_crs_typ_ = 0;
};

}  // namespace fate
