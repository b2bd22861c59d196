// State containers of the fate model: the index fault of the checked build.
#include "fate/core/containers.h"

#include <ostream>
#include <stdexcept>
#include <string>

#include "lib/keyword_file.h"

namespace fate::detail {

// Gives a message such as "SegVal: segment index 7 outside the container (0 to 5)".
void IndexFault(const char* kind, const char* index_name, int index, int lo, int hi) {
  std::string msg = std::string(kind) + ": " + index_name + " index " + std::to_string(index) +
                    " outside the container (" + std::to_string(lo) + " to " +
                    std::to_string(hi) + ")";
  throw std::out_of_range(msg);
}

}  // namespace fate::detail

namespace fate {

// Init also resets both print flags; the dashes are written only when the input has a log stream.
double RdScalarVal(ScalarVal& c, mu::KeywordFile& input, std::string_view name,
                   std::string_view unit, std::optional<double> min, std::optional<double> max) {
  c.Init();
  if (std::ostream* log = input.Log()) *log << std::string(80, '-') << '\n';
  c.Set(input.RdFloat(name, unit, min, max));
  return c.Get();
}

}  // namespace fate
