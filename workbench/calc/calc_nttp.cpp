/*
 * Computes the risk to non-target terrestrial plants as one row: the drift deposit from the
 * application rate against ER50 over a safety factor. The derivation runs inside Guarded and fills
 * the row. The risk class is read from the stored ratio afterwards, and RiskClass2 gets the 255
 * marker.
 */
#include "workbench/calc/calc_nttp.h"

#include <cmath>

#include "workbench/calc/goal_frame.h"

namespace wb {

using namespace calc;

namespace {
constexpr int kLower = 1;
constexpr int kUpper = 10;
constexpr std::uint8_t kNoSecondClass = 255;
}  // namespace

void BuildNTTPResultTable(CalcResult& result, Topic& pe, Topic& sc) {
  result.AssessmentName = "Non-Target Terrestrial Plants";
  result.Footnote.clear();
  AssessmentResult t = ResultTable("Non Target Plants",
                                   {"ER50\r\n(kg/ha)", "Safety Factor", "PNEC\r\n(kg/ha)",
                                    "PEC\r\n(kg/ha)", "ETR =\r\nPEC/PNEC"},
                                   1);
  t.SubResults.push_back(
      SubResult(t, "", kLower, kUpper, Stored(pe, "ER50_NTTP"), Stored(sc, "SF_NTTP")));
  result.AssessmentResults = {t};
}

void CalcNTTPRisk(Project& pra, CalcResult& result) {
  Topic& pe = pra.Pesticide();
  Topic& cr = pra.Crop();
  Topic& ap = pra.Application();
  Topic& sc = pra.GetAssessment(TopicType::NTTP)->Scenario();
  BuildNTTPResultTable(result, pe, sc);
  ClearDerived(sc);
  ClearNamed(ap, {"MAF"});

  Guarded(sc, [&] {
    ClearMessages({&pe, &cr, &ap, &sc});
    int crop = 0, method = 0;
    if (CropAndMethod(pra, crop, method)) {
      const double maf = LeafMultipleApplicationFactor(pra, sc);
      const double df = Store(sc, "DF", DriftFraction(pra, crop, method));
      const double ar = ap.GetValue("AR");
      // The deposit stays in the unit of the application rate (kg/ha).
      Store(sc, "PEC_NTTP", AllDefined({ar, maf, df}) ? ar * maf * df : kMissing);
      const double er50 = pe.GetValue("ER50_NTTP");
      const double sf = sc.GetValue("SF_NTTP");
      // A zero safety factor or a zero PNEC leaves the following value unstored. For example, rate
      // 1 kg/ha, MAF 1.2 and drift 0.05 give a deposit of 0.06; ER50 0.3 over 5 also gives 0.06,
      // so the ratio is 1.
      if (AllDefined({er50, sf}) && sf != 0.0) Store(sc, "PNEC_NTTP", er50 / sf);
      const double pec = Stored(sc, "PEC_NTTP");
      const double pnec = Stored(sc, "PNEC_NTTP");
      if (AllDefined({pec, pnec}) && pnec != 0.0) Store(sc, "ETR_NTTP", pec / pnec);
    }
    SubAssessmentResult& s = result.AssessmentResults[0].SubResults[0];
    s.PNEC = Stored(sc, "PNEC_NTTP");
    s.PEC[0][0] = Stored(sc, "PEC_NTTP");
    s.ETR[0][0] = Stored(sc, "ETR_NTTP");
  });

  ApplyDerivedInputRules(pra, sc);
  result.RiskClass1 = ETR2RiskClass(Stored(sc, "ETR_NTTP"), kLower, kUpper);
  result.RiskClass2 = kNoSecondClass;
  SetMessageLists(result, pe, ap, sc);
}

}  // namespace wb
