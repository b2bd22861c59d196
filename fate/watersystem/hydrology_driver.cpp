#include "fate/watersystem/hydrology_driver.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "fate/core/calendar.h"
#include "fate/core/clock.h"
#include "fate/core/input_stamp.h"
#include "fate/core/options.h"
#include "fate/core/run_context.h"
#include "fate/core/water_body.h"
#include "fate/core/water_time.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "lib/files.h"
#include "lib/format.h"

namespace fate {

namespace {

// A hydrology file computed from other inputs, one changed after its run, or
// one that may be cut short, is not this run's hydrology. A missing file is
// reported by its reader. With rows false the run reads the records it has
// computed itself, and the file's text is not looked at.
void CheckHydStamp(RunContext& run, bool rows) {
  const auto file = run.Env().RunFile(".hyd");
  const StampCheck check =
      CheckStamp(file, run.Input(), run.Env().WorkDir(), run.Digests(), rows);
  if (check == StampCheck::Matches || check == StampCheck::NoFile) return;
  if (check == StampCheck::NoStamp)
    mu::FailInFile(file.string(), "RdHydFile",
                   "Hydrology file " + file.filename().string() + " is empty or incomplete",
                   "It has no stamp line of the inputs it was computed from: a run that did not "
                   "end leaves such a file",
                   "Compute the hydrology afresh (OptHyd OnLine or Automatic)");
  if (check == StampCheck::Changed)
    mu::FailInFile(file.string(), "RdHydFile",
                   "Hydrology file " + file.filename().string() +
                       " was changed after the run that computed it",
                   "Its header and records are not those that run wrote: an edited file is "
                   "not the hydrology of its inputs",
                   "Compute the hydrology afresh (OptHyd OnLine or Automatic)");
  mu::FailInFile(file.string(), "RdHydFile",
                 "Hydrology file " + file.filename().string() + " was computed from other inputs",
                 "The records or files that decide the hydrology differ from those of the run "
                 "that wrote it",
                 "Try remove hyd file " + run.RunId() + ".hyd or compute the hydrology afresh "
                 "(OptHyd OnLine)");
}

}  // namespace

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

void Ensure(SegVal& c) {
  if (!c.Initialised()) c.Alloc();
}

}  // namespace

HydrologyDriver::HydrologyDriver(RunContext& run, HydrologyState& state, LateralFluxes& lateral,
                                 FlowStorage& storage)
    : CumQBou(run.Dims()),
      CumVvrLiqDra(run.Dims()),
      CumVvrLiqRnf(run.Dims()),
      run_(run),
      st_(state),
      lat_(lateral),
      fs_(storage),
      hydraulics_(run.Input(), set_),
      flow_(run.Input(), set_, hydraulics_, state, storage, lateral) {
  flow_.WriteHydLine = [this](std::string_view line) { WriteHydLine(line); };
}

HydrologyDriver::~HydrologyDriver() = default;

void HydrologyDriver::ReadSetting() {
  set_.Edition = run_.Edition();
  while (!set_.Edition.empty() && set_.Edition.back() == ' ') set_.Edition.pop_back();
  set_.OptInp = run_.Opt().OptInp();
  set_.OptHyd = run_.Opt().OptHyd();
  set_.OptFloWat = Links.OptFloWat ? Links.OptFloWat() : 1;
  set_.OptWaterSystemType = Links.OptWaterSystemType ? Links.OptWaterSystemType() : 3;
  set_.OptLoa = Links.OptLoa ? Links.OptLoa() : 1;
  const WaterBody& wbd = run_.Wbd();
  set_.Wbd = {wbd.NumSeg(),       wbd.Len(),          wbd.WidWatSys(), wbd.SloSidWatSys(),
              wbd.DepWatDefPer(), wbd.LenSegValues(), wbd.XValues(),   wbd.XBouValues()};
}

