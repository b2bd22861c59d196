#include "fate/watersystem/hydrology_state.h"

#include <algorithm>
#include <cstddef>

#include "fate/watersystem/cross_section.h"

namespace fate {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

void Ensure(SegVal& c) {
  if (!c.Initialised()) c.Alloc();
}

}  // namespace

// ---------------------------------------------------------------------------
double HydrologyInputs::Fraction(ScalarVal& c, std::string_view name) {
  if (!c.Initialised()) RdScalarVal(c, kw_, name, "(-)", 0.0, 1.0);
  return c.Get();
}

double HydrologyInputs::XCrpWatSysTop() {
  if (!x_crp_top_.Initialised()) RdScalarVal(x_crp_top_, kw_, "XCrpWatSysTop", "(m)", 0.0, 1000.0);
  return x_crp_top_.Get();
}

double HydrologyInputs::XCrpWatSysMid(double WidWatSys, double SloSidWatSys, double DepWatSysBot) {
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
  if (OptLoa == OptLoaMACRO) {
    now = &VvrLiqDra, prv = &VvrLiqDraPrv, rec = &VvrLiqDraRec, del = &DelVvrLiqDra;
  } else if (OptLoa == OptLoaPRZM) {
    now = &VvrLiqRnf, prv = &VvrLiqRnfPrv, rec = &VvrLiqRnfRec, del = &DelVvrLiqRnf;
  } else {
    return;
  }
  if (!del_allocated_) {
    del->Alloc();
    rec->Alloc();
    del_allocated_ = true;
  }
  Ensure(*now);
  Ensure(*prv);
  const int n = std::min({now->NumSeg(), prv->NumSeg(), del->NumSeg()});
  auto v = now->Values();
  auto p = prv->Values();
  auto r = rec->Values();
  auto dv = del->Values();
  for (int i = 1; i <= n; ++i) {
    r[U(i)] = v[U(i)];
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

void HydrologyState::SetChannelShape(double wid, double slo) {
  wid_wat_sys_ = wid;
  slo_sid_wat_sys_ = slo;
}

void HydrologyState::CalcAreaCrs() {
  Ensure(DepWat);
  Ensure(AreaCrs);
  CalcAreaCrsRange(wid_wat_sys_, slo_sid_wat_sys_, DepWat.Values(), AreaCrs.Values(), 0,
                   std::min(DepWat.NumSeg(), AreaCrs.NumSeg()));
}

void HydrologyState::CalcAreaCrsOld() {
  Ensure(DepWatOld);
  Ensure(AreaCrsOld);
  CalcAreaCrsRange(wid_wat_sys_, slo_sid_wat_sys_, DepWatOld.Values(), AreaCrsOld.Values(), 1,
                   std::min(DepWatOld.NumSeg(), AreaCrsOld.NumSeg()));
}

void HydrologyState::CalcAreaCrsNew() {
  Ensure(DepWatNew);
  Ensure(AreaCrsNew);
  CalcAreaCrsRange(wid_wat_sys_, slo_sid_wat_sys_, DepWatNew.Values(), AreaCrsNew.Values(), 1,
                   std::min(DepWatNew.NumSeg(), AreaCrsNew.NumSeg()));
}

void HydrologyState::CalcAreaCrsBou() {
  Ensure(DepWat);
  Ensure(AreaCrsBou);
  CalcAreaCrsBouRange(wid_wat_sys_, slo_sid_wat_sys_, DepWat.Values(), AreaCrsBou.Values(),
                      std::min(DepWat.NumSeg(), AreaCrsBou.NumSeg()));
}

void HydrologyState::CalcAreaCrsBouOld() {
  Ensure(DepWatOld);
  Ensure(AreaCrsBouOld);
  CalcAreaCrsBouRange(wid_wat_sys_, slo_sid_wat_sys_, DepWatOld.Values(), AreaCrsBouOld.Values(),
                      std::min(DepWatOld.NumSeg(), AreaCrsBouOld.NumSeg()));
}

void HydrologyState::CalcWidWatSur() {
  Ensure(DepWat);
  Ensure(WidWatSur);
  CalcWidWatSurRange(wid_wat_sys_, slo_sid_wat_sys_, DepWat.Values(), WidWatSur.Values(),
                     std::min(DepWat.NumSeg(), WidWatSur.NumSeg()));
}

void HydrologyState::CalcWidWatSurOld() {
  Ensure(DepWatOld);
  Ensure(WidWatSurOld);
  CalcWidWatSurRange(wid_wat_sys_, slo_sid_wat_sys_, DepWatOld.Values(), WidWatSurOld.Values(),
                     std::min(DepWatOld.NumSeg(), WidWatSurOld.NumSeg()));
}

void HydrologyState::CalcPerWet() {
  Ensure(DepWat);
  const auto d = DepWat.Values();
  for (int i = 1; i <= DepWat.NumSeg(); ++i) {
    per_wet_ = PerWetOfDepth(wid_wat_sys_, slo_sid_wat_sys_, d[U(i)]);
  }
}

void HydrologyState::CalcDelDepWat(int NumStp, int OptFloWat) {
  Ensure(DelDepWat);
  if (OptFloWat == OptFloWatConstant) return;
  Ensure(DepWatNew);
  Ensure(DepWatOld);
  const int n = std::min({DelDepWat.NumSeg(), DepWatNew.NumSeg(), DepWatOld.NumSeg()});
  auto del = DelDepWat.Values();
  const auto nw = DepWatNew.Values();
  const auto od = DepWatOld.Values();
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
                 std::min(DepWat.NumSeg(), WidWatSur.NumSeg())};
  }
  const int n = update_seg_;
  auto dep = DepWat.Values();
  auto dep_old = DepWatOld.Values();
  const auto del_dep = DelDepWat.Values();
  for (int i = 1; i <= n; ++i) {
    dep_old[U(i)] = dep[U(i)];
    dep[U(i)] += del_dep[U(i)];
  }

  // The geometry of the old and new depths (CalcAreaCrsOld, CalcAreaCrs,
  // CalcAreaCrsBouOld, CalcAreaCrsBou, CalcWidWatSurOld, CalcWidWatSur on
  // the containers allocated above).
  const double wid = wid_wat_sys_, slo = slo_sid_wat_sys_;
  const GeometryRange& g = geometry_;
  CalcAreaCrsRange(wid, slo, dep_old, AreaCrsOld.Values(), 1, g.AreaOld);
  CalcAreaCrsRange(wid, slo, dep, AreaCrs.Values(), 0, g.Area);
  CalcAreaCrsBouRange(wid, slo, dep_old, AreaCrsBouOld.Values(), g.BouOld);
  CalcAreaCrsBouRange(wid, slo, dep, AreaCrsBou.Values(), g.Bou);
  CalcWidWatSurRange(wid, slo, dep_old, WidWatSurOld.Values(), g.WidOld);
  CalcWidWatSurRange(wid, slo, dep, WidWatSur.Values(), g.Wid);

  auto q = QBou.Values();
  auto q_old = QBouOld.Values();
  const auto del_q = DelQBou.Values();
  for (int i = 0; i <= n; ++i) {
    q_old[U(i)] = q[U(i)];
    q[U(i)] += del_q[U(i)];
  }

  const auto a = AreaCrs.Values();
  const auto a_old = AreaCrsOld.Values();
  auto a_wgt = AreaCrsWgt.Values();
  for (int i = 1; i <= n; ++i) a_wgt[U(i)] = FacWgtTim * a_old[U(i)] + (1.0 - FacWgtTim) * a[U(i)];

  const auto ab = AreaCrsBou.Values();
  const auto ab_old = AreaCrsBouOld.Values();
  auto ab_wgt = AreaCrsBouWgt.Values();
  for (int i = 1; i <= n - 1; ++i) ab_wgt[U(i)] = FacWgtTim * ab_old[U(i)] + (1.0 - FacWgtTim) * ab[U(i)];

  const auto w = WidWatSur.Values();
  const auto w_old = WidWatSurOld.Values();
  auto w_wgt = WidWatSurWgt.Values();
  for (int i = 1; i <= n; ++i) w_wgt[U(i)] = FacWgtTim * w_old[U(i)] + (1.0 - FacWgtTim) * w[U(i)];

  auto q_wgt = QBouWgt.Values();
  for (int i = 0; i <= n; ++i) q_wgt[U(i)] = FacWgtTim * q_old[U(i)] + (1.0 - FacWgtTim) * q[U(i)];

  // A segment without water has no velocity (rather than the 0/0 of the
  // formula).
  auto vel = VelWatFlw.Values();
  for (int i = 1; i <= n; ++i) vel[U(i)] = a[U(i)] > 0.0 ? q[U(i)] / a[U(i)] : 0.0;
}

void HydrologyState::CalcFacWgtBou(std::span<const double> LenSeg, std::span<const double> X) {
  Ensure(fac_wgt_bou_);
  const int n = fac_wgt_bou_.NumSeg();
  if (n < 1 || LenSeg.size() < U(n) + 1 || X.size() < U(n) + 1) return;
  CalcFacWgtBouRange(FacWgtSpa, LenSeg, X, fac_wgt_bou_.Values(), n);
}

// ---------------------------------------------------------------------------
void IntervalMean::Next(std::span<const double> value_now, std::span<const double> integral,
                        double integral_time, double factor_now, double factor_mean, std::span<double> out) {
  const std::size_t n = std::min({value_now.size(), integral.size(), out.size()});
  const double dt = integral_time - prev_time_;
  if (first_ || !(dt > 0.0) || prev_integral_.size() < n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = value_now[i] * factor_now;
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = factor_mean * (integral[i] - prev_integral_[i]) / dt;
  }
  first_ = false;
  prev_integral_.assign(integral.begin(), integral.begin() + static_cast<std::ptrdiff_t>(n));
  prev_time_ = integral_time;
}

}  // namespace fate
