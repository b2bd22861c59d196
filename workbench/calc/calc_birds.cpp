/*
 * Computes the bird risk: the acute and chronic daily exposure of each indicator bird that feeds
 * in the selected crop, each divided by a PNEC from the bird LD50 or NOEC over a safety factor.
 * BuildBirdsResultTable lays out two tables of three rows, which CalcBirdsRisk fills inside
 * Guarded. Per-bird exposures and ratios are stored under names numbered by the bird's ID, while
 * both PNECs use shared names. Each risk class is the largest class over the birds that feed in
 * the crop.
 */
#include "workbench/calc/calc_birds.h"

#include <cmath>
#include <cstdio>

#include "workbench/calc/goal_frame.h"
#include "workbench/data/lookups.h"

namespace wb {

using namespace calc;

namespace {

constexpr int kAcute[2] = {1, 5};
constexpr int kChronic[2] = {1, 10};
// Rows per table; a bird at a list position beyond this, or with an ID outside 1 to 3, gets no
// values.
constexpr int kBirdRows = 3;
constexpr double kChronicHalfLife = 10.0;  // days
constexpr double kTwaWindow = 21.0;        // days

// Formats a per-bird variable name; for example, "ETE_BIRD#%d_A" with bird 2 gives "ETE_BIRD#2_A".
// snprintf cuts anything past 63 characters.
std::string BirdVariable(const char* format, int bird) {
  char name[64];
  std::snprintf(name, sizeof name, format, bird);
  return name;
}

// Bird IDs 1, 2 and 3 each have their own flag on the crop record; any other ID never counts as
// feeding in the crop.
bool FeedsInCrop(const CropRec& crop, int bird) {
  return (bird == 1 && crop.bird1_LHB) || (bird == 2 && crop.bird2_MHB) ||
         (bird == 3 && crop.bird3_IB);
}

// Product of the factors, missing when any is missing.
double Product(std::initializer_list<double> factors) {
  if (!AllDefined(factors)) return kMissing;
  double p = 1.0;
  for (double f : factors) p *= f;
  return p;
}

}  // namespace

// The bounds are inclusive: an interval of exactly 7 days gives 6.5, and 7.5 days gives 9.5.
double AcuteFoodItemHalfLife(double interval) {
  if (interval <= 7.0) return 6.5;
  if (interval <= 14.0) return 9.5;
  return 11.0;
}

void BuildBirdsResultTable(CalcResult& result, Topic& pe, Topic& sc) {
  result.AssessmentName = "Birds";
  result.Footnote =
      "* LHB = Large herbivorous bird; MHB = Medium herbivorous bird; IB = Insectivorous bird";
  AssessmentResult acute = ResultTable("ACUTE RISK",
                                       {"LD50\r\n(mg/kg bw)", "Safety Factor",
                                        "PNEC\r\n(mg/kg bw)", "ETE acute\r\n(mg/(kg bw d))",
                                        "ETR =\r\nETE /PNEC"},
                                       kBirdRows);
  acute.SubResults.push_back(
      SubResult(acute, "Bird", kAcute[0], kAcute[1], Stored(pe, "LD50_BIRD"), Stored(sc, "SF_BIRD_A")));
  AssessmentResult chronic = ResultTable("CHRONIC RISK",
                                         {"NOEC\r\n(mg/(kg bw d))", "Safety Factor",
                                          "PNEC\r\n(mg/(kg bw d))", "ETE chronic\r\n(mg/(kg bw d))",
                                          "ETR =\r\nETE /PNEC"},
                                         kBirdRows);
  chronic.SubResults.push_back(SubResult(chronic, "Bird", kChronic[0], kChronic[1],
                                         Stored(pe, "NOEC_BIRD"), Stored(sc, "SF_BIRD_C")));
  result.AssessmentResults = {acute, chronic};
}

void CalcBirdsRisk(Project& pra, CalcResult& result) {
  Topic& pe = pra.Pesticide();
  Topic& ap = pra.Application();
  Topic& sc = pra.GetAssessment(TopicType::BIRD)->Scenario();
  BuildBirdsResultTable(result, pe, sc);
  ClearDerived(sc);

  bool no_crop = false;
  Guarded(sc, [&] {
    ClearMessages({&sc, &pe, &ap});
    const double id = pra.Crop().GetValue("ID");
    // A crop without an ID stops the calculation, leaving the tables as built.
    if (id == kMissing) {
      no_crop = true;
      return;
    }
    const double n = ap.GetValue("N");
    const double i = ap.GetValue("I");
    const double ar = ap.GetValue("AR");
    // The acute half-life depends on the interval, while the chronic one is always the fixed 10
    // days.
    const double dt50_a = Store(sc, "DT50_BFI_A", i == kMissing ? kMissing : AcuteFoodItemHalfLife(i));
    const double dt50_c = Store(sc, "DT50_BFI_C", kChronicHalfLife);
    const CropRec crop = LookupCropRecord(Dm(pra), static_cast<int>(std::lround(id)));
    const BirdArray birds = LookupBirdRecord(Dm(pra));

    const double kf_a =
        Store(sc, "KF_A", dt50_a == kMissing ? kMissing : RateFromHalfLife(dt50_a, Caption(sc, "DT50_BFI_A")));
    const double maf_a = Store(sc, "MAF_A", MultipleApplicationFactor(n, kf_a, i));
    const double kf_c =
        Store(sc, "KF_C", dt50_c == kMissing ? kMissing : RateFromHalfLife(dt50_c, Caption(sc, "DT50_BFI_C")));
    const double maf_c = Store(sc, "MAF_C", MultipleApplicationFactor(n, kf_c, i));
    const double t_twa = Store(sc, "T_TWA", kTwaWindow);
    // Time-weighted average factor (1 - e^(-k t)) / (k t) over the 21-day window. With k = 0.0693
    // per day, k t = 1.455 and the factor is about 0.527.
    const double f_twa = Store(
        sc, "F_TWA",
        AllDefined({kf_c, t_twa}) ? Quotient(1.0 - std::exp(-kf_c * t_twa), t_twa * kf_c, "F_TWA")
                                  : kMissing);
    // Shared by every bird; each bird multiplies it by its own intake per body weight and its own
    // residue value.
    const double diet = Product({sc.GetValue("PD"), sc.GetValue("PT"), sc.GetValue("AV_BIRD"), ar});

    SubAssessmentResult& acute = result.AssessmentResults[0].SubResults[0];
    SubAssessmentResult& chronic = result.AssessmentResults[1].SubResults[0];
    // Labels follow the list position, but values go to row ID - 1, so the two line up only when
    // the lookup lists the birds in ID order.
    for (std::size_t pos = 0; pos < birds.size() && pos < static_cast<std::size_t>(kBirdRows); ++pos) {
      const BirdRec& bird = birds[pos];
      acute.RowLabels[pos] = bird.indicator_species_code;
      chronic.RowLabels[pos] = bird.indicator_species_code;
      const int row = bird.ID - 1;
      if (!FeedsInCrop(crop, bird.ID) || row < 0 || row >= kBirdRows) continue;
      const auto r = static_cast<std::size_t>(row);

      // ApplyMAF chooses whether the acute multiple-application factor applies to this bird;
      // otherwise the factor is 1.
      const double ete_a = Store(sc, BirdVariable("ETE_BIRD#%d_A", bird.ID),
                                 Product({diet, bird.FIR_BW, bird.RUD_90, bird.ApplyMAF ? maf_a : 1.0}));
      const double ld50 = pe.GetValue("LD50_BIRD");
      const double sf_a = sc.GetValue("SF_BIRD_A");
      const double pnec_a = Store(sc, "PNEC_BIRD_A",
                                  AllDefined({ld50, sf_a}) ? Quotient(ld50, sf_a, "PNEC_BIRD_A") : kMissing);
      const double etr_a =
          Store(sc, BirdVariable("ETR_BIRD#%d_A", bird.ID),
                AllDefined({ete_a, pnec_a}) ? Quotient(ete_a, pnec_a, "ETR_BIRD_A") : kMissing);

      // The chronic exposure uses the mean residue instead of the 90th percentile, and can also
      // take the time-weighted average factor.
      const double ete_c = Store(sc, BirdVariable("ETE_BIRD#%d_C", bird.ID),
                                 Product({diet, bird.FIR_BW, bird.RUD_MEAN, bird.ApplyMAF ? maf_c : 1.0,
                                          bird.ApplyFtwa ? f_twa : 1.0}));
      double pnec_c = kMissing;
      double etr_c = kMissing;
      // Without a NOEC, the PNEC and the ratio stay missing and are stored as missing, so the
      // chronic row shows no ratio.
      if (!pe.IsUndefined("NOEC_BIRD")) {
        const double sf_c = sc.GetValue("SF_BIRD_C");
        pnec_c = sf_c == kMissing ? kMissing : Quotient(pe.GetValue("NOEC_BIRD"), sf_c, "PNEC_BIRD_C");
        etr_c = AllDefined({ete_c, pnec_c}) ? Quotient(ete_c, pnec_c, "ETR_BIRD_C") : kMissing;
      }
      pnec_c = Store(sc, "PNEC_BIRD_C", pnec_c);
      etr_c = Store(sc, BirdVariable("ETR_BIRD#%d_C", bird.ID), etr_c);

      // The PNECs are the same for every bird, so each pass of the loop writes the same values
      // again.
      acute.PNEC = pnec_a;
      chronic.PNEC = pnec_c;
      acute.PEC[r][0] = ete_a;
      acute.ETR[r][0] = etr_a;
      chronic.PEC[r][0] = ete_c;
      chronic.ETR[r][0] = etr_c;
      // Takes the maximum with the value already in result, so each class ends as the worst over
      // the birds fed.
      result.RiskClass1 = std::max(result.RiskClass1, ETR2RiskClass(etr_a, kAcute[0], kAcute[1]));
      result.RiskClass2 = std::max(result.RiskClass2, ETR2RiskClass(etr_c, kChronic[0], kChronic[1]));
    }
  });
  // Without a crop the result shows no messages.
  if (!no_crop) SetMessageLists(result, pe, ap, sc);
}

}  // namespace wb
