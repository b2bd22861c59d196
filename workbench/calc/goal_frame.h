// What every goal calculation shares: building result tables and their
// sub-results, the guard that turns a fault of the inputs into a message of
// the goal's scenario topic, the arithmetic that lets a missing value flow
// through a formula as missing, the risk class of a table, and the message
// lists a result shows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/base/constants.h"
#include "workbench/domain/project.h"
#include "workbench/domain/results.h"

namespace wb::calc {

// The five column headers of a result table.
struct Headers {
  const char* endpoint;
  const char* factor;
  const char* pnec;
  const char* pec;
  const char* etr;
};

// A table of `rows` rows and one column.
AssessmentResult ResultTable(std::string title, const Headers& headers, int rows);
// A sub-result whose PEC and ETR grids are zero-filled to the table's size
// and whose row labels are empty.
SubAssessmentResult SubResult(const AssessmentResult& table, std::string name, int lower,
                              int upper, double endpoint = 0.0, double factor = 0.0);

// The highest risk class over every ETR cell of every sub-result of a table.
std::uint8_t TableClass(const AssessmentResult& table);

// The class of a table all of whose cells hold a ratio: 0 (undefined) when
// a cell holds the missing value, since the scenarios that could be
// computed say nothing about the one that could not; otherwise TableClass.
std::uint8_t CompleteTableClass(const AssessmentResult& table);

// Points the result's message lists to the topics' lists.
void SetMessageLists(CalcResult& result, Topic& pe, Topic& ap, Topic& sc);

// True when no value of the list is the missing value.
bool AllDefined(std::initializer_list<double> values);

// a / b; a zero divisor is a fault of the inputs: WorkbenchError naming the
// quantity that was being computed.
double Quotient(double a, double b, std::string_view what);
// ln 2 / dt50; a half-life that is not positive is a WorkbenchError naming it.
double RateFromHalfLife(double dt50, std::string_view what);
// (1 - exp(-n k i)) / (1 - exp(-k i)) when n > 1, else 1: the factor by
// which n applications at interval i (days) with first-order loss at rate k
// (per day) raise the residue just after the last one above that of one.
// Missing inputs give the missing value; k i = 0 with n > 1 gives n (the
// limit of no loss).
double MultipleApplicationFactor(double n, double k, double interval);

// Stores a derived value and reads it back without a message: a variable
// whose definition holds a constant keeps its constant and the calculation
// goes on with it.
double Store(Topic& topic, std::string_view name, double value);
// The stored value of a name of the topic, the missing value when it has no
// value; no message (the value is one the calculation wrote itself).
double Stored(const Topic& topic, std::string_view name);
// How the user knows the topic's variable of that name: its label (the name
// when the topic has no such variable or it has no label).
std::string Caption(const Topic& topic, std::string_view name);

// Clears the values that a goal derives before it calculates, so that no
// value of an earlier calculation survives: the intermediate and output
// values of its scenario topic and the named values of another topic.
void ClearDerived(Topic& scenario);
void ClearNamed(Topic& topic, std::initializer_list<const char*> names);

// Clears the message lists of the topics.
void ClearMessages(std::initializer_list<Topic*> topics);

// The crop identifier and the rounded application method of the project;
// false when an in-crop/off-crop calculation has nothing to compute (no crop,
// or a method that applies nothing to the field: -2 or -3).
bool CropAndMethod(Project& pra, int& crop, int& method);
// The crop's drift factor for the method as a fraction; missing where the
// crop has none.
double DriftFraction(Project& pra, int crop, int method);
// The rate constant on leaves from DT50_LEAVES, stored as KL in the
// scenario topic, and the multiple-application factor of the scheme with
// it, stored as MAF in the application topic; gives the MAF.
double LeafMultipleApplicationFactor(Project& pra, Topic& scenario);

// Runs the derived-input rules for every variable of the goal's scenario
// topic, in list order. The rules clear the message lists of the topics they
// touch; the messages that the calculations of this and of earlier goals
// wrote are kept, so the user still sees what was missing.
void ApplyDerivedInputRules(Project& pra, Topic& scenario);

// Runs `step`; a WorkbenchError raised inside (a failed look-up, a zero
// divisor, a half-life that is not positive) becomes a message of the
// scenario topic and the calculation goes on after the guarded block.
template <class Step>
void Guarded(Topic& scenario, Step&& step);

// The data module of the project, or a WorkbenchError when the project has
// none (a project that was built without databases).
DataModule& Dm(Project& pra);

}  // namespace wb::calc

#include "workbench/base/errors.h"

template <class Step>
void wb::calc::Guarded(Topic& scenario, Step&& step) {
  try {
    step();
  } catch (const WorkbenchError& e) {
    scenario.AddMessage(e.what());
  }
}
