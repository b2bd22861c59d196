// The workbench's general error: what a goal calculation catches from a
// failed look-up, a conversion or a guarded formula step and turns into a
// message of its scenario topic.
#pragma once

#include <stdexcept>

namespace wb {

class WorkbenchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace wb
