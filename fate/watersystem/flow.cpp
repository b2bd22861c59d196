/*
 * Computes the hydrology of the water body at every hydrology step: depths, cross-sections,
 * surface widths, boundary discharges and velocities in the shared HydrologyState, plus the
 * lateral discharges in the flux state. Flow::CalcFlwWat sets everything up on its first call and
 * steps on every later one. Each step branches on constant flow, a watercourse (the FOCUS
 * representative channel, or the NL and KIV crest-controlled channel) or a pond (a crest pond
 * solved by Newton's method, or a China pond solved as a quadratic). Input records are read lazily
 * and cached, and each step records its water volumes in vol_stp_.
 */
#include "fate/watersystem/flow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fate/watersystem/hydrology_file.h"
#include "fate/watersystem/hydrology_state.h"
#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/format.h"

namespace fate {

// The length of qBou sets the range; velocity and areaCrs must be at least as long, and each
// element gets the same velocity and that velocity times its own area.
void ConstantFlow(double velWatFlw, std::span<const double> areaCrs, std::span<double> velocity,
                  std::span<double> qBou) {
  for (std::size_t i = 0; i < qBou.size(); ++i) {
    velocity[i] = velWatFlw;
    qBou[i] = velWatFlw * areaCrs[i];
  }
}

// Continuity per segment, marching downstream from a given qBou[0]: outflow equals inflow less
// storage gain plus lateral inflow. Example: qBou[0] = 0.1, LenSeg 100 m, area rising from 2.00 to
// 2.01 m2 over dt = 3600 s, qLat 1e-5 give 0.1 - 0.000278 + 0.001 = 0.100722.
void CalcQBouWatCrs(std::span<const double> lenSeg, std::span<const double> areaCrs,
                    std::span<const double> areaCrsOld, std::span<const double> qLat, double dt,
                    std::span<double> qBou) {
  for (std::size_t i = 1; i < qBou.size(); ++i) {
    qBou[i] = qBou[i - 1] - lenSeg[i] * (areaCrs[i] - areaCrsOld[i]) / dt + lenSeg[i] * qLat[i];
  }
}

void CalcVelWatFlw(std::span<const double> qBou, std::span<const double> areaCrs,
                   std::span<double> velocity) {
  for (std::size_t i = 1; i < velocity.size(); ++i) {
    // The negated test also rejects a negative or NaN area, not only zero; element 0 is never
    // touched.
    if (!(areaCrs[i] > 0.0)) {
      mu::Fail("CalcFlwWat",
               "Wet cross-section of segment " + std::to_string(i) +
                   " is zero: no flow velocity can be computed",
               mu::Fmt("(a,g12.5,a)", {"Its area is ", areaCrs[i],
                                       " m2; check WidWatSys and SloSidWatSys of table WaterBody"}),
               "and the records OptFloWat and OptWaterSystemType");
    }
    velocity[i] = qBou[i] / areaCrs[i];
  }
}

double StepHgtWatCrePnd(double hgtWatCre, double qIn, const CrestPondShape& pnd, double dt) {
  // The initial guess below divides by Len * Wid, so both must be positive before any iteration.
  if (!(pnd.Wid > 0.0) || !(pnd.Len > 0.0)) {
    mu::Fail("CalcFlwWat", "Surface of the pond is zero: its level cannot be computed",
             mu::Fmt("(a,g12.5,a,g12.5,a)", {"Bottom width ", pnd.Wid, " m, length ", pnd.Len, " m"}),
             "Check Len and WidWatSys of table WaterBody");
  }
  // f(h) = volume gained - dt * (inflow - outflow over the crest at h) is
  // increasing and convex in the head h: Newton's method started above the
  // root comes down to it without overshooting.
  const auto volume = [&](double h) {
    // Water depth is crest height plus head; the volume is the pond length times the trapezoid
    // area at that depth.
    const double d = pnd.HgtCre + h;
    return pnd.Len * (pnd.Wid * d + pnd.Slo * d * d);
  };
  const double v0 = volume(hgtWatCre);
  const auto f = [&](double h) { return volume(h) - v0 + dt * (QOverCrest(pnd.WidCre, h) - qIn); };
  const auto df = [&](double h) {
    // Derivative of the crest outflow; it is zero at and below the crest, where nothing flows over
    // it.
    const double dq = h > 0.0 ? 1.5 * CofWei * pnd.WidCre * std::sqrt(h) : 0.0;
    return pnd.Len * (pnd.Wid + 2.0 * pnd.Slo * (pnd.HgtCre + h)) + dt * dq;
  };
  // Above the root: all the inflow stored over the bottom width, no outflow.
  double h = hgtWatCre + std::max(0.0, dt * qIn / (pnd.Len * pnd.Wid));
  // At most 100 Newton steps, stopping once a step is below 1e-15 relative to crest height plus
  // head; the negated test also stops on NaN. Without convergence the last iterate is returned.
  for (int k = 0; k < 100; ++k) {
    const double step = f(h) / df(h);
    h -= step;
    if (!(std::fabs(step) > 1e-15 * (pnd.HgtCre + std::fabs(h)))) break;
  }
  return h;
}

CrestPondStepper::Result CrestPondStepper::Step(double hgtWatCre, double qIn,
                                                const CrestPondShape& pnd, double dt) {
  // The eight inputs are packed into one array so that a single byte comparison can decide whether
  // this step was already solved.
  const std::array<double, 8> in{hgtWatCre, qIn, dt, pnd.HgtCre, pnd.WidCre, pnd.Wid, pnd.Slo, pnd.Len};
  // The same inputs bit for bit give the same step.
  if (known_ && std::memcmp(in.data(), last_in_.data(), sizeof in) == 0) return last_;
  const double hgt = StepHgtWatCrePnd(hgtWatCre, qIn, pnd, dt);
  // The outflow is taken at the new head, matching the implicit step that produced it.
  last_ = {hgt, QOverCrest(pnd.WidCre, hgt)};
  last_in_ = in;
  known_ = true;
  return last_;
}

double StepDepWatChinaPnd(double depWat, const ChinaPondStep& s, double dt) {
  // Surface width at the current depth; a zero width or length leaves no surface to spread the
  // rain and evaporation over.
  const double widSur = s.Wid + 2.0 * s.Slo * depWat;
  if (!(widSur > 0.0) || !(s.Len > 0.0)) {
    mu::Fail("CalcFlwWat", "Surface of the pond is zero: its level cannot be computed",
             mu::Fmt("(a,g12.5,a,g12.5,a)", {"Surface width ", widSur, " m, length ", s.Len, " m"}),
             "Check Len, WidWatSys and SloSidWatSys of table WaterBody");
  }
  // With r the level that rain less evaporation adds over the surface and b
  // the volume per metre of pond of the other terms, the depth change
  // x + r satisfies len * (x + r) * Wm = b * len + r * len * Wm, where the mean
  // width Wm = Wid + Slo * (2 depWat + r + x); so Slo x^2 + a x - b = 0.
  const double r = dt * (s.FlvLiqPrc - s.FlvLiqEvp);
  // b is the net volume per metre of pond over the step: inflow less outflow spread over the
  // length, plus lateral inflow, less seepage through the sediment perimeter.
  const double b = dt * ((s.QIn - s.QOut) / s.Len + s.QLatPnd - s.FlwWatSpg * s.PerSed);
  const double a = s.Wid + s.Slo * (2.0 * depWat + r);
  const double disc = a * a + 4.0 * s.Slo * b;
  // The root that moves continuously from x = b / a of upright sides, in the
  // form that loses no digits when Slo * b is small against a * a.
  const double root = a + std::sqrt(std::max(disc, 0.0));
  // 2b / (a + sqrt(disc)) is the positive root of Slo x^2 + a x - b = 0. Example: Wid 1, Slo 1,
  // depth 1, r 0, b 0.5 give a = 3, disc = 11, root = 6.317 and x = 0.158, so the depth becomes
  // 1.158 m.
  const double depNew = depWat + r + (root > 0.0 ? 2.0 * b / root : 0.0);
  // Stops on a negative discriminant, a root that is not positive or a negative new depth, and the
  // negated tests also catch NaN.
  if (!(disc >= 0.0) || !(root > 0.0) || !(depNew >= 0.0)) {
    mu::Fail("CalcFlwWat", "The pond runs dry: its outflow, seepage and evaporation in one step",
             mu::Fmt("(a,g12.5,a)", {"exceed the water it holds at a depth of ", depWat, " m"}),
             "Check the base flow, CofRatSpgInp and DepWatSpgMin of the pond");
  }
  return depNew;
}

// ---------------------------------------------------------------------------
// The flow routine.

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

}  // namespace

