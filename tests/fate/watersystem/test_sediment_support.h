// Small helpers of the sediment tests: a keyword input file from text with a
// captured log, and the error record of a call that must fail.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"
#include "tests/support/scratch.h"

namespace sedtest {

struct Input {
  explicit Input(const std::string& text)
      : kw(std::make_unique<mu::KeywordFile>("test.drq", text, mu::Profile::FateModel())) {
    kw->SetLog(&log);
  }
  std::ostringstream log;
  std::unique_ptr<mu::KeywordFile> kw;
};

using testsupport::ErrorOf;

}  // namespace sedtest
