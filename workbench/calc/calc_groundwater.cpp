/*
 * Computes the drinking-water risk from leaching to groundwater, one table row per grid in
 * kGwGrids. For each grid, a regression on two terms gives a concentration per kg/ha. Both terms
 * are built from the soil degradation rate, the groundwater depth and the grid's recharge. That
 * concentration is scaled to the applied dose, turned into a daily intake and compared with the
 * accepted intake, P times the ADI. Per-grid names come from ScenarioVariableName, while
 * DI_ACCEPT_C is stored under one shared name.
 */
#include "workbench/calc/calc_groundwater.h"

#include <algorithm>
#include <cmath>

#include "workbench/calc/goal_frame.h"
#include "workbench/data/lookups.h"

namespace wb {

using namespace calc;

namespace {

constexpr int kThreshold = 1;
// Marker value written to RiskClass2, since this goal has a single class.
constexpr std::uint8_t kNoSecondClass = 255;
// An intake below this is shown as this, for the intake and the ratio.
constexpr double kTinyIntake = 1e-10;
// Recharge in mm per year to m per day.
constexpr double kMmPerYearToMPerDay = 365000.0;

}  // namespace

void BuildGroundwaterResultTable(CalcResult& result) {
  result.AssessmentName = "Groundwater for drinking water";
  result.Footnote =
      "GW 1: grid 219, sandy loam under a humid climate\r\n"
      "GW 2: grid 346, loam under a temperate climate\r\n"
      "GW 3: grid 323, clay loam under a dry climate";
  AssessmentResult t = ResultTable(
      "CHRONIC RISK",
      {"ADI\r\n(mg/kg/d)", "P (-)", "DI accept chronic\r\n(mg/kg/d)", "DI gw chronic\r\n(mg/kg/d)",
       "ETR =\r\nDI gw chronic/DI accept chronic"},
      static_cast<int>(kGwGrids.size()));
  t.SubResults.push_back(SubResult(t, "groundwater", kThreshold, kThreshold));
  result.AssessmentResults = {t};
}

void CalcGroundwaterRisk(Project& pra, CalcResult& result) {
  Topic& pe = pra.Pesticide();
  Topic& ap = pra.Application();
  Topic& sc = pra.GetAssessment(TopicType::GW)->Scenario();
  // Reset so the maximum taken over the grids below starts from 0.
  result.RiskClass1 = 0;
  result.RiskClass2 = 0;
  BuildGroundwaterResultTable(result);
  ClearDerived(sc);
  // These derived values are stored on the pesticide topic rather than the scenario, so they are
  // cleared here by name.
  ClearNamed(pe, {"KSTREF", "KST", "ADI_CALC"});

  Guarded(sc, [&] {
    ClearMessages({&sc, &pe, &ap});
    const double dt50 = pe.GetValue("DT50_SOIL");
    const double tref = pe.GetValue("TREF_DT50SOIL");
    const double kstref =
        Store(pe, "KSTREF", dt50 == kMissing ? kMissing : RateFromHalfLife(dt50, Caption(pe, "DT50_SOIL")));
    const double kst =
        Store(pe, "KST", AllDefined({kstref, tref}) ? DT50AtTemperature(kstref, tref) : kMissing);
    const double kom = pe.GetValue("KOM");
    const double dgw = sc.GetValue("DGW");
    const double theta = sc.GetValue("THETA");
    const double a0 = sc.GetValue("A0");
    const double a1 = sc.GetValue("A1");
    const double a2 = sc.GetValue("A2");
    const double cf = sc.GetValue("CF_GW");
    const double n = ap.GetValue("N");
    const double ar = ap.GetValue("AR");
    const double cons = sc.GetValue("CONSWATER");
    const double bw = sc.GetValue("BW_CONS");
    const double p = sc.GetValue("P");

    // The ADI as entered, else the one from the mammal NOAEL.
    const double noael = pe.GetValue("NOAEL_T_M");
    const double sf = sc.GetValue("SF_MAMMALS");
    if (AllDefined({noael, sf})) Store(pe, "ADI_CALC", Quotient(noael, sf, "ADI_CALC"));
    const double adi_entered = Stored(pe, "ADI");
    // An entered ADI takes precedence; ADI_CALC, cleared above, holds a value only when this run
    // could derive it.
    const double adi = adi_entered != kMissing ? adi_entered : Stored(pe, "ADI_CALC");

    SubAssessmentResult& s = result.AssessmentResults[0].SubResults[0];
    for (std::size_t i = 0; i < kGwGrids.size(); ++i) {
      const int g = kGwGrids[i];
      auto name = [g](const char* base) { return ScenarioVariableName(base, g); };
      const GwDetailRec gw = LookupGW_details(Dm(pra), g);
      // Recharge in m per day.
      const double q = gw.Q_MM_YR / kMmPerYearToMPerDay;
      // X2 and X1 are each the depth times the degradation rate, times either the sorption
      // capacity or the water content, all over the recharge.
      Store(sc, name("X2"),
            AllDefined({dgw, kom, kst}) ? Quotient(dgw * kom * kst * gw.BD_kg_dm3 * gw.OM_kg_kg, q, "X2")
                                        : kMissing);
      Store(sc, name("X1"),
            AllDefined({dgw, theta, kst}) ? Quotient(dgw * theta * kst, q, "X1") : kMissing);
      const double x1 = Stored(sc, name("X1"));
      const double x2 = Stored(sc, name("X2"));
      const double pec1 = Store(sc, name("PEC1KGHA_GW"),
                                AllDefined({a0, a1, a2, x1, x2}) ? std::exp(a0 - a1 * x1 - a2 * x2) : kMissing);
      const double pecn = Store(sc, name("PECN_GW"), AllDefined({cf, n, ar, pec1}) ? cf * n * ar * pec1 : kMissing);
      Store(sc, name("DI_GW_C"),
            AllDefined({pecn, cons, bw}) ? Quotient(pecn * cons, bw * 1000.0, "DI_GW_C") : kMissing);
      // The ratio is stored only with an ADI and all intake inputs; otherwise ETR_GW stays as
      // cleared.
      if (adi != kMissing && AllDefined({bw, p, cons, pecn})) {
        const double accept = Store(sc, "DI_ACCEPT_C", p * adi);
        // An intake below 1e-10 is shown as 1e-10, and the ratio is set to the same 1e-10 instead
        // of being divided.
        if (Stored(sc, name("DI_GW_C")) < kTinyIntake) {
          Store(sc, name("DI_GW_C"), kTinyIntake);
          Store(sc, name("ETR_GW"), kTinyIntake);
        } else {
          Store(sc, name("ETR_GW"), Quotient(Stored(sc, name("DI_GW_C")), accept, "ETR_GW"));
        }
      }
      s.RowLabels[i] = gw.goals;
      // ADI, P and DI_ACCEPT_C are the same for every grid; only the row-indexed PEC and ETR
      // differ.
      s.Endpoint = adi;
      s.Factor = p;
      s.PNEC = Stored(sc, "DI_ACCEPT_C");
      s.PEC[i][0] = Stored(sc, name("DI_GW_C"));
      s.ETR[i][0] = Stored(sc, name("ETR_GW"));
      result.RiskClass1 =
          std::max(result.RiskClass1, ETR2RiskClass(s.ETR[i][0], kThreshold, kThreshold));
      result.RiskClass2 = kNoSecondClass;
    }
  });

  ApplyDerivedInputRules(pra, sc);
  SetMessageLists(result, pe, ap, sc);
}

}  // namespace wb
