/*
 * Reads table WaterBody, checking its name and unit lines for the FOCUS, NL and KIV editions, and
 * validates the data row. It then builds an equal-length segment grid, logs it, and picks the
 * output segments, writing their midpoints as the "X" position line. GetWaterBody must run first,
 * since the grid, num_seg_ and len_ it sets back every other method. The target-stretch distances
 * and the water-layer scalars are read from the input on first call only, each guarded by its own
 * flag, and the cached value is returned afterwards.
 */
#include "fate/core/water_body.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "fate/core/run_context.h"
#include "fate/core/time_series.h"
#include "lib/error.h"
#include "lib/format.h"
#include "lib/keyword_file.h"
#include "lib/numeric.h"
#include "lib/text.h"

namespace fate {

namespace {

constexpr double kTol = 1e-9;

// k is the row's place within the table (1 for the first data row), written in two columns.
std::string LineNumberText(int k) { return "Last line read is line-number " + mu::Fmt("(i2)", {k}); }

}  // namespace

SegmentGrid SegmentGrid::Build(double len, int numSeg) {
  SegmentGrid g;
  // A numSeg of 0 or below leaves only the unused index 0 (and XBou[0] = 0).
  const std::size_t n = numSeg > 0 ? static_cast<std::size_t>(numSeg) : 0;
  g.XBou.assign(n + 1, 0.0);
  g.X.assign(n + 1, 0.0);
  g.LenSeg.assign(n + 1, 0.0);
  // DelX holds n elements, so only DelX[1..n-1] carry a spacing; the last segment has no
  // downstream neighbour.
  g.DelX.assign(std::max<std::size_t>(n, 1), 0.0);
  for (std::size_t i = 1; i <= n; ++i) {
    g.LenSeg[i] = len / numSeg;
    g.XBou[i] = g.XBou[i - 1] + g.LenSeg[i];
    g.X[i] = (g.XBou[i - 1] + g.XBou[i]) * 0.5;
  }
  // Written as i + 1 <= n rather than i <= n - 1 so that n = 0 cannot wrap the unsigned bound.
  for (std::size_t i = 1; i + 1 <= n; ++i) g.DelX[i] = g.X[i + 1] - g.X[i];
  return g;
}

// With four segments of 25 m: x = 10 gives 1; x = 25 gives 2, because the running sum 25 does not
// reach 25 + 1e-9; x = 120 gives 4.
int SegmentOfDistance(std::span<const double> lenSeg, int numSeg, double x) {
  if (x < 0.0 || std::fabs(x) < kTol) return 1;
  double sum = 0.0;
  for (int i = 1; i <= numSeg; ++i) {
    sum += lenSeg[static_cast<std::size_t>(i)];
    if (sum >= x + kTol) return i;
  }
  return numSeg;
}

// With XBou 0 25 50: d = 25 passes d > 0 and d <= 25, so it picks segment 1. d = 0 fails d >
// XBou(0) for every segment and picks nothing. The set drops repeats and returns the segments in
// ascending order.
std::vector<int> SelectOutputSegments(std::span<const double> xBou, int numSeg,
                                      std::span<const double> distances) {
  std::set<int> chosen;
  for (double d : distances) {
    for (int i = 1; i <= numSeg; ++i) {
      if (mu::FloatGT(d, xBou[static_cast<std::size_t>(i - 1)], kTol) &&
          mu::FloatLE(d, xBou[static_cast<std::size_t>(i)], kTol)) {
        chosen.insert(i);
        break;
      }
    }
  }
  return {chosen.begin(), chosen.end()};
}

WaterBody::WaterBody(RunContext& run) : run_(run) {}

int WaterBody::SegmentOfDistance(double x) const {
  return fate::SegmentOfDistance(grid_.LenSeg, num_seg_, x);
}

// The China edition skips the header check entirely. The cursor is a copy of rec.After, so reading
// here does not move the position that GetWaterBody later reads from.
void WaterBody::CheckHeader(const std::string& edition) {
  auto& in = run_.Input();
  const bool six = edition == "NL" || edition == "KIV";
  if (edition != "FOCUS" && !six) return;
  auto rec = in.GetRecord("WaterBody", 2);
  auto cursor = rec.After;
  std::size_t at = rec.LineNumber;
  // AtLine is given the address of at, which CheckHeaderLines moves to each line as soon as it
  // reads it.
  in.AtLine(&at, [&] { CheckHeaderLines(cursor, at, six); });
}

void WaterBody::CheckHeaderLines(mu::KeywordFile::Cursor& cursor, std::size_t& at, bool six) {
  auto& in = run_.Input();
  const std::size_t n = six ? 6 : 5;
  const std::string* names = cursor.ReadLine();
  at = cursor.LineNumber();
  // A table that ends early yields no words and fails the count check below.
  const std::vector<std::string> words = names ? in.GetWords(*names) : std::vector<std::string>{};
  const std::vector<std::string> want_names =
      six ? std::vector<std::string>{"Len", "NumSeg", "WidWatSys", "SloSidWatSys", "DepWatDefPer",
                                     "DepWatSysBot"}
          : std::vector<std::string>{"Len", "NumSeg", "WidWatSys", "SloSidWatSys", "DepWatDefPer"};
  // The count is checked before the names so that the message can report how many columns were
  // found. The names must then match exactly, in order and in case.
  if (words.size() != n)
    mu::Fail("GetWaterBody", "Number of columns in table WaterBody must be " + std::to_string(n),
             "The column line holds " + std::to_string(words.size()) + " names");
  if (words != want_names)
    mu::Fail("GetWaterBody",
             six ? "2nd line in table WaterBody must be: Len NumSeg WidWatSys    SloSidWatSys "
                   "DepWatDefPer DepWatSysBot"
                 : "2nd line in table WaterBody must be: Len NumSeg WidWatSys SloSidWatSys "
                   "DepWatDefPer");
  const std::string* units = cursor.ReadLine();
  at = cursor.LineNumber();
  const std::vector<std::string> uwords = units ? in.GetWords(*units) : std::vector<std::string>{};
  if (uwords.size() != n)
    mu::Fail("GetWaterBody",
             "Number of dimension identifiers in WaterBody must be " + std::to_string(n),
             "The unit line holds " + std::to_string(uwords.size()) + " units");
  const std::vector<std::string> want_units =
      six ? std::vector<std::string>{"(m)", "(-)", "(m)", "(-)", "(m)", "(m)"}
          : std::vector<std::string>{"(m)", "(-)", "(m)", "(-)", "(m)"};
  if (uwords != want_units)
    mu::Fail("GetWaterBody", six ? "3rd line in table WaterBody must be:    (m)  (-)  (m)   (-)   (m)   (m)"
                                 : "3rd line in table WaterBody must be:    (m)  (-)  (m)   (-)  (m)");
}

// Resets the segment count and output list first, so a repeated call starts from an empty state.
void WaterBody::GetWaterBody() {
  num_seg_ = 0;
  seg_output_.clear();
  auto& in = run_.Input();
  const std::string edition(mu::Trim(run_.Edition()));
  const bool six = edition == "NL" || edition == "KIV";
  // China is accepted here, but its header lines are not checked (see CheckHeader).
  if (edition != "FOCUS" && edition != "China" && !six) {
    const auto cp = in.FindRecord("CallingProgram", 2);
    mu::FailInFile(in.FileName().string(), "GetWaterBody",
                   "Unknown edition in record CallingProgram: " + edition,
                   "Expected one of FOCUSDRESKA, CHINADRESKA, NLDRESKA, KIVDRESKA",
                   cp ? "in " + in.Where(cp->LineNumber) : std::string());
  }
  CheckHeader(edition);

  // The data row follows the column-name line and the unit line.
  auto rec = in.GetRecord("WaterBody", 2);
  auto cursor = rec.After;
  // Skips the column-name line and the unit line that CheckHeader validated.
  cursor.ReadLine();
  cursor.ReadLine();
  const std::string* row = cursor.ReadLine();
  const std::size_t n = six ? 6 : 5;
  // Yields nullopt both when the row is missing and when it does not hold n numbers.
  const auto values = row ? mu::ReadListReals(*row, n) : std::nullopt;
  if (!values)
    mu::Fail("GetWaterBody", "Fatal while reading the data row of table WaterBody",
             "Expected " + std::to_string(n) + " numbers in " + in.Where(cursor.LineNumber()),
             row ? mu::ListRowProblem(*row, n) + ": " + mu::Shown(*row, 60)
                 : std::string("The table ends early"));
  const double numSegRead = (*values)[1];
  // The negated test also rejects NaN. The upper bound keeps the later cast to int in range.
  if (!(numSegRead >= 1.0) || numSegRead > 1.0e6)
    mu::Fail("GetWaterBody", "NumSeg in table WaterBody must be at least 1",
             "The value read is " + mu::Fmt("(g12.5)", {numSegRead}) + " in " +
                 in.Where(cursor.LineNumber()));
  // A value such as 2.5 passes the range test but is rejected here.
  if (numSegRead != std::trunc(numSegRead))
    mu::Fail("GetWaterBody", "NumSeg in table WaterBody must be a whole number",
             "The value read is " + mu::Fmt("(g12.5)", {numSegRead}) + " in " +
                 in.Where(cursor.LineNumber()));
  // The geometry of a real water body: a width up to 1 km, side slopes up
  // to 100 (horizontal over vertical), a defining depth up to 100 m, a
  // length up to 100 km. A bottom width of 0 is a V-shaped channel and
  // needs sloping sides; a defining depth of 0 puts the exchanging
  // perimeter at the bed.
  struct Limit {
    std::size_t Column;
    const char* Name;
    double Min, Max;
    bool MinOpen;
  };
  auto Num = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return std::string(buf);
  };
  // Column 5 exists only in the six-column editions; the Column >= n test skips it otherwise. Only
  // Len has an open minimum, so a Len of 0 fails while a WidWatSys of 0 passes.
  const Limit limits[] = {{0, "Len", 0.0, 1.0e5, true},
                          {2, "WidWatSys", 0.0, 1000.0, false},
                          {3, "SloSidWatSys", 0.0, 100.0, false},
                          {4, "DepWatDefPer", 0.0, 100.0, false},
                          {5, "DepWatSysBot", 0.0, 100.0, false}};
  for (const Limit& l : limits) {
    if (l.Column >= n) continue;
    const double v = (*values)[l.Column];
    const bool ok = (l.MinOpen ? v > l.Min : v >= l.Min) && v <= l.Max;
    if (!ok)
      mu::Fail("GetWaterBody",
               std::string(l.Name) + " in table WaterBody is outside its range: " +
                   mu::Fmt("(g12.5)", {v}),
               std::string("Expected ") + (l.MinOpen ? "above " : "from ") +
                   Num(l.Min) + " up to " + Num(l.Max),
               "in " + in.Where(cursor.LineNumber()));
  }
  // The limits already force both values to be >= 0, so this fires only when both are exactly 0.
  // For example, width 0 with slope 1.5 passes as a V-shaped channel.
  if ((*values)[2] <= 0.0 && (*values)[3] <= 0.0)
    mu::Fail("GetWaterBody",
             "WidWatSys and SloSidWatSys in table WaterBody are both 0: the channel has no "
             "cross-section",
             "Expected WidWatSys above 0, or SloSidWatSys above 0 for a V-shaped channel",
             "in " + in.Where(cursor.LineNumber()));
  // numSegRead is a whole number between 1 and 1e6 at this point, so the truncation is exact.
  num_seg_ = static_cast<int>(std::trunc(numSegRead));