void HydrologyDriver::Hydrology(Task task) {
  switch (task) {
    case Task::Initialise: Initialise(); break;
    case Task::Step: Step(); break;
    case Task::Update: Update(); break;
    case Task::Output:
      run_.TimWat().ResetTimWat();
      if (Links.PrnHydrology) Links.PrnHydrology();
      break;
    case Task::Reinitialise: Reinitialise(); break;
    default: break;
  }
}

void HydrologyDriver::Initialise() {
  run_.TimWat().ResetTimWat();
  run_.Wbd().GetWaterBody();
  ReadSetting();
  set_.TimWat = run_.TimWat().GetTimWat();
  st_.SetChannelShape(set_.Wbd.WidWatSys, set_.Wbd.SloSidWatSys);
  set_.TimStpHyd = hydraulics_.TimStpHyd();
  const bool variable = set_.OptFloWat == OptFloWatVariable;
  if (variable && Links.OpenCouplingFile) Links.OpenCouplingFile();
  for (SegVal* c : {&lat_.VvrLiqDra, &lat_.VvrLiqRnf}) Ensure(*c);
  if (set_.IsKIV()) lat_.VvrLiqDra.Alloc();
  if (Links.QBouSOBEK) flow_.QBouSOBEK = Links.QBouSOBEK();
  flow_.CalcFlwWat();
  if (set_.IsWeirPond()) {
    hydraulics_.CalcQWeiWatCrs(flow_.QBouUpsWatCrs(), fs_.QLatDra.Get(1),
                               run_.Clk().GetDelTim() * 86400.0);
  }
  // The segments of a weir pond start as they end every loop step: the
  // discharge runs from the inflow upstream to the discharge over the crest
  // at the start depth, so that the start and the first loop step show the
  // water that flows at the depth the start volume is taken from.
  if (set_.IsWeirPond()) SetWeirPondSegments();
  // Outside the weir pond the flow routine sets the depth itself; the start
  // volume is that of its depth.
  if (!set_.IsWeirPond()) {
    Ensure(st_.DepWatNew);
    for (int i = 1; i <= set_.Wbd.NumSeg; ++i) st_.DepWatNew.Set(i, st_.DepWat.Get(i));
  }
  CumVolWat();
  CumHydrology();
  st_.CalcPerWet();
  if (Links.PrnHydrology) Links.PrnHydrology();
}

