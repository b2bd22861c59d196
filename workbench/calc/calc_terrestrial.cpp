/*
 * Computes the earthworm risk from one soil concentration after all applications. That
 * concentration is compared in an acute table with the LC50 and in a chronic table with the NOEC,
 * each over its own safety factor. CalcTerrestrialRisk derives the concentration inside Guarded,
 * then the ratio lambda fills each table and stores its PNEC and ratio. The risk classes are read
 * from the stored ratios afterwards.
 */
#include "workbench/calc/calc_terrestrial.h"

#include <cmath>

#include "workbench/calc/goal_frame.h"

namespace wb {

using namespace calc;

namespace {
constexpr int kLower = 1;
constexpr int kUpper = 5;
}  // namespace

void BuildTerrestrialResultTable(CalcResult& result, Topic& pe, Topic& sc) {
  result.AssessmentName = "Terrestrial ecosystem";
  result.Footnote.clear();
  AssessmentResult acute = ResultTable(
      "ACUTE RISK",
      {"LC50\r\n(mg/kg soil)", "Safety Factor", "PNEC\r\n(mg/kg soil)",
       "PEC n soil\r\n(mg/kg soil)", "ETR =\r\nPEC/PNEC"},
      1);
  acute.SubResults.push_back(SubResult(acute, "Earth worms", kLower, kUpper,
                                       Stored(pe, "LC50_T_E"), Stored(sc, "SF_S_A")));
  AssessmentResult chronic = ResultTable(
      "CHRONIC RISK",
      {"NOEC\r\n(mg/kg soil)", "Safety Factor", "PNEC\r\n(mg/kg soil)",
       "PEC n soil\r\n(mg/kg soil)", "ETR =\r\nPEC/PNEC"},
      1);
  chronic.SubResults.push_back(SubResult(chronic, "Earth worms", kLower, kUpper,
                                         Stored(pe, "NOEC_T_E"), Stored(sc, "SF_S_C")));
  result.AssessmentResults = {acute, chronic};
}

void CalcTerrestrialRisk(Project& pra, CalcResult& result) {
  Topic& pe = pra.Pesticide();
  Topic& ap = pra.Application();
  Topic& sc = pra.GetAssessment(TopicType::TE)->Scenario();
  BuildTerrestrialResultTable(result, pe, sc);
  ClearDerived(sc);
  ClearNamed(pe, {"KSTREF", "KST"});

  Guarded(sc, [&] {
    ClearMessages({&sc, &pe, &ap});
    const double ar = ap.GetValue("AR");
    const double dfield = sc.GetValue("DFIELD");
    // The rate over the mixing depth times 10000; PEC1SOIL then multiplies by 1e6 and divides by
    // the bulk density. For example, AR 1, depth 0.05 and density 1500 give 0.002 and then about
    // 1.33.
    const double csoil =
        AllDefined({ar, dfield}) ? Store(sc, "CSOIL", Quotient(ar, dfield * 10000.0, "CSOIL"))
                                 : kMissing;
    const double pb = sc.GetValue("PB");
    const double pec1 = AllDefined({csoil, pb})
                            ? Store(sc, "PEC1SOIL", Quotient(csoil * 1000000.0, pb, "PEC1SOIL"))
                            : kMissing;
    const double dt50 = pe.GetValue("DT50_SOIL");
    const double tref = pe.GetValue("TREF_DT50SOIL");
    const double kstref =
        AllDefined({dt50}) ? Store(pe, "KSTREF", RateFromHalfLife(dt50, Caption(pe, "DT50_SOIL"))) : kMissing;
    const double kst =
        AllDefined({kstref, tref}) ? Store(pe, "KST", DT50AtTemperature(kstref, tref)) : kMissing;
    const double n = ap.GetValue("N");
    const double i = ap.GetValue("I");
    double pecn = pec1;
    if (!AllDefined({n, i}))
      pecn = kMissing;
    else if (n > 1.0 && i > 0.0)
      pecn = AllDefined({pec1, kst}) ? pec1 * MultipleApplicationFactor(n, kst, i) : kMissing;
    pecn = Store(sc, "PECNSOIL", pecn);

    auto ratio = [&](const char* endpoint, const char* factor, const char* pnec_name,
                     const char* etr_name, AssessmentResult& table) {
      double pnec = kMissing;
      double etr = kMissing;
      // The else branch stores missing explicitly, so neither table keeps a PNEC or ratio from an
      // earlier run.
      if (!pe.IsUndefined(endpoint) && !sc.IsUndefined(factor) && pecn != kMissing) {
        pnec = Store(sc, pnec_name,
                     Quotient(pe.GetValue(endpoint), sc.GetValue(factor), pnec_name));
        etr = pnec == kMissing ? kMissing : Store(sc, etr_name, Quotient(pecn, pnec, etr_name));
      } else {
        Store(sc, pnec_name, kMissing);
        Store(sc, etr_name, kMissing);
      }
      SubAssessmentResult& s = table.SubResults[0];
      s.PNEC = pnec;
      s.PEC[0][0] = pecn;
      s.ETR[0][0] = etr;
    };
    ratio("LC50_T_E", "SF_S_A", "PNEC_SOIL_A", "ETR_SOIL_A", result.AssessmentResults[0]);
    ratio("NOEC_T_E", "SF_S_C", "PNEC_SOIL_C", "ETR_SOIL_C", result.AssessmentResults[1]);
  });

  ApplyDerivedInputRules(pra, sc);
  result.RiskClass1 = ETR2RiskClass(Stored(sc, "ETR_SOIL_A"), kLower, kUpper);
  result.RiskClass2 = ETR2RiskClass(Stored(sc, "ETR_SOIL_C"), kLower, kUpper);
  SetMessageLists(result, pe, ap, sc);
}

}  // namespace wb
