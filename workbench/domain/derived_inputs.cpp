#include <cmath>

#include "workbench/base/errors.h"
#include "workbench/domain/project.h"
#include "workbench/base/user_dialogs.h"

namespace wb {

namespace {

// A quotient as the rules need it: a zero divisor or a result that is not a
// finite number ends the rules.
double Quotient(double a, double b) {
  if (b == 0.0) throw WorkbenchError("Division by zero");
  const double q = a / b;
  if (!std::isfinite(q)) throw WorkbenchError("Invalid floating point operation");
  return q;
}

void ApplyRule(Project& pra, std::string_view name) {
  Topic& pe = pra.Pesticide();
  Topic& ap = pra.Application();
  if (name == "KOM") {
    if (!pe.IsUndefined("KOM") && pe.GetValue("KOM") != 0.0)
      pe.SetValue("KOC", pe.GetValue("KOM") * 1.724);
  } else if (name == "KOC") {
    if (!pe.IsUndefined("KOC") && pe.GetValue("KOC") != 0.0)
      pe.SetValue("KOM", Quotient(pe.GetValue("KOC"), 1.724));
  } else if (name == "NOAEL_T_M" || name == "SF_MAMMALS") {
    if (!pe.IsUndefined("NOAEL_T_M") && !pe.IsUndefined("SF_MAMMALS"))
      pe.SetValue("ADI_CALC", Quotient(pe.GetValue("NOAEL_T_M"), pe.GetValue("SF_MAMMALS")));
  } else if (name == "N" || name == "I") {
    const double n = ap.GetValue("N");
    const double i = ap.GetValue("I");
    if (n == 1.0 && i > 0.0) {
      ap.SetValue("I", 0.0);
    } else if (i == 0.0 && n > 1.0) {
      ap.SetValue("I", 1.0);
      if (pra.Dialogs())
        pra.Dialogs()->Show(DialogKind::Information,
                            "Time Interval must be > 0 if Nr of Applications is > 1!");
    }
  } else if (name == "HERBICIDE" || name == "EC50_M") {
    const double hv = pe.IsUndefined("HERBICIDE") ? kMissing : pe.GetValue("HERBICIDE");
    const long h = hv == kMissing ? -9999 : std::lround(hv);
    Variable* ec50m = pra.Variables().FindByName("EC50_M");
    if (!ec50m) return;
    const int option = h == 1 ? 0 : 1;
    const bool optionChanged = ec50m->OptionID != option;
    ec50m->OptionID = option;
    // A pesticide that is no herbicide needs no macrophyte endpoint: it stays
    // optional and, where unknown, missing (0 is no effect concentration, so
    // none is written). A herbicide's endpoint of 0, which older databases
    // hold for "not assessed", is cleared so that the user must enter it.
    VariableValue* m = pe.Find("EC50_M");
    const double stored = m ? m->Value() : kMissing;
    if (h == 1 && stored == 0.0)
      pe.SetValue("EC50_M", kMissing);
    else if (optionChanged && m)
      m->TakeValue(stored);  // the same value, not written again: its boxes take the colour of the new option
  }
}

}  // namespace

void CheckInputExceptions(Project& pra, std::string_view name) {
  for (TopicType t : {TopicType::AQ, TopicType::GW, TopicType::TE, TopicType::DI})
    pra.GetAssessment(t)->Scenario().ClearMessages();
  pra.Pesticide().ClearMessages();
  pra.Application().ClearMessages();
  pra.GetAssessment(TopicType::SW)->Scenario().ClearMessages();
  try {
    ApplyRule(pra, name);
  } catch (const std::exception&) {
    // A failing rule ends the rules; what was written before stays.
  }
}

}  // namespace wb