void HydrologyDriver::Step() {
  run_.TimWat().ResetTimWat();
  set_.TimWat = run_.TimWat().GetTimWat();
  const bool variable = set_.OptFloWat == OptFloWatVariable;
  if (variable && Links.ReadCouplingHydRecord) {
    // The record read so far is the start of the interpolation over the
    // sub-steps of this loop step.
    Ensure(lat_.VvrLiqDraPrv);
    Ensure(lat_.VvrLiqRnfPrv);
    auto dra = lat_.VvrLiqDra.Values();
    auto rnf = lat_.VvrLiqRnf.Values();
    auto draPrv = lat_.VvrLiqDraPrv.Values();
    auto rnfPrv = lat_.VvrLiqRnfPrv.Values();
    for (std::size_t i = 0; i < draPrv.size() && i < dra.size(); ++i) draPrv[i] = dra[i];
    for (std::size_t i = 0; i < rnfPrv.size() && i < rnf.size(); ++i) rnfPrv[i] = rnf[i];
    Links.ReadCouplingHydRecord();
  }

  // The sub-steps fill the loop step; each is no longer than the hydrology
  // time step of the input.
  const double delTim = run_.Clk().GetDelTim();
  const double loopStep = delTim * 86400.0;
  // The hydrology time step of the input is that of the whole run: the
  // count changes only with the length of the loop step.
  if (!(delTim == stp_del_tim_)) {
    num_stp_hyd_ = fate::NumStpHyd(delTim, hydraulics_.TimStpHyd());
    stp_del_tim_ = delTim;
  }
  set_.TimStpHyd = loopStep / num_stp_hyd_;
  lat_.CalcDelVvrLiq(num_stp_hyd_, set_.OptLoa);

  if (set_.IsKIV()) lat_.VvrLiqDra.Alloc();
  if (set_.IsWeirPond()) {
    for (int k = 1; k <= num_stp_hyd_; ++k) {
      if (Links.QBouSOBEK) flow_.QBouSOBEK = Links.QBouSOBEK();
      flow_.CalcFlwWat();
    }
    hydraulics_.CalcQWeiWatCrs(flow_.QBouUpsWatCrs(), fs_.QLatDra.Get(1), loopStep);
    SetWeirPondSegments();
    // The sub-steps move the weir pond only; the discharges of the segments
    // over this loop step are those of its water balance, so the integrals
    // of the sub-steps take them (the lateral fluxes stay as read). The
    // printed means of a loop step then carry the water that the balance
    // books for it, not that of the step before.
    for (int k = 1; k <= num_stp_hyd_; ++k) CumHydrology();
    CumVolWat();
  } else {
    // The record of this loop step carries the mean discharges of its
    // sub-steps: the water that passed each boundary in the step, which the
    // substance loop lets flow for the whole step.
    // A China pond's step lets its water out with the discharge it starts
    // with (the outflow is set to 0 after the step), and seeps with the flux
    // of the depth the step before ended with: the record carries those.
    const bool chinaPond = set_.IsChina() && set_.OptWaterSystemType == OptWaterSystemTypePond;
    const int n = set_.Wbd.NumSeg;
    q_bou_mean_.assign(U(n + 1), 0.0);
    flw_wat_spg_mean_ = 0.0;
    for (int k = 1; k <= num_stp_hyd_; ++k) {
      lat_.UpdateVvrLiq(k, set_.OptLoa);
      const double qDwn = st_.QBou.Get(n);
      flow_.CalcFlwWat();
      CumVolWat();
      CumHydrology();
      for (int i = 0; i <= n; ++i) q_bou_mean_[U(i)] += st_.QBou.Get(i) / num_stp_hyd_;
      if (chinaPond) {
        q_bou_mean_[U(n)] += (qDwn - st_.QBou.Get(n)) / num_stp_hyd_;
        flw_wat_spg_mean_ += flow_.FlwWatSpgStp() / num_stp_hyd_;
      }
    }
    // The depth at the end of the loop step, as the water-volume balance
    // and the readers of the hydrology file see it.
    for (int i = 1; i <= set_.Wbd.NumSeg; ++i) st_.DepWatNew.Set(i, st_.DepWat.Get(i));
  }
  st_.CalcPerWet();
}

// The discharges and depths of the segments follow the weir pond, as the
// readers of the hydrology file rebuild them: the outflow of the water
// balance, the printed hydrology and the depth check of the file writer see
// the water that flows.
void HydrologyDriver::SetWeirPondSegments() {
  hydraulics_.CalcDepWatSlo(st_);
  hydraulics_.CalcQBouWei(st_, flow_.QBouUpsWatCrs());
  for (int i = 1; i <= set_.Wbd.NumSeg; ++i) st_.DepWat.Set(i, st_.DepWatNew.Get(i));
  st_.CalcAreaCrs();
  st_.CalcWidWatSur();
  CalcVelWatFlw(st_.QBou.Values(), st_.AreaCrs.Values(), st_.VelWatFlw.Values());
}

void HydrologyDriver::Update() {
  run_.TimWat().ResetTimWat();
  set_.TimWat = run_.TimWat().GetTimWat();
  st_.CalcCrossSections(false);
  if (Links.CalcPerSed) Links.CalcPerSed();
  if (set_.OptFloWat == OptFloWatVariable) {
    RdHydFile(run_.TimWat().GetTimWat());
    if (set_.OptLoa == OptLoaPRZM && Links.CalcAreaSedErs) Links.CalcAreaSedErs();
  }
}

