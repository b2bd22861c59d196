// A water body for the water-layer solver tests: a rectangular channel of
// equal segments with constant depth and discharge, and the process data of
// its compounds, all held here and handed to the solver as its views.
#pragma once

#include <cmath>
#include <vector>

#include "fate/substance/concentration_state.h"
#include "fate/substance/water_layer_solver.h"
#include "fate/watersystem/cross_section.h"
#include "fate/watersystem/hydrology_state.h"
#include "tests/support/solver_views.h"

namespace wltest {

struct Channel {
  // numSeg segments of lenSeg (m) in a channel of width wid (m) and depth
  // dep (m) with discharge q (m3.s-1) and dispersion coefficient cofDis
  // (m2.s-1) at every boundary.
  Channel(int numSeg, int numCmp, double lenSeg, double wid, double dep, double q,
          double cofDis = 0.0)
      : dims{numSeg, 1, numCmp}, con(dims), coef(dims), solver(dims, con, coef), cmp(numCmp) {
    const auto n = static_cast<std::size_t>(numSeg) + 1;
    solverviews::EqualSegments(numSeg, lenSeg, LenSeg, X, DelX, FacWgtBou);
    Area.assign(n, wid * dep);
    AreaBou.assign(n, wid * dep);
    Q.assign(n, q);
    Wid.assign(n, wid);
    CofDis.assign(n, cofDis);
    Tem.assign(n, 293.15);
    LoaDrf.assign(n, 0.0);
    solverviews::Bind(sys, numSeg,
                      {.LenSeg = LenSeg, .DelX = DelX, .FacWgtBou = FacWgtBou, .AreaCrs = Area,
                       .AreaCrsBou = AreaBou, .QBou = Q, .WidWatSur = Wid, .CofDisPhs = CofDis,
                       .TemWatSeg = Tem, .LoaDrfSeg = LoaDrf});
    sys.PerWet = wid + 2.0 * dep;
    sys.Len = numSeg * lenSeg;
    for (auto& c : cmp) {
      c.Name = "Parent";
      c.IsoSusSol = fate::FreundlichIsotherm::Make(0.0, 1.0, 1.0);
      c.SlbWatRef = 1.0e9;
    }
  }

  fate::WaterLayerCompoundSource Source() {
    return [this](int j) -> const fate::WaterLayerCompound& {
      return cmp[static_cast<std::size_t>(j - 1)];
    };
  }

  // One solve with calculation step dt (s).
  void Step(double dt, double conSysWatIni = 0.0) {
    sys.DelTimDrq = dt;
    solver.CalcConLiqWatLay(sys, Source(), conSysWatIni, FlgEvtSol, FlgEvtCof);
  }
  void EventSolve() {
    FlgEvtSol = true;
    FlgEvtCof = true;
    solver.CalcConLiqWatLay(sys, Source(), 0.0, FlgEvtSol, FlgEvtCof);
  }

  double Con(int seg, int c = 1) { return con.ConLiqWatLay(seg, c); }
  void SetCon(int seg, int c, double v) { con.ConLiqWatLay_.Set(seg, c, v); }

  // Amount of compound c in the water layer (g): dissolved and sorbed to
  // suspended solids and macrophytes.
  double Mass(int c = 1) {
    const auto& k = cmp[static_cast<std::size_t>(c - 1)];
    double m = 0.0;
    for (int i = 1; i <= dims.NumSeg; ++i) {
      const auto s = static_cast<std::size_t>(i);
      const double cl = Con(i, c);
      const double facSus = sys.ConSus * k.IsoSusSol.Cof(sys.CntOmSusSol, cl);
      const double facMph = k.CofSorMph * sys.AmaMphWatLay * sys.PerWet / Area[s];
      m += (1.0 + facSus + facMph) * Area[s] * LenSeg[s] * cl;
    }
    return m;
  }

  fate::Dimensions dims;
  fate::ConcentrationState con;
  fate::WaterLayerCoefficients coef;
  fate::WaterLayerSolver solver;
  fate::WaterLayerSystem sys;
  std::vector<fate::WaterLayerCompound> cmp;
  std::vector<double> LenSeg, X, DelX, FacWgtBou, Area, AreaBou, Q, Wid, CofDis, Tem, LoaDrf;
  bool FlgEvtSol = false, FlgEvtCof = false;
};

}  // namespace wltest
