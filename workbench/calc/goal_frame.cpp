/*
 * Helpers that every goal calculation uses: result tables and sub-results whose grids take the
 * table's size, the risk class of a finished table, arithmetic that throws WorkbenchError for
 * Guarded to turn into a scenario message, and the storing and clearing of derived values.
 * SubResult reads RowCount and ColCount, so the table must be built before any of its sub-results.
 */
#include "workbench/calc/goal_frame.h"

#include <algorithm>
#include <cmath>

#include "workbench/data/lookups.h"
#include "workbench/base/errors.h"

namespace wb::calc {

AssessmentResult ResultTable(std::string title, const Headers& headers, int rows) {
  AssessmentResult t;
  t.Title = std::move(title);
  t.EndpointHeader = headers.endpoint;
  t.FactorHeader = headers.factor;
  t.PNECHeader = headers.pnec;
  t.PECHeader = headers.pec;
  t.ETRHeader = headers.etr;
  t.RowCount = rows;
  // One column only, so every PEC and ETR grid that SubResult builds is rows by 1.
  t.ColCount = 1;
  return t;
}

SubAssessmentResult SubResult(const AssessmentResult& table, std::string name, int lower,
                              int upper, double endpoint, double factor) {
  SubAssessmentResult s;
  s.Name = std::move(name);
  s.LowerThreshold = lower;
  s.UpperThreshold = upper;
  s.Endpoint = endpoint;
  s.Factor = factor;
  const auto rows = static_cast<std::size_t>(table.RowCount);
  const auto cols = static_cast<std::size_t>(table.ColCount);
  s.PEC.assign(rows, std::vector<double>(cols, 0.0));
  s.ETR.assign(rows, std::vector<double>(cols, 0.0));
  s.RowLabels.assign(rows, std::string());
  return s;
}

std::uint8_t TableClass(const AssessmentResult& table) {
  // Starts at 0, so a table without sub-results or cells gets class 0; each cell is classed with
  // its own sub-result's thresholds.
  std::uint8_t c = 0;
  for (const SubAssessmentResult& s : table.SubResults)
    for (const auto& row : s.ETR)
      for (double etr : row)
        c = std::max(c, ETR2RiskClass(etr, s.LowerThreshold, s.UpperThreshold));
  return c;
}

std::uint8_t CompleteTableClass(const AssessmentResult& table) {
  // Every cell is scanned for the missing value before any is classed, so one missing cell
  // anywhere gives 0.
  for (const SubAssessmentResult& s : table.SubResults)
    for (const auto& row : s.ETR)
      for (double etr : row)
        if (etr == kMissing) return 0;
  return TableClass(table);
}

void SetMessageLists(CalcResult& result, Topic& pe, Topic& ap, Topic& sc) {
  result.PesticideMessages = &pe.Messages();
  result.ApplicationMessages = &ap.Messages();
  result.ScenarioMessages = &sc.Messages();
}

bool AllDefined(std::initializer_list<double> values) {
  return std::none_of(values.begin(), values.end(), [](double v) { return v == kMissing; });
}

double Quotient(double a, double b, std::string_view what) {
  // A non-finite divisor is refused like zero; the numerator is not checked.
  if (b == 0.0 || !std::isfinite(b))
    throw WorkbenchError("Division by zero in the calculation of " + std::string(what) + ".");
  return a / b;
}

double RateFromHalfLife(double dt50, std::string_view what) {
  // The negated test also refuses NaN. Example: dt50 = 10 days gives ln 2 / 10 = 0.0693 per day.
  if (!(dt50 > 0.0) || !std::isfinite(dt50))
    throw WorkbenchError("The half-life " + std::string(what) +
                         " must be above zero to give a rate constant.");
  return std::log(2.0) / dt50;
}

double MultipleApplicationFactor(double n, double k, double interval) {
  if (!AllDefined({n, k, interval})) return kMissing;
  // Any n of 1 or less, 0 and negative included, gives 1.
  if (!(n > 1.0)) return 1.0;
  const double ki = k * interval;
  if (ki == 0.0) return n;
  // Example: n = 3, k = 0.1, interval 7: ki = 0.7, so (1 - e^-2.1) / (1 - e^-0.7) = 0.8775 /
  // 0.5034 = 1.74.
  return (1.0 - std::exp(-n * ki)) / (1.0 - std::exp(-ki));
}

double Store(Topic& topic, std::string_view name, double value) {
  // Infinity and NaN are stored as the missing value, so a failed formula leaves the missing value
  // rather than a non-number.
  if (!std::isfinite(value)) value = kMissing;
  topic.SetValue(name, value);
  return Stored(topic, name);
}

double Stored(const Topic& topic, std::string_view name) {
  const VariableValue* v = topic.Find(name);
  return v ? v->Value() : kMissing;
}

std::string Caption(const Topic& topic, std::string_view name) {
  const VariableValue* v = topic.Find(name);
  return v ? v->Var().Caption() : std::string(name);
}

void ClearDerived(Topic& scenario) {
  scenario.ClearValues({VariableType::INTER, VariableType::OUTPUT});
}

void ClearNamed(Topic& topic, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (VariableValue* v = topic.Find(n)) v->StoreValue(kMissing);
}

void ClearMessages(std::initializer_list<Topic*> topics) {
  for (Topic* t : topics) t->ClearMessages();
}

bool CropAndMethod(Project& pra, int& crop, int& method) {
  const double id = pra.Crop().GetValue("ID");
  const double am = pra.Application().GetValue("AM_ID");
  // Both outputs are written before the test, even when false is returned; the test for a missing
  // crop uses the unrounded ID.
  crop = static_cast<int>(std::lround(id));
  method = static_cast<int>(std::lround(am));
  return !(method == -2 || method == -3 || id == kMissing);
}

double DriftFraction(Project& pra, int crop, int method) {
  const double df = LookupDriftFactor(Dm(pra), crop, method);
  // The look-up holds a percentage: 2.77 becomes 0.0277.
  return df == kMissing ? kMissing : df / 100.0;
}

double LeafMultipleApplicationFactor(Project& pra, Topic& scenario) {
  const double dt50 = pra.Pesticide().GetValue("DT50_LEAVES");
  // When DT50_LEAVES is missing, KL is stored as missing and the MAF below follows as missing; a
  // half-life that is not positive throws before KL or MAF is stored.
  const double kl = Store(scenario, "KL",
                         dt50 == kMissing ? kMissing
                                          : RateFromHalfLife(dt50, Caption(pra.Pesticide(), "DT50_LEAVES")));
  Topic& ap = pra.Application();
  return Store(ap, "MAF", MultipleApplicationFactor(ap.GetValue("N"), kl, ap.GetValue("I")));
}

void ApplyDerivedInputRules(Project& pra, Topic& scenario) {
  std::vector<Topic*> topics = {&pra.Pesticide(), &pra.Crop(), &pra.Application()};
  // Adds the scenario topic of each assessment the project has, for the types from 4 up to
  // kTopicTypeCount.
  for (int t = 4; t < kTopicTypeCount; ++t)
    if (Assessment* a = pra.GetAssessment(static_cast<TopicType>(t))) topics.push_back(&a->Scenario());
  // Snapshots each topic's messages before the rules run, because the rules clear those lists.
  std::vector<std::vector<std::string>> kept;
  kept.reserve(topics.size());
  for (Topic* t : topics) kept.push_back(t->Messages());
  for (int k = 0; k < scenario.Count(); ++k) CheckInputExceptions(pra, scenario.Value(k).Var().Name);
  // Rebuilds each list with the earlier messages first and the messages the rules added after
  // them.
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const std::vector<std::string> added = topics[i]->Messages();
    topics[i]->ClearMessages();
    for (const std::string& m : kept[i]) topics[i]->AddMessage(m);
    for (const std::string& m : added) topics[i]->AddMessage(m);
  }
}

DataModule& Dm(Project& pra) {
  if (!pra.Dm()) throw WorkbenchError("No database is open for the look-ups of the calculation.");
  return *pra.Dm();
}

}  // namespace wb::calc