// Opens the hydrology file for reading, in the layout of this run, and
// checks that it was computed from this run's inputs. The records that this
// run's hydrology loop wrote are read from its store instead. True when it
// was not open yet.
bool HydrologyDriver::OpenHydReader() {
  if (from_store_ || (reader_ && reader_->IsOpen())) return false;
  CheckHydStamp(run_, !store_.Holds());
  if (store_.Holds()) {
    from_store_ = true;
    return true;
  }
  if (!reader_) reader_ = std::make_unique<HydrologyFileReader>(run_.Env().RunFile(".hyd"), run_.RunId());
  const HydLayout layout = HydFileLayout(set_.Edition, set_.OptWaterSystemType);
  reader_->SetLayout(layout, set_.Wbd.NumSeg, static_cast<int>(HydHeaderLines(set_.Edition).size()),
                     NumHydValuesRead(layout, set_.Wbd.NumSeg));
  reader_->Open();
  return true;
}

void HydrologyDriver::Reinitialise() {
  OpenHydReader();
  if (from_store_) {
    store_.Rewind();
  } else if (set_.OptFloWat == OptFloWatVariable) {
    reader_->Rewind();
  } else {
    reader_->RewindOnly();
  }
  read_first_ = true;
  ResetCumHydrology();
}

// ---------------------------------------------------------------------------

void HydrologyDriver::CumHydrology() {
  const int n = set_.Wbd.NumSeg;
  if (cum_first_) {
    cum_first_ = false;
    CumQBou.Alloc();
    CumVvrLiqDra.Alloc();
    CumVvrLiqRnf.Alloc();
    TimCumQBou = TimCumVvrLiqDra = TimCumVvrLiqRnf = run_.Clk().GetTimStart();
    return;
  }
  const double dt = run_.Clk().GetDelTim();
  auto q = st_.QBou.Values();
  auto dra = lat_.VvrLiqDra.Values();
  auto rnf = lat_.VvrLiqRnf.Values();
  auto cq = CumQBou.Values();
  auto cd = CumVvrLiqDra.Values();
  auto cr = CumVvrLiqRnf.Values();
  // The boundaries and segments that every array holds: all of them when
  // each was sized for the water body.
  const std::size_t mq = std::min({U(n) + 1, q.size(), cq.size()});
  for (std::size_t i = 0; i < mq; ++i) cq[i] += dt * q[i] * 86400.0;
  const std::size_t m = std::min({U(n) + 1, cd.size(), cr.size(), dra.size(), rnf.size()});
  for (std::size_t i = 1; i < m; ++i) {
    cd[i] += dt * dra[i] * 86400.0;
    cr[i] += dt * rnf[i] * 86400.0;
  }
  // Arrays of other lengths: each as far as it and its flux reach.
  for (std::size_t i = std::max<std::size_t>(m, 1); i <= U(n) && i < cd.size(); ++i) {
    if (i < dra.size()) cd[i] += dt * dra[i] * 86400.0;
    if (i < rnf.size() && i < cr.size()) cr[i] += dt * rnf[i] * 86400.0;
  }
  TimCumQBou += dt;
  TimCumVvrLiqDra += dt;
  TimCumVvrLiqRnf += dt;
}

void HydrologyDriver::ResetCumHydrology() {
  for (SegVal* c : {&CumQBou, &CumVvrLiqDra, &CumVvrLiqRnf}) {
    Ensure(*c);
    for (double& v : c->Values()) v = 0.0;
  }
  cum_first_ = false;
  TimCumQBou = TimCumVvrLiqDra = TimCumVvrLiqRnf = run_.Clk().GetTimStart();
}

