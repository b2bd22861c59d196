// Helpers shared by the tests: a fresh scratch folder for one test, the
// whole text of a file, and the error record of a call that must fail.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "lib/error.h"

namespace testsupport {

// A fresh, empty folder below the temporary folder, named
// <prefix><process>_<counter>_<test name> (the "/" of parameterised test
// names turned into "_"); removed, with what it holds, when the object ends.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix) {
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? info->name() : "x";
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() /
            (prefix + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole text of a file; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The error record of the ModelError that f throws (a test failure when it
// throws none).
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

}  // namespace testsupport
