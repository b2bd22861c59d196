// Fuzz target of the coupling-file reader shared by the PRZM, MACRO, GRULF,
// KIV and SOBEK readers. The first byte chooses the form: with or without a
// leading record number, the number of values (1 to 6), and whether the
// records are checked against the hours of a run. The reader may only answer
// with records of finite values in their ranges or a status that is not Ok.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fate/loadings/coupling_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool leading = data[0] & 1;
  const std::size_t numValues = 1 + (data[0] >> 1) % 6;
  const bool hourly = data[0] & 0x10;
  const bool exact = data[0] & 0x20;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto path = fuzz::WriteFile("fuzz.m2z", text);

  static constexpr fate::ValueRange kRanges[6] = {
      {"a", 0.0, 1000.0}, {"b", 0.0, 1e6}, {"c", -1e30, 1e30},
      {"d", 0.0, 1e6},    {"e", 0.0, 1000.0}, {"f", 0.0, 1e6}};
  fuzz::Guarded([&] {
    fate::CouplingFile f;
    f.Open(path, "fuzz.m2z", "Fuzz");
    // The header key line, as the compound checks look for it.
    if (f.FindHeaderLine("*   Compound :")) {
      std::array<std::string_view, 16> items;
      const std::size_t n = fate::SplitItems(f.Line(), items);
      if (n > 3) (void)fate::NameItem(items[3]);
    }
    f.Rewind();
    f.SkipHeader();
    if (hourly) f.ExpectHourly(29219.0, leading);
    std::array<double, 6> values{};
    std::span<double> v(values.data(), numValues);
    for (int k = 0; k < 64; ++k) {
      const auto st = f.ReadRecord(leading, v, exact ? 0 : -1,
                                   std::span<const fate::ValueRange>(kRanges, numValues));
      if (st == fate::RecordStatus::EndOfFile) break;
      if (st != fate::RecordStatus::Ok) {
        fuzz::Check(!f.Where(st, leading, numValues).empty());
        fuzz::Guarded([&] { fate::FailRecord(f, "Fuzz", "m2z", st, leading, numValues, true); });
        break;
      }
      for (std::size_t i = 0; i < numValues; ++i)
        fuzz::Check(std::isfinite(v[i]) && v[i] >= kRanges[i].Min && v[i] <= kRanges[i].Max);
      if (k == 0) {
        f.BackSpace();
        fuzz::Check(f.ReadRecord(leading, v, exact ? 0 : -1,
                                 std::span<const fate::ValueRange>(kRanges, numValues)) ==
                    fate::RecordStatus::Ok);
      }
    }
  });
  return 0;
}
