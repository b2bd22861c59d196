/*
 * Range checks that return quietly inside the limit and otherwise fail with a message showing both
 * numbers and naming the variable.
 */
#include "lib/numeric.h"

#include <string>

#include "lib/error.h"
#include "lib/format.h"

namespace mu {

void CheckForMinimum(std::string_view name, double value, double min) {
  // The check passes on the comparison being true, so a value that is not a number fails.
  if (value >= min) return;
  Fail("CheckForMinimum", "FATAL: value < minimum",
       Fmt("(a,g15.7,a,g15.7)", {"Input was: ", value, "; the mimimum value is: ", min}),
       "Variable name is: " + std::string(name));
}

void CheckForMaximum(std::string_view name, double value, double max) {
  if (value <= max) return;
  Fail("CheckForMaximum", "FATAL: value > maximum",
       Fmt("(a,g15.7,a,g15.7)", {"The maximum value is: ", max, "; the input was: ", value}),
       "Variable name is: " + std::string(name));
}

}  // namespace mu