double Flow::Read(std::string_view name, std::string_view unit, double min, double max) {
  return ReadHydrologyInput(*input_, name, unit, min, max);
}

double Flow::QBasWatCrs() {
  if (!q_bas_wat_crs_) {
    // Read once and cached; the factor 1/86400 turns m3.d-1 into m3.s-1.
    q_bas_wat_crs_ = Read("QBasWatCrsInp", "(m3.d-1)", 0.0, 10000.0) * 1.1574074074074073e-5;
  }
  return *q_bas_wat_crs_;
}

double Flow::AreaUpsWatCrs() {
  // Read once and cached; multiplying by 10000 turns hectares into m2.
  if (!area_ups_wat_crs_) area_ups_wat_crs_ = Read("AreaUpsWatCrsInp", "(ha)", 0.0, 10000.0) * 10000.0;
  return *area_ups_wat_crs_;
}

double Flow::AreaPnt() {
  if (!area_pnt_) area_pnt_ = Read("AreaPntInp", "(ha)", 0.0, 50.0) * 10000.0;
  return *area_pnt_;
}

void Flow::CalcFlwWat() {
  // The first call only initialises; no step is taken on that call.
  if (!initialised_) {
    Initialise();
    initialised_ = true;
  } else {
    Step();
  }
}

void Flow::CalcQLat() {
  const int n = set_->Wbd.NumSeg;
  auto dra = lat_->VvrLiqDra.Values();
  auto rnf = lat_->VvrLiqRnf.Values();
  // Lateral discharge per metre of segment is the field's volume flux times the width of the strip
  // that drains or runs off into it.
  for (int i = 1; i <= n; ++i) {
    fs_->QLatDra.Set(i, dra[U(i)] * fs_->WidFldDra);
    fs_->QLatRnf.Set(i, rnf[U(i)] * fs_->WidFldRnf);
  }
}

