// Comparison of the files a whole run wrote with their references in
// tests/golden/<example>/, shared by the golden tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/support/golden_compare.h"

namespace golden {

// The options of a whole-run comparison: printed numbers compare exactly;
// the date of the run, its folder and its run time change from run to run
// and are the only texts left out.
inline CompareOptions RunOptions() {
  CompareOptions o;
  o.VolatileAfter = {"* Input file generated on :", " The run time was ",
                     "* Working directory       :"};
  return o;
}

// True when the references are to be renewed from this run
// (DRESKA_UPDATE_GOLDEN set).
inline bool Updating() { return std::getenv("DRESKA_UPDATE_GOLDEN") != nullptr; }

// Compares each of the files in dir with its reference in the folder
// reference, after copying it there when update is set. A file the run did
// not write, or one without a reference, is a failure.
inline void CompareWithReference(const std::filesystem::path& reference,
                                 const std::filesystem::path& dir,
                                 std::initializer_list<std::string> files, bool update,
                                 const CompareOptions& options = RunOptions()) {
  namespace fs = std::filesystem;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(fs::exists(dir / file));
    if (update) {
      fs::create_directories(reference);
      fs::copy_file(dir / file, reference / file, fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(fs::exists(reference / file))
        << "no reference yet: run with DRESKA_UPDATE_GOLDEN=1 and check the numbers";
    const auto result = CompareFiles(reference / file, dir / file, options);
    EXPECT_TRUE(result.Same) << result.Describe();
  }
}

}  // namespace golden
