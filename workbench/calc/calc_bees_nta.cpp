/*
 * Computes the risk to bees and to non-target arthropods, each as two result tables: in-crop and
 * off-crop. Each Calc function first lays out its tables with its Build function and clears the
 * scenario's derived values. Inside Guarded it then derives the exposure, the reference value and
 * their ratio, storing each under a named variable of the scenario topic. The tables and the risk
 * classes are read back from those stored names, so a step skipped for a missing input shows
 * whatever the cleared variable holds. Bees have one ratio per side; arthropods have two tiers per
 * side.
 */
#include "workbench/calc/calc_bees_nta.h"

#include <cmath>

#include "workbench/calc/goal_frame.h"

namespace wb {

using namespace calc;

namespace {

// Bee thresholds, passed as the lower and upper bound to SubResult and ETR2RiskClass for both the
// in-crop and the off-crop ratio.
constexpr int kBeeLower = 50;
constexpr int kBeeUpper = 400;
// In-crop and off-crop thresholds of the first (glass plate) and second
// (extended laboratory) tier.
constexpr int kInCrop1[2] = {2, 100};
constexpr int kInCrop2[2] = {1, 50};
constexpr int kOffCrop1[2] = {2, 20};
constexpr int kOffCrop2[2] = {1, 10};

constexpr const char* kTier1 = "Non Target Arthropods: 1st tier, Glass plate test";
constexpr const char* kTier2 = "Non Target Arthropods: 2nd tier, Extended lab test";

}  // namespace

void BuildBeesResultTable(CalcResult& result, Topic& pe, Topic& sc) {
  result.AssessmentName = "Bees";
  result.Footnote.clear();
  result.AssessmentResults.clear();
  struct Side {
    const char* title;
    const char* pec;
  };
  // Builds the tables in order, in-crop first, so CalcBeesRisk can address them as
  // AssessmentResults[0] and [1]. Both share the same LD50 and ECF and differ only in title and
  // PEC heading.
  for (const Side side : {Side{"IN-CROP RISK", "PEC in-crop\r\n(g/ha)"},
                          Side{"OFF-CROP RISK", "PEC off-crop\r\n(g/ha)"}}) {
    const char* pec = side.pec;
    AssessmentResult t = ResultTable(
        side.title,
        {"LD50\r\n(\xC2\xB5g/bee)", "Empirical Correction Factor\r\n(bee / ha)", "PNEC\r\n(\xC2\xB5g ha/bee\xC2\xB2)",
         pec, "ETR =\r\nPEC/PNEC"},
        1);
    t.SubResults.push_back(SubResult(t, "Bees", kBeeLower, kBeeUpper, Stored(pe, "LD50_T_BEE"),
                                     Stored(sc, "ECF_BEE")));
    result.AssessmentResults.push_back(std::move(t));
  }
}

void CalcBeesRisk(Project& pra, CalcResult& result) {
  Topic& pe = pra.Pesticide();
  Topic& ap = pra.Application();
  Topic& sc = pra.GetAssessment(TopicType::BE)->Scenario();
  BuildBeesResultTable(result, pe, sc);
  // Clearing before the guarded block keeps values of an earlier run out of the tables when an
  // input is missing or CropAndMethod fails.
  ClearDerived(sc);

  Guarded(sc, [&] {
    ClearMessages({&sc, &pe, &ap});
    int crop = 0, method = 0;
    if (CropAndMethod(pra, crop, method)) {
      const double ar = ap.GetValue("AR");
      // The rate times 1000 gives the g/ha of the headings. For example, AR 0.5 gives an in-crop
      // PEC of 500, and with a drift fraction of 0.03 the off-crop PEC below is 15.
      const double pec_ic = Store(sc, "PEC_BEE_IC", AllDefined({ar}) ? ar * 1000.0 : kMissing);
      const double df = Store(sc, "DF", DriftFraction(pra, crop, method));
      Store(sc, "PEC_BEE_OC", AllDefined({ar, df}) ? ar * 1000.0 * df : kMissing);
      // Read back from the store rather than taken from the call, so the ratio below uses exactly
      // what was stored.
      const double pec_oc = Stored(sc, "PEC_BEE_OC");
      const double ld50 = pe.GetValue("LD50_T_BEE");
      const double ecf = sc.GetValue("ECF_BEE");
      const double pnec = Store(
          sc, "PNEC_BEE", AllDefined({ld50, ecf}) ? Quotient(ld50, ecf, "PNEC_BEE") : kMissing);
      // Without a PNEC neither ratio is stored in this run, so the risk classes come from the
      // names as ClearDerived left them.
      if (pnec != kMissing) {
        Store(sc, "ETR_BEE_IC", pec_ic == kMissing ? kMissing : Quotient(pec_ic, pnec, "ETR_BEE_IC"));
        Store(sc, "ETR_BEE_OC", pec_oc == kMissing ? kMissing : Quotient(pec_oc, pnec, "ETR_BEE_OC"));
      }
    }
  });

  const char* pecs[2] = {"PEC_BEE_IC", "PEC_BEE_OC"};
  const char* etrs[2] = {"ETR_BEE_IC", "ETR_BEE_OC"};
  for (int t = 0; t < 2; ++t) {
    // Each bee table was built with exactly one sub-result, so index 0 is its only row.
    SubAssessmentResult& s = result.AssessmentResults[static_cast<std::size_t>(t)].SubResults[0];
    s.PNEC = Stored(sc, "PNEC_BEE");
    s.PEC[0][0] = Stored(sc, pecs[t]);
    s.ETR[0][0] = Stored(sc, etrs[t]);
  }
  // Runs after the rows are filled and before the stored ratios are read for the risk classes.
  ApplyDerivedInputRules(pra, sc);
  result.RiskClass1 = ETR2RiskClass(Stored(sc, "ETR_BEE_IC"), kBeeLower, kBeeUpper);
  result.RiskClass2 = ETR2RiskClass(Stored(sc, "ETR_BEE_OC"), kBeeLower, kBeeUpper);
  SetMessageLists(result, pe, ap, sc);
}

void BuildNTAResultTable(CalcResult& result, Topic& pe, Topic& sc) {
  result.AssessmentName = "Non-Target Arthropods";
  result.Footnote.clear();
  result.AssessmentResults.clear();
  const double gp = Stored(pe, "LR50_NTA_GP");
  const double elt = Stored(pe, "LR50_NTA_ELT");
  const double sf = Stored(sc, "SF_NTA");
  for (int off = 0; off < 2; ++off) {
    AssessmentResult t = ResultTable(
        off ? "OFF-CROP RISK" : "IN-CROP RISK",
        {"LR50\r\n(g/ha)", "Safety Factor", "AEC\r\n(g/ha)",
         off ? "PEC off-crop\r\n(g/ha)" : "PEC in-crop\r\n(g/ha)", "ETR =\r\nPEC /AEC"},
        1);
    // Picks the side's threshold pair; element 0 is the lower and element 1 the upper bound given
    // to SubResult and later to ETR2RiskClass.
    const int* t1 = off ? kOffCrop1 : kInCrop1;
    const int* t2 = off ? kOffCrop2 : kInCrop2;
    // Tier 1 shows the glass-plate LR50 and tier 2 the extended-lab LR50, both over the same
    // safety factor, giving SubResults[0] and [1] in that order.
    t.SubResults.push_back(SubResult(t, kTier1, t1[0], t1[1], gp, sf));
    t.SubResults.push_back(SubResult(t, kTier2, t2[0], t2[1], elt, sf));
    result.AssessmentResults.push_back(std::move(t));
  }
}

void CalcNTARisk(Project& pra, CalcResult& result) {
  Topic& pe = pra.Pesticide();
  Topic& cr = pra.Crop();
  Topic& ap = pra.Application();
  Topic& sc = pra.GetAssessment(TopicType::NT)->Scenario();
  BuildNTAResultTable(result, pe, sc);
  ClearDerived(sc);
  ClearNamed(ap, {"MAF"});

  Guarded(sc, [&] {
    ClearMessages({&pe, &cr, &ap, &sc});
    int crop = 0, method = 0;
    if (CropAndMethod(pra, crop, method)) {
      const double maf = LeafMultipleApplicationFactor(pra, sc);
      const double ar = ap.GetValue("AR");
      // For example, MAF 1.2 and AR 0.5 give 600 g/ha in-crop; a drift fraction of 0.05 then makes
      // the off-crop PEC 30.
      Store(sc, "PEC_NTA_IC", AllDefined({maf, ar}) ? maf * ar * 1000.0 : kMissing);
      const double df = Store(sc, "DF", DriftFraction(pra, crop, method));
      Store(sc, "PEC_NTA_OC", AllDefined({maf, ar, df}) ? maf * ar * df * 1000.0 : kMissing);
      const double sf = sc.GetValue("SF_NTA");
      // Each tier's AEC is its LR50 over the shared safety factor and is stored only when both are
      // present, so one tier can have a ratio while the other has none.
      if (!pe.IsUndefined("LR50_NTA_GP") && sf != kMissing)
        Store(sc, "AEC_NTA1", Quotient(pe.GetValue("LR50_NTA_GP"), sf, "AEC_NTA1"));
      if (!pe.IsUndefined("LR50_NTA_ELT") && sf != kMissing)
        Store(sc, "AEC_NTA2", Quotient(pe.GetValue("LR50_NTA_ELT"), sf, "AEC_NTA2"));
      auto ratio = [&](const char* etr, const char* pec, const char* aec) {
        const double p = Stored(sc, pec);
        const double a = Stored(sc, aec);
        // A missing value or a zero AEC leaves the ratio unstored, as ClearDerived left it. For
        // example, PEC 600 over an AEC of 40 / 2 = 20 gives 30.
        if (AllDefined({p, a}) && a != 0.0) Store(sc, etr, p / a);
      };
      ratio("ETR_NTA_IC1", "PEC_NTA_IC", "AEC_NTA1");
      ratio("ETR_NTA_IC2", "PEC_NTA_IC", "AEC_NTA2");
      ratio("ETR_NTA_OC1", "PEC_NTA_OC", "AEC_NTA1");
      ratio("ETR_NTA_OC2", "PEC_NTA_OC", "AEC_NTA2");
    }
    // Both tables: the first tier first, the second tier second.
    const char* pecs[2] = {"PEC_NTA_IC", "PEC_NTA_OC"};
    const char* etrs[2][2] = {{"ETR_NTA_IC1", "ETR_NTA_IC2"}, {"ETR_NTA_OC1", "ETR_NTA_OC2"}};
    const char* aecs[2] = {"AEC_NTA1", "AEC_NTA2"};
    // Runs inside the guarded body but outside the crop check, so the rows are filled even when
    // CropAndMethod fails.
    for (int t = 0; t < 2; ++t)
      for (int tier = 0; tier < 2; ++tier) {
        SubAssessmentResult& s =
            result.AssessmentResults[static_cast<std::size_t>(t)].SubResults[static_cast<std::size_t>(tier)];
        s.PNEC = Stored(sc, aecs[tier]);
        s.PEC[0][0] = Stored(sc, pecs[t]);
        s.ETR[0][0] = Stored(sc, etrs[t][tier]);
      }
  });

  // The second tier, where it has a ratio, decides alone.
  auto tiered = [&](const char* etr2, const int* t2, const char* etr1, const int* t1) {
    const double second = Stored(sc, etr2);
    // For example, an in-crop tier 2 ratio of 0.8 is classed against 1 and 50, even when tier 1
    // has 30 against 2 and 100.
    return second != kMissing ? ETR2RiskClass(second, t2[0], t2[1])
                              : ETR2RiskClass(Stored(sc, etr1), t1[0], t1[1]);
  };
  result.RiskClass1 = tiered("ETR_NTA_IC2", kInCrop2, "ETR_NTA_IC1", kInCrop1);
  result.RiskClass2 = tiered("ETR_NTA_OC2", kOffCrop2, "ETR_NTA_OC1", kOffCrop1);
  SetMessageLists(result, pe, ap, sc);
}

}  // namespace wb
