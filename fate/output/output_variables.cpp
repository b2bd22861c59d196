/*
 * Turns the substance module's containers into printed output variables. Each OutputVariable holds
 * a source container and a flag container, which is the source itself when none is given. Due and
 * Printed read those flags, and Print dispatches on the container kind to Run. For interval means,
 * increments and instantaneous values, Run keeps its own output and previous-value containers,
 * writes them through TimeSeries, and then copies the writer's print decision onto the flags once.
 */
#include "fate/output/output_variables.h"

#include <algorithm>

#include "fate/core/time_series.h"

namespace fate {

namespace {

// The writer of a container kind.
void Write(TimeSeries& tsr, double time, CompoundVal& c, std::string_view name, int& state,
           std::string_view unit, bool instantaneous) {
  tsr.PrnCompoundVal(time, c, name, state, unit, unit, instantaneous);
}
void Write(TimeSeries& tsr, double time, SegCompoundVal& c, std::string_view name, int& state,
           std::string_view unit, bool instantaneous) {
  tsr.PrnSegCompoundVal(time, c, name, state, unit, unit, instantaneous);
}
// Layered containers are written without the instantaneous flag.
void Write(TimeSeries& tsr, double time, LaySegCompoundVal& c, std::string_view name, int& state,
           std::string_view unit, bool) {
  tsr.PrnLaySegCompoundVal(time, c, name, state, unit, unit);
}

// The flags of the container a reference points to (none for a null one).
struct Flags {
  bool* Print = nullptr;
  bool* PrintChecked = nullptr;
};
Flags FlagsOf(const ContainerRef& ref) {
  return std::visit(
      [](auto* c) -> Flags {
        if (c == nullptr) return {};
        return {&c->Print, &c->PrintChecked};
      },
      ref);
}
bool IsNull(const ContainerRef& ref) {
  return std::visit([](auto* c) { return c == nullptr; }, ref);
}

// A fresh zeroed container of the kind of C with the run's current sizes.
template <class C>
C& Fresh(std::variant<std::monostate, CompoundVal, SegCompoundVal, LaySegCompoundVal>& v,
         const Dimensions& dims) {
  // emplace replaces whatever the variant held, so its values are dropped and the new container is
  // sized to the current dimensions.
  C& c = v.template emplace<C>(dims);
  c.Alloc();
  return c;
}

// Copies the values of from into to where their layouts agree; a source
// without values (never computed) gives zeros.
template <class C>
void CopyValues(const C& from, C& to) {
  const auto a = from.Values();
  const auto b = to.Values();
  // A size mismatch, for example a source never allocated, leaves zeros rather than copying a
  // partial range.
  if (a.size() == b.size())
    std::copy(a.begin(), a.end(), b.begin());
  else
    std::fill(b.begin(), b.end(), 0.0);
}

}  // namespace

const OutputVariableDef* FindOutputVariable(std::string_view name) {
  for (const auto& d : kOutputVariables)
    if (d.Name == name) return &d;
  return nullptr;
}

OutputVariable::OutputVariable(const Dimensions& dims, const OutputVariableDef& def,
                               ContainerRef source, ContainerRef flags)
    : dims_(&dims), def_(&def), source_(source), flags_(IsNull(flags) ? source : flags) {}

bool OutputVariable::Due() const {
  const Flags f = FlagsOf(flags_);
  if (f.Print == nullptr) return false;
  // A variable stays due while its decision is unchecked, whatever Print holds; once checked, only
  // a printed variable is due.
  return !*f.PrintChecked || *f.Print;
}

bool OutputVariable::Printed() const {
  const Flags f = FlagsOf(flags_);
  return f.Print != nullptr && *f.Print;
}

void OutputVariable::CopyDecision() {
  const Flags f = FlagsOf(flags_);
  // The decision is taken only once: Print becomes whether the writer left print_state_ at 2, and
  // later calls change nothing.
  if (f.Print == nullptr || *f.PrintChecked) return;
  *f.PrintChecked = true;
  *f.Print = print_state_ == 2;
}

void OutputVariable::Print(TimeSeries& tsr, double time, double timStart) {
  std::visit(
      [&](auto* src) {
        if (src != nullptr) Run(*src, tsr, time, timStart);
      },
      source_);
}

template <class C>
void OutputVariable::Run(C& src, TimeSeries& tsr, double time, double timStart) {
  const OutputVariableDef& d = *def_;
  switch (d.Kind) {
    case OutputKind::IntervalMean: {
      // The first call allocates zeroed containers and starts the interval at timStart, so its
      // printed mean is all zeros.
      if (first_) {
        first_ = false;
        Fresh<C>(out_, *dims_);
        Fresh<C>(prv_, *dims_);
        tim_prv_ = timStart;
      } else {
        C& out = std::get<C>(out_);
        const auto integral = src.Values();
        const auto prv = std::get<C>(prv_).Values();
        const auto values = out.Values();
        // Example: integral 10 at TimVal 5, previous 4 at tim_prv_ 2, Factor 1 gives (10 - 4) / 3
        // = 2. With a non-positive interval or mismatched sizes, the last means are printed again.
        const double interval = src.TimVal - tim_prv_;
        if (integral.size() == values.size() && prv.size() == values.size() && interval > 0.0) {
          for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = d.Factor * (integral[i] - prv[i]) / interval;
        }
      }
      Write(tsr, time, std::get<C>(out_), d.Name, print_state_, d.Unit, false);
      CopyDecision();
      // The snapshot is taken after writing, so the next difference covers only the next interval.
      CopyValues(src, std::get<C>(prv_));
      tim_prv_ = src.TimVal;
      break;
    }
    case OutputKind::CurrentValue: {
      if (!d.Instantaneous) {
        // The quantity's own container; the writer keeps its flags.
        Write(tsr, time, src, d.Name, print_state_, d.Unit, false);
        break;
      }
      if (first_) {
        first_ = false;
        Fresh<C>(out_, *dims_);
      }
      C& out = std::get<C>(out_);
      CopyValues(src, out);
      Write(tsr, time, out, d.Name, print_state_, d.Unit, true);
      CopyDecision();
      break;
    }
    case OutputKind::Increment: {
      if (first_) {
        first_ = false;
        Fresh<C>(out_, *dims_);
        Fresh<C>(prv_, *dims_);
      } else {
        const auto cum = src.Values();
        const auto prv = std::get<C>(prv_).Values();
        const auto values = std::get<C>(out_).Values();
        // Example: cumulative 7 with previous 3 prints 4. The first call prints zeros, because
        // prv_ has not yet been filled.
        if (cum.size() == values.size() && prv.size() == values.size())
          for (std::size_t i = 0; i < values.size(); ++i) values[i] = cum[i] - prv[i];
      }
      Write(tsr, time, std::get<C>(out_), d.Name, print_state_, d.Unit, false);
      CopyDecision();
      CopyValues(src, std::get<C>(prv_));
      break;
    }
  }
}

}  // namespace fate