void Flow::CopyFluxesForRepCha() {
  const int n = set_->Wbd.NumSeg;
  for (int i = 1; i <= n; ++i) {
    fs_->VvrLiqDraRepCha.Set(i, lat_->VvrLiqDra.Get(i));
    fs_->VvrLiqRnfRepCha.Set(i, lat_->VvrLiqRnf.Get(i));
  }
}

void Flow::Initialise() {
  HydrologyState& st = *st_;
  const WaterBodyGeometry& wbd = set_->Wbd;
  const int n = wbd.NumSeg;
  st.SetChannelShape(wbd.WidWatSys, wbd.SloSidWatSys);
  for (SegVal* c : {&st.VelWatFlw, &st.DepWat, &st.DepWatOld, &st.QBou, &st.QBouOld, &st.QBouNew,
                    &fs_->QLatDra, &fs_->QLatRnf, &fs_->VvrLiqDraRepCha, &fs_->VvrLiqRnfRepCha}) {
    c->Alloc();
  }
  // These may already have been allocated and filled elsewhere, so they are allocated only when
  // not.
  for (SegVal* c : {&st.DepWatNew, &lat_->VvrLiqDra, &lat_->VvrLiqRnf}) {
    if (!c->Initialised()) c->Alloc();
  }
  q_lat_.assign(U(n + 1), 0.0);
  set_->TimStpHyd = hyd_->TimStpHyd();
  // In the NL edition the upstream discharge of the watercourse is its base flow.
  if (set_->IsNL()) q_bou_ups_wat_crs_ = QBasWatCrs();

  if (set_->OptFloWat == 1) {
    vel_wat_flw_bas_ = Read("VelWatFlwBas", "(m.d-1)", -100000.0, 100000.0);
    dep_wat_inp_ = Read("DepWat", "(m)", 0.001, 10.0);
    // All three depth arrays get the input depth, so the first step sees no change in storage.
    for (int i = 1; i <= n; ++i) {
      st.DepWatOld.Set(i, dep_wat_inp_);
      st.DepWatNew.Set(i, dep_wat_inp_);
      st.DepWat.Set(i, dep_wat_inp_);
    }
    st.CalcWidWatSur();
    st.CalcAreaCrs();
    st.CalcAreaCrsNew();
    // The basic velocity is read per day and divided by 86400 to get m.s-1.
    ConstantFlow(vel_wat_flw_bas_ / 86400.0, st.AreaCrs.Values(), st.VelWatFlw.Values(),
                 st.QBou.Values());
    // No hydrology record follows with constant flow: the previous and next
    // discharges are the constant ones.
    for (int i = 0; i <= n; ++i) {
      st.QBouOld.Set(i, st.QBou.Get(i));
      st.QBouNew.Set(i, st.QBou.Get(i));
    }
  } else {
    // Header lines of the hydrology file are written only for OptHyd 1 or 4 and only when a writer
    // is set.
    if ((set_->OptHyd == 1 || set_->OptHyd == 4) && WriteHydLine) {
      for (std::string_view line : HydHeaderLines(set_->Edition)) WriteHydLine(line);
    }
    if (set_->OptWaterSystemType == 2) {
      InitialiseWatercourse();
    } else if (set_->OptWaterSystemType == 1) {
      InitialisePond();
    }
  }

  st.CalcWidWatSur();
  // Exchange perimeter at the sediment surface: the wetted perimeter at the fixed depth
  // DepWatDefPer, not at the current depth.
  per_sed_sur_ = wbd.WidWatSys +
                 2.0 * wbd.DepWatDefPer * std::sqrt(1.0 + wbd.SloSidWatSys * wbd.SloSidWatSys);
}

