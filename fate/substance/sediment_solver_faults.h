// The faults of the sediment solver: the positivity conditions of the rows,
// the iteration limit and a negative concentration, each with the message
// the log shows; and the guard of the solver's in-solve flags, which an
// error ends too. Internal to the solver.
#pragma once

namespace fate::sediment_layers {

// Fails positivity condition n (1 .. 6) at layer with the element's value.
[[noreturn]] void SedPositivityFault(int n, int layer, double value);

// Fails when a column needs more than the maximum number of iterations.
[[noreturn]] void IterationFault();

// Fails when a concentration of the column under segment seg (n layers) is
// negative, naming the first such layer.
void NegativeFault(const double* x, int n, int seg);

// Clears the solver's in-solve flags also when a solve ends with an error.
struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
};

}  // namespace fate::sediment_layers
