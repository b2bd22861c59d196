// Small helpers of the sediment tests: a keyword input file from text with a
// captured log, and the error record of a call that must fail.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"

namespace sedtest {

struct Input {
  explicit Input(const std::string& text)
      : kw(std::make_unique<mu::KeywordFile>("test.drq", text, mu::Profile::FateModel())) {
    kw->SetLog(&log);
  }
  std::ostringstream log;
  std::unique_ptr<mu::KeywordFile> kw;
};

template <class F>
mu::ErrorRecord ErrorOf(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const mu::ModelError& e) {
    return e.Record();
  }
  ADD_FAILURE() << "expected an input error";
  return {};
}

}  // namespace sedtest