void Flow::InitialiseWatercourse() {
  HydrologyState& st = *st_;
  const WaterBodyGeometry& wbd = set_->Wbd;
  const int n = wbd.NumSeg;

  if (set_->IsChina()) {
    // The China edition has no method for the depth of a watercourse: its
    // cross-sections would stay empty.
    mu::FailInFile(input_->FileName().string(), "CalcFlwWat",
                   "Variable flow in a watercourse is not available in the China edition",
                   "The water depth of the segments cannot be computed (zero cross-section): " +
                       input_->WhereRecord("OptFloWat"),
                   "Set OptFloWat to Constant or OptWaterSystemType to Pond");
  }

  // OptLoa 2 or 3 loads by drainage, OptLoa 4 by runoff and erosion; each reads only the widths
  // its fluxes need.
  if (set_->OptLoa == 2 || set_->OptLoa == 3) {
    fs_->WidFldDra = Read("WidFldDra", "(m)", 0.0, 1000.0);
  } else if (set_->OptLoa == 4) {
    fs_->WidFldRnf = Read("WidFldRnf", "(m)", 0.0, 1000.0);
    fs_->WidFldErs = Read("WidFldErs", "(m)", 0.0, 1000.0);
    // The eroding strip may not be wider than the strip that runs off.
    if (fs_->WidFldErs > fs_->WidFldRnf) {
      mu::FailInFile(input_->FileName().string(), "CalcFlwWat",
                     mu::Fmt("(a,f5.1,a)", {" Width field contributing erosion fluxes, ", fs_->WidFldErs, " m"}),
                     mu::Fmt("(a,f5.1,a)", {" exceeds width field contributing runoff fluxes, ",
                                            fs_->WidFldRnf, " m"}),
                     "Expected WidFldErs (" + input_->WhereRecord("WidFldErs") +
                         ") not above WidFldRnf (" + input_->WhereRecord("WidFldRnf") + ")");
    }
  }
  // Must follow the width reads above, since the lateral discharges use them.
  CalcQLat();

  if (set_->IsFOCUS()) {
    CopyFluxesForRepCha();
    hyd_->CalcRepCha(fs_->VvrLiqDraRepCha.Get(1), fs_->VvrLiqRnfRepCha.Get(1));
    // The representative channel gives one upstream depth, and every segment starts at it.
    for (int i = 1; i <= n; ++i) {
      st.DepWat.Set(i, hyd_->DepWatUpsRepCha());
      st.DepWatOld.Set(i, hyd_->DepWatUpsRepCha());
    }
    st.CalcAreaCrs();
    // Old and current areas come from the same depth, so the first storage change is zero.
    st.CalcAreaCrsOld();
    // Upstream discharge: base flow plus the upstream catchment area times the drainage and runoff
    // fluxes of segment 1.
    st.QBou.Set(0, QBasWatCrs() + AreaUpsWatCrs() * lat_->VvrLiqDra.Get(1) +
                       AreaUpsWatCrs() * lat_->VvrLiqRnf.Get(1));
    st.CalcWidWatSur();
    for (int i = 1; i <= n; ++i) q_lat_[U(i)] = fs_->QLatDra.Get(i) + fs_->QLatRnf.Get(i);
    CalcQBouWatCrs(wbd.LenSeg, st.AreaCrs.Values(), st.AreaCrsOld.Values(), q_lat_,
                   set_->TimStpHyd, st.QBou.Values());
  } else if (set_->IsNLorKIV()) {
    if (set_->IsKIV()) {
      // KIV upstream discharge: a fixed QBouSOBEK plus the greenhouse area times its volume flux.
      q_bou_ups_wat_crs_ = QBouSOBEK + AreaPnt() * fs_->VvrGrh;
    }
    hyd_->CalcDepWatCre(fs_->QLatDra.Get(1), q_bou_ups_wat_crs_);
    hyd_->CalcDepWatSlo(st);
    for (int i = 1; i <= n; ++i) st.DepWat.Set(i, hyd_->DepWatCre());
    hyd_->CalcQCre();
  }
}

