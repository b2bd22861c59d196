// Shared pieces of the file-reader fuzz targets: the input written to a
// scratch file of this process (the readers take files), and the rule that a
// reader answers only with values or a ModelError.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "lib/error.h"

namespace fuzz {

// A scratch folder of this process, made once.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() /
                              ("dreska_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Writes text to the file name in the scratch folder and returns its path.
inline std::filesystem::path WriteFile(const std::string& name, std::string_view text) {
  const std::filesystem::path p = ScratchDir() / name;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return p;
}

template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const mu::ModelError&) {
  }
}

inline void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzz
