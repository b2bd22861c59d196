// The substance output variables of the time-series file <RunId>.out.
//
// One table lists every variable in the order of the output dispatcher:
// its name (also the key of the selection record "print_<name>"), its unit,
// its kind and a factor. Three kinds:
//   IntervalMean   the mean over the print interval that ends at the print
//                  time, from a time integral of the bookkeeping:
//                  factor x (integral - integral at the previous output) /
//                  (its time - the time at the previous output);
//   CurrentValue   the value at the print time: either the model's own
//                  container handed to the writer, or (instantaneous, name
//                  ending in "Cur") a copy stamped at the print time itself;
//   Increment      what a cumulative balance term gained since the previous
//                  output.
// Every variable is called once at the start of the run, which reads its
// selection, and afterwards at print times only while it is printed. The
// print decision is kept in the flags of the variable's source container
// (the integral, the cumulative term, the quantity itself), which the
// bookkeeping reads to decide which optional quantities it updates.
#pragma once

#include <array>
#include <string_view>
#include <variant>
#include <vector>

#include "fate/core/containers.h"

namespace fate {

class TimeSeries;

enum class OutputKind { IntervalMean, CurrentValue, Increment };

struct OutputVariableDef {
  std::string_view Name;
  std::string_view Unit;
  OutputKind Kind;
  double Factor = 1.0;         // 1000 for contents (kg.kg-1 printed as g.kg-1)
  bool Instantaneous = false;  // stamped at the print time ("Cur")
};

// The substance output variables, in the order of their rows at a print time.
inline constexpr std::array<OutputVariableDef, 38> kOutputVariables{{
    {"ConSysWatLay", "(g.m-3)", OutputKind::IntervalMean},
    {"ConLiqWatLay", "(g.m-3)", OutputKind::IntervalMean},
    {"ConLiqWatNLAvg", "(g.m-3)", OutputKind::CurrentValue, 1.0, true},
    {"ConLiqWatLayCur", "(g.m-3)", OutputKind::CurrentValue, 1.0, true},
    {"CntSorMph", "(g.kg-1)", OutputKind::IntervalMean, 1000.0},
    {"CntSorSusSol", "(g.kg-1)", OutputKind::IntervalMean, 1000.0},
    {"ConSysSed", "(g.m-3)", OutputKind::IntervalMean},
    {"ConLiqSed", "(g.m-3)", OutputKind::IntervalMean},
    {"CntSorSed", "(g.kg-1)", OutputKind::IntervalMean, 1000.0},
    {"CntSedTgt", "(g.kg-1)", OutputKind::IntervalMean, 1000.0},
    {"ConLiqSedTgt", "(g.m-3)", OutputKind::IntervalMean},
    {"CntSorSedTgt", "(g.kg-1)", OutputKind::IntervalMean, 1000.0},
    {"AmaWatLay", "(g)", OutputKind::CurrentValue},
    {"AmaLiqWatLay", "(g)", OutputKind::CurrentValue},
    {"AmaSorSusSol", "(g)", OutputKind::CurrentValue},
    {"AmaSorMph", "(g)", OutputKind::CurrentValue},
    {"AmaSed", "(g)", OutputKind::CurrentValue},
    {"AmaLiqSed", "(g)", OutputKind::CurrentValue},
    {"AmaSorSed", "(g)", OutputKind::CurrentValue},
    {"AmaTraWatLay", "(g)", OutputKind::Increment},
    {"AmaVolWatLay", "(g)", OutputKind::Increment},
    {"AmaForWatLay", "(g)", OutputKind::Increment},
    {"AmaSedInWatLay", "(g)", OutputKind::Increment},
    {"AmaSedOutWatLay", "(g)", OutputKind::Increment},
    {"AmaDwnWatLay", "(g)", OutputKind::Increment},
    {"AmaUpsWatLay", "(g)", OutputKind::Increment},
    {"AmaDrfWatLay", "(g)", OutputKind::Increment},
    {"AmaAtmDepWatLay", "(g)", OutputKind::Increment},
    {"AmaDraWatLay", "(g)", OutputKind::Increment},
    {"AmaRnoWatLay", "(g)", OutputKind::Increment},
    {"AmaErrWatLay", "(g)", OutputKind::CurrentValue},
    {"AmaTraSed", "(g)", OutputKind::Increment},
    {"AmaForSed", "(g)", OutputKind::Increment},
    {"AmaWatLayInSed", "(g)", OutputKind::Increment},
    {"AmaWatLayOutSed", "(g)", OutputKind::Increment},
    {"AmaDwnSed", "(g)", OutputKind::Increment},
    {"AmaErsSed", "(g)", OutputKind::Increment},
    {"AmaErrSed", "(g)", OutputKind::CurrentValue},
}};

// The definition of the variable of this name; nullptr for an unknown name.
const OutputVariableDef* FindOutputVariable(std::string_view name);

using ContainerRef = std::variant<CompoundVal*, SegCompoundVal*, LaySegCompoundVal*>;

// One output variable with its state for the whole run.
class OutputVariable {
 public:
  // source: the integral (interval mean), the cumulative term (increment) or
  // the quantity (current value). flags: where the print decision is kept
  // when it is not the source (the instantaneous copies); nullptr: source.
  OutputVariable(const Dimensions& dims, const OutputVariableDef& def, ContainerRef source,
                 ContainerRef flags = static_cast<CompoundVal*>(nullptr));

  const OutputVariableDef& Def() const { return *def_; }
  // Whether the dispatcher calls the variable: before its selection was
  // read, and afterwards while it is printed.
  bool Due() const;
  // The variable's routine: works out the values at time (the water-module
  // time, a print time or the start time) and hands them to the writer.
  void Print(TimeSeries& tsr, double time, double timStart);

  int PrintState() const { return print_state_; }
  bool Printed() const;

 private:
  template <class C>
  void Run(C& src, TimeSeries& tsr, double time, double timStart);
  // The container that keeps the print decision.
  bool Checked() const;
  void CopyDecision();

  const Dimensions* dims_;
  const OutputVariableDef* def_;
  ContainerRef source_;
  ContainerRef flags_;
  bool first_ = true;
  int print_state_ = 0;
  // The values handed to the writer, and the integrals or cumulative values
  // at the previous output.
  std::variant<std::monostate, CompoundVal, SegCompoundVal, LaySegCompoundVal> out_, prv_;
  double tim_prv_ = 0.0;
};

}  // namespace fate