void HydrologyDriver::CumVolWat() {
  const WaterBodyGeometry& wbd = set_.Wbd;
  const int n = wbd.NumSeg;
  if (vol_first_) {
    // The volume of the start; no time has passed, so nothing has flowed in
    // or out yet (a loop step of inflow booked here would show up as an
    // error of the first balance).
    vol_first_ = false;
    VolWatLay = 0.0;
    for (int i = 1; i <= n; ++i) {
      const double h = st_.DepWatNew.Get(i);
      VolWatLay += (wbd.WidWatSys * h + wbd.SloSidWatSys * h * h) * wbd.LenSeg[U(i)];
    }
    VolWatLayPrv = VolWatLay;
    return;
  }
  if (!set_.IsWeirPond()) {
    // The flow routine stepped the depth and the discharges itself; called
    // after each of its steps, this books what that step moved.
    const FlowStepVolumes& v = flow_.VolStp();
    CumVolUps += v.Ups;
    CumVolDwn += v.Dwn;
    CumVolLat += v.Lat;
    CumVolPrc += v.Prc;
    CumVolEvp += v.Evp;
    CumVolSpg += v.Spg;
    return;
  }
  // The weir pond of the NL and KIV editions, once per loop step: the
  // drainage of the field strips along the segments, the base flow or the
  // SOBEK discharge upstream with the drainage of the upstream catchment,
  // and the discharge at the downstream end. Precipitation does not enter
  // the weir pond.
  const double dt = run_.TimWat().DelTimDrq();
  for (int i = 1; i <= n; ++i) {
    CumVolLat += dt * fs_.WidFldDra * lat_.VvrLiqDra.Get(i) * wbd.LenSeg[U(i)];
  }
  if (set_.OptWaterSystemType == OptWaterSystemTypePond) {
    CumVolUps += dt * flow_.QBasPnd();
  } else if (set_.OptWaterSystemType == OptWaterSystemTypeWaterCourse) {
    CumVolUps += dt * flow_.AreaUpsWatCrs() * lat_.VvrLiqDra.Get(1) + dt * flow_.QBouUpsWatCrs();
  }
  CumVolDwn += dt * st_.QBou.Get(n);
}

// ---------------------------------------------------------------------------
// The hydrology file.

std::size_t HydrologyDriver::ExpectedHydRecords() const {
  const Clock& clk = run_.Clk();
  const double steps = (clk.GetTimEnd() - clk.GetTimStart()) / clk.GetDelTim();
  return steps > 0.0 && steps < 1e9 ? static_cast<std::size_t>(steps) + 2 : 0;
}

void HydrologyDriver::WriteHydRecord() {
  const bool first = write_first_;
  write_first_ = false;
  if (first) BeginHydFile();
  if (!first) run_.TimWat().ResetTimWat();
  const double timWat = run_.TimWat().GetTimWat();
  set_.TimWat = timWat;
  if (set_.OptFloWat != OptFloWatVariable) return;
  const DateText date = dates_.Of(timWat);

  const WaterBodyGeometry& wbd = set_.Wbd;
  const int n = wbd.NumSeg;
  const HydLayout layout = HydFileLayout(set_.Edition, set_.OptWaterSystemType);

  if (first && set_.OptWaterSystemType == OptWaterSystemTypeWaterCourse && !set_.IsWeirPond()) {
    for (int i = 1; i <= n; ++i) {
      if (st_.QBou.Get(i) < 0.0) {
        mu::Fail("WriteHydRecord", "Direction of water flow erroneous; water flows in upstream direction",
                 "Discharge at the downstream end of segment " + std::to_string(i) +
                     mu::Fmt("(a,g12.4,a)", {" is ", st_.QBou.Get(i), " m3.s-1"}));
      }
    }
    for (int i = 1; i <= n; ++i) {
      const double area = st_.AreaCrs.Get(i);
      const double wid = st_.WidWatSur.Get(i);
      const double fro = (area > 0.0 && wid > 0.0)
                             ? st_.VelWatFlw.Get(i) / std::sqrt(Gravity * area / wid)
                             : 0.0;
      hydraulics_.SetFroRepCha(fro);
      CheckFroude(fro, timWat, "WriteHydRecord");
    }
  }

  values_.clear();
  switch (layout) {
    case HydLayout::PondChina:
      // The discharges and the seepage that the loop step let through, the
      // depth it ended with, and the weather it had.
      values_ = {RecordQBou(0, first), RecordQBou(1, first), st_.DepWat.Get(1),
                 first ? 0.0 : flw_wat_spg_mean_, fs_.FlvLiqPrcSeg.Get(1), fs_.FlvLiqEvpSeg.Get(1)};
      break;
    case HydLayout::Pond:
      values_ = {RecordQBou(0, first), RecordQBou(1, first), st_.DepWat.Get(1)};
      break;
    case HydLayout::WeirWatCrs:
      // The discharge at the weir of the step's water balance, from which
      // the readers rebuild the discharges of the segments: the discharge
      // over the crest at the end of the step is not the water that left
      // the weir pond during it.
      values_ = {flow_.QBouUpsWatCrs(), hydraulics_.QWeiWatCrs(), hydraulics_.DepWatCre()};
      break;
    case HydLayout::WatCrsChina:
    case HydLayout::WatCrs:
      for (int i = 0; i <= n; ++i) values_.push_back(RecordQBou(i, first));
      // The depth at the record's time, the one its discharges left: the
      // depth held before the last sub-step would lag the discharges by one
      // sub-step (by the whole loop step when it has one sub-step), and the
      // readers would put the storage change of one step into the next.
      values_.push_back(st_.DepWat.Get(1));
      if (!first && layout == HydLayout::WatCrsChina) values_.push_back(flow_.FlwWatSpg());
      break;
    case HydLayout::None:
      break;
  }
  if (layout != HydLayout::None) {
    const std::string_view text =
        hyd_formatter_.Format(layout, timWat - run_.Clk().GetTimStart(), date.View(), values_);
    run_.HydFile().WriteLine(text);
    // The later loops of the run read the records from memory.
    if (first && set_.OptHyd != kOnly) {
      store_.Start(run_.Env().RunFile(".hyd"), run_.RunId(), layout, n,
                   static_cast<int>(HydHeaderLines(set_.Edition).size()),
                   NumHydValuesRead(layout, n), run_.Clk().GetTimStart(), ExpectedHydRecords());
    }
    store_.Add(text, timWat, values_, hyd_formatter_.PrintedHead());
  }

  if (!first && st_.DepWat.Get(1) < wbd.DepWatDefPer) {
    mu::Fail("WriteHydRecord",
             mu::Fmt("(a,f6.3,a)", {"Water depth ", st_.DepWat.Get(1), " m in waterbody < depth defining the"}),
             mu::Fmt("(a,f6.3,a)", {"exchanging perimeter of ", wbd.DepWatDefPer, " m"}),
             "Adjust depth exchanging perimeter");
  }
}