  waterbody_id_ = in.RdString("WaterbodyID").substr(0, 32);
  len_ = (*values)[0];
  wid_wat_sys_ = (*values)[2];
  slo_sid_wat_sys_ = (*values)[3];
  dep_wat_def_per_ = (*values)[4];
  dep_wat_sys_bot_ = six ? (*values)[5] : 0.0;
  if (!(len_ > 0.0))
    mu::Fail("GetWaterBody", "Len in table WaterBody must be above 0",
             "The value read is " + mu::Fmt("(g12.5)", {len_}) + " in " +
                 in.Where(cursor.LineNumber()));

  // The grid must exist before GetOutDis, which reads XBou and X from it.
  grid_ = SegmentGrid::Build(len_, num_seg_);
  run_.Dims().NumSeg = num_seg_;
  initialised_ = true;

  // These log header lines come before the per-segment rows that GetOutDis writes.
  run_.LogDashes();
  run_.Log("Waterbody: " + std::string(mu::Trim(waterbody_id_)));
  run_.Log("Node       XBou          X       DelX     LenSeg  SegOutput");
  run_.Log("            (m)        (m)        (m)        (m)");
  // Every edition chooses the segments whose values the time series show: a
  // variable asked for per segment is printed with its values.
  GetOutDis();
}

