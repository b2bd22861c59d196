// Helpers of the substance tests: a keyword input file from text with a
// captured log, compound records over it, and the error of a call that must
// fail.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fate/substance/substance_inputs.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"
#include "tests/support/scratch.h"

namespace subtest {

struct Input {
  explicit Input(const std::string& text, std::vector<std::string> names = {"C", "MET-C"},
                 std::vector<double> molMas = {300.0, 200.0})
      : kw(std::make_unique<mu::KeywordFile>("test.drq", text, mu::Profile::FateModel())) {
    kw->SetLog(&log);
    rec = std::make_unique<fate::CompoundRecords>(*kw, std::move(names), std::move(molMas));
  }
  std::ostringstream log;
  std::unique_ptr<mu::KeywordFile> kw;
  std::unique_ptr<fate::CompoundRecords> rec;
};

using testsupport::ErrorOf;

}  // namespace subtest
