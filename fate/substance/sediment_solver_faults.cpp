/*
 * Raises the sediment solver's faults through mu::Fail, each naming the reporting routine and its
 * message lines. The positivity fault picks its texts from two tables by condition number and
 * passes the code -2. The negative check scans one column from the top layer down and reports the
 * first layer below zero.
 */
#include "fate/substance/sediment_solver_faults.h"

#include <string>
#include <utility>

#include "lib/error.h"
#include "lib/format.h"

namespace fate::sediment_layers {

[[noreturn]] void SedPositivityFault(int n, int layer, double value) {
  // Element 0 is empty so that condition n (1 .. 6) picks element n directly; kName follows the
  // same order, so both tables name the same row element.
  static const char* const kMessage1[] = {"",
                                          "Positivity condition 1 (lbd =< 0) not fulfilled",
                                          "Positivity condition 2 (ldd >= 0) not fulfilled",
                                          "Positivity condition 3 (lod =< 0) not fulfilled",
                                          "Positivity condition 4 (rbd >= 0) not fulfilled",
                                          "Positivity condition 5 (rdd >= 0)not fulfilled",
                                          "Positivity condition 6 (rod >= 0) not fulfilled"};
  static const char* const kName[] = {"", " lbd is ", " ldd is ", " lod is ",
                                      " rbd is ", " rdd is ", " rod is "};
  // The second line gives the layer and the offending element's value.
  std::string m2 = mu::Fmt("(a,i3,a,e9.2)", {"At layer: ", layer, kName[n], value});
  std::string m3 = n == 6 ? "Take smaller time stepTimStpSed for sediment layer"
                          : "Take smaller time step TimStpSed for sediment layer";
  mu::Fail("SedMatrixElements", kMessage1[n], std::move(m2), std::move(m3), -2);
}

[[noreturn]] void IterationFault() {
  mu::Fail("SolveConSed",
           " Number of iterations for sediment needed is greater than maximum number of 50 ",
           " This error should not occur - please report");
}

// Layer i is x[i-1]. With no negative value the loop ends and the function returns normally.
void NegativeFault(const double* x, int n, int seg) {
  for (int i = 1; i <= n; ++i) {
    if (x[i - 1] < 0.0) {
      mu::Fail("SolveConSed",
               mu::Fmt("(a,i3)", {" Negative concentration of compound encountered in sediment layer ", i}),
               mu::Fmt("(a,i3)", {" under water layer segment ", seg}),
               " This error should not occur - please report");
    }
  }
}

}  // namespace fate::sediment_layers