void HydrologyDriver::WriteHydLine(std::string_view line) {
  if (hyd_stamped_) {
    run_.HydFile().WriteLine(line);
  } else {
    hyd_header_.emplace_back(line);
  }
}

// The file begins with the stamp of the inputs as they stand when the
// hydrology loop begins: when the run ends with the same stamp, the file is
// complete as written and is not copied behind a new one (PublishStamped).
void HydrologyDriver::BeginHydFile() {
  if (hyd_stamped_ || hyd_header_.empty()) return;
  hyd_stamped_ = true;
  run_.HydFile().WriteLine(StampLine(StampOfRun(run_.Input(), run_.Env().WorkDir(), run_.Digests())));
  for (const std::string& line : hyd_header_) run_.HydFile().WriteLine(line);
  hyd_header_.clear();
}

// Discharge through boundary i written to the record: at the start the
// discharge of the initial hydrology, later the mean of the loop step's
// sub-steps (the last sub-step's when no step outside the weir pond ran).
double HydrologyDriver::RecordQBou(int i, bool first) const {
  if (first || U(i) >= q_bou_mean_.size()) return st_.QBou.Get(i);
  return q_bou_mean_[U(i)];
}

void HydrologyDriver::RdHydFile(double time) {
  if (OpenHydReader()) {
    if (from_store_) {
      store_.Rewind();
    } else {
      reader_->Rewind();
    }
  }
  RdHydRecord(time);
}

