#include "workbench/calc/calc_aquatic.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "workbench/domain/constants.h"
#include "workbench/calc/goal_frame.h"
#include "workbench/domain/errors.h"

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

}  // namespace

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
  BuildAquaticResultTable(result, pra.Pesticide(), sc);
  CalculateAquatic(pra, env);

  // The variables of each sub-result: PNEC and per-scenario ETR.
  static const char* const kNames[3][2][2] = {
      {{"PNEC_F_A", "ETR_F_A"}, {"PNEC_I_A", "ETR_I_A"}},
      {{"PNEC_F_C", "ETR_F_C"}, {"PNEC_I_C", "ETR_I_C"}},
      {{"PNEC_A", "ETR_A"}, {"PNEC_M", "ETR_M"}}};
  const auto& slots = pra.PRZMDRESKAcalcResults;
  for (std::size_t t = 0; t < result.AssessmentResults.size(); ++t) {
    auto& subs = result.AssessmentResults[t].SubResults;
    for (std::size_t k = 0; k < subs.size(); ++k) {
      SubAssessmentResult& s = subs[k];
      for (std::size_t slot = 0; slot < slots.size() && slot < kSwGrids.size(); ++slot) {
        const double pec = slots[slot][0];
        if (Missing(pec)) continue;
        const int n = kSwGrids[slot];
        s.PEC[slot][0] = pec;
        sc.SetValue(ScenarioVariableName("PEC_AQ", n), pec);
        const double pnec =
            s.Endpoint >= 0.0 ? calc::Quotient(s.Endpoint * 1000.0, s.Factor, std::string("the PNEC of ") + s.Name) : kMissing;
        sc.SetValue(kNames[t][k][0], pnec);
        s.PNEC = pnec;
        const double etr = pnec > 0.0 ? pec / pnec : kMissing;
        s.ETR[slot][0] = etr;
        sc.SetValue(ScenarioVariableName(kNames[t][k][1], n), etr);
      }
    }
  }
  result.RiskClass1 = calc::TableClass(result.AssessmentResults[0]);
  result.RiskClass2 = std::max(calc::TableClass(result.AssessmentResults[1]), calc::TableClass(result.AssessmentResults[2]));
  calc::SetMessageLists(result, pra.Pesticide(), pra.Application(), sc);
}

void BuildSurfacewaterResultTable(CalcResult& result) {
  result.AssessmentName = "Surface water for drinking water";
  result.Footnote = kFootnote;
  AssessmentResult acute = Table("Acute Risk", "", "", "ARfD\r\n(\xC2\xB5g/kg/d)", "DI sw acute\r\n(mg/kg/d)",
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
  BuildSurfacewaterResultTable(result);
  CalculateAquatic(pra, env);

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
  c.PNEC = sc.GetValue("DI_ACCEPT_C");

  const auto& slots = pra.PRZMDRESKAcalcResults;
  const auto usable = [&](std::size_t slot) {
    return slot < kSwGrids.size() && !Missing(slots[slot][0]) && !Missing(slots[slot][1]);
  };
  // The daily intake of every scenario from its concentration, and its
  // ratio to the reference intake (acute: the ARfD, none without one;
  // chronic: the acceptable intake, 0 without one).
  const auto intakes = [&](const char* diName, const char* etrName, const char* consumption,
                           const char* what, double reference, double noReference,
                           SubAssessmentResult& sub) {
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      if (!usable(slot)) continue;
      const int n = kSwGrids[slot];
      sc.SetValue(ScenarioVariableName("PEC_SW", n), slots[slot][1]);
      const double pec = sc.GetValue(ScenarioVariableName("PEC_SW", n));
      sc.SetValue(ScenarioVariableName(diName, n),
                  calc::Quotient(pec * sc.GetValue(consumption), sc.GetValue("BW_CONS") * 1000.0, what));
      const double di = sc.GetValue(ScenarioVariableName(diName, n));
      sub.PEC[slot][0] = di;
      const double etr = reference > 0.0 ? di / reference : noReference;
      sc.SetValue(ScenarioVariableName(etrName, n), etr);
      sub.ETR[slot][0] = etr;
    }
  };
  intakes("DI_SW_A", "ETR_SW_A", "LP_WATER", "the acute daily intake", pe.GetValue("ARFD"), kMissing, a);
  intakes("DI_SW_C", "ETR_SW_C", "CONSWATER", "the chronic daily intake", sc.GetValue("DI_ACCEPT_C"), 0.0,
          c);
  result.RiskClass1 = calc::TableClass(result.AssessmentResults[0]);
  result.RiskClass2 = calc::TableClass(result.AssessmentResults[1]);
  calc::SetMessageLists(result, pra.Pesticide(), pra.Application(), sc);
}

void RegisterChainGoals(GoalCalculations& calculations, ChainEnvironment& env) {
  calculations[ToInt(TopicType::AQ)] = [&env](Project& p, CalcResult& r) { CalcAquaticRisk(p, r, env); };
  calculations[ToInt(TopicType::SW)] = [&env](Project& p, CalcResult& r) { CalcSurfacewaterRisk(p, r, env); };
}

}  // namespace wb