void Flow::InitialisePond() {
  HydrologyState& st = *st_;
  const WaterBodyGeometry& wbd = set_->Wbd;
  const int n = wbd.NumSeg;

  // The level of a pond follows the inflow and the outflow of one well-mixed
  // segment, and its hydrology file holds that segment only.
  if (n != 1) {
    mu::FailInFile(input_->FileName().string(), "CalcFlwWat",
                   "A pond with variable flow must have one segment",
                   "Table WaterBody gives NumSeg = " + std::to_string(n) + " (" +
                       input_->WhereRecord("WaterBody") + ")",
                   "Set NumSeg to 1, or OptFloWat to Constant");
  }

  area_sur_pnd_inp_ = Read("AreaSurPndInp", "(ha)", 0.0, 100.0);
  area_sur_pnd_ = area_sur_pnd_inp_ * 10000.0;
  if (set_->IsChina()) {
    if (!(wbd.Len > 0.0)) {
      mu::FailInFile(input_->FileName().string(), "CalcFlwWat", "Length of the pond is zero",
                     "Check Len of table WaterBody: " + input_->WhereRecord("WaterBody"));
    }
    // China ponds spread their drainage over the pond length: 0.1 ha = 1000 m2 over 50 m gives a
    // 20 m wide strip.
    fs_->WidFldDra = area_sur_pnd_ / wbd.Len;
  }
  q_bas_pnd_inp_ = Read("QBasPndInp", "(m3.d-1)", 0.0, 50.0);
  q_bas_pnd_ = q_bas_pnd_inp_ / 86400.0;
  hgt_cre_pnd_ = Read("HgtCrePnd", "(m)", 0.1, 5.0);

  if (set_->IsChina()) {
    fs_->DepWatIni = Read("DepWatIni", "(m)", 0.001, 10.0);
    dep_pnd_ = Read("DepPnd", "(m)", 0.001, 10.0);
    fs_->CofRatSpgInp = Read("CofRatSpgInp", "(d-1)", 0.0, 10.0);
    // The seepage rate coefficient is read per day and divided by 86400 to get s-1.
    fs_->CofRatSpg = fs_->CofRatSpgInp / 86400.0;
    fs_->DepWatSpgMin = Read("DepWatSpgMin", "(m)", 0.0, 5.0);
  } else {
    // Every crest pond needs the width of its crest.
    wid_cre_pnd_ = Read("WidCrePnd", "(m)", 0.01, 10.0);
    if (set_->IsFOCUS()) {
      area_ers_sur_pnd_inp_ = Read("AreaErsSurPndInp", "(ha)", 0.0, 100.0);
      area_ers_sur_pnd_ = area_ers_sur_pnd_inp_ * 10000.0;
      // The eroding area may not exceed the area that runs off.
      if (area_ers_sur_pnd_inp_ > area_sur_pnd_inp_) {
        mu::FailInFile(input_->FileName().string(), "CalcFlwWat",
                       mu::Fmt("(a,f4.1,a)", {" Area contributing erosion fluxes, ", area_ers_sur_pnd_inp_, " ha"}),
                       mu::Fmt("(a,f4.1,a)", {" exceeds area contributing runoff fluxes, ",
                                              area_sur_pnd_inp_, " ha"}),
                       "Expected AreaErsSurPndInp (" + input_->WhereRecord("AreaErsSurPndInp") +
                           ") not above AreaSurPndInp (" + input_->WhereRecord("AreaSurPndInp") + ")");
      }
    }
  }

  // The base flow enters and leaves the single segment.
  st.QBou.Set(0, q_bas_pnd_);
  st.QBou.Set(n, q_bas_pnd_);
  if (set_->IsChina()) {
    st.DepWat.Set(1, fs_->DepWatIni);
  } else {
    // The head over the crest that passes the base flow, so a crest pond starts in steady state at
    // crest height plus head.
    hgt_wat_cre_pnd_ = HgtOverCrest(q_bas_pnd_, wid_cre_pnd_, "CalcFlwWat", "WidCrePnd");
    st.DepWat.Set(1, hgt_cre_pnd_ + hgt_wat_cre_pnd_);
  }
  // Old depth equals current depth, so the first step starts with no change in storage.
  st.DepWatOld.Set(1, st.DepWat.Get(1));
  st.CalcAreaCrs();
}

