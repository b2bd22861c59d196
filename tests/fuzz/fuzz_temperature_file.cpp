// Fuzz target of the water-temperature file reader (<RunId>.tem read back):
// any text as the file, rows asked for the hours of a fixed period. The
// reader may only answer with a physical water temperature or a ModelError.

#include <cstddef>
#include <cstdint>

#include "fate/watersystem/temperature_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto path = fuzz::WriteFile("fuzz.tem", text);
  fuzz::Guarded([&] {
    fate::TemFileReader reader;
    reader.Open(path);
    for (std::size_t row = 1; row <= 48; ++row) {
      const double t = reader.TemWatOfRow(row, 29219.0 + static_cast<double>(row) / 24.0);
      fuzz::Check(t > 200.0 && t < 350.0);
    }
  });
  return 0;
}
