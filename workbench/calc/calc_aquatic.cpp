#include "workbench/calc/calc_aquatic.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/base/constants.h"
#include "workbench/calc/goal_frame.h"
#include "workbench/base/errors.h"
#include "workbench/data/lookups.h"

namespace wb {

namespace {

constexpr const char* kFootnote =
    "1* grid 191: small stream, highland (above 1500 m), alpine valley catchment\r\n"
    "2a* grid 373: temporary pond, low or midland (below 1500 m), plain catchment\r\n"
    "2b* grid 217: temporary pond, highland (above 1500 m), plateau catchment";

// A table of the three surface-water scenarios, one row each.
AssessmentResult Table(const char* title, const char* endpointHeader, const char* factorHeader,
                       const char* pnecHeader, const char* pecHeader, const char* etrHeader) {
  return calc::ResultTable(title, {endpointHeader, factorHeader, pnecHeader, pecHeader, etrHeader},
                           static_cast<int>(kSwGrids.size()));
}

// A sub-result whose rows are labelled with the scenarios.
SubAssessmentResult Sub(const AssessmentResult& table, const char* name, int lower, int upper,
                        double endpoint, double factor) {
  SubAssessmentResult s = calc::SubResult(table, name, lower, upper, endpoint, factor);
  s.RowLabels.assign(kSwGridLabels.begin(), kSwGridLabels.end());
  return s;
}

void ClearMessages(Project& pra, Topic& sc) {
  pra.Pesticide().ClearMessages();
  pra.Crop().ClearMessages();
  pra.Application().ClearMessages();
  sc.ClearMessages();
}

bool Missing(double v) { return v == kMissing; }
bool NotApplicable(double v) { return v == kNotApplicable; }

// The legend of the scenario rows; a scenario that does not apply to the
// project says so, with the reason.
std::string Footnote(Project& pra) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t slot = 0; slot < kSwGrids.size(); ++slot) {
    std::size_t end = std::string_view(kFootnote).find("\r\n", start);
    if (end == std::string::npos) end = std::string_view(kFootnote).size();
    if (!out.empty()) out += "\r\n";
    out.append(kFootnote + start, end - start);
    const std::string why = NotApplicableReason(pra, slot);
    if (!why.empty()) out += " - not applicable: " + why;
    start = end + 2;
  }
  return out;
}

// The chain's value of a slot (element 0 aquatic ecosystem, 1 drinking
// water); a slot the chain did not fill is missing.
double ChainValue(const Project& pra, std::size_t slot, std::size_t element) {
  const auto& slots = pra.PRZMDRESKAcalcResults;
  return slot < slots.size() ? slots[slot][element] : kMissing;
}

