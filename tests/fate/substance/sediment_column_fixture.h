// A sediment below a water body of one or more segments, set up directly in
// the solver's views: layers of equal thickness under a channel of unit
// perimeter, uniform properties, one process data set for every compound.
#pragma once

#include <cmath>
#include <vector>

#include "fate/core/containers.h"
#include "fate/substance/concentration_state.h"
#include "fate/substance/sediment_solver.h"
#include "fate/watersystem/sediment_coefficients.h"
#include "tests/support/solver_views.h"

namespace sedtest {

struct Column {
  fate::Dimensions dims;
  fate::ConcentrationState con{dims};
  fate::SedimentCoefficients coef{dims};
  fate::SedimentSolver solver{dims, con, coef};

  std::vector<double> T, Z, P, Pb, theta, rho, om, q, lenDis, cofDif, ratFor, flmErs;
  fate::SedimentSystem sys;
  fate::SedimentCompound cmp;

  // numLay layers of thickness thi (m); porosity theta0, bulk density rho0
  // (g.m-3), organic matter om0 (kg.kg-1), pore-water diffusion dif (m2.s-1).
  Column(int numLay, double thi, int numSeg = 1, int numCmp = 1, double theta0 = 0.6,
         double rho0 = 1.0e6, double om0 = 0.05, double dif = 1.0e-9) {
    dims.NumLay = numLay;
    dims.NumSeg = numSeg;
    dims.NumCompounds = numCmp;
    const auto n = static_cast<std::size_t>(numLay) + 1;
    T.assign(n, thi);
    Z.assign(n, 0.0);
    for (int i = 1; i <= numLay; ++i) Z[static_cast<std::size_t>(i)] = -(i - 0.5) * thi;
    P.assign(n, 1.0);
    Pb.assign(n, 1.0);
    Pb[n - 1] = 0.0;  // no perimeter below the deepest layer
    theta.assign(n, theta0);
    rho.assign(n, rho0);
    om.assign(n, om0);
    q.assign(n, 0.0);
    lenDis.assign(n, 0.015);
    cofDif.assign(n - 1, dif);
    sys.NumSeg = numSeg;
    sys.NumLay = numLay;
    sys.WidFldDra = 1.0;
    Bind();
    cmp.IsoSed = fate::FreundlichIsotherm::Make(0.0, 1.0, 1.0);
  }

  void Bind() {
    solverviews::Bind(sys, {.ThiLay = T, .Z = Z, .PerSed = P, .PerSedBou = Pb, .ThetaSat = theta,
                            .Rho = rho, .CntOm = om, .FlwWatSpgBou = q});
    cmp.LenDisSedLiq = lenDis;
    cmp.CofDifSed = cofDif;
    cmp.RatForSed = ratFor;
    cmp.FlmErsWgt = flmErs;
  }

  // Seepage q0 (m3.m-2.s-1) through the sediment surface and the boundaries
  // 1..NumLay, as outside the China edition.
  void Seepage(double q0) {
    for (std::size_t b = 0; b < q.size(); ++b) q[b] = q0;
    sys.FlwWatSpg = 0.0;
  }

  fate::SedimentCompoundSource Source() {
    return [this](int) -> const fate::SedimentCompound& { return cmp; };
  }

  // The water layer above segment seg at the start of the step.
  void Water(int seg, int c, double cw) {
    con.ConLiqWatLayPrv_.Set(seg, c, cw);
    con.ConLiqWatLay_.Set(seg, c, cw);
  }

  void Step(double dt) {
    sys.DelTimDrqCalc = dt;
    sys.DelTimDrq = dt;
    solver.CalcConLiqSed(sys, Source());
  }

  // Storage capacity of layer i at the pore-water concentration c (m3.m-3).
  double Cap(int i, double c) const {
    const auto l = static_cast<std::size_t>(i);
    return theta[l] + rho[l] * cmp.IsoSed.Cof(om[l], c);
  }
  // Mass in the column under segment seg per metre of water body (g.m-1).
  double Mass(int seg, int c = 1) {
    double m = 0.0;
    for (int i = 1; i <= dims.NumLay; ++i) {
      const double cl = con.ConLiqSed(i, seg, c);
      const auto l = static_cast<std::size_t>(i);
      m += Cap(i, cl) * cl * T[l] * P[l];
    }
    return m;
  }
};

}  // namespace sedtest
