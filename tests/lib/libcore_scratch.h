// A fresh, empty folder for one test, removed at the end of the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch.h"

namespace libcore_test {

class ScratchFolder {
 public:
  const std::filesystem::path& Path() const { return dir_.Path(); }
  std::filesystem::path operator/(const std::string& name) const { return Path() / name; }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path() / name, std::ios::binary) << text;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path() / name); }
  std::string Read(const std::string& name) const { return testsupport::ReadText(Path() / name); }

 private:
  testsupport::ScratchDir dir_{"libcore_"};
};

}  // namespace libcore_test