void Flow::Step() {
  HydrologyState& st = *st_;
  if (set_->IsNL()) q_bou_ups_wat_crs_ = QBasWatCrs();
  // Step volumes are cleared each step; branches that do not set them leave zeros.
  vol_stp_ = {};

  if (set_->OptFloWat == 1) {
    ConstantFlow(vel_wat_flw_bas_ / 86400.0, st.AreaCrs.Values(), st.VelWatFlw.Values(),
                 st.QBou.Values());
    st.CalcWidWatSur();
    // The depth stays as it is: the discharge of the segments enters at the
    // upstream end and leaves at the downstream end. (The upstream boundary
    // has no depth of its own, so its QBou does not carry that discharge.)
    const double q = st.QBou.Get(set_->Wbd.NumSeg);
    vol_stp_.Ups = set_->TimStpHyd * q;
    vol_stp_.Dwn = set_->TimStpHyd * q;
    return;
  }
  if (set_->OptWaterSystemType == 2) {
    StepWatercourse();
  } else if (set_->OptWaterSystemType == 1) {
    StepPond();
  }
  // Velocities follow from the discharges and areas the branch just formed; a zero area stops the
  // run.
  CalcVelWatFlw(st.QBou.Values(), st.AreaCrs.Values(), st.VelWatFlw.Values());
}