void HydrologyDriver::RdHydRecord(double time) {
  // The first record after opening or rewinding is the start of the period;
  // every later one ends the loop step that begins at `time`.
  const bool firstOfLoop = (from_store_ ? store_.RecordsRead() : reader_->RecordsRead()) == 0;
  const double timStart = run_.Clk().GetTimStart();
  // Times carry the rounding of the day fractions added; the records lie on
  // whole minutes.
  const double expected =
      std::round((firstOfLoop ? time : time + run_.Clk().GetDelTim()) * 1440.0) / 1440.0;
  const bool last = expected >= run_.Clk().GetTimEnd() - 1e-9;
  if (from_store_) {
    ApplyHydRecord(store_.Read(expected, time, last), read_first_);
  } else {
    const DateText date = DayToDateStr(expected);
    ApplyHydRecord(reader_->Read(expected - timStart, date.View(), time, last).Values, read_first_);
  }
  read_first_ = false;
}

void HydrologyDriver::ApplyHydRecord(std::span<const double> v, bool first) {
  const int n = set_.Wbd.NumSeg;
  for (SegVal* c : {&st_.QBou, &st_.QBouOld, &st_.QBouNew, &st_.DepWat, &st_.DepWatOld, &st_.DepWatNew}) {
    Ensure(*c);
  }
  if (!set_.IsWeirPond()) {
    const double dep = v[U(n + 1)];
    // Every container holds the segments 0..n of the water body.
    const std::span<double> q = st_.QBou.Values(), qOld = st_.QBouOld.Values(),
                            qNew = st_.QBouNew.Values(), depWat = st_.DepWat.Values(),
                            depOld = st_.DepWatOld.Values(), depNew = st_.DepWatNew.Values();
    if (first) {
      for (std::size_t i = 0; i <= U(n); ++i) q[i] = qNew[i] = v[i];
      for (std::size_t i = 1; i <= U(n); ++i) depWat[i] = depNew[i] = dep;
    } else {
      for (std::size_t i = 0; i <= U(n); ++i) {
        qOld[i] = qNew[i];
        qNew[i] = v[i];
      }
      for (std::size_t i = 1; i <= U(n); ++i) {
        depOld[i] = depNew[i];
        depNew[i] = dep;
      }
    }
    // After the old-level copies: it ends the steady water of the state too.
    st_.CalcAreaCrsNew();
    const bool china = set_.IsChina();
    if (china) flow_.SetFlwWatSpg(v[U(n + 2)]);
    // The weather of the China pond's loop step as its hydrology had it.
    if (china && set_.OptWaterSystemType == OptWaterSystemTypePond) {
      Ensure(fs_.FlvLiqPrcSeg);
      Ensure(fs_.FlvLiqEvpSeg);
      for (int i = 1; i <= n; ++i) {
        fs_.FlvLiqPrcSeg.Set(i, v[U(n + 3)]);
        fs_.FlvLiqEvpSeg.Set(i, v[U(n + 4)]);
      }
    }
    return;
  }

  flow_.SetQBouUpsWatCrs(v[0]);
  hydraulics_.SetQWeiWatCrs(v[1]);
  hydraulics_.SetDepWatCre(v[2]);
  const double qUps = flow_.QBouUpsWatCrs();
  if (first) {
    hydraulics_.CalcDepWatSlo(st_);
    for (int i = 1; i <= n; ++i) {
      st_.DepWatOld.Set(i, st_.DepWatNew.Get(i));
      st_.DepWat.Set(i, st_.DepWatOld.Get(i));
    }
    hydraulics_.CalcQBouWei(st_, qUps);
    for (int i = 0; i <= n; ++i) {
      st_.QBouOld.Set(i, st_.QBou.Get(i));
      st_.QBouNew.Set(i, st_.QBou.Get(i));
    }
  } else {
    st_.QBouOld.Set(0, st_.QBouNew.Get(0));
    for (int i = 1; i <= n; ++i) {
      st_.QBouOld.Set(i, st_.QBouNew.Get(i));
      st_.DepWatOld.Set(i, st_.DepWatNew.Get(i));
    }
    hydraulics_.CalcQBouWei(st_, qUps);
    for (int i = 0; i <= n; ++i) st_.QBouNew.Set(i, st_.QBou.Get(i));
    hydraulics_.CalcDepWatSlo(st_);
  }
  st_.CalcAreaCrsNew();
}

}  // namespace fate