// Option 1 (None) leaves the output list empty but still writes an empty X line. Option 2 takes
// every segment. Option 3 maps the table's distances to segments.
void WaterBody::GetOutDis() {
  auto& in = run_.Input();
  auto& series = run_.Tsr();
  std::vector<double> distances;
  const int opt = in.RdOption("OptOutputDistances", "None All table");
  std::vector<int> chosen;
  if (opt == 2) {
    for (int i = 1; i <= num_seg_; ++i) chosen.push_back(i);
  } else if (opt == 3) {
    auto rec = in.GetRecord("OutputDistances", 2, "(m)");
    // CountRecord advances its own copy of the cursor, so the reading cursor below still starts at
    // the first row.
    auto counter = rec.After;
    const int count = in.CountRecord(counter, "OutputDistances");
    auto cursor = rec.After;
    for (int k = 1; k <= count; ++k) {
      const std::string* line = cursor.ReadLine();
      if (!line)
        mu::Fail("GetOutRows", "Fatal while reading table OutputDistances", LineNumberText(k),
                 "after " + in.Where(rec.LineNumber));
      const auto d = mu::ReadListReals(*line, 1);
      if (!d)
        mu::Fail("GetOutDis", "Distance in table OutputDistances is not a number",
                 LineNumberText(k), "in " + in.Where(cursor.LineNumber()));
      if ((*d)[0] < 0.0)
        mu::Fail("GetOutDis", "Distance in table OutputDistances must be >= 0", LineNumberText(k),
                 "in " + in.Where(cursor.LineNumber()) + ": a distance is measured from the "
                 "upstream end of the water body");
      // The accepted range is 0 to Len inclusive. A distance of 0 passes here but selects no
      // segment.
      if ((*d)[0] > len_)
        mu::Fail("GetOutDis",
                 "Distance in table OutputDistances must be less or equal to: " +
                     mu::Fmt("(g12.5)", {len_}),
                 LineNumberText(k), "in " + in.Where(cursor.LineNumber()));
      distances.push_back((*d)[0]);
    }
    chosen = SelectOutputSegments(grid_.XBou, num_seg_, distances);
  }
  seg_output_ = chosen;

  for (int i = 1; i <= num_seg_; ++i) {
    // binary_search needs a sorted list. Both branches provide one: the All loop counts upward,
    // and SelectOutputSegments returns sorted segments.
    const bool yes = std::binary_search(chosen.begin(), chosen.end(), i);
    const char* flag = yes ? "   Yes" : "    No";
    // The last row leaves out DelX, which has no value for it. 13x equals the 2x and 9-column gap
    // of the missing value plus the 2x before LenSeg, so LenSeg stays in its column.
    if (i < num_seg_)
      run_.Log(mu::Fmt("(i4,4(2x,f9.4),4x,a6)", {i, XBou(i), X(i), DelX(i), LenSeg(i), flag}));
    else
      run_.Log(mu::Fmt("(i4,2(2x,f9.4),13x,f9.4,4x,a6)", {i, XBou(i), X(i), LenSeg(i), flag}));
  }

  // The X line lists the midpoints of the output segments, from upstream to downstream.
  std::vector<double> xs;
  for (int s : seg_output_) xs.push_back(X(s));
  run_.Out(series.PositionLine("X", xs));
}