void Flow::StepWatercourse() {
  HydrologyState& st = *st_;
  const WaterBodyGeometry& wbd = set_->Wbd;
  const int n = wbd.NumSeg;
  CalcQLat();

  if (set_->IsNLorKIV()) {
    if (set_->IsKIV()) q_bou_ups_wat_crs_ = QBouSOBEK + AreaPnt() * fs_->VvrGrh;
    hyd_->CalcDepWatCre(fs_->QLatDra.Get(1), q_bou_ups_wat_crs_);
    hyd_->CalcDepWatSlo(st);
    hyd_->CalcQCre();
    st.CalcAreaCrs();
    st.CalcWidWatSur();
  } else if (set_->IsFOCUS()) {
    // The current depths become the old ones before the representative channel gives the new
    // depth.
    for (int i = 1; i <= n; ++i) st.DepWatOld.Set(i, st.DepWat.Get(i));
    CopyFluxesForRepCha();
    dep_wat_prv_ = hyd_->DepWatUpsRepCha();
    hyd_->CalcRepCha(fs_->VvrLiqDraRepCha.Get(1), fs_->VvrLiqRnfRepCha.Get(1));
    for (int i = 1; i <= n; ++i) st.DepWat.Set(i, hyd_->DepWatUpsRepCha());
    st.CalcAreaCrs();
    st.CalcAreaCrsOld();
    // The recorded flux arrays are allocated on first use.
    if (!lat_->VvrLiqDraRec.Initialised()) lat_->VvrLiqDraRec.Alloc();
    if (!lat_->VvrLiqRnfRec.Initialised()) lat_->VvrLiqRnfRec.Alloc();
    auto draRec = lat_->VvrLiqDraRec.Values();
    auto rnfRec = lat_->VvrLiqRnfRec.Values();
    // Upstream discharge from the recorded fluxes of segment 1, as at initialisation.
    st.QBou.Set(0, QBasWatCrs() + AreaUpsWatCrs() * draRec[1] + AreaUpsWatCrs() * rnfRec[1]);
    st.CalcWidWatSur();
    for (int i = 1; i <= n; ++i) {
      q_lat_[U(i)] = fs_->WidFldDra * draRec[U(i)] + fs_->WidFldRnf * rnfRec[U(i)];
    }
    CalcQBouWatCrs(wbd.LenSeg, st.AreaCrs.Values(), st.AreaCrsOld.Values(), q_lat_,
                   set_->TimStpHyd, st.QBou.Values());
    // The lateral inflow is that of the fields along each segment (the
    // drained and run-off strips times the segment's length).
    const double dt = set_->TimStpHyd;
    vol_stp_.Ups = dt * st.QBou.Get(0);
    vol_stp_.Dwn = dt * st.QBou.Get(n);
    // The lateral volume adds discharge per metre times segment length over all segments; the NL
    // and KIV branch leaves the step volumes at zero.
    for (int i = 1; i <= n; ++i) vol_stp_.Lat += dt * q_lat_[U(i)] * wbd.LenSeg[U(i)];
  }
}

