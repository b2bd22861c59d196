// Fuzz target of the hydrology file reader (<RunId>.hyd read back): any text
// as the file; the first byte chooses the layout and the number of segments.
// Records are asked for the hourly steps of a fixed period. The reader may
// only answer with physical values or a ModelError.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fate/core/calendar.h"
#include "fate/watersystem/hydrology_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr fate::HydLayout kLayouts[] = {fate::HydLayout::PondChina, fate::HydLayout::Pond,
                                                 fate::HydLayout::WeirWatCrs,
                                                 fate::HydLayout::WatCrsChina,
                                                 fate::HydLayout::WatCrs};
  static constexpr const char* kEditions[] = {"China", "FOCUS", "NL", "China", "FOCUS"};
  const std::size_t which = data[0] % 5;
  const int numSeg = 1 + (data[0] >> 3) % 8;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto path = fuzz::WriteFile("fuzz.hyd", text);
  fuzz::Guarded([&] {
    fate::HydrologyFileReader reader(path, "fuzz");
    reader.SetLayout(kLayouts[which], numSeg,
                     static_cast<int>(fate::HydHeaderLines(kEditions[which]).size()),
                     fate::NumHydValuesRead(kLayouts[which], numSeg));
    reader.Open();
    reader.Rewind();
    const double start = 29219.0;
    for (int k = 0; k <= 24; ++k) {
      const double t = start + k / 24.0;
      const fate::DateText date = fate::DayToDateStr(t);
      const auto& rec = reader.Read(k / 24.0, date.View(), t, k == 24);
      for (double v : rec.Values) fuzz::Check(std::isfinite(v));
    }
  });
  return 0;
}