// Moves distance d to the first segment boundary at or beyond it. A start that falls in segment 1
// goes to 0. With four 25 m segments: a start of 10 gives 0, a start of 30 gives 50, and an end of
// 10 gives 25. A d of 0 lands on XBou(1) for an end.
double WaterBody::MoveToBoundary(const char* record, bool start) {
  const double d = run_.Input().RdFloat(record, "(m)", 0.0);
  for (int i = 1; i <= num_seg_; ++i) {
    if (XBou(i) + kTol >= d) {
      const double moved = (start && i == 1) ? 0.0 : XBou(i);
      run_.Log(mu::Fmt("(a,f7.3,a,i2)", {" ZTgt = ", moved, " Layer number = ", i}));
      return moved;
    }
  }
  // Reached only when d lies beyond XBou(NumSeg) + 1e-9.
  const auto rec = run_.Input().FindRecord(record, 2);
  mu::FailInFile(run_.Input().FileName().string(), "GetWaterBody",
                 std::string(record) + " lies beyond the end of the water body",
                 "It must be less or equal to: " + mu::Fmt("(g12.5)", {len_}),
                 rec ? "in " + run_.Input().Where(rec->LineNumber) : std::string());
}

double WaterBody::StaDstTgtCon() {
  if (!sta_read_) {
    sta_dst_ = MoveToBoundary("StaDstTgtCon", true);
    sta_read_ = true;
  }
  return sta_dst_;
}