void Flow::StepPond() {
  HydrologyState& st = *st_;
  const WaterBodyGeometry& wbd = set_->Wbd;
  const int n = wbd.NumSeg;
  const double dt = set_->TimStpHyd;
  const bool china = set_->IsChina();

  if (!china) {
    // Resets the depth to crest plus the head the previous step ended with, so the cross-section
    // matches the start of the step.
    st.DepWat.Set(1, hgt_cre_pnd_ + hgt_wat_cre_pnd_);
    st.CalcAreaCrs();
  }
  // OptLoa 3 feeds the pond with drainage and OptLoa 4 with runoff from its catchment area, both
  // taken at segment n, the only segment.
  if (set_->OptLoa == 3) {
    st.QBou.Set(0, q_bas_pnd_ + area_sur_pnd_ * lat_->VvrLiqDra.Get(n));
  } else if (set_->OptLoa == 4) {
    st.QBou.Set(0, q_bas_pnd_ + area_sur_pnd_ * lat_->VvrLiqRnf.Get(n));
  }

  if (china && set_->OptLoa == 2) {
    st.QBou.Set(0, q_bas_pnd_);
    // China ponds with OptLoa 2 take drainage and runoff as lateral inflow per metre of pond,
    // leaving only the base flow upstream.
    fs_->QLatPnd = area_sur_pnd_ * (lat_->VvrLiqDra.Get(n) + lat_->VvrLiqRnf.Get(n)) / wbd.Len;
    ChinaPondStep s;
    s.QIn = st.QBou.Get(0);
    // With one segment QBou(1) is the outlet: the base flow set at initialisation on the first
    // step, zero after any later China step.
    s.QOut = st.QBou.Get(1);
    s.QLatPnd = fs_->QLatPnd;
    s.FlvLiqPrc = fs_->FlvLiqPrcSeg.Get(1);
    s.FlvLiqEvp = fs_->FlvLiqEvpSeg.Get(1);
    // Uses the seepage flux the previous step ended with; the flux of the new depth is formed
    // below, for the next step.
    s.FlwWatSpg = flw_wat_spg_;
    s.PerSed = per_sed_sur_;
    s.Wid = wbd.WidWatSys;
    s.Slo = wbd.SloSidWatSys;
    s.Len = wbd.Len;
    const double dep = st.DepWat.Get(1);
    const double depNew = StepDepWatChinaPnd(dep, s, dt);
    st.DepWat.Set(1, depNew);
    // Precipitation and evaporation act on the mean surface width between the old and new depth,
    // times the pond length.
    const double sur = WidWatSurMean(s.Wid, s.Slo, dep, depNew) * s.Len;
    vol_stp_.Ups = dt * s.QIn;
    vol_stp_.Dwn = dt * s.QOut;
    vol_stp_.Lat = dt * s.QLatPnd * s.Len;
    vol_stp_.Prc = dt * s.FlvLiqPrc * sur;
    vol_stp_.Evp = dt * s.FlvLiqEvp * sur;
    vol_stp_.Spg = dt * s.FlwWatSpg * s.PerSed * s.Len;
    flw_wat_spg_stp_ = s.FlwWatSpg;
    // The cross-section and surface of the new depth, for the velocities
    // and for whoever reads them before the next step.
    st.CalcAreaCrs();
    st.CalcWidWatSur();
  }

  if (china) {
    // A China pond has no outflow at its outlet; seepage follows from the new depth.
    st.QBou.Set(n, 0.0);
    flw_wat_spg_ = SeepageFlux(fs_->CofRatSpg, st.DepWat.Get(1), fs_->DepWatSpgMin);
  } else {
    // Keeps the depth before the step; the step itself solves for the new head over the crest.
    dep_wat_prv_ = st.DepWat.Get(1);
    // The step moves the level by the inflow less the outflow over the crest
    // at the level the step ends with; that outflow is the discharge of the
    // step.
    const CrestPondStepper::Result step = crest_pond_.Step(
        hgt_wat_cre_pnd_, st.QBou.Get(0),
        {hgt_cre_pnd_, wid_cre_pnd_, wbd.WidWatSys, wbd.SloSidWatSys, wbd.Len}, dt);
    hgt_wat_cre_pnd_ = step.HgtWatCre;
    st.DepWat.Set(1, hgt_cre_pnd_ + hgt_wat_cre_pnd_);
    // The outflow over the crest at the new head is this step's discharge at the outlet.
    st.QBou.Set(n, step.QOut);
    vol_stp_.Ups = dt * st.QBou.Get(0);
    vol_stp_.Dwn = dt * st.QBou.Get(n);
    flw_wat_spg_ = 0.0;
  }
}

}  // namespace fate
