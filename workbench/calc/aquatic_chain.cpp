#include "workbench/calc/aquatic_chain.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "workbench/calc/goal_frame.h"
#include "workbench/chain/chain_text.h"
#include "workbench/data/data_module.h"
#include "workbench/data/item_query.h"
#include "workbench/data/lookups.h"
#include "workbench/base/constants.h"
#include "workbench/base/errors.h"
#include "workbench/base/user_dialogs.h"

namespace wb {

namespace fs = std::filesystem;

void ProjectChainHost::Progress(const std::string& text) {
  if (progress_) progress_(text);
}

void ProjectChainHost::Warning(const std::string& text) {
  if (dialogs_) dialogs_->Show(DialogKind::Warning, text);
}

void ProjectChainHost::Error(const std::string& text) {
  if (dialogs_) dialogs_->Show(DialogKind::Error, text);
}

chain::ChainSettings DeploymentChainSettings(const fs::path& root, const fs::path& programs,
                                             const fs::path& runoffModel) {
  chain::ChainSettings s;
  s.root = root;
  s.przmProgram = runoffModel.empty() ? programs / "przm_standin" : runoffModel;
  s.przmVado = programs / "PRZM_vado";
  s.dreska = programs / "dreska_focus_311";
  s.dreskaVado = programs / "DRESKA_vado";
  return s;
}

std::vector<chain::LoggedInput> ChainLoggedInputs(Project& pra) {
  std::vector<chain::LoggedInput> inputs;
  Assessment* aq = pra.GetAssessment(TopicType::AQ);
  for (Topic* t : {&pra.Pesticide(), &pra.Application(), aq ? &aq->Scenario() : nullptr}) {
    if (!t) continue;
    for (int i = 0; i < t->Count(); ++i) {
      const VariableValue& v = t->Value(i);
      const Variable& var = v.Var();
      if (!var.RequiredFor.Has(TopicType::AQ)) continue;
      if (var.VarType != VariableType::INPUT && var.VarType != VariableType::INPHID) continue;
      if (chain::IsEffectVariable(var.Name)) continue;
      inputs.push_back({var.Name, v.Value()});
    }
  }
  return inputs;
}

namespace {

// kg/ha: 99999 g/ha, the largest application the fate model takes.
constexpr double kHighestChainRate = 99.999;

// Writes a derived value into the topic and reads it back (a constant of
// the variable wins).
double Store(Topic& t, const char* name, double value) {
  t.SetValue(name, std::isfinite(value) ? value : kMissing);
  return t.GetValue(name);
}

// A value for the chain's programs. One outside its variable's range goes
// to the chain's own check, which names it with the range that its program
// input takes; a missing one is read (and reported) as any other.
double ChainValue(Topic& t, const char* name) {
  const VariableValue* v = t.Find(name);
  if (v && v->Value() != kMissing && t.IsUndefined(name)) return v->Value();
  return t.GetValue(name);
}

// A value for the chain's check, with the range of its variable definition.
chain::CheckedValue Checked(const Topic& t, const std::string& owner, const char* name, double value, bool required) {
  chain::CheckedValue k;
  k.name = name;
  k.label = name;
  k.owner = owner;
  k.value = value;
  k.required = required;
  if (const VariableValue* v = t.Find(name)) {
    const Variable& d = v->Var();
    k.label = d.Caption();
    k.lowest = d.RangeMin;
    k.highest = d.RangeMax;
    k.lowestExcluded = d.RangeMinExcluded;
    k.wholeNumber = d.WholeNumbers();
    k.unit = d.Units;
  }
  return k;
}

// The stored inputs of a topic that a goal taking the chain's results uses
// (its effect endpoints, factors and reference doses among them), each as the
// database holds it; a constant always holds.
// Names in `unused` are inputs those goals do not read for this project.
void AddStoredInputs(std::vector<chain::CheckedValue>& checked, const Topic& t, const std::string& owner,
                     std::initializer_list<TopicType> goals, const std::vector<std::string>& unused = {}) {
  for (int i = 0; i < t.Count(); ++i) {
    const VariableValue& v = t.Value(i);
    const Variable& d = v.Var();
    if (d.VarType != VariableType::INPUT && d.VarType != VariableType::INPHID) continue;
    if (d.HasConstant() || v.Value() == kMissing) continue;
    if (std::find(unused.begin(), unused.end(), d.Name) != unused.end()) continue;
    if (std::none_of(goals.begin(), goals.end(), [&](TopicType g) { return d.RequiredFor.Has(g); })) continue;
    checked.push_back(Checked(t, owner, d.Name.c_str(), v.Value(), false));
  }
}

chain::ChainCase MakeChainCase(Project& pra, Topic& sc, int cropId) {
  DataModule* dm = pra.Dm();
  if (!dm) throw WorkbenchError("The model chain needs the main database.");
  Topic& pe = pra.Pesticide();
  Topic& ap = pra.Application();
  chain::ChainCase c;
  c.cropName = pra.Crop().Name;
  c.temperature = ChainValue(sc, "T");
  c.pesticideName = pe.Name;
  c.inputs = ChainLoggedInputs(pra);
  // A scope that cannot be read is the check's to name, with the crop.
  try {
    for (const SwRec& r : LookupCropSwRecord(*dm, cropId))
      c.scenarios.push_back({r.scenario, r.przm_name, r.przm_abbrev, r.cycle, r.przm_meteo_file_name});
  } catch (const SwScopeError& e) {
    c.unreadableScope = e.Scope();
    c.scopeReason = e.what();
  }
  // The crop's drift deposition of the scheme's method; a method outside
  // its range is named by the check, not looked up.
  const double method = ChainValue(ap, "AM_ID");
  const VariableValue* methodValue = ap.Find("AM_ID");
  if (method != kMissing && (!methodValue || methodValue->Var().InRange(method)))
    c.driftDeposition = LookupDriftDeposition(*dm, cropId, static_cast<int>(std::lround(method)));

  // The substance's volatility at the scenario's temperature; a missing
  // input leaves it missing (the chain's check names the input then).
  const double t = c.temperature;
  const double vpref = ChainValue(pe, "VPTREF"), tvp = ChainValue(pe, "TREF_VP");
  const double solref = ChainValue(pe, "SOLTREF"), tsol = ChainValue(pe, "TREF_SOL");
  const double mmol = ChainValue(pe, "MMOL");
  const bool defined = calc::AllDefined({vpref, tvp, solref, tsol, mmol, t});
  const chain::Volatility v =
      defined ? chain::DeriveVolatility(vpref, tvp, solref, tsol, mmol, t) : chain::Volatility{kMissing, kMissing, kMissing};
  Store(pe, "VPT", v.VPT);
  Store(pe, "SOLT", v.SOLT);
  // Each factor read back: a constant of a variable wins.
  const double vpt = calc::Stored(pe, "VPT");
  const double solt = calc::Stored(pe, "SOLT");
  Store(pe, "HENRY", calc::AllDefined({vpt, solt}) ? vpt * mmol / (solt * 8.3144 * t) : kMissing);

  chain::SubstanceValues& s = c.pe;
  s.name = pe.Name;
  s.MMOL = ChainValue(pe, "MMOL");
  s.DT50_WATER = ChainValue(pe, "DT50_WATER");
  s.DT50_SED = ChainValue(pe, "DT50_SED");
  // KOM and KOC form a choice group: one of them suffices, the other
  // follows from it (organic matter holds 1/1.724 of organic carbon).
  const double kom = pe.IsUndefined("KOM") ? kMissing : ChainValue(pe, "KOM");
  const double koc = pe.IsUndefined("KOC") ? kMissing : ChainValue(pe, "KOC");
  s.KOM = kom != kMissing ? kom : koc != kMissing ? koc / 1.724 : ChainValue(pe, "KOM");
  s.VPTREF = ChainValue(pe, "VPTREF");
  s.TREF_VP = ChainValue(pe, "TREF_VP");
  s.SOLTREF = ChainValue(pe, "SOLTREF");
  s.TREF_SOL = ChainValue(pe, "TREF_SOL");
  s.CONREFSOIL = ChainValue(pe, "CONREFSOIL");
  s.FREUNDLICH = ChainValue(pe, "FREUNDLICH");
  s.KOC = koc != kMissing ? koc : kom != kMissing ? kom * 1.724 : ChainValue(pe, "KOC");
  s.DT50_SOIL = ChainValue(pe, "DT50_SOIL");
  s.HENRY = ChainValue(pe, "HENRY");

  c.N = ChainValue(ap, "N");
  c.I = ChainValue(ap, "I");
  c.startDate = ChainValue(ap, "AP_STARTDATE");
  c.rate = ChainValue(ap, "AR");

  // What the check takes: first the values that fill the programs' inputs,
  // then every other stored input of the two goals that take the chain's
  // results; each with its variable's range, the window's.
  const std::string ofPesticide = "the pesticide \"" + pe.Name + "\"";
  const std::string ofScheme = "the application scheme \"" + ap.Name + "\"";
  const std::string ofAquatic = "the aquatic scenario \"" + sc.Name + "\"";
  std::vector<chain::CheckedValue>& k = c.checked;
  for (const auto& [name, value] : std::initializer_list<std::pair<const char*, double>>{
           {"MMOL", s.MMOL}, {"DT50_WATER", s.DT50_WATER}, {"DT50_SED", s.DT50_SED}, {"DT50_SOIL", s.DT50_SOIL},
           {"KOM", s.KOM}, {"KOC", s.KOC}, {"CONREFSOIL", s.CONREFSOIL}, {"FREUNDLICH", s.FREUNDLICH},
           {"VPTREF", s.VPTREF}, {"TREF_VP", s.TREF_VP}, {"SOLTREF", s.SOLTREF}, {"TREF_SOL", s.TREF_SOL}})
    k.push_back(Checked(pe, ofPesticide, name, value, true));
  k.push_back(Checked(sc, ofAquatic, "T", c.temperature, true));
  chain::CheckedValue henry = Checked(pe, ofPesticide, "HENRY", s.HENRY, true);
  henry.label += " (derived from " + calc::Caption(pe, "VPTREF") + ", " + calc::Caption(pe, "SOLTREF") + ", " +
                 calc::Caption(pe, "MMOL") + " and the scenario's " + calc::Caption(sc, "T") + ")";
  k.push_back(henry);
  for (const auto& [name, value] : std::initializer_list<std::pair<const char*, double>>{
           {"AM_ID", method}, {"N", c.N}, {"I", c.I}, {"AP_STARTDATE", c.startDate}, {"AR", c.rate}})
    k.push_back(Checked(ap, ofScheme, name, value, true));
  // The fate model takes an application of up to 99999 g/ha. A main database
  // of an older release lets the window take rates up to 1000 kg/ha: the chain
  // refuses such a rate before any program starts, not in the middle of its pass.
  for (chain::CheckedValue& v : k)
    if (v.name == "AR") v.highest = std::min(v.highest, kHighestChainRate);
  chain::CheckedValue drift;
  drift.name = "ddp";
  drift.label = "Drift deposition of the application method (fraction of the rate)";
  drift.owner = "the crop \"" + c.cropName + "\"";
  drift.value = c.driftDeposition;
  drift.lowest = 0.0;
  drift.highest = 1.0;
  drift.required = true;
  k.push_back(drift);
  // The macrophytes are assessed for a herbicide only: another pesticide's
  // endpoint and factor of them are not read (older databases hold 0 there).
  const bool herbicide = !pe.IsUndefined("HERBICIDE") && std::lround(pe.GetValue("HERBICIDE")) == 1;
  const std::vector<std::string> unused =
      herbicide ? std::vector<std::string>{} : std::vector<std::string>{"EC50_M", "SF_MACROPH"};
  AddStoredInputs(k, pe, ofPesticide, {TopicType::AQ, TopicType::SW}, unused);
  AddStoredInputs(k, ap, ofScheme, {TopicType::AQ, TopicType::SW});
  AddStoredInputs(k, sc, ofAquatic, {TopicType::AQ}, unused);
  if (Assessment* sw = pra.GetAssessment(TopicType::SW))
    AddStoredInputs(k, sw->Scenario(), "the surface-water scenario \"" + sw->Scenario().Name + "\"", {TopicType::SW});
  return c;
}

}  // namespace

void CalculateAquatic(Project& pra, ChainEnvironment& env) {
  const double cropId = pra.Crop().GetValue("ID");
  if (cropId == kMissing) return;
  if (!pra.PRZMDRESKAcalcResults.empty()) return;
  Assessment* aq = pra.GetAssessment(TopicType::AQ);
  if (!aq || !env.host) return;
  Topic& sc = aq->Scenario();
  try {
    // Without a model run only unchanged inputs let the stored results count.
    const std::vector<chain::LoggedInput> inputs = ChainLoggedInputs(pra);
    if (!pra.RunModels && !chain::InputsUnchanged(env.settings.InputLog(), pra.Crop().Name, inputs)) return;
    const chain::ChainCase c = MakeChainCase(pra, sc, static_cast<int>(std::lround(cropId)));
    chain::ChainSlots slots;
    const chain::ChainPass pass = chain::RunModelChain(env.settings, c, pra.RunModels, *env.host, slots);
    for (const auto& slot : slots) pra.PRZMDRESKAcalcResults.push_back({slot[0], slot[1]});
    pra.PRZMDRESKAcalcTime = pass.resultsTime;
    pra.PRZMDRESKAapplications = pass.applications;
    pra.PRZMDRESKAcapped = pass.applications > 0 && std::lround(c.N) > pass.applications;
    for (const chain::ScenarioWarning& w : pass.warnings) {
      const auto at = std::find(kSwGrids.begin(), kSwGrids.end(), w.scenario);
      const std::string label = at == kSwGrids.end() ? "" : std::string(" (") + kSwGridLabels[at - kSwGrids.begin()] + ")";
      pra.PRZMDRESKAwarnings.push_back("Scenario " + std::to_string(w.scenario) + label + ", warning of the fate model: " +
                                       w.text);
    }
    if (!pass.guardMessage.empty()) sc.AddMessage(pass.guardMessage);
    for (const chain::ScenarioFailure& f : pass.failures) sc.AddMessage(f.why);
  } catch (const std::exception& e) {
    sc.AddMessage(e.what());
  }
}

std::string ApplicationsComputedText(int computed, bool capped, TopicType goal) {
  std::string text = "results computed with " + std::to_string(computed) +
                     (computed == 1 ? " application" : " applications");
  if (capped)
    text += goal == TopicType::AQ ? ", the most the Aquatic protection goal takes" : ", the most the model chain takes";
  return text;
}

}  // namespace wb
