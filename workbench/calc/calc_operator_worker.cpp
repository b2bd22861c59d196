/*
 * Computes the two human-exposure goals, each as a one-row table of systemic exposure against the
 * AOEL. The operator exposure adds a dermal and an inhalation part, each divided by 10 when its
 * protective equipment is chosen. The worker exposure is dermal contact, using the crop's transfer
 * coefficient. Both store their intermediate values on the scenario, and FillRow copies the
 * exposure and ratio into the row while blanking the unused factor and PNEC columns.
 */
#include "workbench/calc/calc_operator_worker.h"

#include <cmath>

#include "workbench/calc/goal_frame.h"
#include "workbench/data/lookups.h"

namespace wb {

using namespace calc;

namespace {

constexpr int kThreshold = 1;
// Divisor applied to an exposure route when the application asks for protective equipment on that
// route.
constexpr double kWithEquipment = 10.0;

// Factor and PNEC have no meaning for these goals: their columns show the
// missing value.
void FillRow(CalcResult& result, double se, double etr) {
  SubAssessmentResult& s = result.AssessmentResults[0].SubResults[0];
  s.Factor = kMissing;
  s.PNEC = kMissing;
  s.PEC[0][0] = se;
  s.ETR[0][0] = etr;
}

}  // namespace

void BuildOperatorIndoorResultTable(CalcResult& result, Topic& pe, Topic& sc) {
  result.AssessmentName = "Operator Indoor";
  result.Footnote.clear();
  AssessmentResult t = ResultTable("In-crop Risk",
                                   {"AOEL\r\n(mg/ kg bw/d)", "", "",
                                    "Systemic Exposure\r\n(mg/ kg bw/d)", "ETR =\r\nSE/AOEL"},
                                   1);
  // BW_OCCUP goes in as the row's factor here, but FillRow later replaces it with the missing
  // value.
  t.SubResults.push_back(SubResult(t, "Operator indoor", kThreshold, kThreshold,
                                   Stored(pe, "AOEL"), Stored(sc, "BW_OCCUP")));
  result.AssessmentResults = {t};
}

void CalcOperatorIndoorRisk(Project& pra, CalcResult& result) {
  Topic& pe = pra.Pesticide();
  Topic& ap = pra.Application();
  Topic& sc = pra.GetAssessment(TopicType::OI)->Scenario();
  BuildOperatorIndoorResultTable(result, pe, sc);
  ClearDerived(sc);

  Guarded(sc, [&] {
    ClearMessages({&sc, &pe, &ap});
    auto reduction = [&](const char* use, const char* name) {
      const double u = ap.GetValue(use);
      // Only a use flag that rounds to 1 selects the equipment; a missing flag or any other value
      // gives a divisor of 1.
      return Store(sc, name, u != kMissing && std::lround(u) == 1 ? kWithEquipment : 1.0);
    };
    const double ppe_de = reduction("USE_PPE_DE_OI", "PPE_DE_OI");
    const double ppe_ie = reduction("USE_PPE_IE_OI", "PPE_IE_OI");
    const double ar = ap.GetValue("AR");
    const double a = sc.GetValue("A");
    const double sv_de = sc.GetValue("SV_DE");
    const double sv_ie = sc.GetValue("SV_IE");
    // For example, SV_DE 2, AR 0.5 and A 3 give a dermal exposure of 3 without equipment and 0.3
    // with it.
    const double de = Store(sc, "DE_OI", AllDefined({sv_de, ar, a}) ? sv_de * ar * a / ppe_de : kMissing);
    const double ie = Store(sc, "IE_OI", AllDefined({sv_ie, ar, a}) ? sv_ie * ar * a / ppe_ie : kMissing);
    const double ab_de = ap.GetValue("AB_DE_OI");
    const double ab_ie = sc.GetValue("AB_IE_OI");
    const double bw = sc.GetValue("BW_OCCUP");
    // The two exposures, each weighted by its absorption value, are summed and divided by body
    // weight times 100.
    const double se =
        Store(sc, "SE_OI",
              AllDefined({ab_de, de, ab_ie, ie, bw})
                  ? Quotient(ab_de * de + ab_ie * ie, bw * 100.0, "SE_OI")
                  : kMissing);
    const double aoel = pe.GetValue("AOEL");
    Store(sc, "ETR_OI", AllDefined({se, aoel}) ? Quotient(se, aoel, "ETR_OI") : kMissing);
  });

  FillRow(result, Stored(sc, "SE_OI"), Stored(sc, "ETR_OI"));
  result.RiskClass1 = ETR2RiskClass(Stored(sc, "ETR_OI"), kThreshold, kThreshold);
  result.RiskClass2 = 0;
  SetMessageLists(result, pe, ap, sc);
}

void BuildWorkerIndoorOutdoorResultTable(CalcResult& result, Topic& pe) {
  result.AssessmentName = "Worker Indoor/Outdoor";
  result.Footnote.clear();
  AssessmentResult t = ResultTable("",
                                   {"AOEL\r\n(mg/kg bw/d)", "", "",
                                    "Systemic Exposure\r\n(mg /kg bw /d)",
                                    "ETR =\r\nSystemic Exposure / AOEL"},
                                   1);
  t.SubResults.push_back(
      SubResult(t, "Worker indoor/outdoor", kThreshold, kThreshold, Stored(pe, "AOEL")));
  result.AssessmentResults = {t};
}

void CalcWorkerIndoorOutdoorRisk(Project& pra, CalcResult& result) {
  Topic& pe = pra.Pesticide();
  Topic& ap = pra.Application();
  Topic& sc = pra.GetAssessment(TopicType::WIO)->Scenario();
  BuildWorkerIndoorOutdoorResultTable(result, pe);
  ClearDerived(sc);

  bool no_crop = false;
  // Captured by the guarded lambda, so the row and the class below use the value it computed.
  double etr = kMissing;  // the ratio of this calculation
  Guarded(sc, [&] {
    ClearMessages({&sc, &pe, &ap});
    const double id = pra.Crop().GetValue("ID");
    if (id == kMissing) {
      no_crop = true;
      return;
    }
    const CropRec crop = LookupCropRecord(Dm(pra), static_cast<int>(std::lround(id)));
    const double tc = Store(sc, "TC_CROP", crop.TC_m2_hr);
    const double t = sc.GetValue("T_WIO");
    const double dfr = sc.GetValue("DFR");
    const double ar = ap.GetValue("AR");
    const double de = Store(sc, "DE_WIO", AllDefined({t, tc, dfr, ar}) ? t * tc * dfr * ar : kMissing);
    const double ab = ap.GetValue("AB_DE_WIO");
    const double bw = sc.GetValue("BW_OCCUP");
    const double se = Store(
        sc, "SE_WIO", AllDefined({ab, de, bw}) ? Quotient(ab * de, bw * 100.0, "SE_WIO") : kMissing);
    const double aoel = pe.GetValue("AOEL");
    etr = Store(sc, "ETR_WIO", AllDefined({se, aoel}) ? Quotient(se, aoel, "ETR_WIO") : kMissing);
  });
  // Without a crop, neither the row nor the messages are set.
  if (no_crop) return;

  // A missing ratio shows as 0 in the table.
  FillRow(result, Stored(sc, "SE_WIO"), etr == kMissing ? 0.0 : etr);
  // No "Possible Risk" for the worker: a ratio of 1 or more is a risk; an
  // undefined ratio has no class.
  if (etr == kMissing || !(etr > 0.0))
    result.RiskClass1 = 0;
  else
    result.RiskClass1 = etr >= 1.0 ? 3 : 1;
  SetMessageLists(result, pe, ap, sc);
}

}  // namespace wb