double WaterBody::EndDstTgtCon() {
  if (!end_read_) {
    end_dst_ = MoveToBoundary("EndDstTgtCon", false);
    end_read_ = true;
  }
  return end_dst_;
}

// The moved start is a boundary, and SegmentOfDistance gives the segment downstream of it: 0 gives
// 1, and 50 gives 3 with 25 m segments.
int WaterBody::SegTgtSta() {
  if (!seg_sta_read_) {
    seg_tgt_sta_ = SegmentOfDistance(StaDstTgtCon());
    seg_sta_read_ = true;
  }
  return seg_tgt_sta_;
}

int WaterBody::SegTgtEnd() {
  if (!seg_end_read_) {
    // The segment whose downstream boundary is the moved end, the last
    // segment included.
    const double end = EndDstTgtCon();
    // EndDstTgtCon returns one of XBou(1..NumSeg), so the search below finds a match; 1 is only
    // the starting value.
    seg_tgt_end_ = 1;
    for (int i = 1; i <= num_seg_; ++i) {
      if (std::fabs(XBou(i) - end) < kTol) {
        seg_tgt_end_ = i;
        break;
      }
    }
    seg_end_read_ = true;
  }
  return seg_tgt_end_;
}

// A per-quantity flag makes the read happen once. The ScalarVal is initialised before it is set,
// and the range passed to RdFloat bounds the accepted value.
double WaterBody::ReadScalar(ScalarVal& c, bool& read, const char* name, const char* unit,
                             double min, double max) {
  if (!read) {
    InitScalarVal(c);
    run_.LogDashes();
    c.Set(run_.Input().RdFloat(name, unit, min, max));
    read = true;
  }
  return c.Get();
}

double WaterBody::TimStpWat() {
  return ReadScalar(TimStpWat_, tim_stp_wat_read_, "TimStpWat", "(s)", 0.001, 3600.0);
}
double WaterBody::TimStpSed() {
  return ReadScalar(TimStpSed_, tim_stp_sed_read_, "TimStpSed", "(s)", 0.001, 3600.0);
}
double WaterBody::ConSus() {
  return ReadScalar(ConSus_, con_sus_read_, "ConSus", "(g.m-3)", 0.0, 100000.0);
}
double WaterBody::CntOmSusSol() {
  return ReadScalar(CntOmSusSol_, cnt_om_read_, "CntOmSusSol", "(kg.kg-1)", 0.0, 1.0);
}
double WaterBody::AmaMphWatLay() {
  return ReadScalar(AmaMphWatLay_, ama_mph_read_, "AmaMphWatLay", "(g.m-2)", 0.0, 1000.0);
}
int WaterBody::OptWatCrsTyp() {
  // 0 marks the option as not yet read, since RdOption returns the option number starting at 1.
  if (opt_wat_crs_typ_ == 0)
    opt_wat_crs_typ_ = run_.Input().RdOption("OptWatCrsTyp", "Secondary Tertiary");
  return opt_wat_crs_typ_;
}

}  // namespace fate
