/*
 * Keeps the hydrology quantities of the water body and advances them through the substance loop.
 * Per-record increments come from CalcDelDepWat, CalcDelQBou and CalcDelVvrLiq as (new −
 * old)/NumStp. UpdateHydrology, once per calculation step, adds the depth and discharge increments
 * and rebuilds the trapezoid geometry, the old and time-weighted copies and the velocity. On its
 * first call it caches the segment ranges it loops over. It passes over a step when the last one
 * moved nothing and StaysSteady confirms it; every geometry Calc function ends that steady state.
 * IntervalMean turns time integrals into printed interval means.
 */
#include "fate/watersystem/hydrology_state.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fate/watersystem/cross_section.h"

namespace fate {

namespace {

// Turns a segment or boundary index into the subscript type of std::span.
std::size_t U(int i) { return static_cast<std::size_t>(i); }

// Allocates only a container without storage, so values already held are kept.
void Ensure(SegVal& c) {
  if (!c.Initialised()) c.Alloc();
}

// Every value +0.0, bit for bit.
bool AllPositiveZero(std::span<const double> values) {
  // Compares bit patterns, so -0.0 or a NaN counts as nonzero and ends the steady state even
  // though adding -0.0 changes nothing.
  for (double v : values) {
    if (std::bit_cast<std::uint64_t>(v) != 0) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
double HydrologyInputs::Fraction(ScalarVal& c, std::string_view name) {
  // Read on the first query with the limits 0 to 1; later queries return the kept value.
  if (!c.Initialised()) RdScalarVal(c, kw_, name, "(-)", 0.0, 1.0);
  return c.Get();
}

double HydrologyInputs::XCrpWatSysTop() {
  if (!x_crp_top_.Initialised()) RdScalarVal(x_crp_top_, kw_, "XCrpWatSysTop", "(m)", 0.0, 1000.0);
  return x_crp_top_.Get();
}

double HydrologyInputs::XCrpWatSysMid(double WidWatSys, double SloSidWatSys, double DepWatSysBot) {
  // Computed once; later calls ignore their arguments. Example: top 2 m, width 1 m, slope 1,
  // bottom depth 0.3 m give 2 + 0.5*(1 + 0.6) = 2.8 m.
  if (!x_crp_mid_known_) {
    x_crp_mid_ = XCrpWatSysTop() + 0.5 * (WidWatSys + 2.0 * SloSidWatSys * DepWatSysBot);
    x_crp_mid_known_ = true;
  }
  return x_crp_mid_;
}

// ---------------------------------------------------------------------------
WaterLayerCoefficients::WaterLayerCoefficients(const Dimensions& d)
    : lod(d), ldd(d), lbd(d), rod(d), rdd(d), rbd(d), rhs(d),
      LddAdvUps(d), LddAdvDwn(d), LddDisUps(d), LddDisDwn(d), LddSto(d), LddTra(d), LddVol(d), LddSpg(d),
      LddDif(d), LodAdv(d), LodDis(d), LbdAdv(d), LbdDis(d),
      RddAdvUps(d), RddAdvDwn(d), RddDisUps(d), RddDisDwn(d), RddSto(d), RddTra(d), RddVol(d), RddSpg(d),
      RddDif(d), RodAdv(d), RodDis(d), RbdAdv(d), RbdDis(d),
      RhsDrf(d), RhsUps(d), RhsAtmDep(d), RhsDra(d), RhsDraUps(d), RhsRnf(d), RhsRnfUps(d), RhsAir(d),
      RhsSpg(d), RhsDif(d), RhsFor(d) {}

// Calls Alloc on every array unconditionally, unlike Ensure, which skips arrays that already have
// storage.
void WaterLayerCoefficients::Alloc() {
  for (SegVal* c : {&lod, &ldd, &lbd, &rod, &rdd, &rbd, &rhs,
                    &LddAdvUps, &LddAdvDwn, &LddDisUps, &LddDisDwn, &LddSto, &LddTra, &LddVol, &LddSpg, &LddDif,
                    &LodAdv, &LodDis, &LbdAdv, &LbdDis,
                    &RddAdvUps, &RddAdvDwn, &RddDisUps, &RddDisDwn, &RddSto, &RddTra, &RddVol, &RddSpg, &RddDif,
                    &RodAdv, &RodDis, &RbdAdv, &RbdDis,
                    &RhsDrf, &RhsUps, &RhsAtmDep, &RhsDra, &RhsDraUps, &RhsRnf, &RhsRnfUps, &RhsAir, &RhsSpg,
                    &RhsDif, &RhsFor}) {
    c->Alloc();
  }
}

// ---------------------------------------------------------------------------
LateralFluxes::LateralFluxes(const Dimensions& d)
    : VvrLiqDra(d), VvrLiqDraPrv(d), VvrLiqDraRec(d), DelVvrLiqDra(d),
      VvrLiqRnf(d), VvrLiqRnfPrv(d), VvrLiqRnfRec(d), DelVvrLiqRnf(d) {}

void LateralFluxes::CalcDelVvrLiq(int NumStp, int OptLoa) {
  SegVal* now = nullptr;
  SegVal* prv = nullptr;
  SegVal* rec = nullptr;
  SegVal* del = nullptr;
  // Only a MACRO source (drainage) or a PRZM source (runoff) has a lateral flux to spread; any
  // other OptLoa returns before anything is allocated.
  if (OptLoa == OptLoaMACRO) {
    now = &VvrLiqDra, prv = &VvrLiqDraPrv, rec = &VvrLiqDraRec, del = &DelVvrLiqDra;
  } else if (OptLoa == OptLoaPRZM) {
    now = &VvrLiqRnf, prv = &VvrLiqRnfPrv, rec = &VvrLiqRnfRec, del = &DelVvrLiqRnf;
  } else {
    return;
  }
  // The increment and record containers are allocated only on the first call that reaches here;
  // later records reuse that storage.
  if (!del_allocated_) {
    del->Alloc();
    rec->Alloc();
    del_allocated_ = true;
  }
  Ensure(*now);
  Ensure(*prv);
  // The loop covers segments 1..n of the shortest container; index 0, the upstream boundary,
  // carries no lateral flux here.
  const int n = std::min({now->NumSeg(), prv->NumSeg(), del->NumSeg()});
  auto v = now->Values();
  auto p = prv->Values();
  auto r = rec->Values();
  auto dv = del->Values();
  for (int i = 1; i <= n; ++i) {
    r[U(i)] = v[U(i)];
    // Example: previous record 2e-8, new record 5e-8, NumStp 3 give an increment of 1e-8 per
    // sub-step.
    dv[U(i)] = (v[U(i)] - p[U(i)]) / NumStp;
  }
}

void LateralFluxes::UpdateVvrLiq(int k, int OptLoa) {
  SegVal* now = nullptr;
  SegVal* prv = nullptr;
  SegVal* del = nullptr;
  if (OptLoa == OptLoaMACRO) {
    now = &VvrLiqDra, prv = &VvrLiqDraPrv, del = &DelVvrLiqDra;
  } else if (OptLoa == OptLoaPRZM) {
    now = &VvrLiqRnf, prv = &VvrLiqRnfPrv, del = &DelVvrLiqRnf;
  } else {
    return;
  }
  Ensure(*now);
  Ensure(*prv);
  Ensure(*del);
  const int n = std::min({now->NumSeg(), prv->NumSeg(), del->NumSeg()});
  auto v = now->Values();
  auto p = prv->Values();
  auto dv = del->Values();
  // Sub-step 1 restarts from the previous record, so the sum does not depend on what earlier
  // sub-steps left. Example: previous 2, increment 1, NumStp 3 gives 3, 4, 5; the last equals the
  // record. The calls must come in the order k = 1..NumStp.
  if (k == 1) {
    for (int i = 1; i <= n; ++i) v[U(i)] = p[U(i)];
  }
  for (int i = 1; i <= n; ++i) v[U(i)] += dv[U(i)];
}

// ---------------------------------------------------------------------------
FlowStorage::FlowStorage(const Dimensions& d)
    : QLatDra(d), QLatRnf(d), VvrLiqDraRepCha(d), VvrLiqRnfRepCha(d), FlvLiqPrcSeg(d), FlvLiqEvpSeg(d),
      CofDisPhs(d), CofDisPhsOld(d), LoaDrfSeg(d), TemWatSeg(d) {}

// ---------------------------------------------------------------------------
HydrologyState::HydrologyState(const Dimensions& d)
    : DepWat(d), DepWatOld(d), DepWatNew(d), DelDepWat(d),
      AreaCrs(d), AreaCrsOld(d), AreaCrsNew(d), AreaCrsWgt(d),
      AreaCrsBou(d), AreaCrsBouOld(d), AreaCrsBouWgt(d),
      WidWatSur(d), WidWatSurOld(d), WidWatSurWgt(d),
      QBou(d), QBouOld(d), QBouNew(d), DelQBou(d), QBouWgt(d),
      VelWatFlw(d), dims_(&d), fac_wgt_bou_(d) {}

// Every geometry function reads this shape; until it is set, both values stay 0.
void HydrologyState::SetChannelShape(double wid, double slo) {
  wid_wat_sys_ = wid;
  slo_sid_wat_sys_ = slo;
}

void HydrologyState::CalcAreaCrs() {
  // Any direct recomputation of the geometry ends the steady state, so the next UpdateHydrology
  // does its full pass.
  steady_ = false;
  Ensure(DepWat);
  Ensure(AreaCrs);
  // Starts at index 0, so the upstream boundary gets a cross-section too; the Old and New variants
  // below start at segment 1.
  CalcAreaCrsRange(wid_wat_sys_, slo_sid_wat_sys_, DepWat.Values(), AreaCrs.Values(), 0,
                   std::min(DepWat.NumSeg(), AreaCrs.NumSeg()));
}

void HydrologyState::CalcAreaCrsOld() {
  steady_ = false;
  Ensure(DepWatOld);
  Ensure(AreaCrsOld);
  CalcAreaCrsRange(wid_wat_sys_, slo_sid_wat_sys_, DepWatOld.Values(), AreaCrsOld.Values(), 1,
                   std::min(DepWatOld.NumSeg(), AreaCrsOld.NumSeg()));
}

void HydrologyState::CalcAreaCrsNew() {
  // The update of a record sets the old-level copies before it.
  steady_ = false;
  Ensure(DepWatNew);
  Ensure(AreaCrsNew);
  CalcAreaCrsRange(wid_wat_sys_, slo_sid_wat_sys_, DepWatNew.Values(), AreaCrsNew.Values(), 1,
                   std::min(DepWatNew.NumSeg(), AreaCrsNew.NumSeg()));
}

void HydrologyState::CalcAreaCrsBou() {
  steady_ = false;
  Ensure(DepWat);
  Ensure(AreaCrsBou);
  CalcAreaCrsBouRange(wid_wat_sys_, slo_sid_wat_sys_, DepWat.Values(), AreaCrsBou.Values(),
                      std::min(DepWat.NumSeg(), AreaCrsBou.NumSeg()));
}

void HydrologyState::CalcAreaCrsBouOld() {
  steady_ = false;
  Ensure(DepWatOld);
  Ensure(AreaCrsBouOld);
  CalcAreaCrsBouRange(wid_wat_sys_, slo_sid_wat_sys_, DepWatOld.Values(), AreaCrsBouOld.Values(),
                      std::min(DepWatOld.NumSeg(), AreaCrsBouOld.NumSeg()));
}

void HydrologyState::CalcWidWatSur() {
  steady_ = false;
  Ensure(DepWat);
  Ensure(WidWatSur);
  CalcWidWatSurRange(wid_wat_sys_, slo_sid_wat_sys_, DepWat.Values(), WidWatSur.Values(),
                     std::min(DepWat.NumSeg(), WidWatSur.NumSeg()));
}

void HydrologyState::CalcWidWatSurOld() {
  steady_ = false;
  Ensure(DepWatOld);
  Ensure(WidWatSurOld);
  CalcWidWatSurRange(wid_wat_sys_, slo_sid_wat_sys_, DepWatOld.Values(), WidWatSurOld.Values(),
                     std::min(DepWatOld.NumSeg(), WidWatSurOld.NumSeg()));
}

void HydrologyState::CalcCrossSections(bool boundaries) {
  Ensure(DepWat);
  Ensure(AreaCrs);
  Ensure(WidWatSur);
  if (boundaries) Ensure(AreaCrsBou);
  const int n = DepWat.NumSeg();
  // Containers of other lengths: each as its own Calc function finds it.
  if (AreaCrs.NumSeg() != n || WidWatSur.NumSeg() != n || (boundaries && AreaCrsBou.NumSeg() != n)) {
    CalcAreaCrs();
    if (boundaries) CalcAreaCrsBou();
    CalcWidWatSur();
    return;
  }
  const double wid = wid_wat_sys_, slo = slo_sid_wat_sys_;
  const std::span<const double> dep = DepWat.Values();
  const std::span<double> a = AreaCrs.Values(), w = WidWatSur.Values(), ab = AreaCrsBou.Values();
  // Steady water stays steady when every value is written as it stood.
  std::uint64_t changed = 0;
  // XORs the old and new bit patterns into changed, so a single differing bit in any written value
  // marks a change.
  const auto put = [&changed](double& to, double value) {
    changed |= std::bit_cast<std::uint64_t>(to) ^ std::bit_cast<std::uint64_t>(value);
    to = value;
  };
  put(a[0], AreaCrsOfDepth(wid, slo, dep[0]));
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = U(i);
    const double h = dep[k];
    put(a[k], AreaCrsOfDepth(wid, slo, h));
    put(w[k], WidWatSurOfDepth(wid, slo, h));
    // The boundary between segments i-1 and i.
    if (boundaries && i > 1) put(ab[k - 1], AreaCrsOfDepth(wid, slo, 0.5 * (dep[k - 1] + h)));
  }
  // Unlike the separate Calc functions, the steady state ends only when some value actually
  // changed.
  if (changed != 0) steady_ = false;
}

void HydrologyState::CalcPerWet() {
  Ensure(DepWat);
  const int n = DepWat.NumSeg();
  // Only the last segment's depth is used; with no segments, the kept perimeter stays as it was.
  if (n >= 1) per_wet_ = PerWetOfDepth(wid_wat_sys_, slo_sid_wat_sys_, DepWat.Values()[U(n)]);
}

void HydrologyState::CalcDelDepWat(int NumStp, int OptFloWat) {
  Ensure(DelDepWat);
  // With Constant flow it returns after the allocation and leaves the increments unchanged.
  if (OptFloWat == OptFloWatConstant) return;
  Ensure(DepWatNew);
  Ensure(DepWatOld);
  const int n = std::min({DelDepWat.NumSeg(), DepWatNew.NumSeg(), DepWatOld.NumSeg()});
  auto del = DelDepWat.Values();
  const auto nw = DepWatNew.Values();
  const auto od = DepWatOld.Values();
  // Depths cover segments 1..n. Example: old 1.0 m, new 1.3 m, NumStp 3 give 0.1 m per step.
  for (int i = 1; i <= n; ++i) del[U(i)] = (nw[U(i)] - od[U(i)]) / NumStp;
}

void HydrologyState::CalcDelQBou(int NumStp, int OptFloWat) {
  Ensure(DelQBou);
  if (OptFloWat == OptFloWatConstant) return;
  Ensure(QBouNew);
  Ensure(QBouOld);
  const int n = std::min({DelQBou.NumSeg(), QBouNew.NumSeg(), QBouOld.NumSeg()});
  auto del = DelQBou.Values();
  const auto nw = QBouNew.Values();
  const auto od = QBouOld.Values();
  // Discharges start at index 0 because the upstream boundary has a discharge of its own.
  for (int i = 0; i <= n; ++i) del[U(i)] = (nw[U(i)] - od[U(i)]) / NumStp;
}

void HydrologyState::EnsureAllocated() {
  for (SegVal* c : {&DepWat, &DepWatOld, &DepWatNew, &DelDepWat, &AreaCrs, &AreaCrsOld, &AreaCrsNew,
                    &AreaCrsWgt, &AreaCrsBou, &AreaCrsBouOld, &AreaCrsBouWgt, &WidWatSur, &WidWatSurOld,
                    &WidWatSurWgt, &QBou, &QBouOld, &QBouNew, &DelQBou, &QBouWgt, &VelWatFlw}) {
    Ensure(*c);
  }
}

void HydrologyState::UpdateHydrology() {
  // Every container was sized with the same NumSeg unless one was allocated
  // before the water body was known; the loops stay within the smallest.
  // The containers stay allocated: their sizes are looked at once for the
  // water body's segment count.
  if (update_seg_ < 0 || update_dims_ != dims_->NumSeg) {
    EnsureAllocated();
    steady_ = false;
    int m = dims_->NumSeg;
    for (const SegVal* c : {&DepWat, &DepWatOld, &DelDepWat, &AreaCrs, &AreaCrsOld, &AreaCrsWgt, &AreaCrsBou,
                            &AreaCrsBouOld, &AreaCrsBouWgt, &WidWatSur, &WidWatSurOld, &WidWatSurWgt, &QBou,
                            &QBouOld, &DelQBou, &QBouWgt, &VelWatFlw}) {
      m = std::min(m, c->NumSeg());
    }
    update_seg_ = m;
    update_dims_ = dims_->NumSeg;
    geometry_ = {std::min(DepWatOld.NumSeg(), AreaCrsOld.NumSeg()),
                 std::min(DepWat.NumSeg(), AreaCrs.NumSeg()),
                 std::min(DepWatOld.NumSeg(), AreaCrsBouOld.NumSeg()),
                 std::min(DepWat.NumSeg(), AreaCrsBou.NumSeg()),
                 std::min(DepWatOld.NumSeg(), WidWatSurOld.NumSeg()),
                 std::min(DepWat.NumSeg(), WidWatSur.NumSeg()),
                 false};
    const GeometryRange& g = geometry_;
    // Longer marks a geometry container that extends past the m segments the main pass updates;
    // those extra segments are filled after the pass.
    geometry_.Longer = std::max({g.AreaOld, g.Area, g.BouOld, g.Bou, g.WidOld, g.Wid}) > m;
  }
  // Both checks are needed: steady_ says the last pass moved nothing, and StaysSteady verifies
  // that no value or increment has changed since.
  if (steady_ && StaysSteady()) return;
  const int n = update_seg_;
  const double wid = wid_wat_sys_, slo = slo_sid_wat_sys_;
  const std::span<double> dep = DepWat.Values(), dep_old = DepWatOld.Values();
  const std::span<const double> del_dep = DelDepWat.Values();
  const std::span<double> a = AreaCrs.Values(), a_old = AreaCrsOld.Values(), a_wgt = AreaCrsWgt.Values();
  const std::span<double> ab = AreaCrsBou.Values(), ab_old = AreaCrsBouOld.Values(),
                          ab_wgt = AreaCrsBouWgt.Values();
  const std::span<double> w = WidWatSur.Values(), w_old = WidWatSurOld.Values(), w_wgt = WidWatSurWgt.Values();
  const std::span<double> q = QBou.Values(), q_old = QBouOld.Values(), q_wgt = QBouWgt.Values();
  const std::span<const double> del_q = DelQBou.Values();
  const std::span<double> vel = VelWatFlw.Values();

  // The upstream boundary: its discharge, and the cross-section of the depth
  // kept there.
  q_old[0] = q[0];
  // The upstream discharge advances, but the upstream depth has no increment: its cross-section
  // comes from the depth kept there.
  q[0] += del_q[0];
  // With FacWgtTim = 1, the weighted copy equals the old-level value. Example: old 2, new 2.5 give
  // a weight of 2.
  q_wgt[0] = FacWgtTim * q_old[0] + (1.0 - FacWgtTim) * q[0];
  a[0] = AreaCrsOfDepth(wid, slo, dep[0]);

  // One pass over the segments: the old and new depth with their geometry,
  // the discharge, the time-weighted copies and the velocity; the boundary
  // between segments i-1 and i once both depths are new.
  for (int i = 1; i <= n; ++i) {
    const std::size_t k = U(i);
    const double h_old = dep[k];
    const double h = h_old + del_dep[k];
    dep_old[k] = h_old;
    dep[k] = h;
    const double area_old = AreaCrsOfDepth(wid, slo, h_old), area = AreaCrsOfDepth(wid, slo, h);
    a_old[k] = area_old;
    a[k] = area;
    a_wgt[k] = FacWgtTim * area_old + (1.0 - FacWgtTim) * area;
    const double wid_old = WidWatSurOfDepth(wid, slo, h_old), wid_new = WidWatSurOfDepth(wid, slo, h);
    w_old[k] = wid_old;
    w[k] = wid_new;
    w_wgt[k] = FacWgtTim * wid_old + (1.0 - FacWgtTim) * wid_new;
    const double q_start = q[k];
    const double q_new = q_start + del_q[k];
    q_old[k] = q_start;
    q[k] = q_new;
    q_wgt[k] = FacWgtTim * q_start + (1.0 - FacWgtTim) * q_new;
    // A segment without water has no velocity (rather than the 0/0 of the
    // formula).
    vel[k] = area > 0.0 ? q_new / area : 0.0;
    // By segment i, depth i-1 and its old copy were already advanced in the previous iteration, so
    // the boundary uses consistent old and new pairs.
    if (i > 1) {
      const double bou_old = AreaCrsOfDepth(wid, slo, 0.5 * (dep_old[k - 1] + h_old));
      const double bou = AreaCrsOfDepth(wid, slo, 0.5 * (dep[k - 1] + h));
      ab_old[k - 1] = bou_old;
      ab[k - 1] = bou;
      ab_wgt[k - 1] = FacWgtTim * bou_old + (1.0 - FacWgtTim) * bou;
    }
  }

  // Containers longer than the others get the geometry of their further
  // segments as the Calc functions give it.
  const GeometryRange& g = geometry_;
  if (g.Longer) {
    CalcAreaCrsRange(wid, slo, dep_old, a_old, n + 1, g.AreaOld);
    CalcAreaCrsRange(wid, slo, dep, a, n + 1, g.Area);
    // The boundary ranges start at max(n, 1) − 1 so that the boundary below the first extra
    // segment is recomputed with both its depths.
    const int from = std::max(n, 1);  // the boundaries from..g-1
    CalcAreaCrsBouRange(wid, slo, dep_old.subspan(U(from - 1)), ab_old.subspan(U(from - 1)), g.BouOld - from + 1);
    CalcAreaCrsBouRange(wid, slo, dep.subspan(U(from - 1)), ab.subspan(U(from - 1)), g.Bou - from + 1);
    CalcWidWatSurRange(wid, slo, dep_old.subspan(U(n)), w_old.subspan(U(n)), g.WidOld - n);
    CalcWidWatSurRange(wid, slo, dep.subspan(U(n)), w.subspan(U(n)), g.Wid - n);
  }

  // Steady when no increment moved a depth or a discharge (both zero, so
  // that the next step with zero increments moves nothing either).
  const auto same = [](std::span<const double> a, std::span<const double> b, int from, int to) {
    return std::memcmp(a.data() + from, b.data() + from, U(to - from + 1) * sizeof(double)) == 0;
  };
  // Steady only without extra segments, with all increments exactly +0.0 (depths 1..n, discharges
  // 0..n), and with the depths and discharges bit-equal to their old copies.
  steady_ = !g.Longer && AllPositiveZero(del_dep.subspan(1, U(n))) &&
            AllPositiveZero(del_q.first(U(n + 1))) && same(dep, dep_old, 1, n) && same(q, q_old, 0, n);
  if (steady_) {
    // The snapshot holds indices 0..n; StaysSteady compares against it.
    steady_dep_.assign(dep.begin(), dep.begin() + n + 1);
    steady_q_.assign(q.begin(), q.begin() + n + 1);
  }
}

// The step would move nothing: the increments are zero, the depths and
// discharges are those the last step left. (Their old-level copies are set
// elsewhere only by the hour's update, which computes a new geometry first,
// and by the flow routine of the hydrology loop.)
bool HydrologyState::StaysSteady() const {
  const int n = update_seg_;
  // A snapshot of another length, such as one taken before a change of the segment count, never
  // counts as steady.
  if (steady_dep_.size() != U(n + 1) || steady_q_.size() != U(n + 1)) return false;
  const double* dep = DepWat.Values().data();
  const double* del_dep = DelDepWat.Values().data();
  const double* q = QBou.Values().data();
  const double* del_q = DelQBou.Values().data();
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  // Any bit that differs, or any bit of an increment, shows a change (the
  // upstream boundary has no depth increment: one there counts as a change
  // too).
  std::uint64_t changed = 0;
  // Index 0 is included, so a nonzero upstream depth increment counts as a change as well.
  for (std::size_t k = 0; k <= U(n); ++k)
    changed |= (bits(q[k]) ^ bits(steady_q_[k])) | bits(del_q[k]) | (bits(dep[k]) ^ bits(steady_dep_[k])) |
               bits(del_dep[k]);
  return changed == 0;
}

void HydrologyState::CalcFacWgtBou(std::span<const double> LenSeg, std::span<const double> X) {
  Ensure(fac_wgt_bou_);
  const int n = fac_wgt_bou_.NumSeg();
  // With too few lengths or centres for boundaries 1..n, it returns and the earlier weights stay
  // in place.
  if (n < 1 || LenSeg.size() < U(n) + 1 || X.size() < U(n) + 1) return;
  CalcFacWgtBouRange(FacWgtSpa, LenSeg, X, fac_wgt_bou_.Values(), n);
}

// ---------------------------------------------------------------------------
void IntervalMean::Next(std::span<const double> value_now, std::span<const double> integral,
                        double integral_time, double factor_now, double factor_mean, std::span<double> out) {
  const std::size_t n = std::min({value_now.size(), integral.size(), out.size()});
  const double dt = integral_time - prev_time_;
  // The first call, an interval that is not positive (NaN included), or a kept integral too short
  // gives the current values times factor_now.
  if (first_ || !(dt > 0.0) || prev_integral_.size() < n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = value_now[i] * factor_now;
  } else {
    // Example: integrals 10 then 16, times 1 then 3 days, factor_mean 1 give (16 − 10)/2 = 3.
    for (std::size_t i = 0; i < n; ++i) out[i] = factor_mean * (integral[i] - prev_integral_[i]) / dt;
  }
  first_ = false;
  // Keeps only the n values written, so a longer span next time takes the branch for the current
  // values.
  prev_integral_.assign(integral.begin(), integral.begin() + static_cast<std::ptrdiff_t>(n));
  prev_time_ = integral_time;
}

}  // namespace fate