// The scenarios of the crop's list; none known (every scenario counts) when
// the list cannot be read (no crop, no database).
std::optional<std::vector<int>> CropScenarios(Project& pra) {
  DataModule* dm = pra.Dm();
  const double id = pra.Crop().GetValue("ID");
  if (!dm || id == kMissing) return std::nullopt;
  try {
    std::vector<int> grids;
    for (const SwRec& r : LookupCropSwRecord(*dm, static_cast<int>(std::lround(id)))) grids.push_back(r.scenario);
    return grids;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Names every scenario of the crop without a concentration in the goal's
// messages; a scenario where the crop is not grown is never missing, also
// when the chain ended before it reached the scenarios.
void ReportMissingScenarios(Project& pra, Topic& sc, std::size_t element) {
  const std::optional<std::vector<int>> grown = CropScenarios(pra);
  for (std::size_t slot = 0; slot < kSwGrids.size(); ++slot) {
    if (!Missing(ChainValue(pra, slot, element))) continue;
    if (grown && std::find(grown->begin(), grown->end(), kSwGrids[slot]) == grown->end()) continue;
    sc.AddMessage(std::string("No concentration for scenario ") + kSwGridLabels[slot] + " (grid " +
                  std::to_string(kSwGrids[slot]) + "): its results are missing and its tables have no risk class.");
  }
}

// When the chain ran that gave the results, and with how many applications
// they were computed: said only when a scenario gave the goal its
// concentration (`element` of the slots), not of a pass in which every
// scenario is missing or does not apply.
void StampChainResults(const Project& pra, CalcResult& result, std::size_t element) {
  if (pra.PRZMDRESKAcalcResults.empty()) return;
  result.CalculatedAt = pra.PRZMDRESKAcalcTime;
  const bool computed = std::any_of(pra.PRZMDRESKAcalcResults.begin(), pra.PRZMDRESKAcalcResults.end(),
                                    [element](const std::vector<double>& slot) {
                                      return element < slot.size() && !Missing(slot[element]) &&
                                             !NotApplicable(slot[element]);
                                    });
  if (!computed) return;
  result.ApplicationsComputed = pra.PRZMDRESKAapplications;
  result.ApplicationsCapped = pra.PRZMDRESKAcapped;
}

}  // namespace

std::string NotApplicableReason(Project& pra, std::size_t slot) {
  if (!NotApplicable(ChainValue(pra, slot, 0))) return {};
  return "the crop \"" + pra.Crop().Name + "\" is not grown in scenario " + std::to_string(kSwGrids[slot]);
}

void BuildAquaticResultTable(CalcResult& result, Topic& pe, Topic& sc) {
  result.AssessmentName = "Aquatic ecosystem";
  result.Footnote = kFootnote;
  result.AssessmentResults.clear();
  const char* pnec = "PNEC\r\n(\xC2\xB5g/l)";
  const char* pec = "PEC\r\n(\xC2\xB5g/l)";
  const char* etr = "ETR =\r\nPEC/PNEC";
  AssessmentResult acute = Table("Acute Risk", "LC50/EC50\r\n(mg/l)", "Safety\r\nFactor", pnec, pec, etr);
  acute.SubResults.push_back(Sub(acute, "Fish", 1, 10, pe.GetValue("LEC50_F"), sc.GetValue("SF_F_A")));
  acute.SubResults.push_back(Sub(acute, "Invertebrates", 1, 100, pe.GetValue("LEC50_I"), sc.GetValue("SF_I_A")));
  AssessmentResult chronic = Table("Chronic Risk", "NOEC\r\n(mg/l)", "Safety\r\nFactor", pnec, pec, etr);
  chronic.SubResults.push_back(Sub(chronic, "Fish", 1, 10, pe.GetValue("NOEC_F"), sc.GetValue("SF_F_C")));
  chronic.SubResults.push_back(Sub(chronic, "Invertebrates", 1, 100, pe.GetValue("NOEC_I"), sc.GetValue("SF_I_C")));
  AssessmentResult plants = Table("Aquatic Plants", "EC50\r\n(mg/l)", "Safety\r\nFactor", pnec, pec, etr);
  plants.SubResults.push_back(Sub(plants, "Algae", 1, 100, pe.GetValue("EC50_A"), sc.GetValue("SF_ALGAE")));
  if (std::lround(pe.GetValue("HERBICIDE")) == 1)
    plants.SubResults.push_back(Sub(plants, "Macrophytes", 1, 10, pe.GetValue("EC50_M"), sc.GetValue("SF_MACROPH")));
  result.AssessmentResults = {acute, chronic, plants};
}

void CalcAquaticRisk(Project& pra, CalcResult& result, ChainEnvironment& env) {
  result.RiskClass1 = 0;
  result.RiskClass2 = 0;
  Topic& sc = pra.GetAssessment(TopicType::AQ)->Scenario();
  ClearMessages(pra, sc);
  // No value of an earlier calculation survives: the derived substance
  // values are written again by the chain, the results below.
  calc::ClearDerived(sc);
  calc::ClearNamed(pra.Pesticide(), {"VPT", "SOLT", "HENRY"});
  BuildAquaticResultTable(result, pra.Pesticide(), sc);
  CalculateAquatic(pra, env);
  StampChainResults(pra, result, 0);
  result.Footnote = Footnote(pra);

  // The variables of each sub-result: PNEC and per-scenario ETR.
  static const char* const kNames[3][2][2] = {
      {{"PNEC_F_A", "ETR_F_A"}, {"PNEC_I_A", "ETR_I_A"}},
      {{"PNEC_F_C", "ETR_F_C"}, {"PNEC_I_C", "ETR_I_C"}},
      {{"PNEC_A", "ETR_A"}, {"PNEC_M", "ETR_M"}}};
  for (std::size_t t = 0; t < result.AssessmentResults.size(); ++t) {
    auto& subs = result.AssessmentResults[t].SubResults;
    for (std::size_t k = 0; k < subs.size(); ++k) {
      SubAssessmentResult& s = subs[k];
      const double pnec =
          s.Endpoint >= 0.0 ? calc::Quotient(s.Endpoint * 1000.0, s.Factor, std::string("the PNEC of ") + s.Name) : kMissing;
      sc.SetValue(kNames[t][k][0], pnec);
      s.PNEC = pnec;
      for (std::size_t slot = 0; slot < kSwGrids.size(); ++slot) {
        const int n = kSwGrids[slot];
        const double pec = ChainValue(pra, slot, 0);
        s.PEC[slot][0] = pec;
        if (NotApplicable(pec)) {
          // No concentration and no ratio: the row takes no part in the classes.
          s.ETR[slot][0] = kNotApplicable;
          sc.SetValue(ScenarioVariableName("PEC_AQ", n), kMissing);
          sc.SetValue(ScenarioVariableName(kNames[t][k][1], n), kMissing);
          continue;
        }
        sc.SetValue(ScenarioVariableName("PEC_AQ", n), pec);
        const double etr = !Missing(pec) && pnec > 0.0 ? pec / pnec : kMissing;
        s.ETR[slot][0] = etr;
        sc.SetValue(ScenarioVariableName(kNames[t][k][1], n), etr);
      }
    }
  }
  ReportMissingScenarios(pra, sc, 0);
  result.RiskClass1 = calc::CompleteTableClass(result.AssessmentResults[0]);
  // The chronic and plant tables together: undefined when either is.
  const std::uint8_t chronic = calc::CompleteTableClass(result.AssessmentResults[1]);
  const std::uint8_t plants = calc::CompleteTableClass(result.AssessmentResults[2]);
  result.RiskClass2 = chronic == 0 || plants == 0 ? 0 : std::max(chronic, plants);
  calc::SetMessageLists(result, pra.Pesticide(), pra.Application(), sc);
}

void BuildSurfacewaterResultTable(CalcResult& result) {
  result.AssessmentName = "Surface water for drinking water";
  result.Footnote = kFootnote;
  AssessmentResult acute = Table("Acute Risk", "", "", "ARfD\r\n(mg/kg/d)", "DI sw acute\r\n(mg/kg/d)",
                                 "ETR =\r\nDI sw acute/ARfD");
  acute.SubResults.push_back(Sub(acute, "Surface water as source of drinking water", 1, 1, kMissing, 0.0));
  AssessmentResult chronic = Table("Chronic Risk", "ADI\r\n(mg/kg/d)", "P\r\n-", "DI accept chronic\r\n(mg/kg/d)",
                                   "DI sw chronic\r\n(mg/kg/d)", "ETR =\r\nDI sw chronic/DI accept chronic");
  chronic.SubResults.push_back(Sub(chronic, "Surface water as source of drinking water", 1, 1, kMissing, 0.0));
  result.AssessmentResults = {acute, chronic};
}

void CalcSurfacewaterRisk(Project& pra, CalcResult& result, ChainEnvironment& env) {
  result.RiskClass1 = 0;
  result.RiskClass2 = 0;
  Topic& pe = pra.Pesticide();
  Topic& sc = pra.GetAssessment(TopicType::SW)->Scenario();
  ClearMessages(pra, sc);
  calc::ClearDerived(sc);
  calc::ClearNamed(pe, {"ADI_CALC"});
  BuildSurfacewaterResultTable(result);
  CalculateAquatic(pra, env);
  StampChainResults(pra, result, 1);
  result.Footnote = Footnote(pra);

  if (!pe.IsUndefined("NOAEL_T_M") && !sc.IsUndefined("SF_MAMMALS")) {
    pe.SetValue("ADI_CALC", calc::Quotient(pe.GetValue("NOAEL_T_M"), sc.GetValue("SF_MAMMALS"), "ADI_CALC"));
  }
  const double adi = !pe.IsUndefined("ADI")        ? pe.GetValue("ADI")
                     : !pe.IsUndefined("ADI_CALC") ? pe.GetValue("ADI_CALC")
                                                   : kMissing;
  if (!Missing(adi) && !sc.IsUndefined("P")) sc.SetValue("DI_ACCEPT_C", sc.GetValue("P") * adi);

  SubAssessmentResult& a = result.AssessmentResults[0].SubResults[0];
  SubAssessmentResult& c = result.AssessmentResults[1].SubResults[0];
  a.Endpoint = kMissing;
  a.Factor = 0.0;
  a.PNEC = pe.GetValue("ARFD");
  c.Endpoint = adi;
  c.Factor = sc.GetValue("P");
  c.PNEC = calc::Stored(sc, "DI_ACCEPT_C");

  // The daily intake of every scenario from its concentration, and its
  // ratio to the reference intake (acute: the ARfD, missing without a
  // positive one; chronic: the accepted intake, 0 when it is not above 0).
  // A missing input gives a missing intake and ratio.
  const auto intakes = [&](const char* diName, const char* etrName, const char* consumption,
                           const char* what, double reference, double notPositive,
                           SubAssessmentResult& sub) {
    const double volume = sc.GetValue(consumption);
    const double weight = sc.GetValue("BW_CONS");
    for (std::size_t slot = 0; slot < kSwGrids.size(); ++slot) {
      const int n = kSwGrids[slot];
      if (NotApplicable(ChainValue(pra, slot, 1))) {
        calc::Store(sc, ScenarioVariableName("PEC_SW", n), kMissing);
        sub.PEC[slot][0] = kNotApplicable;
        sub.ETR[slot][0] = kNotApplicable;
        continue;
      }
      const double pec = calc::Store(sc, ScenarioVariableName("PEC_SW", n), ChainValue(pra, slot, 1));
      const double di =
          calc::AllDefined({pec, volume, weight})
              ? calc::Store(sc, ScenarioVariableName(diName, n), calc::Quotient(pec * volume, weight * 1000.0, what))
              : kMissing;
      sub.PEC[slot][0] = di;
      const double etr = Missing(di) || Missing(reference) ? kMissing
                         : reference > 0.0                 ? di / reference
                                                           : notPositive;
      sc.SetValue(ScenarioVariableName(etrName, n), etr);
      sub.ETR[slot][0] = etr;
    }
  };
  intakes("DI_SW_A", "ETR_SW_A", "LP_WATER", "the acute daily intake", pe.GetValue("ARFD"), kMissing, a);
  intakes("DI_SW_C", "ETR_SW_C", "CONSWATER", "the chronic daily intake", calc::Stored(sc, "DI_ACCEPT_C"), 0.0,
          c);
  ReportMissingScenarios(pra, sc, 1);
  result.RiskClass1 = calc::CompleteTableClass(result.AssessmentResults[0]);
  result.RiskClass2 = calc::CompleteTableClass(result.AssessmentResults[1]);
  calc::SetMessageLists(result, pra.Pesticide(), pra.Application(), sc);
}

void RegisterChainGoals(GoalCalculations& calculations, ChainEnvironment& env) {
  calculations[ToInt(TopicType::AQ)] = [&env](Project& p, CalcResult& r) { CalcAquaticRisk(p, r, env); };
  calculations[ToInt(TopicType::SW)] = [&env](Project& p, CalcResult& r) { CalcSurfacewaterRisk(p, r, env); };
}

}  // namespace wb
