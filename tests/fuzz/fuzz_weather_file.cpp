// Fuzz target of the weather-file reader: any text as a daily, hourly or
// monthly weather file (first byte), read for a fixed period. The reader may
// only answer with records of physical values or a ModelError.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fate/watersystem/weather.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int kind = 1 + data[0] % 3;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto file = fuzz::WriteFile("fuzz.met", text);
  fate::MetPeriod period{1980, 1, 1, 1980, 1, 3};
  fuzz::Guarded([&] {
    const auto records = fate::ReadMeteoFile(file, kind, period, {});
    fuzz::Check(!records.empty());
    for (const auto& r : records) {
      fuzz::Check(r.TemAirRef > 200.0 && r.TemAirRef < 350.0);
      fuzz::Check(std::isfinite(r.FleRadShoDow) && r.FleRadShoDow >= 0.0);
      fuzz::Check(r.FraHumAirRef >= 0.0 && r.FraHumAirRef <= 1.0);
      fuzz::Check(r.FraCldCov >= 0.0 && r.FraCldCov <= 1.0);
      fuzz::Check(r.VelWndObs >= 0.0 && std::isfinite(r.VelWndObs));
      fuzz::Check(r.PreVapAir > 0.0 && std::isfinite(r.PreVapAir));
      fuzz::Check(r.FlvLiqPrc >= 0.0 && std::isfinite(r.FlvLiqPrc));
      fuzz::Check(std::isfinite(r.FlvLiqEvp));
    }
  });
  // Every line on its own as a record.
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string problem;
    if (auto r = fate::ParseMetRecord(text.substr(pos, nl - pos), kind, problem)) {
      fuzz::Check(std::isfinite(r->TemAirRef));
    } else {
      fuzz::Check(!problem.empty());
    }
    pos = nl + 1;
  }
  return 0;
}
